/*
 * Tests rules of the shell that need no practice: when an idle employee is logged off, how the
 * main window's caption is put together, and where the focus goes when Enter or an arrow key is
 * pressed. Time is passed in as a function returning a local variable, so a test moves the clock
 * by assigning to it instead of waiting. The key test works on real widgets, with the main form's
 * key handling installed over them. Global program and form values are reset before each test.
 */
#include "data/globals.h"
#include "framework/formglobals.h"
#include "framework/messagerecorder.h"
#include "shell/caption.h"
#include "shell/idlelogoff.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QDateTime At(int day, const char *time)
{
    return QDateTime(QDate(2026, 3, day), QTime::fromString(QLatin1String(time), "hh:mm:ss"));
}

} // namespace

class TstShellRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void idleLogOff_data();
    void idleLogOff();
    void idleLogOffNeedsEmployees();
    void timerTickShowsSignOnOnlyWhenDue();
    void caption_data();
    void caption();
    void enterAsTab_data();
    void enterAsTab();
};

void TstShellRules::init()
{
    ResetProgramValues();
    ResetFormValues();
}

void TstShellRules::idleLogOff_data()
{
    // lastKey is the last keystroke and now the moment of the check. Being due takes more than the
    // full number of minutes: from 10:55:00 with ten minutes, 11:05:00 is 600 seconds and not due,
    // 11:05:01 is 601 and due.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QDateTime>("lastKey");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");

    QTest::newRow("exactly ten minutes is not yet")
        << 10 << At(2, "10:55:00") << At(2, "11:05:00") << false;
    QTest::newRow("one second more is due") << 10 << At(2, "10:55:00") << At(2, "11:05:01") << true;
    QTest::newRow("across midnight counts real time")
        << 10 << At(2, "23:58:00") << At(3, "00:08:01") << true;
    QTest::newRow("across midnight not yet") << 10 << At(2, "23:58:00") << At(3, "00:07:59")
                                             << false;
    // The clock times are equal, so a comparison without the date would see no idle time at all;
    // the real gap is 24 hours.
    QTest::newRow("a day later with the same clock time")
        << 10 << At(2, "11:00:00") << At(3, "11:00:00") << true;
    QTest::newRow("zero minutes never logs off") << 0 << At(2, "10:55:00") << At(9, "11:05:01")
                                                 << false;
}

void TstShellRules::idleLogOff()
{
    QFETCH(int, minutes);
    QFETCH(QDateTime, lastKey);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);

    QDateTime clock = lastKey;
    // The rule reads the time through this reference, so Stamp records lastKey and Due, after the
    // assignment, compares it with now.
    TIdleLogOff rule([&clock] { return clock; });
    rule.Start(minutes, true);
    rule.Stamp();
    clock = now;
    QCOMPARE(rule.Due(), due);
}

void TstShellRules::idleLogOffNeedsEmployees()
{
    TIdleLogOff rule;
    // The second argument says whether there are employees. Without them Start does not begin to
    // watch, and Resume must not begin it either.
    rule.Start(10, false);
    QVERIFY(!rule.Running());
    rule.Resume();
    QVERIFY(!rule.Running());

    // No practice open: no employees, so the main window's timer stays off.
    TMessageRecorder recorder;
    TMainForm mainForm;
    mainForm.FormShow();
    QVERIFY(!mainForm.LogOffTimer->isActive());
}

void TstShellRules::timerTickShowsSignOnOnlyWhenDue()
{
    TMainForm mainForm;
    QDateTime clock = At(2, "10:55:00");
    mainForm.IdleLogOff = TIdleLogOff([&clock] { return clock; });
    mainForm.IdleLogOff.Start(10, true);
    mainForm.IdleLogOff.Stamp();
    int shown = 0;
    // Replaces the sign-on window by a counter, so a due tick can be checked without a window that
    // waits for input.
    mainForm.ShowLogOnWindow = [&shown] { ++shown; };

    clock = At(2, "11:05:00");
    mainForm.LogOffTimerTimer();
    QCOMPARE(shown, 0);
    clock = At(2, "11:05:01");
    mainForm.LogOffTimerTimer();
    QCOMPARE(shown, 1);
    QVERIFY(mainForm.LogOffTimer->isActive()); // watching again after the sign-on
}

void TstShellRules::caption_data()
{
    QTest::addColumn<bool>("dental");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("employee");
    QTest::addColumn<QString>("caption");

    // The dental flag is looked at before the type letter: O gives vision only when it is off. C
    // gives chiropractic, while X and an empty type both give medical.
    QTest::newRow("vision with name and employee")
        << false << "O" << "Eye Care" << "Jane Doe"
        << "Quillomar Vision Practice Management - Eye Care - Jane Doe";
    QTest::newRow("dental wins over vision")
        << true << "O" << "Eye Care" << "Jane Doe"
        << "Quillomar Dental Practice Management - Eye Care - Jane Doe";
    QTest::newRow("chiropractic") << false << "C" << "" << ""
                                  << "Quillomar Chiropractic Practice Management";
    // A name of blanks is dropped along with its dash, so no double separator is left.
    QTest::newRow("anything else is medical, blank name left off")
        << false << "X" << "   " << "Jane Doe"
        << "Quillomar Medical Practice Management - Jane Doe";
    QTest::newRow("name trimmed, nobody signed on")
        << false << "" << "  Main Street  " << ""
        << "Quillomar Medical Practice Management - Main Street";
}

void TstShellRules::caption()
{
    QFETCH(bool, dental);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, employee);
    QFETCH(QString, caption);
    QCOMPARE(MainCaptionText(dental, type, name, employee), caption);
}

void TstShellRules::enterAsTab_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("enterAsTab");
    QTest::addColumn<QString>("focusAfter"); // "before", "target" or "after"

    QTest::newRow("edit: Enter moves on") << "edit" << int(Qt::Key_Return) << true << "after";
    QTest::newRow("edit: Down moves on") << "edit" << int(Qt::Key_Down) << true << "after";
    QTest::newRow("edit: Up moves back") << "edit" << int(Qt::Key_Up) << true << "before";
    QTest::newRow("edit: switch off keeps Enter") << "edit" << int(Qt::Key_Return) << false
                                                  << "target";
    QTest::newRow("memo keeps Enter") << "memo" << int(Qt::Key_Return) << true << "target";
    QTest::newRow("button keeps Enter") << "button" << int(Qt::Key_Return) << true << "target";
    QTest::newRow("read-only grid keeps Enter") << "readonlygrid" << int(Qt::Key_Return) << true
                                                << "target";
    QTest::newRow("editable grid: Enter moves on") << "grid" << int(Qt::Key_Return) << true
                                                   << "after";
    QTest::newRow("grid keeps Up") << "grid" << int(Qt::Key_Up) << true << "target";
}

void TstShellRules::enterAsTab()
{
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(bool, enterAsTab);
    QFETCH(QString, focusAfter);

    TMainForm mainForm;
    mainForm.InstallAppMessage();
    EnterAsTab = enterAsTab;

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Qt's tab order follows creation order unless it is changed, so before, target and after have
    // to be created in this sequence for the focus checks to hold.
    auto *before = new QLineEdit(&window);
    layout->addWidget(before);
    QWidget *target = nullptr;
    QStandardItemModel model(3, 2);
    if (kind == QLatin1String("edit")) {
        target = new QLineEdit(&window);
    } else if (kind == QLatin1String("memo")) {
        target = new QPlainTextEdit(&window);
    } else if (kind == QLatin1String("button")) {
        target = new QPushButton(QStringLiteral("OK"), &window);
    } else {
        auto *grid = new QTableView(&window);
        grid->setModel(&model);
        // The middle of three rows is current, so the grid itself has somewhere to go on Up and
        // Down. Tab leaves the grid because its own Tab navigation is switched off next.
        grid->setCurrentIndex(model.index(1, 0));
        grid->setTabKeyNavigation(false);
        if (kind == QLatin1String("readonlygrid"))
            grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        target = grid;
    }
    layout->addWidget(target);
    auto *after = new QLineEdit(&window);
    layout->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);
    // Only the active window has a focus widget, so the test waits for it and checks the starting
    // focus; otherwise a failed start could look like a moved focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));
    const QMap<QString, QWidget *> expected{
        {QStringLiteral("before"), before},
        {QStringLiteral("target"), target},
        {QStringLiteral("after"), after}};
    QCOMPARE(QApplication::focusWidget(), expected.value(focusAfter));
    // Staying in the memo is not enough: Enter must also have put a line break into it.
    if (kind == QLatin1String("memo"))
        QCOMPARE(static_cast<QPlainTextEdit *>(target)->toPlainText(), QStringLiteral("\n"));
}

QTEST_MAIN(TstShellRules)
#include "tst_shellrules.moc"
