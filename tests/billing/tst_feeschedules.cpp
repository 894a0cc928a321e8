/*
 * Tests creating, copying, deleting, adjusting, picking and printing fee schedules, through the
 * windows or directly through the job classes. Each test starts with a small set of schedules,
 * codes and fees from init, and recorders answer the dialogs and messages. Hooks that throw before
 * a post, together with small chunk sizes, stop a job part-way so that a second run can be
 * checked. For locking, the fixture starts a child process, and main sends a program started with
 * --child to RunChild instead of the tests.
 */
#include "billingfixture.h"
#include "../reports/reportfixture.h"

#include "billing/deletefeescheduleform.h"
#include "billing/feeadjustform.h"
#include "billing/feeform.h"
#include "billing/feelist.h"
#include "billing/feeprintform.h"
#include "billing/feeschedulejobs.h"
#include "framework/dialogseam.h"

#include "framework/moneytext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QThread>

#include <iostream>

// Fee schedules: creating, copying and deleting whole schedules (and finishing a stopped
// job by running it again), the adjust window with its new-fee rule, the list and the
// side-by-side print. The other workstation is this program started again.

namespace {

// The other workstation: "hold" keeps a row in edit, "open" keeps a table open; each until
// it is killed.
int RunChild()
{
    // An engine error in the child is printed and turned into exit code 2. When the table cannot
    // be opened, READY is never written.
    try {
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"hold")
            return HoldChildRow();
        // Any mode other than "hold" comes here. The database and the table are locals, so the
        // table stays open for as long as the sleep below lasts.
        TDatabase db(TEngineFixture::ChildParams());
        TTable table(&db);
        table.SetTableName(qEnvironmentVariable("QUIL_CHILD_TABLE"));
        table.Open();
        // The endl flushes the pipe, so READY can be read at once and not first when the buffer
        // fills. It is written after the open, so by then the table is in use.
        std::cout << "READY" << std::endl;
        // The sleep also limits the child's life to two minutes if the test ends without stopping
        // it.
        QThread::sleep(120);
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

} // namespace

// Holds the practice and the helpers that read it back. QtTest runs just the slots that take no
// arguments, so the helpers with parameters further down are not taken for tests, although they
// stand among the slots.
class TstFeeSchedules : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;

    // This is the shared fee table itself, not a copy: hooks set on it act on the creation job's
    // posts, and the adjust window closes it while it is open.
    TTable &Fees() { return *m_fx.Form->FeeDetail; }

    // Every fee row of a schedule: billing code → AMOUNT as text.
    QMap<QString, QString> Rows(const QString &schedule)
    {
        // The map is keyed by billing code, so its keys come out sorted and two rows with the same
        // code would show as one. Where duplicates matter, the test also compares the table's
        // record count.
        QMap<QString, QString> rows;
        TTable fees;
        CloneTableSettings(fees, Fees());
        fees.Open();
        for (fees.First(); !fees.Eof(); fees.Next())
            if (fees.FieldByName("FEE_CODE").AsString() == schedule)
                rows.insert(fees.FieldByName("BILL_CODE").AsString(),
                            fees.FieldByName("AMOUNT").AsString());
        return rows;
    }

    // The index takes the billing code first and the schedule second, so swapping the two would
    // look for another row.
    QVariantMap FeeRow(const QString &code, const QString &schedule)
    {
        return m_fx.Row(Fees(), "BILL_CODE", {code, schedule});
    }

    // Looks at the schedule's header row alone; a schedule can have fee rows without a header
    // after a stopped creation.
    bool HasSchedule(const QString &code)
    {
        return !m_fx.Row(*m_fx.Form->FeeSchedule, "CODE", {code}).isEmpty();
    }

    // Works for patients and contacts alike, since both have a CODE index and a FEE_CODE field. A
    // missing row and an empty fee code both give an empty text.
    QString FeeCodeOf(TTable &shared, const QString &code)
    {
        return m_fx.Row(shared, "CODE", {code}).value("FEE_CODE").toString();
    }

    void AddFee(const QString &code, const QString &schedule, const char *amount,
                const QVariantMap &more = {})
    {
        QVariantMap values{{"BILL_CODE", code}, {"FEE_CODE", schedule}, {"AMOUNT", Money(amount)}};
        // Values in more replace those of the same name set above, so a caller can override a
        // default as well as add fields.
        values.insert(more);
        m_fx.Add(Fees(), values);
    }

    // The other workstation doing what mode says to row recno of the shared table.
    std::unique_ptr<QProcess> Station(const QString &mode, TTable &shared, qint64 recno = 0)
    {
        // The child learns its table and row from the environment. The record number is of use to
        // "hold"; "open" never reads it, so the default of 0 will do there.
        return m_fx.Practice->Engine().StartChild(
            mode, QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_TABLE", shared.TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
    }

    // P1's record number, kept so that another station can hold exactly that row.
    qint64 m_patient = 0;

private slots:
    void init()
    {
        // Without a practice the test is skipped, not failed.
        if (!m_fx.Start())
            QSKIP("no practice for this engine");
        // Schedules "0", "1" and "10"; charges C1 and C2, a payment, a write-off and a
        // sales-tax code; P1 and the insurance company IC1 billed under "1".
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "1"}, {"DESC", "Schedule One"}});
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "10"}, {"DESC", "Schedule Ten"}});
        // The code's own fee of 50.00 differs from the 33.33 and 99.00 that the schedules charge
        // for C1, so a test can tell which source an amount came from.
        m_fx.AddCode("C1", "CH", {{"FEE", Money("50.00")}, {"CPT_CODE", "99213"}});
        m_fx.AddCode("C2", "CH", {{"FEE", Money("40.00")}});
        m_fx.AddCode("PP", "PP", {{"FEE", Money("0.00")}});
        m_fx.AddCode("WO", "WO");
        m_fx.AddCode("TX", "PC");
        AddFee("C1", "1", "33.33", {{"WO_AMOUNT", Money("1.00")}});
        AddFee("C2", "1", "40.00");
        // TX is on the schedule but is not of kind "CH", so it shows whether the adjust window and
        // the new-fee rule keep to charges. With it, four fee rows are on file.
        AddFee("TX", "1", "5.00");
        AddFee("C1", "10", "99.00");
        m_patient = m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P1"}, {"FEE_CODE", "1"}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "IC1"}, {"FEE_CODE", "1"}});
        m_fx.Form->FeeSchedule->Refresh();
    }

    // QtTest calls this after a failed test too, so whatever a test left behind has to be undone
    // here.
    void cleanup()
    {
        // A window a failed check left open lets go of its tables before the practice goes.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<TFeeAdjustForm *>(window))
                delete window;
        // The print test's hook refers to a local of that test, so it must not outlive it.
        TFeePrintForm::PrepareReport = nullptr;
        m_fx.Stop();
    }

    // -------------------------------------------------------------------------------------
    // The new fee

    void newFee_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        // The numbers are the rounding methods as FromTexts takes them.
        const int nearest = 0, up = 1, down = 2;
        // A zero amount counts as none, so the percentage applies: 10 % of 33.33 is 3.33 in cents,
        // which gives 36.66.
        QTest::newRow("percent, no unit") << "33.33" << "0" << "10" << up << "0" << "36.66";
        // The raised fee of 36.66 lies between 35 and 40. Up gives 40.00, while down and nearest
        // both give 35.00.
        QTest::newRow("round up to 5") << "33.33" << "" << "10" << up << "5" << "40.00";
        QTest::newRow("round down to 5") << "33.33" << "" << "10" << down << "5" << "35.00";
        QTest::newRow("round to nearest 5") << "33.33" << "" << "10" << nearest << "5" << "35.00";
        // 40.00 is exactly eight units of 5, so rounding up must not push it on to 45.00.
        QTest::newRow("whole quotient stays") << "40.00" << "0" << "0" << up << "5" << "40.00";
        // The increase is rounded to cents before it is added: 1.225 goes to the even 1.22, and
        // 12.25 + 1.22 is 13.47. Rounding the sum of 13.475 to even would give 13.48.
        QTest::newRow("percent in cents to even") << "12.25" << "" << "10" << up << "" << "13.47";
        // 32.50 is 6.5 units of 5; the half goes to the even 6, which gives 30.00 and not 35.00.
        QTest::newRow("nearest to even") << "32.50" << "0" << "0" << nearest << "5" << "30.00";
        // With both given, the percentage is ignored: 20.00 + 5 is 25.00.
        QTest::newRow("amount wins") << "20.00" << "5" << "10" << up << "0" << "25.00";
        QTest::newRow("amount with separators") << "20.00" << "1,000" << "" << up << "" << "1020.00";
        QTest::newRow("negative amount") << "20.00" << "(2.50)" << "" << up << "" << "17.50";
        // A unit of 0.001 is not applied: rounding up to it would give 20.002, but the sum of
        // 20.00123 is just kept to four decimals.
        QTest::newRow("tiny unit, no rounding") << "20.00" << "0.00123" << "" << up << "0.001"
                                                << "20.0012";
    }

    void newFee()
    {
        QFETCH(QString, fee);
        QFETCH(QString, amount);
        QFETCH(QString, percent);
        QFETCH(int, method);
        QFETCH(QString, unit);
        QFETCH(QString, expected);
        // The amount, percentage and unit go in as texts, so separators, brackets and empty fields
        // are tested along with the arithmetic.
        const TFeeAdjustment adjustment = TFeeAdjustment::FromTexts(amount, percent, method, unit);
        const TMoney result = adjustment.NewFee(*TMoney::Parse(fee));
        QCOMPARE(result, *TMoney::Parse(expected));
    }

    void newFeeOfAPaymentCodeIsZero()
    {
        TTable fees;
        CloneTableSettings(fees, Fees());
        fees.SetIndexName("BILL_CODE");
        fees.Open();
        QVERIFY(fees.FindKey({"TX", "1"}));
        // The job works on the row its table stands on, so one job serves both checks and FindKey
        // picks the row. TX is no charge and gets zero; C2 gets 40.00 + 5.
        TFeeAdjustJob job(*m_fx.Form, fees);
        QCOMPARE(job.NewFee(TFeeAdjustment::FromTexts("5", "", 0, "")), TMoney());
        QVERIFY(fees.FindKey({"C2", "1"}));
        QCOMPARE(job.NewFee(TFeeAdjustment::FromTexts("5", "", 0, "")), *TMoney::Parse("45"));
    }

    // A whole schedule's proposals name the same codes as the search of a single row: a
    // charge on file is raised; another kind of code, a code not on file, a code held twice
    // and one the code list hides (a laptop's deletion) are proposed at nothing.
    void calculateRaisesOnlyTheChargesOnFile_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // C1 is already in schedule "10" at 99.00, and 5 is added. The other codes are put in at
        // 20.00, so a raised one would show 25.00.
        QTest::newRow("charge") << "C1" << "104.00";
        QTest::newRow("another charge") << "C2" << "25.00";
        QTest::newRow("patient charge") << "TX" << "0.00";
        QTest::newRow("not on file") << "GONE" << "0.00";
        QTest::newRow("hidden by the code list") << "C3" << "0.00";
        QTest::newRow("held twice, once a charge") << "C4" << "0.00";
    }

    void calculateRaisesOnlyTheChargesOnFile()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // C3 is a charge with a fee, so its hidden status is the one thing that keeps it from
        // being raised.
        m_fx.AddCode("C3", "CH", {{"FEE", Money("10.00")}, {"PILOT_STAT", 2}});
        // C4 is on file both as "PP" and as "CH", so a lookup that took whichever row it met could
        // raise it by chance.
        m_fx.AddCode("C4", "PP");
        m_fx.AddCode("C4", "CH");
        for (const char *fee : {"C2", "TX", "GONE", "C3", "C4"})
            AddFee(QLatin1String(fee), "10", "20.00");

        TTable fees;
        CloneTableSettings(fees, Fees());
        fees.SetIndexName("FEE_CODE");
        fees.Open();
        // The range needs the FEE_CODE index set above. It runs from an empty billing code to
        // "zzz" within "10", which takes in the codes used here and leaves the other schedules
        // out.
        fees.SetRange({"10", QString()}, {"10", "zzz"});
        TFeeAdjustJob job(*m_fx.Form, fees);
        const TFeeAdjustment adjustment = TFeeAdjustment::FromTexts("5", "", 0, "");
        job.Calculate(adjustment);
        // Calculate leaves its proposals in SAVE_FEE, so they are read from the stored row. The
        // job below works out the same fee for a single row, and the two have to agree.
        const QVariantMap row = FeeRow(code, "10");
        QCOMPARE(*TMoney::Parse(row.value("SAVE_FEE").toString()), *TMoney::Parse(expected));

        TTable one;
        CloneTableSettings(one, Fees());
        one.SetIndexName("BILL_CODE");
        one.Open();
        QVERIFY(one.FindKey({code, "10"}));
        TFeeAdjustJob single(*m_fx.Form, one);
        QCOMPARE(single.NewFee(adjustment), *TMoney::Parse(expected));
    }

    // -------------------------------------------------------------------------------------
    // Creating

    void createRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("copyFrom");
        QTest::addColumn<QString>("message");
        // Names the edit that should hold the focus after the refusal, which is the one whose
        // entry has to be corrected.
        QTest::addColumn<QString>("focus");
        QTest::newRow("blank") << "  " << "" << "Fee schedule code cannot be blank." << "MaskEdit1";
        QTest::newRow("exists") << "1" << "" << "Fee schedule already exists." << "MaskEdit1";
        QTest::newRow("no source") << "NEW" << "ZZ" << "Fee schedule to copy from does not exist."
                                   << "MaskEdit2";
    }

    void createRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, copyFrom);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Both counts are taken first, so that a refusal which had already written a header or fee
        // rows would be noticed.
        const int fees = m_fx.Count(Fees());
        const int schedules = m_fx.Count(*m_fx.Form->FeeSchedule);
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        QString focused;
        dialogs.Answer([&](QDialog &dialog) {
            auto &form = static_cast<TFeeForm &>(dialog);
            form.show();
            // QApplication reports a focus widget just for the active window, so without this the
            // focus check would have nothing to read.
            QApplication::setActiveWindow(&form);
            QTest::keyClicks(form.MaskEdit1, code);
            QTest::keyClicks(form.MaskEdit2, copyFrom);
            form.Button1->click();
            // The focus is read while the form is still shown, straight after the click that was
            // refused.
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                  : QString();
            return form.ResultCode;
        });
        QString created;
        QVERIFY(!OpenCreateFeeSchedule(nullptr, created));
        QCOMPARE(Texts(messages), QStringList{message});
        QCOMPARE(focused, focus);
        QCOMPARE(m_fx.Count(Fees()), fees);
        QCOMPARE(m_fx.Count(*m_fx.Form->FeeSchedule), schedules);
    }

    void createGivesEveryCodeARow()
    {
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &form = static_cast<TFeeForm &>(dialog);
            // The code is typed in lower case and the description ends in a blank; they are stored
            // in upper case and trimmed.
            QTest::keyClicks(form.MaskEdit1, "bc");
            QTest::keyClicks(form.Edit1, "Blue Cross ");
            form.Button1->click();
            return form.ResultCode;
        });
        QString created;
        QVERIFY(OpenCreateFeeSchedule(nullptr, created));
        QCOMPARE(created, QStringLiteral("BC"));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_fx.Row(*m_fx.Form->FeeSchedule, "CODE", {"BC"}).value("DESC").toString(),
                 QStringLiteral("Blue Cross"));
        // With no source to copy from, each code on file gets a row, whatever its kind.
        QCOMPARE(Rows("BC").keys(), (QStringList{"C1", "C2", "PP", "TX", "WO"}));
        // The amount comes from the code's own fee, so C1 gets 50.00 and not the 33.33 of schedule
        // "1"; WO was given no fee and gets 0.00. DEDUCT is set for the charges and not for PP and
        // WO.
        for (const auto &[code, fee, deduct] :
             {std::tuple{"C1", "50.00", "True"}, {"C2", "40.00", "True"}, {"PP", "0.00", "False"},
              {"WO", "0.00", "False"}}) {
            const QVariantMap row = FeeRow(code, "BC");
            QCOMPARE(row.value("AMOUNT").toString(), QString::fromLatin1(fee));
            QCOMPARE(row.value("DEDUCT").toString(), QString::fromLatin1(deduct));
        }
        QCOMPARE(FeeRow("C1", "BC").value("CPT_CODE").toString(), QStringLiteral("99213"));
    }

    void copyTakesExactlyTheSourceRows()
    {
        TFeeScheduleJobs jobs(*m_fx.Form);
        // These fields get values of their own, so that a copy which carried the amounts alone
        // would fail the comparison below.
        m_fx.SetFields(Fees(), "BILL_CODE", {"C1", "1"}, {{"MOD1", "25"}, {"PERCENT", 20}});
        QVERIFY(!jobs.CreateFeeSchedule("BD", "Copy", "1").Refused());
        // The copy has C1, C2 and TX like its source; PP and WO are on file as codes but must not
        // be added.
        QCOMPARE(Rows("BD"), Rows("1"));
        QVariantMap copied = FeeRow("C1", "BD");
        QVariantMap source = FeeRow("C1", "1");
        for (const char *name : {"MOD1", "PERCENT", "WO_AMOUNT", "AMOUNT"})
            QCOMPARE(copied.value(name), source.value(name));

        // A source with a header but no fee rows is valid: the new schedule is created empty and
        // is not filled from the code list.
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "EMPTY"}});
        QVERIFY(!jobs.CreateFeeSchedule("BE", "", "EMPTY").Refused());
        QVERIFY(HasSchedule("BE"));
        QVERIFY(Rows("BE").isEmpty());
    }

    // A creation stopped by an engine error keeps what it wrote but not the header, so the
    // same creation runs again and gives each code exactly one row.
    void stoppedCreationFinishesWhenRunAgain()
    {
        int posts = 0;
        // The hook counts the posts and throws on the third. With chunks of two rows the first
        // chunk is already kept by then, so exactly two rows remain.
        Fees().BeforePost = [&posts](TTable &) {
            if (++posts == 3)
                throw EDatabaseError(QStringLiteral("The disk is full."));
        };
        TFeeScheduleJobs jobs(*m_fx.Form);
        jobs.ChunkRows = 2;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, jobs.CreateFeeSchedule("BC", "Blue"));
        QVERIFY(!HasSchedule("BC"));
        QCOMPARE(Rows("BC").size(), 2);

        // The hook has to go before the second run, which would otherwise go on counting posts
        // through it.
        Fees().BeforePost = nullptr;
        QVERIFY(!jobs.CreateFeeSchedule("BC", "Blue").Refused());
        QVERIFY(HasSchedule("BC"));
        QCOMPARE(Rows("BC").keys(), (QStringList{"C1", "C2", "PP", "TX", "WO"}));
        // Four rows from init and five new ones. The total would show a code written twice, which
        // the keys above cannot.
        QCOMPARE(m_fx.Count(Fees()), 4 + 5);
    }

    // -------------------------------------------------------------------------------------
    // Deleting

    void deleteMovesPatientsAndContacts_data()
    {
        QTest::addColumn<QString>("reassign");
        QTest::newRow("cleared") << "";
        QTest::newRow("moved") << "10";
    }

    void deleteMovesPatientsAndContacts()
    {
        QFETCH(QString, reassign);
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        QString preset;
        dialogs.Answer([&](QDialog &dialog) {
            auto &form = static_cast<TDeleteFeeScheduleForm &>(dialog);
            preset = form.MaskEdit1->text();
            QTest::keyClicks(form.MaskEdit2, reassign);
            form.Button1->click();
            return form.ResultCode;
        });
        // Patients and contacts may move to "10", but its fees must stay as they were.
        const QMap<QString, QString> ten = Rows("10");
        QVERIFY(OpenDeleteFeeSchedule(nullptr, "1"));
        QCOMPARE(preset, QStringLiteral("1"));
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!HasSchedule("1"));
        QVERIFY(Rows("1").isEmpty());
        QCOMPARE(Rows("10"), ten);
        // An empty target clears the fee code instead of moving it, so one comparison serves both
        // data rows.
        QCOMPARE(FeeCodeOf(*m_fx.Form->Patient, "P1"), reassign);
        QCOMPARE(FeeCodeOf(*m_fx.Form->Contact, "IC1"), reassign);
    }

    // The schedule's code is a bound value of the job's queries: a quote in it is a
    // character like any other, and the patients of other schedules stay where they are.
    void aCodeWithAQuoteMovesOnlyItsOwn()
    {
        TFeeScheduleJobs jobs(*m_fx.Form);
        QVERIFY(!jobs.CreateFeeSchedule("Q'1", "Quoted").Refused());
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P2"}, {"FEE_CODE", "Q'1"}});
        QVERIFY(!jobs.DeleteFeeSchedule("Q'1", "10").Refused());
        QVERIFY(!HasSchedule("Q'1"));
        QCOMPARE(FeeCodeOf(*m_fx.Form->Patient, "P2"), QStringLiteral("10"));
        QCOMPARE(FeeCodeOf(*m_fx.Form->Patient, "P1"), QStringLiteral("1"));
        QCOMPARE(FeeCodeOf(*m_fx.Form->Contact, "IC1"), QStringLiteral("1"));
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reassign");
        QTest::addColumn<QString>("message");
        QTest::newRow("standard") << "0" << "" << "You cannot delete the standard fee schedule.";
        QTest::newRow("unknown") << "ZZ" << "" << "Invalid fee schedule specified.";
        QTest::newRow("unknown target") << "1" << "ZZ" << "Invalid fee schedule specified.";
        // Moving patients onto the schedule being deleted would leave them with a code that is no
        // longer on file.
        QTest::newRow("onto itself") << "1" << "1" << "Invalid fee schedule specified.";
    }

    void deleteRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, reassign);
        QFETCH(QString, message);
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.Answer([&](QDialog &dialog) {
            auto &form = static_cast<TDeleteFeeScheduleForm &>(dialog);
            QTest::keyClicks(form.MaskEdit2, reassign);
            form.Button1->click();
            return form.ResultCode;
        });
        QVERIFY(!OpenDeleteFeeSchedule(nullptr, code));
        QCOMPARE(Texts(messages), QStringList{message});
        // The standard schedule is refused before the window opens, so no dialog is counted; the
        // other refusals come after the click in it.
        QCOMPARE(dialogs.Count(), code == u"0" ? 0 : 1);
        QVERIFY(HasSchedule("1"));
        QCOMPARE(Rows("1").size(), 3);
        QCOMPARE(FeeCodeOf(*m_fx.Form->Patient, "P1"), QStringLiteral("1"));
    }

    // A patient held on another workstation stops the deletion with the engine's error and
    // leaves the schedule on file; the same deletion after the release finishes it.
    void deletionStoppedByAHeldPatientFinishesWhenRunAgain()
    {
        // The child keeps P1's row in edit, so the job cannot change that patient's fee code.
        auto other = Station("hold", *m_fx.Form->Patient, m_patient);
        QVERIFY(other);
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        const auto clickOK = [](QDialog &dialog) {
            auto &form = static_cast<TDeleteFeeScheduleForm &>(dialog);
            form.Button1->click();
            return form.ResultCode;
        };
        dialogs.Answer(clickOK);
        QVERIFY(!OpenDeleteFeeSchedule(nullptr, "1"));
        QCOMPARE(messages.Count(), 1);
        // The text names the station that holds the row, as given to the child when it was
        // started.
        QVERIFY(messages.Last().text.contains("FRONT2"));
        QVERIFY(HasSchedule("1"));
        QCOMPARE(FeeCodeOf(*m_fx.Form->Patient, "P1"), QStringLiteral("1"));
        // Ending the child releases the row, which the second deletion needs.
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));

        dialogs.Answer(clickOK);
        QVERIFY(OpenDeleteFeeSchedule(nullptr, "1"));
        // Still the one message from the first try, so the second deletion ran without any.
        QCOMPARE(messages.Count(), 1);
        QVERIFY(!HasSchedule("1"));
        QVERIFY(Rows("1").isEmpty());
        QCOMPARE(FeeCodeOf(*m_fx.Form->Patient, "P1"), QString());
        QCOMPARE(FeeCodeOf(*m_fx.Form->Contact, "IC1"), QString());
    }

    // -------------------------------------------------------------------------------------
    // The list

    void listPicksByNearestCodeAndRefusesTheStandardSchedule()
    {
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &list = static_cast<TFeeList &>(dialog);
            QTest::keyClicks(list.EditFind, "0");
            list.BitBtnDelete->click();
            // Takes back the "0" typed for the refused deletion; otherwise the find text would
            // become "010".
            QTest::keyClick(list.EditFind, Qt::Key_Backspace);
            QTest::keyClicks(list.EditFind, "10");
            QTest::keyClick(list.EditFind, Qt::Key_Return);
            return list.ResultCode;
        });
        QString code;
        QVERIFY(PickFeeSchedule(nullptr, code));
        QCOMPARE(code, QStringLiteral("10"));
        QCOMPARE(Texts(messages), QStringList{"You cannot delete the standard fee schedule."});
        QVERIFY(HasSchedule("0"));
        QCOMPARE(GetEmployeeListSetting("LIST2"), 0);
    }

    // -------------------------------------------------------------------------------------
    // The adjust window

    TFeeAdjustForm *OpenAdjust(const QString &schedule)
    {
        TFeeAdjustForm *form = OpenFeeAdjustForm();
        if (!form)
            return nullptr;
        form->show();
        QApplication::setActiveWindow(form);
        // The schedule is taken over when the focus leaves its edit, so the focus goes there for
        // the typing and then on to the percentage. The window has to be active for these moves to
        // count.
        form->MaskEditFee->setFocus();
        QTest::keyClicks(form->MaskEditFee, schedule);
        form->EditPercent->setFocus();
        return form;
    }

    QStringList GridCodes(TFeeAdjustForm &form)
    {
        QStringList codes;
        for (int row = 0; row < form.Model->rowCount(); ++row)
            codes << form.Model->index(row, TFeeAdjustModel::ColCode).data().toString();
        return codes;
    }

    void adjustShowsTheChargesOfTheScheduleOnly()
    {
        TMessageRecorder messages;
        // The window deletes itself after closing, so a QPointer is used: it turns null then and
        // does not dangle.
        QPointer<TFeeAdjustForm> form = OpenAdjust("1");
        QVERIFY(form);
        // The window needs the fee table exclusively, so the shared one is closed while it is open
        // and opened again when it goes.
        QVERIFY(!Fees().Active());
        // TX has a fee in schedule "1" too, but it is no charge and stays out of the grid.
        QCOMPARE(GridCodes(*form), (QStringList{"C1", "C2"}));
        QCOMPARE(form->LabelFeeDesc->text(), QStringLiteral("Schedule One"));
        QCOMPARE(form->Model->index(0, TFeeAdjustModel::ColDescription).data().toString(),
                 QStringLiteral("C1"));

        form->MaskEditFee->setFocus();
        form->MaskEditFee->clear();
        QTest::keyClicks(form->MaskEditFee, "ZZ");
        form->EditPercent->setFocus();
        QVERIFY(GridCodes(*form).isEmpty());
        form->BitBtnCalc->click();
        QCOMPARE(Texts(messages), QStringList{"Invalid Fee Schedule."});
        form->close();
        // A deferred deletion waits for the event loop, which is not running here, so the event is
        // delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form);
        QVERIFY(Fees().Active());
    }

    void adjustSavesOnlyOnYes()
    {
        TMessageRecorder messages;
        QPointer<TFeeAdjustForm> form = OpenAdjust("1");
        QVERIFY(form);
        QTest::keyClicks(form->EditPercent, "10");
        form->EditRound->setFocus();
        form->BitBtnCalc->click();
        QCOMPARE(form->Model->index(0, TFeeAdjustModel::ColNewFee).data().toString(),
                 MoneyText(*TMoney::Parse("36.66")));
        // A new fee typed by hand replaces the calculated one: 40.00 and 10 % would give 44.00,
        // but 99.00 is what gets saved.
        QVERIFY(form->Model->setData(form->Model->index(1, TFeeAdjustModel::ColNewFee), "99.00"));

        // Neither No nor Cancel may save or close the window, so the same proposals are still
        // there for the Yes that follows.
        for (int answer : {mrNo, mrCancel}) {
            messages.Answer(answer);
            form->BitBtnOK->click();
            QVERIFY(form && form->isVisible());
            QCOMPARE(FeeRow("C1", "1").value("AMOUNT").toString(), QStringLiteral("33.33"));
        }
        messages.Answer(mrYes);
        form->BitBtnOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form);
        QVERIFY(Fees().Active());
        const QVariantMap c1 = FeeRow("C1", "1"), c2 = FeeRow("C2", "1");
        QCOMPARE(c1.value("AMOUNT").toString(), QStringLiteral("36.66"));
        // The write-off was not changed, so it must come through the save as it was. The proposal
        // fields are emptied afterwards.
        QCOMPARE(c1.value("WO_AMOUNT").toString(), QStringLiteral("1.00"));
        QCOMPARE(c2.value("AMOUNT").toString(), QStringLiteral("99.00"));
        for (const QVariantMap &row : {c1, c2})
            QVERIFY(row.value("SAVE_FEE").toString().isEmpty() && row.value("SAVE_WO").toString().isEmpty());
        // C1 in the other schedule and TX in this one show that the save touched no row outside
        // the grid.
        QCOMPARE(FeeRow("C1", "10").value("AMOUNT").toString(), QStringLiteral("99.00"));
        QCOMPARE(FeeRow("TX", "1").value("AMOUNT").toString(), QStringLiteral("5.00"));
    }

    // A save stopped part-way keeps the rows it saved, their proposals emptied; Save again
    // saves the rest and leaves the saved fees as they are.
    void stoppedSaveFinishesWhenSavedAgain()
    {
        TMessageRecorder messages;
        QPointer<TFeeAdjustForm> form = OpenAdjust("1");
        QVERIFY(form);
        // With one row to a chunk, C1 is saved on its own before C2 fails.
        form->ChunkRows = 1;
        QTest::keyClicks(form->EditAmount, "10");
        form->EditRound->setFocus();
        form->BitBtnCalc->click();
        // The hook goes on the window's own table, through which the save posts; the shared one is
        // closed at this time.
        form->Table1->BeforePost = [](TTable &row) {
            if (row.FieldByName("BILL_CODE").AsString() == u"C2")
                throw EDatabaseError(QStringLiteral("Record locked by FRONT2 on WS2."));
        };
        messages.Answer(mrYes);
        form->BitBtnOK->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Record locked by FRONT2 on WS2."));
        QVERIFY(form && form->isVisible());

        form->Table1->BeforePost = nullptr;
        messages.Answer(mrYes);
        form->BitBtnOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form);
        // 33.33 + 10 once. Had the first save left its proposal in place, or raised the fee again,
        // the second could have gone wrong here.
        QCOMPARE(FeeRow("C1", "1").value("AMOUNT").toString(), QStringLiteral("43.33"));
        QCOMPARE(FeeRow("C2", "1").value("AMOUNT").toString(), QStringLiteral("50.00"));
        QVERIFY(FeeRow("C1", "1").value("SAVE_FEE").toString().isEmpty());
    }

    void adjustClosesWhenAnotherStationHasTheFees()
    {
        // One open table on another station is enough to deny the exclusive open; no row has to be
        // held.
        auto other = Station("open", Fees());
        QVERIFY(other);
        TMessageRecorder messages;
        QVERIFY(!OpenFeeAdjustForm());
        QCOMPARE(Texts(messages), QStringList{"Cannot open fee schedule file exclusively."});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The shared table must be open again even though the window never came up.
        QVERIFY(Fees().Active());
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
    }

    // -------------------------------------------------------------------------------------
    // The print

    void printShowsSixSchedulesOfChargeCodes()
    {
        // With "0", "1" and "10" this makes seven schedules for six columns. The amounts below put
        // "1" second and "10" third, so the columns follow the codes as text and "5" falls off the
        // end.
        for (const char *code : {"2", "3", "4", "5"})
            m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", code}});
        // C3 is an inactive charge with a fee, so it should be printed just in the pass with the
        // box ticked.
        m_fx.AddCode("C3", "CH", {{"INACTIVE", true}});
        AddFee("C3", "1", "12.00");
        QPointer<TReportForm> report;
        // The hook catches the report window that the preview makes and turns off the printer
        // dialog, which would otherwise wait for a user.
        TFeePrintForm::PrepareReport = [&report](TReportForm &form) {
            report = &form;
            form.NoPrinterDialog = true;
        };
        for (bool inactive : {false, true}) {
            TFeePrintForm form;
            form.CheckBoxInactive->setChecked(inactive);
            form.BitBtnPreview->click();
            QVERIFY(report);
            const QList<TStoredItem> texts = StoredTexts(*report);
            QList<int> columns;
            QStringList codes;
            for (const TStoredItem &item : texts) {
                // The stored items are told apart by font and position: the headings by font 3
                // from column 130 on, the codes by font 0, column 0 and width 54.
                if (item.font == 3 && item.col >= 130 && item.text != u"\\-")
                    columns << item.col;
                if (item.font == 0 && item.col == 0 && item.width == 54)
                    codes << item.text;
            }
            // Six columns 65 apart, from 130 to 455.
            QCOMPARE(columns, (QList<int>{130, 195, 260, 325, 390, 455}));
            const QStringList printed =
                inactive ? QStringList{"C1", "C2", "C3"} : QStringList{"C1", "C2"};
            QCOMPARE(codes, printed);
            // C1 has rows in "1" and "10" only; C2 in "1": the other cells stay blank.
            QStringList amounts;
            for (const TStoredItem &item : texts)
                if (item.font == 0 && item.col >= 130)
                    amounts << QString::number(item.col) + "=" + item.text;
            // The items come row by row, so both amounts of C1 stand before the one of C2.
            // Comparing the whole list also proves that no other cell holds an amount.
            QStringList expected{"195=" + MoneyText(*TMoney::Parse("33.33")),
                                 "260=" + MoneyText(*TMoney::Parse("99.00")),
                                 "195=" + MoneyText(*TMoney::Parse("40.00"))};
            if (inactive)
                expected << "195=" + MoneyText(*TMoney::Parse("12.00"));
            QCOMPARE(amounts, expected);
            // The window is dropped before the next pass makes its own report.
            DiscardWindow(report);
        }
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // Checked before the test object exists, so a child never runs the tests or starts a practice
    // of its own.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstFeeSchedules test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_feeschedules.moc"
