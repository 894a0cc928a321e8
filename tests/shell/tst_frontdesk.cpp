/*
 * Drives the front desk's windows inside a started program and checks what they show or store.
 * Each test hands its steps to RunDesk, which signs on an employee and then runs them against the
 * main window. The steps add rows through the shared tables of FileForm, open a window by command
 * or click, and answer dialogs through handlers that must be registered before the command that
 * raises them. What a dialog showed is copied into locals of the test, because the dialog is gone
 * when the comparison is made. Stored results are read back through separate tables, so the
 * cursors of the shared ones stay where the program left them.
 */
#include "../data/practicefixture.h"
#include "modalhelpers.h"
#include "programrun.h"

#include "data/accessrights.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/secretstore.h"
#include "data/tableservices.h"
#include "emr/checkinlistpanel.h"
#include "emr/emrform.h"
#include "exchange/backupform.h"
#include "exchange/mailform.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "framework/messagerecorder.h"
#include "framework/sharedshortcuts.h"
#include "framework/stringgrid.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "shell/employeelist.h"
#include "shell/mainform.h"
#include "shell/securityform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// The program started on a new practice, signed on as ANN, who holds every right; steps run
// as its message loop.
bool RunDesk(TEngineFixture &engine, TMessageRecorder &recorder,
             const std::function<void(TMainForm &)> &steps)
{
    // The result is handed on as it is, and each test verifies it after the steps, so a run that
    // did not succeed cannot pass merely because its checks were not reached.
    return RunStartedProgram(engine, recorder, [&](TMainForm &mainForm) {
        // ADMIN is 200 characters: indexes 0 to 99 hold X and 100 to 199 are blank. The password
        // marks that the security test reads at indexes 101 to 112 fall in the blank half, so ANN
        // carries none.
        AddRow(*FileForm->Employee, {{"EMPLOYEE", "ANN"},
                                     {"LASTNAME", "Walker"},
                                     {"FIRSTNAME", "Ann"},
                                     {"ADMIN", QString(100, u'X') + QString(100, u' ')}});
        CurrentEmployee = QStringLiteral("ANN");
        // Drops the messages that came up during the start, so that a test expecting an empty list
        // sees only what its own steps caused.
        recorder.Clear();
        steps(mainForm);
    });
}

// The Patients command, its list answered by opening the patient's file as a click on Edit
// does.
TPatientForm *OpenPatientFile(TMainForm &mainForm, const QString &code)
{
    // The handler has to be in place before the command below, since it is called while that
    // command runs. A code that is not in the list only gives a warning here; the caller notices
    // through the null result when no patient window is visible.
    TDialogRecorder lists(TDialogRecorder::OnlyEach);
    lists.AnswerEach<TPatientList>([&](TPatientList &list) {
        list.show();
        if (list.Table1->Locate(QStringLiteral("CODE"), {code}))
            list.BitBtnEdit->click();
        else
            qWarning("patient %s not in the list", qPrintable(code));
    });
    mainForm.RunCommand(QStringLiteral("MenuPatients"));
    // Lets pending events run first, so that the visibility read next is that of the settled
    // window.
    QApplication::processEvents();
    // The window belongs to the program and the caller must not delete it. Null covers both a
    // window that does not exist and one that is hidden, so callers check the pointer before using
    // it.
    return PatientForm && PatientForm->isVisible() ? PatientForm : nullptr;
}

QString Stored(TTable &shared, const char *keyField, const QString &key, const char *field)
{
    TTable table;
    CloneTableSettings(table, shared);
    table.Open();
    return table.Locate(QLatin1String(keyField), {key})
               ? table.FieldByName(QLatin1String(field)).AsString()
               : QStringLiteral("<none>");
}

// Types as a user would: the old text is selected so that the first key replaces it, and the
// closing Tab moves the focus away, so that whatever the window does on leaving the field also
// happens.
void TypeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// The widest a cell's text needs, on one line, in the grid's font and style.
int OneLineWidth(const QTableWidget &grid, int row, int column)
{
    // initFrom fills the general part of the option, including the palette and font metrics, but
    // not the item font. The font and its metrics are therefore both set from the grid, so that
    // they agree.
    QStyleOptionViewItem option;
    option.initFrom(grid.viewport());
    option.font = grid.font();
    option.fontMetrics = QFontMetrics(grid.font());
    // Assigned rather than added, so WrapText is off and the delegate measures the text as a
    // single line, even if the view itself would wrap it.
    option.features = QStyleOptionViewItem::HasDisplay;
    const QModelIndex index = grid.model()->index(row, column);
    return grid.itemDelegateForIndex(index)->sizeHint(option, index).width();
}

} // namespace

// The front desk as staff reach it from the main window: the patient file, the family's new
// member, the check-in list, the security window, the backup folder and the menu's keys.
class TstFrontDesk : public QObject
{
    Q_OBJECT

private slots:
    void patientFileSendsItsEmail();
    void ctrlOShownWhereItActs();
    void backupLocationTakesOneEnter();
    void securityWindowRemovesAPassword();
    void newFamilyMemberTakesTheCover();
    void patientFileOpensInsideTheMainWindow();
    void checkInListKeepsAVisitOnOneLine();
};

// The file's "Send E-mail" opens the e-mail window addressed to the patient on screen.
void TstFrontDesk::patientFileSendsItsEmail()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    TMessageRecorder recorder;
    // A starting value that no patient code equals: if the e-mail window does not open, the
    // comparison at the end fails and prints this text.
    QString patient = QStringLiteral("<no window>");
    QString address;
    const bool ran = RunDesk(engine, recorder, [&](TMainForm &mainForm) {
        AddRow(
            *FileForm->Patient,
            {{"CODE", "P7"}, {"LASTNAME", "Pat"}, {"FIRSTNAME", "Amy"}, {"EMAIL", "amy@x.test"}});
        TPatientForm *file = OpenPatientFile(mainForm, QStringLiteral("P7"));
        // A failed check inside the steps returns from the lambda only; the test function goes on
        // after RunDesk, but Qt Test has already recorded the failure.
        QVERIFY(file);
        // Widgets on a tab page that is not current are not visible, so the page must be turned
        // before the button can be checked and clicked.
        file->PageControl1->setCurrentWidget(file->TabSheetPage2);
        QVERIFY(file->ButtonSendEmail->isVisible());
        // Registered before the click because the click opens the window. The handler only copies
        // the two texts; they are compared once the run is over.
        TDialogRecorder mail(TDialogRecorder::OnlyEach);
        mail.AnswerEach<TMailForm>([&](TMailForm &form) {
            patient = form.MaskEditPatient->text();
            address = form.EditAddress->text();
        });
        QTest::mouseClick(file->ButtonSendEmail, Qt::LeftButton);
        file->close();
    });
    QVERIFY(ran);
    QCOMPARE(patient, QStringLiteral("P7"));
    QCOMPARE(address, QStringLiteral("amy@x.test"));
    QCOMPARE(MessageTexts(recorder), QStringList());
}

// Ctrl+O is Open Practice's, the first holder in menu order: Manage Orders does not show it.
void TstFrontDesk::ctrlOShownWhereItActs()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    TMessageRecorder recorder;
    const bool ran = RunDesk(engine, recorder, [&](TMainForm &mainForm) {
        const QKeySequence ctrlO(QStringLiteral("Ctrl+O"));
        QStringList shownBeside;
        // The search goes through all levels below the main window, so a second action showing the
        // same key would make the list two names long and fail the comparison, whichever menu it
        // sits in.
        for (QAction *action : mainForm.findChildren<QAction *>()) {
            if (action->shortcut() == ctrlO)
                shownBeside << action->objectName();
        }
        QCOMPARE(shownBeside, QStringList{QStringLiteral("MenuOpenPractice")});
        // This is the other half of the rule: the key must run the same command that shows it. The
        // list is checked for being empty first, because first() must not be called on an empty
        // QList.
        const QList<QObject *> fired = CommandsOfKey(&mainForm, ctrlO);
        QVERIFY(!fired.isEmpty());
        QCOMPARE(fired.first(), mainForm.MenuItem(QStringLiteral("MenuOpenPractice")));
    });
    QVERIFY(ran);
}

// With the practice's Enter-as-Tab on, Enter in the folder box runs OK at once.
void TstFrontDesk::backupLocationTakesOneEnter()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    TMessageRecorder recorder;
    QStringList afterOneEnter = {QStringLiteral("<no window>")};
    const bool ran = RunDesk(engine, recorder, [&](TMainForm &mainForm) {
        // The setting is a precondition. With it off, Enter would not be taken as Tab at all, and
        // the test would say nothing about the case it is meant for.
        QVERIFY(EnterAsTab);
        TDialogRecorder backup(TDialogRecorder::OnlyEach);
        backup.AnswerEach<TBackupForm>([&](TBackupForm &form) {
            form.show();
            // Keyboard focus counts only in the active window, so the form is activated before the
            // box takes the focus; the next check confirms that it did.
            QApplication::setActiveWindow(&form);
            form.Edit1->setFocus();
            QCOMPARE(QApplication::focusWidget(), form.Edit1);
            form.Edit1->clear();
            // Blanks are no usable folder, so pressing OK must bring the error message. That
            // message is the proof that a single Enter reached OK instead of merely moving to the
            // next control.
            QTest::keyClicks(form.Edit1, QStringLiteral("  "));
            QTest::keyClick(form.Edit1, Qt::Key_Return);
            // Copied right after the one key press and before the window is rejected, so nothing
            // that happens later can add to the list.
            afterOneEnter = MessageTexts(recorder);
            form.reject();
        });
        mainForm.RunCommand(QStringLiteral("MenuBackup"));
        // Checked again after the window has closed: whatever the window does about Enter while
        // open, the practice's setting must be on afterwards.
        QVERIFY(EnterAsTab);
    });
    QVERIFY(ran);
    QCOMPARE(afterOneEnter, QStringList{QStringLiteral("Invalid backup location.")});
}

// Password Maintenance takes a stored password away: the employee then signs on without
// one. A blank password alone still keeps it.
void TstFrontDesk::securityWindowRemovesAPassword()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    TMessageRecorder recorder;
    const bool ran = RunDesk(engine, recorder, [&](TMainForm &mainForm) {
        TPracticeOptionSet options;
        options.Load();
        options.SetFlag(SecuritySwitchPosition, true);
        QVERIFY(options.Save());
        // A password lives in two places, as a mark within the ADMIN text and as a secret in the
        // store. Both are set up for BOB and CY, so the checks at the end can tell whether removal
        // clears both and keeping preserves both.
        for (const char *code : {"BOB", "CY"}) {
            QString admin = PaddedAdmin(QString());
            SetSecretMark(admin, TSecretKind::Password, true);
            AddRow(*FileForm->Employee, {{"EMPLOYEE", code}, {"ADMIN", admin}});
            PracticeSecretStore().Set(QLatin1String(code), TSecretKind::Password, "OLDPW");
        }
        // DEE gets neither a mark nor a secret and serves as the employee without a password.
        AddRow(*FileForm->Employee, {{"EMPLOYEE", "DEE"}});

        // Each run picks one employee and answers the window as the test says.
        const auto run = [&](const QString &code, const std::function<void(TSecurityForm &)> &act) {
            // One command raises two windows in turn, first the employee list and then the
            // security window, so both handlers are registered before it runs. The code is typed
            // into the search box, and the security window must then name that same employee
            // before the test acts on it.
            TDialogRecorder dialogs(TDialogRecorder::OnlyEach);
            dialogs.AnswerEach<TEmployeeList>([&](TEmployeeList &list) {
                QTest::keyClicks(list.EditFind, code);
                list.BitBtnOKClick();
            });
            dialogs.AnswerEach<TSecurityForm>([&](TSecurityForm &form) {
                form.show();
                QCOMPARE(form.SelectedEmployee, code);
                act(form);
            });
            mainForm.RunCommand(QStringLiteral("MenuPasswords"));
        };
        // Ticking the box must lock both password boxes, so that a removal and a new password
        // cannot be entered together. The box is checked for being enabled first, because a click
        // on a disabled widget has no effect.
        const auto remove = [](TSecurityForm &form) {
            QVERIFY(form.CheckBoxRemovePassword->isEnabled());
            QTest::mouseClick(form.CheckBoxRemovePassword, Qt::LeftButton);
            QVERIFY(!form.MaskEditPass1->isEnabled());
            QVERIFY(!form.MaskEditPass2->isEnabled());
            QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        };
        run(QStringLiteral("BOB"), remove);
        // OK with nothing typed and the box left unticked: CY's password has to survive this, as
        // the checks below confirm.
        run(QStringLiteral("CY"),
            [](TSecurityForm &form) { QTest::mouseClick(form.BitBtnOK, Qt::LeftButton); });
        // Nothing to remove: not offered.
        run(QStringLiteral("DEE"), [](TSecurityForm &form) {
            QVERIFY(!form.CheckBoxRemovePassword->isEnabled());
            QTest::mouseClick(form.BitBtnCancel, Qt::LeftButton);
        });

        TSecretStore store = PracticeSecretStore();
        QVERIFY(!store.IsSet(QStringLiteral("BOB"), TSecretKind::Password));
        // With the secret gone, an empty password is accepted for BOB.
        QVERIFY(store.Verify(QStringLiteral("BOB"), TSecretKind::Password, QString()));
        // Counting from 0, this takes the twelve characters at indexes 101 to 112. For BOB all
        // twelve are blank again, so the mark went together with the secret.
        QCOMPARE(PaddedAdmin(Stored(*FileForm->Employee, "EMPLOYEE", "BOB", "ADMIN")).mid(101, 12),
                 QString(12, u' '));
        // Verified in lower case although it was set in upper case, so the comparison must ignore
        // case.
        QVERIFY(store.Verify(QStringLiteral("CY"), TSecretKind::Password, "oldpw"));
        // CY's marks are unchanged: an asterisk at index 101, another at index 112, and blanks
        // between them.
        QCOMPARE(PaddedAdmin(Stored(*FileForm->Employee, "EMPLOYEE", "CY", "ADMIN")).mid(101, 12),
                 QStringLiteral("*          *"));
    });
    QVERIFY(ran);
    QCOMPARE(MessageTexts(recorder), QStringList());
}

// "New Member" from the insured parent's file: the child takes the cover with its Accept
// Assignment, stands as the insured's child, and takes the signatures on file.
void TstFrontDesk::newFamilyMemberTakesTheCover()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    TMessageRecorder recorder;
    const bool ran = RunDesk(engine, recorder, [&](TMainForm &mainForm) {
        for (const char *company : {"AETNA", "BLUE"})
            AddRow(*FileForm->Contact, {{"CODE", company}, {"TYPE", "I"}, {"COMPANY", company}});
        // D1 is the client and the guarantor of both of his own covers. The two assignment flags
        // differ, and so do the two signature dates, so a value that was taken from the wrong
        // field or filled with a constant shows up in the checks below.
        AddRow(*FileForm->Patient, {{"CODE", "D1"},
                                    {"CLIENTTYPE", "S"},
                                    {"CLIENT", "D1"},
                                    {"LASTNAME", "DOE"},
                                    {"FIRSTNAME", "DAN"},
                                    {"SEX", "M"},
                                    {"BIRTHDATE", QDate(1980, 1, 2)},
                                    {"INS1_CODE", "AETNA"},
                                    {"INS1_GTYPE", "S"},
                                    {"INS1_GUAR", "D1"},
                                    {"INS1_ID", "X123"},
                                    {"INS1_GREL", "M"},
                                    {"INS1_ASSGN", true},
                                    {"INS2_CODE", "BLUE"},
                                    {"INS2_GTYPE", "S"},
                                    {"INS2_GUAR", "D1"},
                                    {"INS2_GREL", "M"},
                                    {"INS2_ASSGN", false},
                                    {"SIG_INFO", true},
                                    {"INFO_DATE", QDate(2020, 3, 4)},
                                    {"SIG_ASSIGN", true},
                                    {"ASSIGNDATE", QDate(2020, 3, 5)}});
        TPatientForm *file = OpenPatientFile(mainForm, QStringLiteral("D1"));
        QVERIFY(file);
        file->PageControl1->setCurrentWidget(file->TabSheetFamily);
        auto *newMember = file->findChild<QPushButton *>(QStringLiteral("BitBtnNewMember"));
        QVERIFY(newMember);
        QTest::mouseClick(newMember, Qt::LeftButton);
        QCOMPARE(MessageTexts(recorder), QStringList());
        // The click must have started a new row. An edit state here would mean that the typing
        // below changes D1 himself.
        QCOMPARE(file->TablePatient->State(), TDataSetState::Insert);
        // The code box is not shown in every setup. The code is typed only where the box is there,
        // which is why the new row is later found by its first name and not by its code.
        if (file->CodeEditShown())
            TypeInto(file->DBEditCode, QStringLiteral("D2"));
        TypeInto(file->DBEditFirstName, QStringLiteral("DOT"));
        TypeInto(file->DBEditBirthDate, QStringLiteral("05/06/2015"));
        const int female = file->DBComboBoxSex->findData(QStringLiteral("F"));
        file->DBComboBoxSex->setCurrentIndex(female);
        // Setting the index from code does not emit activated, which Qt sends only for a choice by
        // the user. It is emitted by hand so that the form treats the value as chosen.
        emit file->DBComboBoxSex->activated(female);
        QTest::mouseClick(file->BitBtnOK, Qt::LeftButton);
        // Joined into one string so that a failure prints the text of the messages that held up
        // the save.
        QCOMPARE(MessageTexts(recorder).join(u'|'), QString());

        TTable stored;
        CloneTableSettings(stored, *FileForm->Patient);
        stored.Open();
        QVERIFY(stored.Locate(QStringLiteral("FIRSTNAME"), {QStringLiteral("DOT")}));
        const auto value = [&](const char *field) {
            return stored.FieldByName(QLatin1String(field)).AsString();
        };
        QCOMPARE(value("CLIENT"), QStringLiteral("D1"));
        QCOMPARE(value("INS1_GUAR"), QStringLiteral("D1"));
        // The relation is not copied from the parent: D1's row holds M for both covers, while the
        // child's must hold P. The third cover, which D1 does not have, gets O.
        QCOMPARE(value("INS1_GREL"), QStringLiteral("P"));
        QCOMPARE(value("INS2_GREL"), QStringLiteral("P"));
        QCOMPARE(value("INS3_GREL"), QStringLiteral("O"));
        QVERIFY(stored.FieldByName(QStringLiteral("INS1_ASSGN")).AsBoolean());
        QVERIFY(!stored.FieldByName(QStringLiteral("INS2_ASSGN")).AsBoolean());
        QVERIFY(stored.FieldByName(QStringLiteral("SIG_INFO")).AsBoolean());
        QCOMPARE(stored.FieldByName(QStringLiteral("INFO_DATE")).AsDate(), QDate(2020, 3, 4));
        QVERIFY(stored.FieldByName(QStringLiteral("SIG_ASSIGN")).AsBoolean());
        QCOMPARE(stored.FieldByName(QStringLiteral("ASSIGNDATE")).AsDate(), QDate(2020, 3, 5));
    });
    QVERIFY(ran);
}

// At the main window's first size the patient file opens inside the main window's area.
void TstFrontDesk::patientFileOpensInsideTheMainWindow()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    TMessageRecorder recorder;
    const bool ran = RunDesk(engine, recorder, [&](TMainForm &mainForm) {
        AddRow(*FileForm->Patient, {{"CODE", "P7"}, {"LASTNAME", "PAT"}, {"FIRSTNAME", "AMY"}});
        TPatientForm *file = OpenPatientFile(mainForm, QStringLiteral("P7"));
        QVERIFY(file);
        // The frame is measured rather than the form, since the title bar and borders take up room
        // too.
        QMdiSubWindow *frame = MdiSubWindowOf(file);
        QVERIFY(frame);
        // A subwindow's geometry is relative to the viewport of the area, so both rectangles use
        // the same coordinates and can be compared directly.
        const QRect area = mainForm.MdiArea->viewport()->rect();
        // A failure prints the position and both sizes, which is needed to tell a frame that is
        // too large from one that is merely placed too far out.
        QVERIFY2(area.contains(frame->geometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 in an area of %5x%6")
                                .arg(frame->x())
                                .arg(frame->y())
                                .arg(frame->width())
                                .arg(frame->height())
                                .arg(area.width())
                                .arg(area.height())));
        file->close();
    });
    QVERIFY(ran);
}

// The check-in list, from the toolbar, shows each visit on one line: every text fits its
// column.
void TstFrontDesk::checkInListKeepsAVisitOnOneLine()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    TMessageRecorder recorder;
    const bool ran = RunDesk(engine, recorder, [&](TMainForm &mainForm) {
        AddRow(*FileForm->Patient, {{"CODE", "P7"}, {"LASTNAME", "PAT"}, {"FIRSTNAME", "AMY"}});
        AddRow(*FileForm->Visit, {{"VISIT", 30000001},
                                  {"PATIENT", "P7"},
                                  {"CHECK_IN", "Y"},
                                  {"DATE_IN", QDate::currentDate()},
                                  {"TIME_IN", 1015},
                                  {"VISIT_TYPE", "FOLLOW UP"},
                                  {"ROOM", "EXAM 2"},
                                  {"STATUS", "WAITING"}});
        QVERIFY(mainForm.RunCommand(QStringLiteral("SpeedButtonCheckIn")));
        QApplication::processEvents();
        QVERIFY(EMRForm && EMRForm->PanelCheckInList);
        QTableWidget *grid = EMRForm->PanelCheckInList->DBGridCIList;
        QVERIFY(grid->isVisible());
        // Exactly the one visit added above. This comes before the loop because the loop reads row
        // 0.
        QCOMPARE(grid->rowCount(), 1);
        QStringList cut;
        for (int column = 0; column < grid->columnCount(); ++column) {
            // Columns that are too narrow are collected rather than failing at the first one, so a
            // failure lists each cut text. A text needing 90 pixels in a column 80 wide is listed;
            // one needing exactly 80 is not.
            if (OneLineWidth(*grid, 0, column) > grid->columnWidth(column))
                cut << grid->item(0, column)->text();
        }
        QCOMPARE(cut, QStringList());
        EMRForm->close();
    });
    QVERIFY(ran);
}

// Supplies main with a QApplication, which the widgets need, and runs the private slots as tests.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TstFrontDesk)
#include "tst_frontdesk.moc"
