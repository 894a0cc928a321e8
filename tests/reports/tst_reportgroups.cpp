/*
 * Exercises stored report settings, called profiles, and the groups that run several of them in
 * order. Each test builds its own sign-on fixture and works through the global FileForm tables, so
 * the open state and current record of ReportProfile and ReportGroup are shared between the test
 * and the dialogs it drives. The tests climb from the profile list alone, through RunProfileButton
 * and the group dialog, to RunReportGroup with real and then recorded report windows. Dialog and
 * message recorders stand in for the user.
 */
#include "../shell/signonfixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "reports/profilelist.h"
#include "reports/customprintform.h"
#include "reports/reportform.h"
#include "reports/reportgroups.h"
#include "reports/reportsforms.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Compared as a whole string with the recorded message, so a change of wording in the program must
// be repeated here.
const QString Refusal =
    QStringLiteral("Password clearance does not allow access to this feature.");

// DETAIL holds one setting per line: the control's object name, a tab, the value and a line feed.
// Check boxes use Y and N.
void AddProfile(const QString &code, const QString &type, const QString &desc,
                const QString &detail)
{
    AddThroughOwnCursor(*FileForm->ReportProfile,
                        {{"CODE", code}, {"TYPE", type}, {"DESC", desc}, {"DETAIL", detail}});
}

// Returns 0 when no profile has the code. It leaves ReportProfile open, indexed on CODE and
// standing on the found record, so callers inherit that state.
qint64 ProfileRecNo(const QString &code)
{
    TTable &profiles = *FileForm->ReportProfile;
    if (!profiles.Active())
        profiles.Open();
    profiles.SetIndexName(QStringLiteral("CODE"));
    return profiles.FindKey({code}) ? profiles.RecNo() : 0;
}

// A report window with one edit, one box and its two print buttons.
struct TFixtureWindow
{
    // Must stay the first member, because the initializers below pass its address as parent. The
    // window then deletes the four child controls.
    QWidget window;
    QLineEdit *name = new QLineEdit(&window);
    QCheckBox *box = new QCheckBox(&window);
    QPushButton *print = new QPushButton(&window);
    QPushButton *preview = new QPushButton(&window);
    // Keeps one entry per click in click order, and is never cleared by the window.
    QStringList pressed;

    TFixtureWindow()
    {
        // The object names are what DETAIL lines refer to, so they must match the profile texts in
        // the tests. The two buttons stay unnamed.
        name->setObjectName(QStringLiteral("EditName"));
        box->setObjectName(QStringLiteral("CheckDetail"));
        // The edit is read at the moment of the click, so the entry also shows whether the profile
        // was applied before the button was pressed.
        QObject::connect(print, &QPushButton::clicked, [this] { pressed << "print " + name->text(); });
        QObject::connect(preview, &QPushButton::clicked,
                         [this] { pressed << "preview " + name->text(); });
    }
};

} // namespace

class TstReportGroups : public QObject
{
    Q_OBJECT

private slots:
    // Registered actions outlive a single test, and some hold references to a test's local
    // variables. Clearing them on both sides keeps a later test from calling into a dead stack
    // frame.
    void init() { ResetCommandActions(); }
    void cleanup()
    {
        ResetCommandActions();
        // Objects released with deleteLater are destroyed now, before the next test builds its own
        // fixture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void pickModeAndTypeFilter()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        AddProfile("DAILY", "DS", "Daily sheet", "EditName\tX\n");
        AddProfile("OLDAGE", "AGING1", "Old accounts", "");

        // Without a type the list shows every profile; a pick returns code and description.
        TProfileList picker;
        // Stays -1 if the handler never runs, which the comparison with 2 would then reveal.
        int rows = -1;
        TDialogRecorder dialogs;
        // The handler plays the user inside the modal call: it loads the list, searches, confirms
        // and hands back the dialog's own result.
        dialogs.Answer([&](QDialog &) {
            picker.FormShow();
            rows = picker.DBGrid1->model()->rowCount();
            // Lower-case "old" has to reach OLDAGE, "Old accounts", so the search must ignore
            // case.
            picker.EditFind->setText(QStringLiteral("old"));
            picker.BitBtnOKClick();
            return picker.result();
        });
        ExecModalDialog(picker);
        QCOMPARE(rows, 2);
        QCOMPARE(picker.ResultCode, 13);
        QCOMPARE(picker.SelectedCode.trimmed(), QStringLiteral("OLDAGE"));
        QCOMPARE(picker.SelectedDesc.trimmed(), QStringLiteral("Old accounts"));
        QVERIFY(!FileForm->ReportProfile->Active()); // closed with the list

        // With a type only that type's profiles; "&Update" needs a calling window.
        TFixtureWindow window;
        TProfileList list;
        list.CallerForm = &window.window;
        list.ProfileType = QStringLiteral("AGING1");
        list.FormShow();
        QCOMPARE(list.DBGrid1->model()->rowCount(), 1);
        QVERIFY(list.BitBtnUpdate->isEnabled());
        // An empty DETAIL cannot be applied: the list stays open.
        list.setVisible(true);
        list.BitBtnOKClick();
        QVERIFY(list.isVisible());
        // "&Update" stores the window's settings into the profile.
        window.name->setText(QStringLiteral("SMITH JOHN"));
        list.BitBtnUpdateClick();
        // Reads the table's current record, so the update must leave the cursor on the changed
        // profile. The box was never ticked, hence N.
        QCOMPARE(FileForm->ReportProfile->FieldByName(QStringLiteral("DETAIL")).AsString(),
                 QStringLiteral("EditName\tSMITH JOHN\nCheckDetail\tN\n"));
        // This list was never run modally, so it is ended by hand.
        list.done(0);
    }

    // A group's profile that the type-filtered list does not hold applies nothing on
    // "&Select", neither that profile nor the list's first one in its place.
    void groupProfileOutsideTheListAppliesNothing()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        AddProfile("FIRST", "CUSTOM", "First", "EditName\tFIRST\n");
        AddProfile("DAILY", "DS", "Daily sheet", "EditName\tDAILY\n");
        TFixtureWindow window;
        // A marker that tells the outcomes apart: FIRST would mean the list's own row was applied,
        // DAILY the group's profile, and TYPED that nothing was.
        window.name->setText(QStringLiteral("TYPED"));
        TProfileList list;
        list.CallerForm = &window.window;
        list.ProfileType = QStringLiteral("CUSTOM");
        list.GroupRecNo = ProfileRecNo("DAILY");
        // Zero would mean the lookup failed, and the mismatch between group and list would not be
        // tested at all.
        QVERIFY(list.GroupRecNo > 0);
        list.FormShow();
        list.setVisible(true);
        QCOMPARE(list.DBGrid1->model()->rowCount(), 1);
        // A real click goes through the button's enabled state, so the test holds whether the
        // button is disabled or its handler declines.
        QTest::mouseClick(list.BitBtnOK, Qt::LeftButton);
        QCOMPARE(window.name->text(), QStringLiteral("TYPED"));
        QVERIFY(list.isVisible());
        list.done(0);
    }

    // The profile is chosen by record number, not by its place in the list: SECOND is run first
    // although FIRST has the same type. The flag selects the button, true for preview and false
    // for print.
    void groupRunAppliesTheGroupsProfile()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        AddProfile("FIRST", "CUSTOM", "First", "EditName\tFIRST\n");
        AddProfile("SECOND", "CUSTOM", "Second", "EditName\tSECOND\nCheckDetail\tY\n");
        TFixtureWindow window;
        RunProfileButton(&window.window, QStringLiteral("CUSTOM"), ProfileRecNo("SECOND"), true,
                         window.print, window.preview);
        QCOMPARE(window.pressed, QStringList{"preview SECOND"});
        QVERIFY(window.box->isChecked());
        RunProfileButton(&window.window, QStringLiteral("CUSTOM"), ProfileRecNo("FIRST"), false,
                         window.print, window.preview);
        QCOMPARE(window.pressed, QStringList({"preview SECOND", "print FIRST"}));
    }

    void groupDetailAndDialog()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        AddProfile("ONE", "CUSTOM", "Report one", "");
        AddProfile("TWO", "DS", "Report two", "");
        FileForm->ReportGroup->Open();

        struct TCase
        {
            QStringList codes;
            QString detail;
        };
        // A single code is stored bare, while two or more each end in CR LF, the last one
        // included. Repeated codes are kept, since a group may run the same report twice.
        const QList<TCase> cases = {{{"ONE"}, "ONE"},
                                    {{"ONE", "TWO"}, "ONE\r\nTWO\r\n"},
                                    {{"ONE", "ONE"}, "ONE\r\nONE\r\n"}};
        for (const TCase &c : cases) {
            TReportGroupForm dialog;
            dialog.show();
            for (const QString &code : c.codes)
                dialog.AddProfile(code, QString());
            dialog.EditCode->setText(QStringLiteral("G") + QString::number(c.codes.size()));
            dialog.BitBtnOKClick();
            // No lookup is made here, so saving must leave the ReportGroup cursor on the record
            // just written.
            QCOMPARE(FileForm->ReportGroup->FieldByName(QStringLiteral("DETAIL")).AsString(), c.detail);
        }

        // Editing shows each profile's description, a deleted one as "Report not Found";
        // deleting the only row leaves an empty DETAIL.
        TTable &groups = *FileForm->ReportGroup;
        groups.Edit();
        // GONE matches no profile, which imitates one deleted after the group was saved.
        groups.FieldByName(QStringLiteral("DETAIL")).SetAsString(QStringLiteral("TWO\r\nGONE\r\n"));
        groups.Post();
        TReportGroupForm dialog;
        // The code has to be set before show, which loads the group's rows.
        dialog.GroupCode = groups.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        dialog.show();
        QCOMPARE(dialog.Grid->rowCount(), 2);
        QCOMPARE(dialog.Grid->item(0, 1)->text(), QStringLiteral("Report two"));
        QCOMPARE(dialog.Grid->item(1, 1)->text(), QStringLiteral("Report not Found"));
        TMessageRecorder messages;
        // One answer is queued for each of the two deletions below.
        messages.Answer(mrYes);
        messages.Answer(mrYes);
        // Deletion acts on the current cell. Working from the bottom up keeps row 0 pointing at
        // TWO after GONE has been removed.
        dialog.Grid->setCurrentCell(1, 0);
        dialog.BitBtnDeleteReportClick();
        dialog.Grid->setCurrentCell(0, 0);
        dialog.BitBtnDeleteReportClick();
        // The grid keeps one blank row after its last entry is deleted, and that row must not
        // reach DETAIL as a code.
        QCOMPARE(dialog.Grid->rowCount(), 1);
        dialog.BitBtnOKClick();
        QCOMPARE(groups.FieldByName(QStringLiteral("DETAIL")).AsString(), QString());
        QCOMPARE(MessageTexts(messages), QStringList({"Delete record?", "Delete record?"}));
    }

    // Runs the whole chain with the real custom report window: the group line finds the profile,
    // the window opens, its settings are filled in and the preview appears.
    void customReportPreviewFromAGroup()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        AddThroughOwnCursor(*FileForm->Patient, {{"CODE", "ZED"}, {"LASTNAME", "ZED"}, {"FIRSTNAME", "ZOE"},
                                                 {"FULLNAME", "ZED, ZOE"}});
        RegisterReportForms();
        AddProfile("PATLIST", "CUSTOM", "Patient list", "MaskEditReport\tPATIENTS\n");
        TMainForm mainForm;
        // Both recorders must exist before the run, so that an unexpected dialog or message is
        // counted.
        TDialogRecorder dialogs;
        TMessageRecorder messages;
        RunReportGroup(QStringLiteral("PATLIST"), true);
        QVERIFY(CustomPrintForm);
        TReportForm *preview = CustomPrintForm->ReportForm;
        QVERIFY(preview);
        QVERIFY(preview->Preview);
        QCOMPARE(CustomPrintForm->MaskEditReport->text().trimmed(), QStringLiteral("PATIENTS"));
        QCOMPARE(dialogs.Count(), 0); // no list, no question
        QCOMPARE(messages.Count(), 0);
        // Closed ahead of the window whose ReportForm member points to it.
        preview->close();
        CustomPrintForm->close();
    }

    void runnerChecksEachLinesAccess()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // JD may print custom reports (39) and patient aging (33), not insurance forms (20).
        fixture.AddEmployee({.Code = QStringLiteral("ADM"), .Admin = AdminWith({5})});
        // The positions passed to AdminWith are one higher than the numbers in the comment above:
        // 39 is given as 40 and 33 as 34.
        fixture.AddEmployee({.Code = QStringLiteral("JD"), .Admin = AdminWith({40, 34})});
        fixture.SetPracticeSecurity(true);
        CurrentEmployee = QStringLiteral("JD");
        AddProfile("CUST", "CUSTOM", "Custom", "EditName\tA\n");
        AddProfile("CLAIMS", "INSURANCE", "Claims", "EditName\tB\n");
        AddProfile("LEDG", "LEDGER", "Ledger", "EditName\tC\n");
        AddProfile("AGE", "AGING1", "Aging", "EditName\tD\n");
        TMainForm mainForm;

        QStringList ran;
        for (const char *menu : {"MenuPrintCustomReports", "MenuPrintInsurance", "MenuPatientAging",
                                 "MenuLedger"}) {
            const QString name = QLatin1String(menu);
            // Opening a window and running its report are registered separately under the same
            // menu name, so the log shows both steps and their order.
            RegisterCommandAction(name, [&ran, name] { ran << "open " + name; });
            // The name is captured by value because it ends with each loop pass, while the log is
            // captured by reference and outlives the loop.
            RegisterGroupReport(name, [&ran, name](qint64 recno, bool preview) {
                TTable &profiles = *FileForm->ReportProfile;
                GotoRecordNumber(profiles, recno);
                ran << QStringLiteral("%1 %2 %3")
                           .arg(name, profiles.FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                                preview ? "preview" : "print");
                // The window's profile list closes the table, as the real one does.
                profiles.Close();
            });
        }
        TMessageRecorder messages;
        // CUST, AGE and the repeated CUST each open their window and run. CLAIMS, GONE and LEDG
        // run nothing and together give just one message, and none of them stops the lines that
        // follow. Since each run closes ReportProfile, the runner cannot rely on the table still
        // being open for the next line.
        RunReportGroup(QStringLiteral("CUST\r\nCLAIMS\r\nGONE\r\nLEDG\r\nAGE\r\nCUST\r\n"), true);
        QCOMPARE(ran, QStringList({"open MenuPrintCustomReports", "MenuPrintCustomReports CUST preview",
                                   "open MenuPatientAging", "MenuPatientAging AGE preview",
                                   "open MenuPrintCustomReports", "MenuPrintCustomReports CUST preview"}));
        QCOMPARE(MessageTexts(messages), QStringList{Refusal});
        QVERIFY(!FileForm->ReportProfile->Active());

        // An empty group runs nothing.
        ran.clear();
        RunReportGroup(QString(), false);
        QVERIFY(ran.isEmpty());
    }
};

// The tests create widgets, so the generated main has to supply a QApplication. The moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstReportGroups)
#include "tst_reportgroups.moc"
