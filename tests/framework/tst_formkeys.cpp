/*
 * Tests the key decisions of forms by calling their functions directly with hand-made events, so
 * no window is shown and no event loop takes part. One function says whether a key would change a
 * text, one serves a search edit with its grid, and one turns keys into a dialog's answer. The
 * last two return whether they took the key, and the tests check that result together with the
 * side effects: the grid's row and the callbacks.
 */
#include "framework/formkeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

class TstFormKeys : public QObject
{
    Q_OBJECT

private slots:
    void editingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("editing");
        // The text column is what the key would type. Letters and the blank are known by it, while
        // Delete, Backspace, paste and cut come with an empty text and must be told by key and
        // modifiers.
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a" << true;
        QTest::newRow("blank") << int(Qt::Key_Space) << 0 << " " << true;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << "" << true;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "" << true;
        QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << "" << true;
        QTest::newRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier) << "" << true;
        QTest::newRow("copy leaves the row") << int(Qt::Key_C) << int(Qt::ControlModifier) << ""
                                             << false;
        QTest::newRow("arrow") << int(Qt::Key_Down) << 0 << "" << false;
        QTest::newRow("list key") << int(Qt::Key_F5) << 0 << "" << false;
        // Tab brings a text that isn't empty, yet it edits nothing: having a text is not enough,
        // it must be printable.
        QTest::newRow("control character") << int(Qt::Key_Tab) << 0 << "\t" << false;
    }

    void editingKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, editing);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(IsEditingKey(&event), editing);
    }

    // The search edit hands paging keys to the grid, which moves; Enter chooses only in
    // the grid, other keys stay with the control that has them.
    void listSearchKeys_data()
    {
        QTest::addColumn<bool>("inSearch");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("gridRow");
        QTest::addColumn<int>("oks");
        // The grid starts on row 1 of its five rows, so Down must end on 2 and Up on 0. A gridRow
        // of 1 means that the call moved nothing.
        QTest::newRow("down in search") << true << int(Qt::Key_Down) << true << 2 << 0;
        QTest::newRow("up in search") << true << int(Qt::Key_Up) << true << 0 << 0;
        QTest::newRow("letter in search") << true << int(Qt::Key_A) << false << 1 << 0;
        QTest::newRow("enter in search") << true << int(Qt::Key_Return) << false << 1 << 0;
        QTest::newRow("enter in grid") << false << int(Qt::Key_Return) << true << 1 << 1;
        QTest::newRow("keypad enter in grid") << false << int(Qt::Key_Enter) << true << 1 << 1;
        // The grid would move by itself on this key, but the event is never delivered to it here,
        // so the row stays at 1 and the result is false.
        QTest::newRow("down in grid") << false << int(Qt::Key_Down) << false << 1 << 0;
    }

    void listSearchKeys()
    {
        QFETCH(bool, inSearch);
        QFETCH(int, key);
        QFETCH(bool, taken);
        QFETCH(int, gridRow);
        QFETCH(int, oks);
        QWidget window;
        auto *search = new QLineEdit(&window);
        auto *grid = new QTableWidget(5, 1, &window);
        grid->setCurrentCell(1, 0);
        int okCount = 0;
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // The two controls have different pointer types, so one is cast to QObject to give the
        // conditional expression a common type.
        const bool result = ListSearchKey(inSearch ? static_cast<QObject *>(search) : grid,
                                          &event, search, grid, [&okCount] { ++okCount; });
        QCOMPARE(result, taken);
        QCOMPARE(grid->currentRow(), gridRow);
        QCOMPARE(okCount, oks);
        // Events other than key presses must pass untouched, even when they come from the search
        // edit.
        QEvent other(QEvent::FocusIn);
        QVERIFY(!ListSearchKey(search, &other, search, grid, [&okCount] { ++okCount; }));
    }

    void listDialogKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("answer");
        QTest::newRow("escape cancels") << int(Qt::Key_Escape) << true << "cancel";
        QTest::newRow("return accepts") << int(Qt::Key_Return) << true << "ok";
        QTest::newRow("keypad enter accepts") << int(Qt::Key_Enter) << true << "ok";
        QTest::newRow("other keys pass") << int(Qt::Key_Tab) << false << "";
    }

    void listDialogKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, taken);
        QFETCH(QString, answer);
        QString given;
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // The callbacks append to given instead of setting it, so an answer sent twice would read
        // "okok" and both answers "okcancel"; neither could pass for a single one.
        QCOMPARE(ListDialogKey(&event, [&given] { given += QStringLiteral("ok"); },
                               [&given] { given += QStringLiteral("cancel"); }),
                 taken);
        QCOMPARE(given, answer);
    }
};

QTEST_MAIN(TstFormKeys)
#include "tst_formkeys.moc"
