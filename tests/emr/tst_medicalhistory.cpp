/*
 * Drives the medical history panels of the EMR window as a user would and checks what reaches the
 * stored record. The usual test seeds rows through the shared fixture, enters the history from the
 * check-in list with OpenHistory(), clicks or types, leaves with SpeedButtonCheckInClick() and
 * reads the row back through History(). Two tests call the history rules and the pack codes with
 * no window at all. The same program also plays the second workstation: started with --child it
 * runs RunChild(), and Probe() hands its single output line to the locking test. That test depends
 * on order, because the child's answer changes once the parent window has gone back to the list.
 */
#include "emrfixture.h"

#include "emr/historyrules.h"
#include "emr/medicalhistory.h"
#include "framework/lookuplist.h"
#include "patients/patientform.h"
#include "reports/customreportform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include <iostream>

// The medical history on the panel of the patient's age: the three-state answers, the coded
// lists, the look-ups and the visit's lock taken on the way in.

namespace {

// Parent and child process both address the visit by this number, so the child finds the very row
// the parent has checked in.
constexpr qint64 VisitA = 30000001;

// Compared word for word with the message the child prints, so a changed text or full stop fails
// the locking test.
QString InUse()
{
    return QStringLiteral("Patient already in use on another station.");
}

// The other workstation: presses "&OK" on visit A of the check-in list and reports the
// message, the panel shown and whether the list's button is down.
int RunChild()
{
    // The exit codes tell the failures apart: 2 for an exception, 3 when the practice has no form,
    // 4 when the screen on the visit does not come up. Anything but 0 makes Probe() add the error
    // output to its answer.
    try {
        TChildPractice practice(QStringLiteral("DR1"));
        if (!practice.Form)
            return 3;
        TMessageRecorder messages;
        TEMRForm *emr = TEMRFixture::ChildScreenOnVisit(VisitA);
        if (!emr)
            return 4;
        emr->PanelCheckInList->ButtonCILOKClick();
        // One line with three fields split by '|': the last message or nothing, the panel's object
        // name, and the state of navigation button 0. A refused entry reads "OK Patient already in
        // use on another station.|PanelCheckInList|DOWN", a granted one "OK |PanelMH5|UP".
        std::cout << "OK " << qPrintable(messages.Count() ? messages.Last().text : QString())
                  << '|'
                  << qPrintable(emr->CurrentPanel ? emr->CurrentPanel->objectName() : QString())
                  << '|' << (emr->FindNavButton(0)->isChecked() ? "DOWN" : "UP") << std::endl;
        emr->ReleaseOnClose = false;
        emr->close();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

// Returns null when no check box has exactly this name, and the match is case-sensitive. Most
// callers dereference the result at once, so a renamed box crashes the test instead of failing it.
QCheckBox *Box(TEMRForm &form, const QString &name)
{
    return form.findChild<QCheckBox *>(name);
}

// Picks an entry the way a user does. Setting the index from code does not make Qt emit
// activated(), so the signal is sent by hand to reach the handlers that listen for a user's
// choice. A text that is not in the list gives index -1, which clears the selection.
void Choose(QComboBox *combo, const QString &item)
{
    const int index = combo->findText(item);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

// The tests share one fixture and its database. init() empties the visits, histories and buttons
// before each test, but patients, contacts and look-up entries stay, so a test that changes one of
// those leaves it changed for the tests after it unless it puts the value back.
class TstMedicalHistory : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The stored answer of the patient's history: "null", "true" or "false" for a yes/no
    // field, else the text.
    QString History(const char *field, const QString &patient = QStringLiteral("SMITH"))
    {
        // Reads through a cursor of its own, with the settings copied from the form's table, so
        // the result is the posted row and not what an open window still has in its edit buffer.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->MedicalRecord);
        cursor.SetIndexName(QStringLiteral("PATIENT"));
        cursor.Open();
        // A missing row gets its own answer, so a test expecting "null" also proves that the
        // patient has a history row.
        if (!cursor.FindKey({patient}))
            return QStringLiteral("no row");
        const TField value = cursor.FieldByName(QLatin1String(field));
        // Only logical fields have the three-way answer. A text field that was never filled is
        // expected to come back as an empty string, which is what the sport tests compare with.
        if (value.Def().Kind != TFieldKind::Logical)
            return value.AsString();
        if (value.IsNull())
            return QStringLiteral("null");
        return value.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    }

    void SetHistory(const QString &patient, const QVariantMap &values)
    {
        QVariantMap row = values;
        // Inserted last, so the patient argument wins over a PATIENT entry in the values. With an
        // empty map the row holds the key alone and its answers stay null.
        row.insert(QStringLiteral("PATIENT"), patient);
        m_fx.Add(*m_fx.Form->MedicalRecord, row);
    }

    // The list's "&OK" on the patient's checked-in visit.
    TEMRForm *OpenHistory(const QString &patient)
    {
        // The room is filled in so that the locking test can check that a refused entry left the
        // visit as it was.
        m_fx.AddVisit(VisitA, patient, {{"ROOM", "R1"}});
        TEMRForm *form = m_fx.OpenList();
        // If the visit is not in the list, the form is returned still on the list, and the
        // caller's check of the current panel is what fails. The caller closes the form in either
        // case.
        if (!TEMRFixture::GoToVisit(*form, VisitA))
            return form;
        form->PanelCheckInList->ButtonCILOK->click();
        return form;
    }

    std::unique_ptr<QProcess> StartStation(const QString &mode)
    {
        // The leading :: is required: the member has the same name and hides the free function, so
        // an unqualified call would look only at the member and not compile.
        return ::StartStation(m_fx.Practice->Engine(), mode, QStringLiteral("DR1 on WS2"));
    }

    QString Probe()
    {
        // Waits for the child to end, at most 60 seconds, so whatever the child locked or changed
        // is over before the parent goes on. On a timeout the process object is destroyed on
        // return, which kills the child.
        auto child = StartStation(QStringLiteral("history"));
        if (!child->waitForFinished(60000))
            return QStringLiteral("no answer");
        const QString out = QString::fromUtf8(child->readAllStandardOutput()).trimmed();
        if (child->exitCode() != 0)
            return out + QString::fromUtf8(child->readAllStandardError());
        return out;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so a run without the engine reports no
        // failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // Birthdays fall one day before the clock that init() sets, 15 June 2007. KID5, born 14
        // June 2002, is therefore just 5, and the others have just turned 6, 18 and 19, the ages
        // on either side of the panel limits.
        const QList<std::pair<const char *, QDate>> patients{
            {"KID5", QDate(2002, 6, 14)},
            {"KID6", QDate(2001, 6, 14)},
            {"TEEN18", QDate(1989, 6, 14)},
            {"ADULT19", QDate(1988, 6, 14)}};
        for (const auto &[code, born] : patients)
            m_fx.Add(*m_fx.Form->Patient,
                     {{"CODE", code}, {"LASTNAME", code}, {"FULLNAME", code},
                      {"BIRTHDATE", born}, {"CLIENTTYPE", "S"}, {"CLIENT", code}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "LINCOLN"}, {"TYPE", "S"},
                                       {"COMPANY", "Lincoln Elementary"}});
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "17"}, {"CODE", "SIM"}, {"DESC1", "Similac"}});
        // A decoy for lookUps(): the code exists, but under another type than SIM, so the formula
        // edit must not find it.
        m_fx.Add(*m_fx.Form->Lookup,
                 {{"TYPE", "10"}, {"CODE", "NONE"}, {"DESC1", "Not a formula"}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        // Visits go first here, and both they and the histories must go: the tests reuse the
        // number of visit A and mostly the patient SMITH, so a leftover row would be taken for the
        // new one.
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->MedicalRecord);
        m_fx.Clear(*m_fx.Form->EMRButton);
        // Undoes the rights and the MULTI_PAT setting that single tests change, also when such a
        // test stopped early on a failed check.
        m_fx.SecurityOff();
        m_fx.SetFirm({{"MULTI_PAT", false}});
        // A fixed clock keeps the ages of the seeded patients, and with them the expected panels,
        // the same on whatever day the tests run.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
    }

    // The limits tested from both sides: 5 years is still the small child's panel, 6 and 18 are
    // the youth panel, 19 is the adult one. A patient without a birth date falls to the youngest
    // panel.
    void panelByAge_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("panel");
        QTest::newRow("5") << "KID5" << "PanelMH5";
        QTest::newRow("6") << "KID6" << "PanelMHY";
        QTest::newRow("18") << "TEEN18" << "PanelMHY";
        QTest::newRow("19") << "ADULT19" << "PanelMHA";
        QTest::newRow("no birth date") << "DOE" << "PanelMH5";
    }
    void panelByAge()
    {
        QFETCH(QString, patient);
        QFETCH(QString, panel);
        // Created before the window, so a message raised on the way into the history is counted
        // too.
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(patient);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel->objectName(), panel);
        QVERIFY(form->FindNavButton(4)->isChecked());
        QVERIFY(!form->InPanelSetup);
        // Entering the history is enough to hold the visit's record; nothing has been edited at
        // this point.
        QVERIFY(form->TableVisit->IsRecordHeld());
        m_fx.Close(form);
    }

    void oneVisitModeAndTheRight()
    {
        // A window given a visit's record number goes straight to the history panel of the
        // patient's age, without a stop at the check-in list.
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("ADULT19"));
        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow([&](TEMRForm &f) { f.VisitRecNo = recno; });
        QCOMPARE(form->CurrentPanel, form->PanelMHA);
        m_fx.Close(form);

        // With this set of rights the history's button must be refused: the message appears and
        // the window stays on the list. The visit is selected first, so the refusal cannot come
        // from a missing visit.
        m_fx.SetRights({54, 55, 56});
        form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->FindNavButton(4)->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        m_fx.Close(form);
    }

    // Each row gives the stored answer, the boxes clicked in order and the answer expected after
    // saving. With "yes unticked" a stored true gets one click on Yes, both boxes end up empty and
    // the field must go back to null, not to false.
    void yesNoAnswers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("saved");
        QTest::newRow("unanswered stays null") << "null" << QStringList{} << "null";
        QTest::newRow("yes") << "null" << QStringList{"Yes"} << "true";
        QTest::newRow("no") << "null" << QStringList{"No"} << "false";
        QTest::newRow("yes after no") << "null" << QStringList{"No", "Yes"} << "true";
        QTest::newRow("no after yes") << "null" << QStringList{"Yes", "No"} << "false";
        QTest::newRow("yes unticked") << "true" << QStringList{"Yes"} << "null";
        QTest::newRow("stored no kept") << "false" << QStringList{} << "false";
    }
    void yesNoAnswers()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, clicks);
        QFETCH(QString, saved);
        // For "null" no row is seeded at all. The expected "null" after saving then also shows
        // that the window made the row, since History() would otherwise say "no row".
        if (stored != u"null")
            SetHistory(QStringLiteral("SMITH"), {{"MH5_MED", stored == u"true"}});
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        QCheckBox *yes = Box(*form, QStringLiteral("CheckBoxMH5MedYes"));
        QCheckBox *no = Box(*form, QStringLiteral("CheckBoxMH5MedNo"));
        QCOMPARE(yes->isChecked(), stored == u"true");
        QCOMPARE(no->isChecked(), stored == u"false");
        // Uses click() so that a box toggles as it does for the user: a second click on a ticked
        // Yes clears it.
        for (const QString &click : clicks)
            (click == u"Yes" ? yes : no)->click();
        QVERIFY(!(yes->isChecked() && no->isChecked()));
        // Going back to the check-in list is what saves the panel, so the field is read only after
        // this call.
        form->SpeedButtonCheckInClick();
        QCOMPARE(History("MH5_MED"), saved);
        m_fx.Close(form);
    }

    // Every row of every panel keeps at most one of its pair ticked.
    void everyRowPairs()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        for (const auto *rows :
             {&form->PanelMH5->Rows, &form->PanelMHY->Rows, &form->PanelMHA->Rows}) {
            for (const THistoryPanel::TYesNoRow &row : *rows) {
                // The order matters. No is ticked first so that ticking Yes has something to
                // clear, then No is ticked again to test the other direction. The boxes are set
                // from code, so the pairing must not depend on a mouse click.
                row.No->setChecked(true);
                row.Yes->setChecked(true);
                QVERIFY2(!row.No->isChecked(), qPrintable(row.Field));
                row.No->setChecked(true);
                QVERIFY2(!row.Yes->isChecked(), qPrintable(row.Field));
            }
        }
        // The loop above would pass on an empty list, so the row counts are pinned as well. Adding
        // a yes/no question to a panel means changing its number here.
        QCOMPARE(form->PanelMH5->Rows.size(), 10);
        QCOMPARE(form->PanelMHY->Rows.size(), 13);
        QCOMPARE(form->PanelMHA->Rows.size(), 10);
        // This box ends in capital "NO", unlike its neighbours, and a search for "No" would not
        // find it.
        QVERIFY(Box(*form, QStringLiteral("CheckBoxMHASurNO")));
        m_fx.Close(form);
    }

    // The shortcuts move between the age panels, saving the one left.
    void shortcutsSaveThePanelLeft()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        Box(*form, QStringLiteral("CheckBoxMH5MedYes"))->click();
        form->findChild<QPushButton *>(QStringLiteral("BitBtnMH5_6TO18"))->click();
        QCOMPARE(form->CurrentPanel, form->PanelMHY);
        // Read while the window is still in the history, which proves that the switch itself saved
        // the answer and not the later return to the list.
        QCOMPARE(History("MH5_MED"), QStringLiteral("true"));
        Box(*form, QStringLiteral("CheckBoxMHYDruNo"))->click();
        form->findChild<QPushButton *>(QStringLiteral("BitBtnMHY_Adult"))->click();
        QCOMPARE(form->CurrentPanel, form->PanelMHA);
        QCOMPARE(History("MHY_DRU"), QStringLiteral("false"));
        form->findChild<QPushButton *>(QStringLiteral("BitBtnMHA_5"))->click();
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        // Back on the first panel the tick must still be there, so showing the other two panels
        // has not lost or overwritten it.
        QVERIFY(Box(*form, QStringLiteral("CheckBoxMH5MedYes"))->isChecked());
        QVERIFY(form->FindNavButton(4)->isChecked());
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    // The history word lists open the exam panel on the patient's findings outside a visit.
    void laterScreensFromTheHistory_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("family history") << "BitBtnMH5Family";
        QTest::newRow("social history") << "BitBtnMH5Social";
        QTest::newRow("well patient, to 5 years") << "BitBtn2";
        QTest::newRow("well patient, 6 to 18 years") << "BitBtn1";
        QTest::newRow("well patient, as adult") << "BitBtn9";
    }
    void laterScreensFromTheHistory()
    {
        QFETCH(QString, control);
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        auto *button = form->findChild<QAbstractButton *>(control);
        QVERIFY(button);
        button->click();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        // Zero stands for no visit: the exam panel shows the patient's findings even though the
        // history was entered from a visit.
        QCOMPARE(form->ExamVisit, 0);
        m_fx.Close(form);
    }

    // The chronic-medication row of every age panel lists the patient's medications and says
    // so in its hint.
    void medicationsFromTheHistory_data()
    {
        // The short name builds both object names, so "MHY" leads to "PanelMHY" and
        // "SpeedButtonMHYCMed".
        QTest::addColumn<QString>("panel");
        QTest::newRow("through 5 years") << "MH5";
        QTest::newRow("6 to 18 years") << "MHY";
        QTest::newRow("adult") << "MHA";
    }
    void medicationsFromTheHistory()
    {
        QFETCH(QString, panel);
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        // SMITH opens on the small child's panel, so the panel under test is set directly,
        // whatever the age.
        QVERIFY(form->SetPanel(form->findChild<QWidget *>(QStringLiteral("Panel") + panel)));
        auto *button = form->findChild<QAbstractButton *>(QStringLiteral("SpeedButton") + panel
                                                          + QStringLiteral("CMed"));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QStringLiteral("List patient medications [F5]"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelMeds);
        m_fx.Close(form);
    }

    void packsAndCodedLists()
    {
        SetHistory(QStringLiteral("SMITH"), {{"MH5_DEL", "MV"}});
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        // The list holds codes but draws descriptions, so the test asks for the drawn text: the
        // stored "MV" must appear as "Singleton, C-Section".
        TDrawnListBox *delivery = form->PanelMH5->DBComboBoxMH5Delivery;
        QCOMPARE(delivery->ShownText(delivery->currentIndex()),
                 QStringLiteral("Singleton, C-Section"));

        // The youth panel: the blank entry changes nothing, "0" makes a smoker, "10" is "T".
        QVERIFY(form->SetPanel(form->PanelMHY));
        QCheckBox *smokerYes = Box(*form, QStringLiteral("CheckBoxMHYSmoYes"));
        QCheckBox *smokerNo = Box(*form, QStringLiteral("CheckBoxMHYSmoNo"));
        // No is ticked first so that the next two picks can be told apart: the blank entry must
        // leave it, and "0" must move the tick to Yes.
        smokerNo->click();
        Choose(form->PanelMHY->DBComboBoxMHYPacks, QStringLiteral(" "));
        QVERIFY(smokerNo->isChecked());
        Choose(form->PanelMHY->DBComboBoxMHYPacks, QStringLiteral("0"));
        QVERIFY(smokerYes->isChecked());
        QVERIFY(!smokerNo->isChecked());
        Choose(form->PanelMHY->DBComboBoxMHYPacks, QStringLiteral("10"));
        Choose(form->PanelMHY->DBComboBoxMHYLevel, QStringLiteral("A"));
        // Picked by position, where Choose() would take the first entry with a matching text. The
        // code saved afterwards is still expected to be "A".
        form->PanelMHY->DBComboBoxMHYLevel->setCurrentIndex(5);
        emit form->PanelMHY->DBComboBoxMHYLevel->activated(5);
        QVERIFY(form->SetPanel(form->PanelMHA));
        Choose(form->PanelMHA->DBComboBoxMHASmoke, QStringLiteral("L"));
        QVERIFY(Box(*form, QStringLiteral("CheckBoxMHASmoYes"))->isChecked());
        // Saves the adult panel. The youth answers read below were already written when SetPanel()
        // left that panel.
        form->SpeedButtonCheckInClick();
        QCOMPARE(History("MHY_PACKS"), QStringLiteral("T"));
        QCOMPARE(History("MHY_SMO"), QStringLiteral("true"));
        QCOMPARE(History("MHY_LEVEL"), QStringLiteral("A"));
        QCOMPARE(History("MHA_PACKS"), QStringLiteral("L"));
        QCOMPARE(History("MHA_SMO"), QStringLiteral("true"));

        // Read back: "T" is the entry "10", the stored "A" the first student level.
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->PanelCheckInList->ButtonCILOKClick();
        QVERIFY(form->SetPanel(form->PanelMHY));
        QCOMPARE(form->PanelMHY->DBComboBoxMHYPacks->currentText(), QStringLiteral("10"));
        QCOMPARE(form->PanelMHY->DBComboBoxMHYPacks->ShownText(
                     form->PanelMHY->DBComboBoxMHYPacks->currentIndex()),
                 QStringLiteral("10"));
        QCOMPARE(form->PanelMHY->DBComboBoxMHYLevel->ShownText(
                     form->PanelMHY->DBComboBoxMHYLevel->currentIndex()),
                 QStringLiteral("A Student"));
        m_fx.Close(form);
    }

    // The rules without the window: each answer kept as stored, none written over a row
    // another workstation holds, and the school written at once.
    void answersAndSchoolRules()
    {
        using TAnswer = THistoryRules::TAnswer;
        SetHistory(QStringLiteral("SMITH"), {{"MH5_MED", true}});
        TTable history;
        CloneTableSettings(history, *m_fx.Form->MedicalRecord);
        history.SetIndexName(QStringLiteral("PATIENT"));
        history.Open();
        QVERIFY(history.FindKey({QStringLiteral("SMITH")}));
        // A logical field gives three results: a stored true reads as TAnswer(true), while the
        // field never filled reads as TAnswer(), which is no answer and not false.
        QCOMPARE(THistoryRules::ReadAnswer(history.FieldByName(QStringLiteral("MH5_MED"))),
                 TAnswer(true));
        QCOMPARE(THistoryRules::ReadAnswer(history.FieldByName(QStringLiteral("MH5_IMM"))),
                 TAnswer());

        TConnectionParams params = m_fx.Practice->Engine().Params();
        // A second connection under another holder name acts as the other workstation inside this
        // process. Its lock then counts as someone else's to the tables of the form.
        params.Holder = QStringLiteral("WS2");
        TDatabase otherDb(params);
        // Opens the same table over the second connection and puts the row into edit, which locks
        // it until Cancel(). If the key is not found nothing is locked, and the refusal checks
        // below would fail. The caller owns the table, which has to go before otherDb does.
        const auto held = [&](TTable &shared, const char *index, const QString &key) {
            auto row = std::make_unique<TTable>(&otherDb);
            row->SetTableName(shared.TableName());
            row->SetIndexName(QLatin1String(index));
            row->Open();
            if (row->FindKey({key}))
                row->Edit();
            return row;
        };
        // One change of each kind: a stored true goes back to null, and two empty fields become
        // false and true.
        const QList<std::pair<QString, TAnswer>> answers{{QStringLiteral("MH5_MED"), TAnswer()},
                                                        {QStringLiteral("MH5_IMM"), false},
                                                        {QStringLiteral("MH5_DAY"), true}};
        {
            const auto other = held(*m_fx.Form->MedicalRecord, "PATIENT", QStringLiteral("SMITH"));
            QVERIFY(!THistoryRules::WriteAnswers(history, answers));
            // A refused write must leave the cursor browsing; left in edit, the later write would
            // not start from the stored row.
            QCOMPARE(history.State(), TDataSetState::Browse);
            other->Cancel();
        }
        // With the lock gone the same answers go through. WriteAnswers() only fills the row, and
        // the caller has to post it, unlike WriteSchool() below, which is back in browse state
        // when it returns.
        QVERIFY(THistoryRules::WriteAnswers(history, answers));
        history.Post();
        QCOMPARE(History("MH5_MED"), QStringLiteral("null"));
        QCOMPARE(History("MH5_IMM"), QStringLiteral("false"));
        QCOMPARE(History("MH5_DAY"), QStringLiteral("true"));

        using TWrite = THistoryRules::TSchoolWrite;
        TTable patient;
        CloneTableSettings(patient, *m_fx.Form->Patient);
        patient.SetIndexName(QStringLiteral("CODE"));
        patient.Open();
        QVERIFY(patient.FindKey({QStringLiteral("SMITH")}));
        // Patient rows outlive the test, so the school is kept here and written back at the end.
        const QString before = patient.FieldByName(QStringLiteral("SCHOOL")).AsString();
        // The entry is trimmed and put in capitals, so " lincoln " is stored as "LINCOLN". Writing
        // "LINCOLN" again is then reported as unchanged.
        QCOMPARE(THistoryRules::WriteSchool(patient, QStringLiteral(" lincoln ")), TWrite::Written);
        QCOMPARE(patient.State(), TDataSetState::Browse);
        QCOMPARE(THistoryRules::WriteSchool(patient, QStringLiteral("LINCOLN")), TWrite::Unchanged);
        {
            const auto other = held(*m_fx.Form->Patient, "CODE", QStringLiteral("SMITH"));
            // A row held elsewhere gives its own result, so the caller can tell it from an
            // unchanged school. The stored value must still be the earlier "LINCOLN".
            QCOMPARE(THistoryRules::WriteSchool(patient, QStringLiteral("adams")), TWrite::Held);
            QCOMPARE(patient.State(), TDataSetState::Browse);
            other->Cancel();
        }
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("SMITH")})
                     .value("SCHOOL")
                     .toString(),
                 QStringLiteral("LINCOLN"));
        THistoryRules::WriteSchool(patient, before);
    }

    void packsCodes()
    {
        QCOMPARE(PacksStoredCode(QStringLiteral("10")), QStringLiteral("T"));
        QCOMPARE(PacksItemOf(QStringLiteral("T")), QStringLiteral("10"));
        QCOMPARE(PacksStoredCode(QStringLiteral("7")), QStringLiteral("7"));
        QCOMPARE(PacksText(QStringLiteral("L")), QStringLiteral("Less than half pack"));
        QCOMPARE(PacksText(QStringLiteral("H")), QStringLiteral("Half pack"));
        QCOMPARE(PacksText(QStringLiteral(" ")), QString());
        QCOMPARE(PacksItems().size(), 14);
    }

    void cancelStillWritesTheBoxes()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        Box(*form, QStringLiteral("CheckBoxMH5HosYes"))->click();
        // The panel's Cancel does not take back a ticked box: the answer is still saved on the way
        // to the list.
        form->PanelMH5->ButtonCancel->click();
        form->SpeedButtonCheckInClick();
        QCOMPARE(History("MH5_HOS"), QStringLiteral("true"));
        m_fx.Close(form);
    }

    void readOnlyVisitSavesNothing()
    {
        const qint64 recno = m_fx.AddVisit(
            VisitA, QStringLiteral("SMITH"),
            {{"CHECK_IN", "N"}, {"DATE_OUT", QDate(2007, 6, 10)}});
        // An empty row is seeded so that the last check can expect "null"; without it the answer
        // might be "no row", whatever the window did.
        SetHistory(QStringLiteral("SMITH"), {});
        TMessageRecorder messages;
        TEMRForm *form = OpenEMRForVisitRecord(recno);
        QVERIFY(form);
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        QVERIFY(form->TableEMR->ReadOnly());
        Box(*form, QStringLiteral("CheckBoxMH5MedYes"))->click();
        form->PanelMH5->SpeedButtonMH5FormulaClick(); // nothing on a read-only row
        // Switching panels normally saves the one left. On a read-only record the switch must
        // still succeed, just without writing.
        QVERIFY(form->SetPanel(form->PanelMHY));
        m_fx.Close(form);
        // Read after the window has closed, so a save made while closing would show up here too.
        QCOMPARE(History("MH5_MED"), QStringLiteral("null"));
    }

    void lookUps()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        // NONE is a look-up code of another type, so the label stays empty, while SIM has the
        // formula's type and shows its description.
        form->PanelMH5->DBEditMH5Formula->setText(QStringLiteral("NONE"));
        QCOMPARE(form->PanelMH5->LabelFormula->text(), QString());
        form->PanelMH5->DBEditMH5Formula->setText(QStringLiteral("SIM"));
        QCOMPARE(form->PanelMH5->LabelFormula->text(), QStringLiteral("Similac"));

        QVERIFY(form->SetPanel(form->PanelMHY));
        // Typed in small letters on purpose: the contact is stored as "LINCOLN" and must be found
        // all the same.
        form->PanelMHY->DBEditMHYSchool->setText(QStringLiteral("lincoln"));
        QCOMPARE(form->PanelMHY->LabelMHYSchool->text(), QStringLiteral("Lincoln Elementary"));

        // A sport picked from the second edit goes into the second field.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "10"}, {"CODE", "SOCCER"}, {"DESC1", "Soccer"}});
        // Queued before the click because the list is modal: the call that opens it does not
        // return until the list closes. The timer fires inside the list's own event loop, picks
        // the row and presses OK.
        QTimer::singleShot(0, [] {
            auto *list = qobject_cast<TLookupList *>(QApplication::activeModalWidget());
            if (!list || !list->ListTable())
                return;
            TTable &table = *list->ListTable();
            for (table.First(); !table.Eof(); table.Next())
                if (table.FieldByName(QStringLiteral("CODE")).AsString().trimmed() == u"SOCCER")
                    break;
            list->BitBtnOKClick();
        });
        // The argument counts from 1, so 2 fills MHY_SPORT2, and MHY_SPORT1 must stay empty.
        form->PanelMHY->SpeedButtonMHYSportsClick(2);
        // Setting text from code does not emit this signal, so it is sent by hand, as if the user
        // had left the edit. The school belongs to the patient's row and not to the history, which
        // is why it is checked there.
        form->PanelMHY->DBEditMHYSchool->editingFinished();
        form->SpeedButtonCheckInClick();
        QCOMPARE(History("MHY_SPORT2"), QStringLiteral("SOCCER"));
        QCOMPARE(History("MHY_SPORT1"), QString());
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("SMITH")})
                     .value("SCHOOL")
                     .toString(),
                 QStringLiteral("LINCOLN"));
        m_fx.Close(form);
    }

    void f5OpensTheListOfTheEdit()
    {
        // [F5] in a code edit opens that edit's list, and the pick lands in its own field.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "10"}, {"CODE", "HOCKEY"}, {"DESC1", "Hockey"}});
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        QVERIFY(form->SetPanel(form->PanelMHY));
        // Set by the timer's handler and checked only after the window has closed, so a failed
        // check does not leave the window open for the next test.
        bool listShown = false;
        // Owned here, so a list that never opens leaves no pick behind for a later test.
        QTimer pick;
        pick.setSingleShot(true);
        QObject::connect(&pick, &QTimer::timeout, [&listShown] {
            auto *list = qobject_cast<TLookupList *>(QApplication::activeModalWidget());
            if (!list || !list->ListTable())
                return;
            listShown = true;
            TTable &table = *list->ListTable();
            for (table.First(); !table.Eof(); table.Next())
                if (table.FieldByName(QStringLiteral("CODE")).AsString().trimmed() == u"HOCKEY")
                    break;
            list->BitBtnOKClick();
        });
        pick.start(0);
        // The array counts from 0, so entry 2 is the third edit and the pick must land in
        // MHY_SPORT3.
        QTest::keyClick(form->PanelMHY->DBEditMHYSports[2], Qt::Key_F5);
        form->SpeedButtonCheckInClick();
        m_fx.Close(form);
        QVERIFY(listShown);
        QCOMPARE(History("MHY_SPORT3"), QStringLiteral("HOCKEY"));
        QCOMPARE(History("MHY_SPORT1"), QString());
    }

    void dayCareOpensThePatientFile()
    {
        m_fx.SetFirm({{"MULTI_PAT", true}});
        TMessageRecorder messages;
        TEMRForm *form = OpenHistory(QStringLiteral("SMITH"));
        // Widgets that exist before the click are remembered, so that only a patient window opened
        // by the click itself is accepted below.
        const auto before = QApplication::allWidgets();
        form->PanelMH5->SpeedButtonMH5Day->click();
        TPatientForm *opened = nullptr;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *patient = qobject_cast<TPatientForm *>(widget);
                patient && !before.contains(widget))
                opened = patient;
        QVERIFY(opened);
        QVERIFY(opened->ReleaseOnClose);
        QCOMPARE(opened->TablePatient->FieldByName(QStringLiteral("CODE")).AsString(),
                 QStringLiteral("SMITH"));
        QCOMPARE(opened->PageControl1->currentWidget(), opened->TabSheetPage2);
        opened->close();
        m_fx.Close(form);
    }

    void historyTakesTheVisitsLock()
    {
        TMessageRecorder messages;
        TEMRForm *a = OpenHistory(QStringLiteral("SMITH"));
        QCOMPARE(a->CurrentPanel, a->PanelMH5);
        // The first probe runs while this window is inside the history and holds the visit. The
        // other station gets the message, stays on its list and its list button remains down.
        QCOMPARE(Probe(),
                 QStringLiteral("OK ") + InUse() + QStringLiteral("|PanelCheckInList|DOWN"));
        QCOMPARE(m_fx.Visit(VisitA).value("ROOM").toString(), QStringLiteral("R1"));
        // Returning to the list releases the visit, so the same probe now gets in without a
        // message. This shows that the first refusal came from the lock alone.
        a->SpeedButtonCheckInClick();
        QCOMPARE(Probe(), QStringLiteral("OK |PanelMH5|UP"));
        m_fx.Close(a);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // Checked after the application object exists, because the child opens real windows too, and
    // before the test class is made, so the child never starts the tests itself.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstMedicalHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_medicalhistory.moc"
