/*
 * Tests two window helpers by their effects: record navigation, driven by real clicks and key
 * presses on a shown window, and the guard that keeps a list's close from running inside itself.
 * The navigation test is data driven, and every row builds a new window with its own list of
 * steps. The close test keeps its flag, counter and message recorder as locals and makes two
 * closes in a row, the first of which fails.
 */
#include "data/engine/errors.h"
#include "framework/listclose.h"
#include "framework/messagerecorder.h"
#include "framework/recordnavigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TstFileWindowParts : public QObject
{
    Q_OBJECT

private slots:
    // Each button and each key sends its own step, also from a control deep in the window.
    void navigatorSteps_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("step");
        // The sign gives the direction and the size the distance: Ctrl+PageUp must send -2,
        // Alt+PageUp -1.
        QTest::newRow("first") << "NavFirst" << int(Qt::Key_PageUp) << int(Qt::ControlModifier)
                               << -2;
        QTest::newRow("prior") << "NavPrior" << int(Qt::Key_PageUp) << int(Qt::AltModifier) << -1;
        QTest::newRow("next") << "NavNext" << int(Qt::Key_PageDown) << int(Qt::AltModifier) << 1;
        QTest::newRow("last") << "NavLast" << int(Qt::Key_PageDown) << int(Qt::ControlModifier)
                              << 2;
    }

    void navigatorSteps()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifier);
        QFETCH(int, step);
        QWidget window;
        QList<int> steps;
        const TRecordNavigator nav =
            AddRecordNavigator(&window, [&steps](int s) { steps.append(s); });
        auto *edit = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : {static_cast<QWidget *>(nav.First), static_cast<QWidget *>(nav.Prior),
                           static_cast<QWidget *>(nav.Next), static_cast<QWidget *>(nav.Last),
                           static_cast<QWidget *>(edit)})
            layout->addWidget(w);
        window.show();
        window.activateWindow();
        // The edit gets the keyboard focus once its window is active, so this wait comes before
        // setFocus and the key press.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();

        auto *found = window.findChild<QToolButton *>(button);
        QVERIFY(found);
        QTest::mouseClick(found, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifier));
        // The click adds one entry and the key another, so the "prior" row must end with {-1, -1}.
        // A doubled step, or a key swallowed by the edit, fails here.
        QCOMPARE(steps, QList<int>({step, step}));
    }

    // A close that ends in done() again runs its work once; a failure is shown, and the
    // next close runs again.
    void listClosesOnce()
    {
        TMessageRecorder messages;
        bool closing = false;
        int runs = 0;
        // A std::function captured by reference can name itself. The inner call finds the close
        // under way and returns without running work, so runs stays at 1; the throw then takes the
        // same pass down the failure path.
        std::function<void()> work = [&] {
            ++runs;
            CloseListOnce(closing, work);
            throw EDatabaseError(QStringLiteral("Table is busy."));
        };
        CloseListOnce(closing, work);
        QCOMPARE(runs, 1);
        // The flag has to be cleared after a failure too, or the close below would be skipped and
        // runs would stay at 1.
        QVERIFY(!closing);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, u"Table is busy.");
        QCOMPARE(messages.Last().type, mtError);
        CloseListOnce(closing, [&] { ++runs; });
        QCOMPARE(runs, 2);
        QCOMPARE(messages.Count(), 1);
    }
};

QTEST_MAIN(TstFileWindowParts)
#include "tst_filewindowparts.moc"
