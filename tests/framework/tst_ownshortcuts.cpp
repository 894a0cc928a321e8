#include "framework/ownshortcuts.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A main window whose menu holds Ctrl+Home and Ctrl+P, and a window hosted in it that keeps
// its own keys and holds them too (with Ctrl+PageDown), as the book sits in the main window.
// Qt alone finds the shared keys ambiguous there and runs neither.
struct THosted
{
    QWidget main;
    QWidget *window = new QWidget(&main);
    QPushButton *button = new QPushButton(QStringLiteral("Insert"), window);
    QLineEdit *edit = new QLineEdit(QStringLiteral("hello world"), window);
    QTableWidget *grid = new QTableWidget(3, 2, window);
    QPlainTextEdit *text = new QPlainTextEdit(QStringLiteral("abc\ndef"), window);
    QSpinBox *spin = new QSpinBox(window);
    QDateEdit *date = new QDateEdit(QDate(2008, 1, 15), window);
    QStringList fired;

    THosted()
    {
        auto *layout = new QVBoxLayout(&main);
        layout->addWidget(window);
        auto *inside = new QVBoxLayout(window);
        for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(edit),
                           static_cast<QWidget *>(grid), static_cast<QWidget *>(text),
                           static_cast<QWidget *>(spin), static_cast<QWidget *>(date)})
            inside->addWidget(w);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                grid->setItem(row, column, new QTableWidgetItem(QStringLiteral("abc def")));
        grid->setCurrentCell(2, 1);
        Command(&main, "MainHome", Qt::CTRL | Qt::Key_Home);
        Command(&main, "MainPatient", Qt::CTRL | Qt::Key_P);
        Command(window, "OwnHome", Qt::CTRL | Qt::Key_Home);
        Command(window, "OwnPatient", Qt::CTRL | Qt::Key_P);
        Command(window, "OwnNextMonth", Qt::CTRL | Qt::Key_PageDown);
        KeepOwnShortcuts(window);
    }

    QAction *Command(QWidget *owner, const char *name, QKeyCombination key)
    {
        auto *action = new QAction(owner);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        owner->addAction(action);
        QObject::connect(action, &QAction::triggered, action,
                         [this, action] { fired << action->objectName(); });
        return action;
    }

    bool Show()
    {
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            return false;
        QApplication::setActiveWindow(&main);
        return true;
    }

    // The focused control a row names; "cell" opens the grid's editor first.
    QWidget *Focus(const QString &name)
    {
        if (name == u"cell") {
            grid->setFocus();
            grid->editItem(grid->item(2, 1));
            auto *editor = grid->findChild<QLineEdit *>();
            if (editor)
                editor->setCursorPosition(4);
            return editor;
        }
        QWidget *focus = name == u"button" ? static_cast<QWidget *>(button)
                         : name == u"edit" ? static_cast<QWidget *>(edit)
                         : name == u"grid" ? static_cast<QWidget *>(grid)
                         : name == u"text" ? static_cast<QWidget *>(text)
                         : name == u"spin" ? static_cast<QWidget *>(spin)
                                           : static_cast<QWidget *>(date);
        focus->setFocus();
        edit->setCursorPosition(5);
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(5);
        text->setTextCursor(cursor);
        return focus;
    }
};

// Where the caret of the focused editor stands, and what it selects.
QString Caret(QWidget *focus)
{
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        return QString::number(line->cursorPosition()) + u' ' + line->selectedText();
    if (auto *text = qobject_cast<QPlainTextEdit *>(focus))
        return QString::number(text->textCursor().position()) + u' '
               + text->textCursor().selectedText();
    return {};
}

// Counts the events of a key the application's own filters see as it reaches the focused
// control.
class TKeyProbe : public QObject
{
public:
    int Overrides = 0;
    int Presses = 0;
    Qt::Key Key = Qt::Key_Home;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
            && watched == QApplication::focusWidget()
            && static_cast<QKeyEvent *>(event)->key() == Key)
            ++(event->type() == QEvent::KeyPress ? Presses : Overrides);
        return false;
    }
};

} // namespace

class TstOwnShortcuts : public QObject
{
    Q_OBJECT

private slots:
    // The window's command runs where the focused control does not take the key for itself
    // (Qt asks it first); an editor that takes it keeps it and does with it what it does.
    void focusedEditorsKeepTheirKeys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fired");
        QTest::addColumn<QString>("caret"); // of the focused editor after the key
        QTest::newRow("a button takes no keys") << "button" << "Ctrl+Home" << "OwnHome" << "";
        QTest::newRow("the grid does not go to its first cell")
            << "grid" << "Ctrl+Home" << "OwnHome" << "";
        QTest::newRow("a cell editor goes to its start") << "cell" << "Ctrl+Home" << "" << "0 ";
        QTest::newRow("a cell editor goes to its end") << "cell" << "Ctrl+End" << "" << "7 ";
        QTest::newRow("a cell editor does not take Ctrl+P")
            << "cell" << "Ctrl+P" << "OwnPatient" << "4 ";
        QTest::newRow("a line edit selects to its start")
            << "edit" << "Ctrl+Shift+Home" << "" << "0 hello";
        QTest::newRow("a line edit selects to its end")
            << "edit" << "Ctrl+Shift+End" << "" << "11  world";
        QTest::newRow("a text edit goes to its start") << "text" << "Ctrl+Home" << "" << "0 ";
        QTest::newRow("a text edit does not take Ctrl+PageDown")
            << "text" << "Ctrl+PgDown" << "OwnNextMonth" << "5 ";
        QTest::newRow("a date box keeps Ctrl+Home") << "date" << "Ctrl+Home" << "" << "";
        QTest::newRow("a spin box does not take Ctrl+P")
            << "spin" << "Ctrl+P" << "OwnPatient" << "";
    }
    void focusedEditorsKeepTheirKeys()
    {
        QFETCH(QString, focus);
        QFETCH(QString, key);
        QFETCH(QString, fired);
        QFETCH(QString, caret);
        THosted hosted;
        QVERIFY(hosted.Show());
        QWidget *control = hosted.Focus(focus);
        QVERIFY(control);
        QVERIFY(control->hasFocus());
        QTest::keySequence(control, QKeySequence(key));
        QCOMPARE(hosted.fired.join(u' '), fired);
        QCOMPARE(Caret(control), caret);
        QVERIFY(control->hasFocus());
        QCOMPARE(hosted.grid->currentRow(), 2);
    }

    // A command switched off leaves its key to the main menu; one switched on takes it back.
    void disabledCommandLeavesTheKey()
    {
        THosted hosted;
        QVERIFY(hosted.Show());
        auto *own = hosted.window->findChild<QAction *>(QStringLiteral("OwnHome"));
        own->setEnabled(false);
        hosted.button->setFocus();
        QTest::keyClick(hosted.button, Qt::Key_Home, Qt::ControlModifier);
        own->setEnabled(true);
        QTest::keyClick(hosted.button, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(hosted.fired, QStringList({"MainHome", "OwnHome"}));
    }

    // Each window's keeper sits on its window: the application's filters see every key of
    // both windows first, those the windows take included, and each runs its own command.
    void keptOnTheWindowNotTheApplication()
    {
        TKeyProbe probe;
        qApp->installEventFilter(&probe);
        const auto removeProbe = qScopeGuard([&probe] { qApp->removeEventFilter(&probe); });
        THosted first;
        THosted second;
        for (THosted *hosted : {&first, &second}) {
            QVERIFY(hosted->Show());
            hosted->button->setFocus();
            QTest::keyClick(hosted->button, Qt::Key_Home, Qt::ControlModifier);
        }
        QCOMPARE(first.fired, QStringList({"OwnHome"}));
        QCOMPARE(second.fired, QStringList({"OwnHome"}));
        QCOMPARE(probe.Overrides, 2);
        QCOMPARE(probe.Presses, 2);
    }
};

QTEST_MAIN(TstOwnShortcuts)
#include "tst_ownshortcuts.moc"
