/*
 * Runs patient reminders against a practice database, from the alerts TAlertForm::CheckRecall puts
 * up, through the save rules of RecallForm, to the list on TPatientRecallPage. The patients, the
 * procedure code and the fixed date are set up once and shared, while the recall table is emptied
 * before each test, so a test sees just the rows it adds. Alerts are answered by a recorder that
 * notes their texts in m_shown and takes its answers from m_remove. The helpers work through
 * cursors of their own, cloned from the file form's Recall table, so that form has to be started
 * first.
 */
#include "../data/practicefixture.h"

#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/alertform.h"
#include "patients/patientrecallpage.h"
#include "patients/recallform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>

namespace {

// SetDateClock hands this date to the program as today, so an offset of -1 means 14 May 2024
// whenever the tests run.
const QDate Day(2024, 5, 15);

// Texts copied out while the alert is being answered, so a test can compare them after CheckRecall
// has returned.
struct TShownAlert
{
    QString Code;
    QString Name;
    QString Memo;
};

class TstReminders : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    QList<TShownAlert> m_shown;
    QList<bool> m_remove; // the answers of the next alerts: tick "Remove Alert"

    TTable &Recall() { return *m_form->Recall; }

    // The loop has no Next because Delete leaves the cursor on the following row; moving on as
    // well would skip every second record.
    void ClearRecalls()
    {
        TTable cursor;
        CloneTableSettings(cursor, Recall());
        cursor.Open();
        cursor.First();
        while (!cursor.Eof())
            cursor.Delete();
    }

    // The date is given in days from Day: -5 stores 10 May 2024. The record number is read from
    // the cursor that added the row, and lets a test look for that very row later.
    qint64 AddRecall(const QString &patient, const QString &type, int days, const QString &desc,
                     const QString &notes = QString())
    {
        TTable cursor;
        CloneTableSettings(cursor, Recall());
        cursor.Open();
        AddRow(cursor, {{"PATIENT", patient}, {"RCL_TYPE", type}, {"DATE", Day.addDays(days)},
                        {"DESC", desc}, {"NOTES", notes}});
        return cursor.RecNo();
    }

    // Counts the rows of both patients, not just those of the one under test.
    int RecallCount()
    {
        TTable cursor;
        CloneTableSettings(cursor, Recall());
        cursor.Open();
        return cursor.RecordCount();
    }

    // Optional so that the recorder lives from initTestCase to cleanupTestCase and not as long as
    // the test object.
    std::optional<TDialogRecorder> m_alertFormShown;

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        ResetFormRegistry();
        // EnsureRegisteredForm(72) in the save tests relies on this entry to create RecallForm.
        RegisterFormFactory(72, [] { return CreateLocalisedForm(RecallForm); });
        SetDateClock([] { return Day; });

        TTable patients;
        CloneTableSettings(patients, *m_form->Patient);
        patients.Open();
        // P1 is its own client, and P2 is a member under P1. The saved reminder test counts on
        // this when it expects client P1 and type P for a reminder of P2.
        AddRow(patients, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                          {"MIDDLE", "A"}, {"CLIENTTYPE", "S"}, {"CLIENT", "P1"}});
        AddRow(patients, {{"CODE", "P2"}, {"LASTNAME", "Jones"}, {"FIRSTNAME", "Mary"},
                          {"CLIENTTYPE", "P"}, {"CLIENT", "P1"}});
        TTable codes;
        CloneTableSettings(codes, *m_form->Code);
        codes.Open();
        AddRow(codes, {{"CODE", "OV"}, {"DESC", "Office Visit"}});

        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([this](TAlertForm &alert) {
            m_shown.append({alert.LabelCode->text(), alert.LabelName->text(),
                            alert.Memo1->toPlainText()});
            // Each alert uses up one answer from the front of the list. With {true, false} the
            // first is ticked and the second is not; once the list is empty the box stays clear.
            // The isEmpty test comes first because takeFirst needs an element.
            alert.CheckBoxRemove->setChecked(!m_remove.isEmpty() && m_remove.takeFirst());
        });
    }

    // Qt Test calls this before each data row too, so the nine occasions below don't see each
    // other's reminders.
    void init()
    {
        ClearRecalls();
        m_shown.clear();
        m_remove.clear();
    }

    // Undoes the setup from the outside in: the recorder and clock go first, then the forms, then
    // the file form, and last the fixture that started it.
    void cleanupTestCase()
    {
        m_alertFormShown.reset();
        SetDateClock({});
        delete RecallForm;
        delete PatientAlertForm;
        ResetFormRegistry();
        m_form.reset();
        m_fixture.reset();
    }

    void alertShowsForItsOccasion_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<bool>("shown");

        // The kinds are letters for the occasions asked about, and one call may pass several, as
        // "TA" does. The L rows differ only in date: tomorrow's reminder stays silent and today's
        // shows.
        QTest::newRow("T yesterday, appointment") << "T" << -1 << "A" << true;
        QTest::newRow("T yesterday, bill") << "T" << -1 << "B" << true;
        QTest::newRow("T yesterday, appointment detail") << "T" << -1 << "TA" << true;
        QTest::newRow("T yesterday, lookup") << "T" << -1 << "L" << false;
        QTest::newRow("L tomorrow, lookup") << "L" << 1 << "L" << false;
        QTest::newRow("L today, lookup") << "L" << 0 << "L" << true;
        QTest::newRow("R never") << "R" << -3 << "ABLT" << false;
        QTest::newRow("A, bill") << "A" << -1 << "B" << false;
        QTest::newRow("B, bill") << "B" << -1 << "B" << true;
    }

    void alertShowsForItsOccasion()
    {
        QFETCH(QString, type);
        QFETCH(int, days);
        QFETCH(QString, kinds);
        QFETCH(bool, shown);

        AddRecall(QStringLiteral("P1"), type, days, QStringLiteral("Check"));
        // A reminder of another patient that is due as well. If the patient were ignored, the rows
        // with "A" or "B" would show one alert too many.
        AddRecall(QStringLiteral("P2"), QStringLiteral("T"), -1, QStringLiteral("Other"));
        TAlertForm::CheckRecall(QStringLiteral("P1"), kinds);
        QCOMPARE(m_shown.size(), shown ? 1 : 0);
        // No answer was queued, so the alert is closed with its box clear and both rows must still
        // be there.
        QCOMPARE(RecallCount(), 2);
    }

    void alertsShowInDateOrderAndRemoveDeletes()
    {
        // The later reminder (13 May) is added before the earlier one (10 May), so showing them in
        // the order of entry would fail the test.
        const qint64 later = AddRecall(QStringLiteral("P1"), QStringLiteral("L"), -2,
                                       QStringLiteral("Allergy"), QStringLiteral("Penicillin"));
        const qint64 earlier = AddRecall(QStringLiteral("P1"), QStringLiteral("L"), -5,
                                         QString(), QStringLiteral("Owes a copy of ID"));
        // The first answer falls to the first alert shown, which is the earlier reminder, so that
        // is the row expected to be gone.
        m_remove = {true, false};
        TAlertForm::CheckRecall(QStringLiteral("P1"), QStringLiteral("L"));

        QCOMPARE(m_shown.size(), 2);
        // With no description the memo is the notes alone, without an empty first line; with both,
        // a line break joins them.
        QCOMPARE(m_shown[0].Memo, u"Owes a copy of ID");
        QCOMPARE(m_shown[1].Memo, u"Allergy\nPenicillin");
        QCOMPARE(m_shown[0].Code, u"P1");
        QCOMPARE(m_shown[0].Name, u"Smith, John A");

        TTable cursor;
        CloneTableSettings(cursor, Recall());
        cursor.Open();
        QVERIFY(!cursor.GotoRecord(earlier));
        QVERIFY(cursor.GotoRecord(later));
    }

    // Each row breaks one rule and keeps the others, so the message tells which rule refused. The
    // last row's description is two blanks, which must count as none.
    void saveRulesRefuseWithTheirMessage_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("message");

        const QString date = DateToShortText(Day);
        QTest::newRow("unknown patient") << "ZZ" << date << "" << "x" << "Invalid Patient Code";
        QTest::newRow("no date") << "P1" << "" << "" << "x" << "Invalid Recall Date";
        QTest::newRow("unknown procedure")
            << "P1" << date << "NOPE" << "x" << "Invalid Procedure Code";
        QTest::newRow("no description")
            << "P1" << date << "" << "  " << "Missing procedure code or description.";
    }

    void saveRulesRefuseWithTheirMessage()
    {
        QFETCH(QString, patient);
        QFETCH(QString, date);
        QFETCH(QString, procedure);
        QFETCH(QString, desc);
        QFETCH(QString, message);

        EnsureRegisteredForm(72);
        RecallForm->FormSetup();
        RecallForm->BitBtnNewClick();
        TTable &recall = *RecallForm->TableRecall;
        recall.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
        recall.FieldByName(QStringLiteral("PROCEDURE")).SetAsString(procedure);
        recall.FieldByName(QStringLiteral("DESC")).SetAsString(desc);
        RecallForm->MaskEditDate->setText(date);
        // Setting the text of a Qt line edit clears its modified flag, so the flag has to be set
        // afterwards for the date to look typed.
        RecallForm->MaskEditDate->setModified(true);

        TMessageRecorder recorder;
        QVERIFY(!RecallForm->PostRecall());
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, message);
        QCOMPARE(recorder.Last().type, mtError);
        // A refused save leaves the new record open for correction. Cancel then has to drop it,
        // which the count of 0 confirms.
        QCOMPARE(recall.State(), TDataSetState::Insert);
        RecallForm->BitBtnCancelClick();
        QCOMPARE(RecallCount(), 0);
    }

    void savedReminderTakesCodeDescriptionAndPatientParty()
    {
        EnsureRegisteredForm(72);
        RecallForm->FormSetup();
        RecallForm->BitBtnNewClick();
        TTable &recall = *RecallForm->TableRecall;
        recall.FieldByName(QStringLiteral("PATIENT")).SetAsString(QStringLiteral("P2"));
        recall.FieldByName(QStringLiteral("PROCEDURE")).SetAsString(QStringLiteral("OV"));
        RecallForm->ComboBoxType->setCurrentIndex(3);
        // Qt doesn't emit activated when the index is set from code, so the signal is sent by
        // hand, as if the user had picked the entry. Index 3 must store type T.
        RecallForm->ComboBoxType->activated(3);
        RecallForm->MaskEditDate->setText(DateToShortText(Day.addDays(30)));
        RecallForm->MaskEditDate->setModified(true);

        TMessageRecorder recorder;
        QVERIFY(RecallForm->PostRecall());
        QCOMPARE(recorder.Count(), 0);
        // The test never fills in DESC; the text comes from the procedure code OV.
        QCOMPARE(recall.FieldByName(QStringLiteral("DESC")).AsString(), u"Office Visit");
        QCOMPARE(recall.FieldByName(QStringLiteral("CLIENT")).AsString(), u"P1");
        QCOMPARE(recall.FieldByName(QStringLiteral("CLIENTTYPE")).AsString(), u"P");
        QCOMPARE(recall.FieldByName(QStringLiteral("RCL_TYPE")).AsString(), u"T");
        QVERIFY(recall.FieldByName(QStringLiteral("ALERT")).AsBoolean());
        QCOMPARE(recall.FieldByName(QStringLiteral("DATE")).AsDate(), Day.addDays(30));
        QCOMPARE(recall.FieldByName(QStringLiteral("SYNC_STAT")).AsInteger(), 1);
        // The trailing blank is expected: P2 has no middle name to follow it.
        QCOMPARE(RecallForm->LabelPatientName->text(), u"Jones, Mary ");

        RecallForm->close();
    }

    void recallTabListsFromTodayUnlessPastDates()
    {
        AddRecall(QStringLiteral("P1"), QStringLiteral("R"), -1, QStringLiteral("Yesterday"));
        AddRecall(QStringLiteral("P1"), QStringLiteral("R"), 0, QStringLiteral("Today"));
        AddRecall(QStringLiteral("P2"), QStringLiteral("R"), 0, QStringLiteral("Not hers"));
        TTable patient;
        CloneTableSettings(patient, *m_form->Patient);
        patient.SetIndexName(QStringLiteral("CODE"));
        patient.Open();
        // The page lists the reminders of the patient this cursor stands on, so it must be on P1
        // before the page loads. FindKey searches the index chosen above.
        QVERIFY(patient.FindKey({QStringLiteral("P1")}));

        TPatientRecallPage page;
        page.AttachPatient(&patient);
        page.LoadPage();
        QCOMPARE(page.DSRecall->rowCount(), 1);
        QCOMPARE(page.DSRecall->data(page.DSRecall->index(0, 3)).toString(), u"Today");
        QVERIFY(page.BitBtnEditRecall->isEnabled());

        page.CheckBoxPastDates->click();
        // Yesterday's row joins today's, while P2's stays out; without the patient limit there
        // would be 3.
        QCOMPARE(page.DSRecall->rowCount(), 2);
    }
};

} // namespace

QTEST_MAIN(TstReminders)
#include "tst_reminders.moc"
