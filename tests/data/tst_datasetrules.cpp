/*
 * Checks the rules that run when rows are posted or deleted through the data module's tables: a
 * ledger line updates its bill, its patient and the responsible party, and other tables fill in
 * names, flags, fees and zip codes. Tests write through the shared tables of m_form, where the
 * rules hang, and mostly read back through fresh cursors, so what they compare is what was stored.
 * One practice serves all tests, so totals are checked on a patient of the test's own or as
 * differences. InstallLedgerRules has to run before the first line is posted.
 */
#include "practicefixture.h"

#include "billing/ledgerrules.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"

#include <QtTest>

#include <optional>

namespace {

QVariant Dec(const char *text, int scale = 2)
{
    // The parse result is dereferenced unchecked, so the text must be a valid number. The scale is
    // the number of decimals: 2 for amounts, while units and the tax rate are passed with 5.
    return QVariant::fromValue(*TDecimal::Parse(QLatin1String(text), scale));
}

TMoney Money(const char *text)
{
    return *TMoney::Parse(QLatin1String(text));
}

} // namespace

class TstDataSetRules : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // The bill number PostLine gives to its next line. Tests copy it before posting so that they
    // can look up that bill afterwards. It advances even when the post fails.
    int m_nextBill = 100;

    // A cursor of the test's own on a practice table (no data-module rules run on it).
    std::unique_ptr<TTable> Cursor(TTable &table, const QString &tag)
    {
        // Posting through such a cursor stores the values as given, and moving it does not disturb
        // the position of the shared table.
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, table);
        cursor->SetIndexName(tag);
        cursor->Open();
        return cursor;
    }

    TMoney Stored(TTable &table, const QString &key, const char *field)
    {
        auto cursor = Cursor(table, QStringLiteral("CODE"));
        // A missing row gives -99999.9999, an amount no test expects, so a wrong key fails the
        // comparison instead of passing for a zero total.
        if (!cursor->FindKey({key}))
            return TMoney::FromUnits(-999999999);
        return cursor->FieldByName(QLatin1String(field)).AsMoney();
    }
    TMoney PatientMoney(const QString &code, const char *field)
    {
        return Stored(*m_form->Patient, code, field);
    }
    QVariantMap Bill(qint64 invoice)
    {
        auto cursor = Cursor(*m_form->Invoice, QStringLiteral("INVOICE"));
        QVariantMap row;
        // An empty map means that the bill does not exist, which a test relies on to show that a
        // refused post created none.
        if (!cursor->FindKey({invoice}))
            return row;
        for (const char *name : {"CLIENT", "PATIENT", "DATE", "TAX_RATE", "CHARGES",
                                 "PAYMENTS", "BALANCE", "TAXABLE", "EMPLOYEE", "AGING_TYPE"})
            row.insert(QLatin1String(name), cursor->FieldByName(QLatin1String(name)).Value());
        return row;
    }

    void AddPatient(const QString &code, const QString &clientType, const QString &client)
    {
        // Client type S with the patient's own code makes the patient responsible for himself; P
        // names another patient and G a contact of type G.
        AddRow(*m_form->Patient, {{"CODE", code}, {"LASTNAME", "Doe"}, {"FIRSTNAME", code},
                                  {"CLIENTTYPE", clientType}, {"CLIENT", client}});
    }
    void AddCode(const QString &code, const QString &type, const QString &cpt = {},
                 const char *anesthesia = "0")
    {
        AddRow(*m_form->Code, {{"CODE", code}, {"CODE_TYPE", type}, {"CPT_CODE", cpt},
                               {"ANEST_UNIT", Dec(anesthesia)}, {"DESC", code}});
    }

    // Posts a line through the data module's Tran; returns its record number.
    qint64 PostLine(const QString &patient, const QString &code, const char *amount,
                    const char *units, const char *extended, QDate date = QDate(2024, 5, 10),
                    QVariantMap more = {})
    {
        TTable &lines = *m_form->Tran;
        lines.Append();
        // By default the patient pays for himself and each line gets a bill of its own, so a
        // bill's totals come from that one line.
        QVariantMap values{{"PATIENT", patient}, {"CLIENTTYPE", "S"}, {"CLIENT", patient},
                           {"INVOICE", m_nextBill++}, {"CODE", code}, {"DATE", date},
                           {"AMOUNT", Dec(amount)}, {"UNITS", Dec(units, 5)},
                           {"EXTENDED", Dec(extended)}};
        // Inserting an existing key replaces its value, so entries in more override the defaults,
        // for example CLIENT for a child whose parent pays.
        for (auto it = more.begin(); it != more.end(); ++it)
            values.insert(it.key(), it.value());
        for (auto it = values.begin(); it != values.end(); ++it)
            lines.FieldByName(it.key()).SetValue(it.value());
        lines.Post();
        // After the post the table still stands on the new line, so this is the number by which a
        // test finds the line again.
        return lines.RecNo();
    }

    // The stored lines of a patient sum to the patient's stored totals.
    void CheckLinesMatchTotals(const QString &patient)
    {
        auto lines = Cursor(*m_form->Tran, QStringLiteral("PATIENT"));
        // The range limits the cursor to this patient's lines, so the loop can run to the end
        // without checking the patient in each row.
        lines->SetRange({patient}, {patient});
        TMoney all;
        TMoney payments;
        for (lines->First(); !lines->Eof(); lines->Next()) {
            const TMoney extended = lines->FieldByName(QStringLiteral("EXTENDED")).AsMoney();
            all += extended;
            const QString type = lines->FieldByName(QStringLiteral("CODE_TYPE")).AsString();
            // PP and IP lines are payments, and every other type counts as a charge. Payments are
            // stored negative, so the balance is the plain sum of all lines.
            if (type == u"PP" || type == u"IP")
                payments += extended;
        }
        QCOMPARE(PatientMoney(patient, "PAYMENTS"), payments);
        QCOMPARE(PatientMoney(patient, "CHARGES") + PatientMoney(patient, "PAYMENTS"), all);
        QCOMPARE(PatientMoney(patient, "BALANCE"), all);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Lines posted without the bill rule are refused, so it is installed before any test runs.
        InstallLedgerRules();
        m_form->Firm->Edit();
        // The 6.5 is later expected on a new bill, which takes its rate from this row. The 3 is
        // the station number that the sync key test counts under.
        m_form->Firm->FieldByName(QStringLiteral("TAX_RATE")).SetValue(Dec("6.5", 5));
        m_form->Firm->FieldByName(QStringLiteral("DS_SYNC_ID")).SetAsInteger(3);
        m_form->Firm->Post();

        AddCode(QStringLiteral("PP"), QStringLiteral("PP"));
        AddCode(QStringLiteral("OV"), QStringLiteral("CH"), QStringLiteral("99213"));
        // The leading blank in the CPT code is deliberate: lines with this code must still move
        // LAST_PHYS.
        AddCode(QStringLiteral("PHYS"), QStringLiteral("CH"), QStringLiteral(" 99391"));
        // With anaesthesia units above zero, a line's amount is taken alone and not multiplied by
        // its units.
        AddCode(QStringLiteral("ANES"), QStringLiteral("CH"), {}, "5");
        AddCode(QStringLiteral("DD"), QStringLiteral("DD"));
        AddPatient(QStringLiteral("P1"), QStringLiteral("S"), QStringLiteral("P1"));
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void aPaymentCreatesItsBillAndCountsInEveryTotal()
    {
        AddPatient(QStringLiteral("PAY"), QStringLiteral("S"), QStringLiteral("PAY"));
        // No bill with this number exists yet. Posting the line has to create it, with client,
        // patient, date and employee taken from the line.
        const qint64 invoice = m_nextBill;
        PostLine(QStringLiteral("PAY"), QStringLiteral("PP"), "50", "1", "-50",
                 QDate(2024, 3, 1), {{"EMPLOYEE", "DOC"}});

        const QVariantMap bill = Bill(invoice);
        QCOMPARE(bill.value("CLIENT").toString(), u"PAY");
        QCOMPARE(bill.value("PATIENT").toString(), u"PAY");
        QCOMPARE(bill.value("DATE").toDate(), QDate(2024, 3, 1));
        QCOMPARE(bill.value("TAX_RATE").value<TDecimal>(), *TDecimal::Parse("6.5", 5));
        QCOMPARE(bill.value("EMPLOYEE").toString(), u"DOC");
        QCOMPARE(bill.value("PAYMENTS").value<TDecimal>(), *TDecimal::Parse("-50", 2));
        // The bill's own rule ran on the way.
        QCOMPARE(bill.value("BALANCE").value<TDecimal>(), *TDecimal::Parse("-50", 2));
        QCOMPARE(bill.value("AGING_TYPE").toString(), u"P");

        QCOMPARE(PatientMoney(QStringLiteral("PAY"), "PAYMENTS"), Money("-50"));
        QCOMPARE(PatientMoney(QStringLiteral("PAY"), "FAMILY_PAY"), Money("-50"));
        QCOMPARE(PatientMoney(QStringLiteral("PAY"), "FAMILY_BAL"), Money("-50"));
        QCOMPARE(PatientMoney(QStringLiteral("PAY"), "LAST_PMT"), Money("-50"));
        CheckLinesMatchTotals(QStringLiteral("PAY"));
    }

    void totalsTakeTheStoredRecomputedAmount_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("posted");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("payment");

        QTest::newRow("payment posted with its amount") << "PP" << "50" << "1" << "-50" << "-50.00" << true;
        // The posted extended amount is not trusted: it is computed again as 50 x 1 and made
        // negative because PP is a payment.
        QTest::newRow("payment posted with zero") << "PP" << "50" << "1" << "0" << "-50.00" << true;
        QTest::newRow("charge of units") << "OV" << "40" << "2" << "0" << "80.00" << false;
        // 10.01 x 0.5 = 5.005, exactly between two cents, and goes to the even one, 5.00. Ordinary
        // rounding would give 5.01.
        QTest::newRow("charge half cent to even down") << "OV" << "10.01" << "0.5" << "0" << "5.00" << false;
        QTest::newRow("payment half cent rounded alike") << "PP" << "10.01" << "0.5" << "0" << "-5.00" << true;
        // 33.33 x 1.5 = 49.995. The lower cent, 49.99, is odd, so the amount goes up to 50.00.
        QTest::newRow("charge half cent to even up") << "OV" << "33.33" << "1.5" << "0" << "50.00" << false;
        // The ANES code carries 5 anaesthesia units, so the result is 100.00 and not 100 x 3 =
        // 300.00.
        QTest::newRow("anaesthesia amount alone") << "ANES" << "100" << "3" << "0" << "100.00" << false;
        // A line of type DD always ends as zero, even when it is posted with 30.
        QTest::newRow("deductible is zero") << "DD" << "30" << "1" << "30" << "0.00" << false;
        // Without a code row there is no type to go by, so the sign of the posted amount decides:
        // negative makes it a payment, zero a charge of 20 x 2 = 40.00.
        QTest::newRow("missing code, negative: payment") << "NOSUCH" << "0.01" << "1" << "-0.01" << "-0.01" << true;
        QTest::newRow("missing code, zero: charge") << "NOSUCH" << "20" << "2" << "0" << "40.00" << false;
    }

    void totalsTakeTheStoredRecomputedAmount()
    {
        QFETCH(QString, code);
        QFETCH(QString, amount);
        QFETCH(QString, units);
        QFETCH(QString, posted);
        QFETCH(QString, stored);
        QFETCH(bool, payment);

        // A code row that happens to be current must lend a missing code nothing.
        QVERIFY(m_form->Code->FindKey({QStringLiteral("ANES")}));

        const QString patient = QStringLiteral("P1");
        // P1 collects the lines of all data rows, so the totals are noted first and only the
        // differences are compared.
        const TMoney charges = PatientMoney(patient, "CHARGES");
        const TMoney payments = PatientMoney(patient, "PAYMENTS");
        const TMoney familyFee = PatientMoney(patient, "FAMILY_FEE");
        const qint64 invoice = m_nextBill;
        const qint64 recno = PostLine(patient, code, qPrintable(amount), qPrintable(units),
                                      qPrintable(posted));

        auto lines = Cursor(*m_form->Tran, QStringLiteral("INVOICE"));
        // The line is fetched by record number, so what is compared is the stored row and not the
        // values handed to PostLine.
        QVERIFY(lines->GotoRecord(recno));
        const TMoney extended = lines->FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        QCOMPARE(extended, Money(qPrintable(stored)));
        // Exactly one of the two totals may move, by the stored amount; the other must stay where
        // it was.
        QCOMPARE(PatientMoney(patient, "PAYMENTS") - payments, payment ? extended : TMoney());
        QCOMPARE(PatientMoney(patient, "CHARGES") - charges, payment ? TMoney() : extended);
        if (!payment)
            QCOMPARE(PatientMoney(patient, "FAMILY_FEE") - familyFee, extended);
        const QVariantMap bill = Bill(invoice);
        QCOMPARE(TMoney::FromDecimal(bill.value(payment ? "PAYMENTS" : "CHARGES").value<TDecimal>()),
                 extended);
        CheckLinesMatchTotals(patient);
    }

    void chargesMoveThePatientsDates()
    {
        AddPatient(QStringLiteral("DATES"), QStringLiteral("S"), QStringLiteral("DATES"));
        const QString p = QStringLiteral("DATES");
        // A new cursor is opened for each question, so every answer shows the row as it was stored
        // after the latest post.
        const auto date = [&](const char *field) {
            auto cursor = Cursor(*m_form->Patient, QStringLiteral("CODE"));
            cursor->FindKey({p});
            return cursor->FieldByName(QLatin1String(field)).AsDate();
        };
        PostLine(p, QStringLiteral("OV"), "10", "1", "0", QDate(2024, 5, 10));
        QCOMPARE(date("FIRST_DATE"), QDate(2024, 5, 10));
        QCOMPARE(date("LAST_DATE"), QDate(2024, 5, 10));
        // An earlier charge moves FIRST_DATE back but must not pull LAST_DATE with it: the dates
        // widen from 10 May alone to 2 January through 10 May.
        PostLine(p, QStringLiteral("OV"), "10", "1", "0", QDate(2024, 1, 2));
        QCOMPARE(date("FIRST_DATE"), QDate(2024, 1, 2));
        QCOMPARE(date("LAST_DATE"), QDate(2024, 5, 10));
        // OV is a charge too, but its CPT code 99213 does not set this date; only the PHYS line
        // below does.
        QVERIFY(!date("LAST_PHYS").isValid());
        PostLine(p, QStringLiteral("PHYS"), "10", "1", "0", QDate(2024, 7, 1));
        QCOMPARE(date("LAST_DATE"), QDate(2024, 7, 1));
        QCOMPARE(date("LAST_PHYS"), QDate(2024, 7, 1));
        // A payment moves only the payment date.
        PostLine(p, QStringLiteral("PP"), "5", "1", "-5", QDate(2024, 8, 1));
        QCOMPARE(date("LAST_DATE"), QDate(2024, 7, 1));
        QCOMPARE(date("LAST_PDATE"), QDate(2024, 8, 1));
        CheckLinesMatchTotals(p);
    }

    void editingAddsTheDifferenceAndDeletingTakesTheLineOff()
    {
        const QString p = QStringLiteral("EDIT");
        AddPatient(p, QStringLiteral("S"), p);
        const qint64 invoice = m_nextBill;
        const qint64 recno = PostLine(p, QStringLiteral("OV"), "50", "1", "50");
        QCOMPARE(PatientMoney(p, "CHARGES"), Money("50"));

        TTable &lines = *m_form->Tran;
        QVERIFY(lines.GotoRecord(recno));
        lines.Edit();
        // Going from 50 to 70 must add the difference of 20. Adding the new amount without taking
        // off the old would leave 120.
        lines.FieldByName(QStringLiteral("AMOUNT")).SetValue(Dec("70"));
        lines.Post();
        QCOMPARE(PatientMoney(p, "CHARGES"), Money("70"));
        QCOMPARE(PatientMoney(p, "FAMILY_FEE"), Money("70"));
        QCOMPARE(PatientMoney(p, "BALANCE"), Money("70"));
        QCOMPARE(Bill(invoice).value("CHARGES").value<TDecimal>(), *TDecimal::Parse("70", 2));
        CheckLinesMatchTotals(p);

        // Turned into a payment: the charge goes, the payment comes.
        QVERIFY(lines.GotoRecord(recno));
        lines.Edit();
        // Only the code changes. The line's old 70 comes off the charges and -70 goes to the
        // payments, because the sign follows the new code's type.
        lines.FieldByName(QStringLiteral("CODE")).SetValue(QStringLiteral("PP"));
        lines.Post();
        QCOMPARE(PatientMoney(p, "CHARGES"), Money("0"));
        QCOMPARE(PatientMoney(p, "PAYMENTS"), Money("-70"));
        CheckLinesMatchTotals(p);

        QVERIFY(lines.GotoRecord(recno));
        lines.Delete();
        QCOMPARE(PatientMoney(p, "PAYMENTS"), Money("0"));
        QCOMPARE(PatientMoney(p, "FAMILY_PAY"), Money("0"));
        // The bill stays after its only line is deleted, with a balance of zero.
        QCOMPARE(Bill(invoice).value("BALANCE").value<TDecimal>(), *TDecimal::Parse("0", 2));
        CheckLinesMatchTotals(p);
    }

    void aTaxLineCountsForThePatientButNotTheBill()
    {
        const QString p = QStringLiteral("TAX");
        AddPatient(p, QStringLiteral("S"), p);
        const qint64 invoice = m_nextBill;
        PostLine(p, QStringLiteral("OV"), "8.25", "1", "0", QDate(2024, 5, 10),
                 {{"TAXFLAG", "Y"}, {"TAXABLE", true}});
        QCOMPARE(PatientMoney(p, "CHARGES"), Money("8.25"));
        // TAXFLAG keeps the line out of the bill's CHARGES, while TAXABLE puts the 8.25 into the
        // bill's taxable sum. The patient's charges take it in full.
        const QVariantMap bill = Bill(invoice);
        QCOMPARE(bill.value("CHARGES").value<TDecimal>(), *TDecimal::Parse("0", 2));
        QCOMPARE(bill.value("TAXABLE").value<TDecimal>(), *TDecimal::Parse("8.25", 2));
    }

    void familyTotalsGoToTheResponsibleParty()
    {
        // Three ways to be responsible: HEAD for herself, HEAD for KID as another patient, and the
        // contact G1 for WARD.
        AddPatient(QStringLiteral("HEAD"), QStringLiteral("S"), QStringLiteral("HEAD"));
        AddPatient(QStringLiteral("KID"), QStringLiteral("P"), QStringLiteral("HEAD"));
        AddRow(*m_form->Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "Payer"}});
        AddPatient(QStringLiteral("WARD"), QStringLiteral("G"), QStringLiteral("G1"));

        PostLine(QStringLiteral("KID"), QStringLiteral("OV"), "30", "1", "0", QDate(2024, 5, 10),
                 {{"CLIENTTYPE", "P"}, {"CLIENT", "HEAD"}});
        PostLine(QStringLiteral("WARD"), QStringLiteral("PP"), "12.5", "1", "0",
                 QDate(2024, 5, 10), {{"CLIENTTYPE", "G"}, {"CLIENT", "G1"}});

        // The charge stays with the child and only the family totals go to the head, whose own
        // CHARGES remain zero.
        QCOMPARE(PatientMoney(QStringLiteral("KID"), "CHARGES"), Money("30"));
        QCOMPARE(PatientMoney(QStringLiteral("KID"), "FAMILY_FEE"), Money("0"));
        QCOMPARE(PatientMoney(QStringLiteral("HEAD"), "FAMILY_FEE"), Money("30"));
        QCOMPARE(PatientMoney(QStringLiteral("HEAD"), "FAMILY_BAL"), Money("30"));
        QCOMPARE(PatientMoney(QStringLiteral("HEAD"), "CHARGES"), Money("0"));
        // Here the family totals are in the contact's row. The payment was posted with a zero
        // amount and still arrives as -12.50.
        QCOMPARE(Stored(*m_form->Contact, QStringLiteral("G1"), "FAMILY_PAY"), Money("-12.5"));
        QCOMPARE(Stored(*m_form->Contact, QStringLiteral("G1"), "FAMILY_BAL"), Money("-12.5"));

        // The line's name is the responsible patient's.
        auto lines = Cursor(*m_form->Tran, QStringLiteral("PATIENT"));
        QVERIFY(lines->FindKey({QStringLiteral("KID")}));
        // The name on the line is stored in capitals, while the patient row itself says Doe.
        QCOMPARE(lines->FieldByName(QStringLiteral("NAME")).AsString(), u"DOE, HEAD");
    }

    void withoutTheBillRuleNothingIsPosted()
    {
        const QString p = QStringLiteral("NORULE");
        AddPatient(p, QStringLiteral("S"), p);
        const qint64 invoice = m_nextBill;
        // One line is posted with the rule in place, so there is a known total of 10 that the
        // refused line must not change.
        PostLine(p, QStringLiteral("OV"), "10", "1", "0");

        SetInvoiceStatusRule({});
        bool threw = false;
        try {
            PostLine(p, QStringLiteral("OV"), "25", "1", "0");
        } catch (const EDatabaseError &) {
            threw = true;
        }
        // A post that throws leaves the table in insert or edit, and later tests need it back in
        // browse.
        if (m_form->Tran->State() != TDataSetState::Browse)
            m_form->Tran->Cancel();
        // The rule goes back before anything is checked, because a failing QVERIFY returns at once
        // and would leave the following tests without it.
        InstallLedgerRules();
        QVERIFY(threw);
        // The refused line had the next bill number. No bill may remain under it, although a bill
        // is otherwise created on the way to storing the line.
        QVERIFY(Bill(invoice + 1).isEmpty());
        QCOMPARE(PatientMoney(p, "CHARGES"), Money("10"));
        CheckLinesMatchTotals(p);
    }

    void aLineHeldElsewhereIsNotTakenOff()
    {
        const QString p = QStringLiteral("HELD");
        AddPatient(p, QStringLiteral("S"), p);
        const qint64 recno = PostLine(p, QStringLiteral("OV"), "10", "1", "0");

        TConnectionParams params = m_fixture->Engine().Params();
        // The same connection settings under another holder name make this a second workstation,
        // whose row locks stand against the fixture's own.
        params.Holder = QStringLiteral("OTHER");
        TDatabase other(params);
        TTable otherLines(&other);
        otherLines.SetTableName(m_form->Tran->TableName());
        otherLines.Open();
        QVERIFY(otherLines.GotoRecord(recno));
        otherLines.Edit();

        QVERIFY(m_form->Tran->GotoRecord(recno));
        // The lock must be met before any total is changed, or must undo the changes: the line
        // stays, so its 10 has to stay in the charges.
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, m_form->Tran->Delete());
        otherLines.Cancel();
        QCOMPARE(PatientMoney(p, "CHARGES"), Money("10"));
        CheckLinesMatchTotals(p);
    }

    // The totals move with the line or not at all: here the line's write is refused after
    // the roll-up ran, because another workstation removed the row meanwhile.
    void aRefusedLineWriteTakesItsTotalsBack()
    {
        const QString p = QStringLiteral("GONE");
        AddPatient(p, QStringLiteral("S"), p);
        const qint64 recno = PostLine(p, QStringLiteral("OV"), "20", "1", "0");
        QVERIFY(m_form->Tran->GotoRecord(recno));
        m_form->Tran->Edit();

        TConnectionParams params = m_fixture->Engine().Params();
        params.Holder = QStringLiteral("OTHER");
        TDatabase other(params);
        // Plain SQL bypasses both the row lock and the table rules, so the row disappears while
        // the shared table still has it in edit.
        other.Driver().Execute(QStringLiteral("DELETE FROM %1 WHERE \"_RECNO\" = %2")
                                   .arg(m_form->Tran->SqlName())
                                   .arg(recno));

        m_form->Tran->FieldByName(QStringLiteral("AMOUNT")).SetValue(Dec("50"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_form->Tran->Post());
        m_form->Tran->Cancel();
        // The change to 50 is taken back entirely and 20 remains. The lines are not summed here,
        // because the line behind that 20 was removed without its totals being reduced.
        QCOMPARE(PatientMoney(p, "CHARGES"), Money("20"));
        QCOMPARE(PatientMoney(p, "BALANCE"), Money("20"));
    }

    // Another workstation that took a row of the totals before they are committed would
    // read them without this post's share and write its own total over them.
    void totalsStayLockedUntilTheyAreCommitted()
    {
        const QString p = QStringLiteral("WAITS");
        const QVariantMap family{{"CLIENTTYPE", "G"}, {"CLIENT", "G9"}};
        AddRow(*m_form->Contact, {{"CODE", "G9"}, {"TYPE", "G"}, {"LASTNAME", "Payer"}});
        AddPatient(p, QStringLiteral("G"), QStringLiteral("G9"));

        TConnectionParams params = m_fixture->Engine().Params();
        params.Holder = QStringLiteral("OTHER");
        TDatabase other(params);
        TTable otherPatients(&other);
        otherPatients.SetTableName(m_form->Patient->TableName());
        otherPatients.SetIndexName(QStringLiteral("CODE"));
        otherPatients.Open();
        QVERIFY(otherPatients.FindKey({p}));
        // Tries to take the patient's row and lets it go at once, so the probe itself never holds
        // up the post being tested.
        const auto patientFree = [&] {
            try {
                otherPatients.Edit();
                otherPatients.Cancel();
                return true;
            } catch (const ERecordLocked &) {
                return false;
            }
        };

        // The family head is the last row of the totals, posted before their commit.
        std::optional<bool> freeBeforeCommit;
        // The contact's own handler is kept, called from the replacement and put back afterwards,
        // so the probe adds to the normal run and does not replace it.
        const TTable::TEvent afterPost = m_form->Contact->AfterPost;
        m_form->Contact->AfterPost = [&](TTable &table) {
            freeBeforeCommit = patientFree();
            if (afterPost)
                afterPost(table);
        };
        PostLine(p, QStringLiteral("OV"), "20", "1", "0", QDate(2024, 5, 10), family);
        m_form->Contact->AfterPost = afterPost;

        // The optional tells three cases apart: empty means that the handler never ran, true that
        // the row was free too early, and false, the expected one, that it was still locked.
        QCOMPARE(freeBeforeCommit, std::optional<bool>(false));
        QVERIFY(patientFree());
        QCOMPARE(Stored(*m_form->Contact, QStringLiteral("G9"), "FAMILY_FEE"), Money("20"));
        CheckLinesMatchTotals(p);
    }

    void patientAndContactRowsGetTheirComputedFields()
    {
        AddRow(*m_form->Patient, {{"CODE", "CF"}, {"LASTNAME", " Smith "}, {"FIRSTNAME", "Ann"},
                                  {"MIDDLE", "B"}, {"CHARGES", Dec("10.10")},
                                  {"PAYMENTS", Dec("-10.10")}});
        auto patients = Cursor(*m_form->Patient, QStringLiteral("CODE"));
        QVERIFY(patients->FindKey({QStringLiteral("CF")}));
        // The blanks around Smith are gone and the middle name follows the first. The flags not
        // given get defaults, and charges of 10.10 against payments of -10.10 leave no balance to
        // flag.
        QCOMPARE(patients->FieldByName(QStringLiteral("FULLNAME")).AsString(), u"Smith, Ann B");
        QCOMPARE(patients->FieldByName(QStringLiteral("INACTIVE")).Value(), QVariant(false));
        QCOMPARE(patients->FieldByName(QStringLiteral("SEND_MAIL")).Value(), QVariant(true));
        QCOMPARE(patients->FieldByName(QStringLiteral("SEND_EMAIL")).Value(), QVariant(false));
        QCOMPARE(patients->FieldByName(QStringLiteral("BAL_FLAG")).Value(), QVariant(false));
        // Made through the data module: identifier 0 and its own record number.
        QCOMPARE(patients->FieldByName(QStringLiteral("SYNC_ID")).AsInteger(), 0);
        QCOMPARE(patients->FieldByName(QStringLiteral("SYNC_REC")).AsInteger(), patients->RecNo());

        AddRow(*m_form->Contact, {{"CODE", "C1"}, {"TYPE", "E"}});
        AddRow(*m_form->Contact, {{"CODE", "C2"}, {"TYPE", "E"}, {"COMPANY", "Acme"}});
        AddRow(*m_form->Contact, {{"CODE", "C3"}, {"TYPE", "E"}, {"COMPANY", "Acme"},
                                  {"LASTNAME", "Roe"}, {"INDIVIDUAL", true}, {"FIRSTNAME", "Al"}});
        auto contacts = Cursor(*m_form->Contact, QStringLiteral("CODE"));
        const auto check = [&](const char *code, bool individual, const char *name) {
            QVERIFY(contacts->FindKey({QLatin1String(code)}));
            QCOMPARE(contacts->FieldByName(QStringLiteral("INDIVIDUAL")).AsBoolean(), individual);
            QCOMPARE(contacts->FieldByName(QStringLiteral("FULLNAME")).AsString(),
                     QLatin1String(name));
        };
        // Without a company a contact counts as a person, and an empty name gives just the comma.
        // A company without a last name is no person, and where INDIVIDUAL was set by hand it is
        // kept.
        check("C1", true, ",");
        check("C2", false, "Acme");
        check("C3", true, "Roe, Al");
    }

    void zipCodesAreLearnedAndLent()
    {
        AddRow(*m_form->Patient, {{"CODE", "Z1"}, {"LASTNAME", "Zip"}, {"ZIP", "12345"},
                                  {"CITY", "Springfield"}, {"STATE", "IL"}});
        auto lookup = Cursor(*m_form->Lookup, QStringLiteral("KEY"));
        // Posting the patient stored the city in the lookup table, under kind 5 and the zip.
        QVERIFY(lookup->FindKey({QStringLiteral("5"), QStringLiteral("12345")}));
        QCOMPARE(lookup->FieldByName(QStringLiteral("DESC1")).AsString(), u"Springfield");

        // The last city typed for a zip wins.
        AddRow(*m_form->Contact, {{"CODE", "Z2"}, {"TYPE", "E"}, {"ZIP", "12345"},
                                  {"CITY", "Shelbyville"}, {"STATE", "IL"}});
        // The cursor still holds the row it read earlier, so it has to be refreshed before it can
        // show what another post wrote.
        lookup->Refresh();
        QCOMPARE(lookup->FieldByName(QStringLiteral("DESC1")).AsString(), u"Shelbyville");

        // A post that leaves the address alone (a balance roll-up) does not put
        // the patient's older city back; one that changes the city does.
        TTable *patient = m_form->Patient;
        // The shared table's index is noted here and restored below, because the search by code
        // needs a different one.
        const QString order = patient->IndexName();
        patient->SetIndexName(QStringLiteral("CODE"));
        QVERIFY(patient->FindKey({QStringLiteral("Z1")}));
        patient->Edit();
        patient->FieldByName(QStringLiteral("LASTNAME")).SetAsString(QStringLiteral("Zipp"));
        patient->Post();
        lookup->Refresh();
        QCOMPARE(lookup->FieldByName(QStringLiteral("DESC1")).AsString(), u"Shelbyville");
        patient->Edit();
        patient->FieldByName(QStringLiteral("CITY")).SetAsString(QStringLiteral("Capital City"));
        patient->Post();
        lookup->Refresh();
        QCOMPARE(lookup->FieldByName(QStringLiteral("DESC1")).AsString(), u"Capital City");
        patient->SetIndexName(order);

        auto row = Cursor(*m_form->Patient, QStringLiteral("CODE"));
        // This patient was made in the computed fields test and has no city, so that test must run
        // first.
        QVERIFY(row->FindKey({QStringLiteral("CF")}));
        m_form->GetCityFromZip(QStringLiteral("12345"), QString(), *row);
        // Filling in the city leaves the row in edit, and posting is up to the caller. The test
        // cancels, so nothing is stored.
        QCOMPARE(row->State(), TDataSetState::Edit);
        QCOMPARE(row->FieldByName(QStringLiteral("CITY")).AsString(), u"Capital City");
        QCOMPARE(row->FieldByName(QStringLiteral("STATE")).AsString(), u"IL");
        row->Cancel();
        // A city already typed is kept.
        m_form->GetCityFromZip(QStringLiteral("12345"), QStringLiteral("Ogden"), *row);
        QCOMPARE(row->State(), TDataSetState::Browse);
    }

    void assignSyncKeyTakesTheStationsNextNumber_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("patients (text key)") << "Patient";
        QTest::newRow("contacts (number key)") << "Contact";
        QTest::newRow("tasks") << "Task";
    }

    void assignSyncKeyTakesTheStationsNextNumber()
    {
        QFETCH(QString, table);
        // The tables are found by object name, so the names in the data rows must match those the
        // form gives its tables.
        TTable &shared = *m_form->findChild<TTable *>(table);
        auto rows = Cursor(shared, QString());
        // The order and the foreign identifiers matter. For identifier 3 the highest number
        // counts, not the latest row added, and as text 9 would sort after 17. The 50 and 90
        // belong to 4 and 13.
        for (const auto &[id, rec] : {std::pair{3, 9}, {3, 17}, {4, 50}, {13, 90}, {3, 2}})
            AddRow(*rows, {{"SYNC_ID", id}, {"SYNC_REC", rec}});
        // Rows deleted here for the handheld still hold their numbers, the highest included.
        AddRow(*rows, {{"SYNC_ID", 3}, {"SYNC_REC", 16}, {"PILOT_STAT", 2}});
        AddRow(*rows, {{"SYNC_ID", 3}, {"SYNC_REC", 20}, {"PILOT_STAT", 2}});

        rows->Append();
        AssignSyncKey(*rows, shared);
        // The identifier comes from DS_SYNC_ID, 3. Its numbers are 9, 17, 2, 16 and 20, so the
        // next is 21; without the deleted rows it would be 18, below a number still in use.
        QCOMPARE(rows->FieldByName(QStringLiteral("SYNC_ID")).AsInteger(), 3);
        QCOMPARE(rows->FieldByName(QStringLiteral("SYNC_REC")).AsInteger(), 21);
        QCOMPARE(rows->FieldByName(QStringLiteral("SYNC_STAT")).AsInteger(), 1);
        rows->Cancel();
    }

    void zipCodesAreNormalized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zip");
        QTest::newRow("letter O in five") << "1234O" << "12340";
        // The letter O is turned into a zero in both accepted forms: five digits, or five and four
        // joined by a dash.
        QTest::newRow("letter O in ten") << "12345-678O" << "12345-6780";
        QTest::newRow("six digits") << "123456" << "";
        QTest::newRow("blanks and lower case") << " 0o123 " << "00123";
        // Ten characters are not enough; the sixth must be the dash.
        QTest::newRow("ten without dash") << "12345 6789" << "";
        QTest::newRow("empty") << "" << "";
    }

    void zipCodesAreNormalized()
    {
        QFETCH(QString, text);
        QFETCH(QString, zip);
        // The result starts with other text to show that a rejected zip clears it and does not
        // leave the old value behind.
        QString result = QStringLiteral("junk");
        QCOMPARE(NormalizeZipCode(text, result), !zip.isEmpty());
        QCOMPARE(result, zip);
    }

    void subtractCentury()
    {
        QCOMPARE(SubtractCentury(QDate(2031, 6, 15)), QDate(1931, 6, 15));
        QCOMPARE(SubtractCentury(QDate(2028, 2, 29)), QDate(1928, 2, 29));
        // 1900 was not a leap year, so 29 February has no counterpart there and becomes the 28th.
        // 1928 was one and keeps the day.
        QCOMPARE(SubtractCentury(QDate(2000, 2, 29)), QDate(1900, 2, 28));
    }

    void aPostedCodeHasAFeeRowInEverySchedule()
    {
        AddRow(*m_form->FeeSchedule, {{"FEE_CODE", "MCR"}});
        AddRow(*m_form->FeeSchedule, {{"FEE_CODE", "BCB"}});
        // This row exists before its code does, with a zero amount and a CPT code of its own, to
        // show which values posting the code fills in and which it keeps.
        AddRow(*m_form->FeeDetail, {{"BILL_CODE", "FEE1"}, {"FEE_CODE", "MCR"},
                                    {"AMOUNT", Dec("0")}, {"CPT_CODE", "OWN"}});
        AddRow(*m_form->Code, {{"CODE", "FEE1"}, {"CODE_TYPE", "CH"}, {"FEE", Dec("42")},
                               {"CPT_CODE", "11111"}, {"MED_TOS", "1"}});

        auto fees = Cursor(*m_form->FeeDetail, QStringLiteral("BILL_CODE"));
        const auto count = [&] {
            fees->SetRange({QStringLiteral("FEE1")}, {QStringLiteral("FEE1")});
            return fees->RecordCount();
        };
        QCOMPARE(count(), 3);
        QVERIFY(fees->FindKey({QStringLiteral("FEE1"), QStringLiteral("MCR")}));
        // The zero amount takes the code's fee of 42, but OWN is not overwritten by 11111. The BCB
        // row did not exist and is created with the code's MED_TOS.
        QCOMPARE(fees->FieldByName(QStringLiteral("AMOUNT")).AsMoney(), Money("42"));
        QCOMPARE(fees->FieldByName(QStringLiteral("CPT_CODE")).AsString(), u"OWN");
        QCOMPARE(fees->FieldByName(QStringLiteral("DEDUCT")).Value(), QVariant(true));
        QVERIFY(fees->FindKey({QStringLiteral("FEE1"), QStringLiteral("BCB")}));
        QCOMPARE(fees->FieldByName(QStringLiteral("MED_TOS")).AsString(), u"1");

        QVERIFY(m_form->Code->FindKey({QStringLiteral("FEE1")}));
        m_form->Code->Edit();
        m_form->Code->FieldByName(QStringLiteral("DESC")).SetValue(QStringLiteral("Again"));
        m_form->Code->Post();
        // Posting the code again must find its fee rows and add none.
        QCOMPARE(count(), 3);
        QCOMPARE(m_form->Code->FieldByName(QStringLiteral("PMT_TYPE")).AsString(), u"N");
    }

    void immunizationDescriptions()
    {
        m_form->ImmLookup->Open();
        // In place of the shipped codes a new practice starts with.
        while (!m_form->ImmLookup->IsEmpty()) {
            // Each delete makes another row the first one, so the loop ends when the table is
            // empty.
            m_form->ImmLookup->First();
            m_form->ImmLookup->Delete();
        }
        AddRow(*m_form->ImmLookup, {{"CODE", "MMR"}, {"DESC", "Measles"}});
        // The lookup table is closed on purpose. The rule has to open it to find the description
        // and must leave it closed again, which is checked after the first post.
        m_form->ImmLookup->Close();

        TTable &shots = *m_form->Immunization;
        const auto post = [&](const char *code, const char *desc, bool refused, bool illness) {
            shots.Append();
            shots.FieldByName(QStringLiteral("IMM_CODE")).SetValue(QLatin1String(code));
            shots.FieldByName(QStringLiteral("DESC")).SetValue(QLatin1String(desc));
            shots.FieldByName(QStringLiteral("BILL_CODE")).SetValue(QStringLiteral("IMM"));
            shots.FieldByName(QStringLiteral("REFUSED")).SetValue(refused);
            shots.FieldByName(QStringLiteral("ILLNESS")).SetValue(illness);
            shots.Post();
            return shots.FieldByName(QStringLiteral("DESC")).AsString();
        };
        // The empty description is taken from the lookup row and the reason is added. A shot that
        // was not given is not billed, so the code IMM is cleared.
        QCOMPARE(post("MMR", "", false, true), u"Measles - Had Illness");
        QVERIFY(shots.FieldByName(QStringLiteral("BILL_CODE")).AsString().isEmpty());
        QVERIFY(!m_form->ImmLookup->Active());
        QCOMPARE(post("MMR", "", false, false), u"Measles");
        QCOMPARE(shots.FieldByName(QStringLiteral("BILL_CODE")).AsString(), u"IMM");
        // OTHER has no lookup row, so the typed description stays and only the reason is added.
        QCOMPARE(post("OTHER", "Flu shot", true, false), u"Flu shot - Refused");
        // A second post must not add the reason again, giving two endings to the text.
        shots.Edit();
        shots.Post();
        QCOMPARE(shots.FieldByName(QStringLiteral("DESC")).AsString(), u"Flu shot - Refused");
    }

    void flagsOfRecallsTasksAppointmentsAndVisits()
    {
        AddRow(*m_form->Recall, {{"PATIENT", "P1"}, {"RCL_TYPE", "T"}});
        QCOMPARE(m_form->Recall->FieldByName(QStringLiteral("ALERT")).Value(), QVariant(true));
        AddRow(*m_form->Recall, {{"PATIENT", "P1"}, {"RCL_TYPE", "R"}});
        QCOMPARE(m_form->Recall->FieldByName(QStringLiteral("ALERT")).Value(), QVariant(false));

        m_form->Task->Open();
        AddRow(*m_form->Task, {{"EMPLOYEE", "ADMIN"}, {"DONE", "x"}});
        // Only the stored result is checked: the x in DONE is replaced by N.
        QCOMPARE(m_form->Task->FieldByName(QStringLiteral("DONE")).AsString(), u"N");

        AddRow(*m_form->Appt, {{"EMPLOYEE", "DOC"}, {"ALARM", false}, {"ALARM_LEAD", 5}});
        QCOMPARE(m_form->Appt->FieldByName(QStringLiteral("HOLIDAY")).AsString(), u"N");
        // A lead time means nothing without an alarm, so the 5 is cleared to null rather than kept
        // or set to zero.
        QVERIFY(m_form->Appt->FieldByName(QStringLiteral("ALARM_LEAD")).IsNull());
        QCOMPARE(m_form->Appt->FieldByName(QStringLiteral("RESOURCES")).AsString(), u"DOC,");

        AddRow(*m_form->Visit, {{"VISIT", 1}, {"GLASSES", true}});
        QCOMPARE(m_form->Visit->FieldByName(QStringLiteral("GLASSES")).Value(), QVariant(true));
        // A flag that was not given is stored as false and not left null, while one that was set
        // stays true.
        QCOMPARE(m_form->Visit->FieldByName(QStringLiteral("HEARINGAID")).Value(), QVariant(false));
    }

    void balancesAreSummedExactlyAndRoundedHalfToEven_data()
    {
        QTest::addColumn<qint64>("charges");
        QTest::addColumn<qint64>("payments");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("flag");
        QTest::newRow("settled") << qint64(1000000) << qint64(-1000000) << qint64(0) << false;
        // Units are ten-thousandths, so 12450 is 1.2450. It lies halfway between 1.24 and 1.25 and
        // goes to the even cent, 12400.
        QTest::newRow("half cent down to even") << qint64(12450) << qint64(0) << qint64(12400) << true;
        // The sum is made before rounding: 12250 + 100 = 12350, which goes up to 12400. Rounding
        // 12250 first would give 12200 and a balance of 12300.
        QTest::newRow("half cent up to even") << qint64(12250) << qint64(100) << qint64(12400) << true;
        // 0.0005 rounds to zero, and the flag follows the rounded balance, so such a remainder
        // does not mark the patient as owing.
        QTest::newRow("a remainder is no balance") << qint64(5) << qint64(0) << qint64(0) << false;
    }

    void balancesAreSummedExactlyAndRoundedHalfToEven()
    {
        QFETCH(qint64, charges);
        QFETCH(qint64, payments);
        QFETCH(qint64, balance);
        QFETCH(bool, flag);
        // The same charges and payments are passed for the patient and for the family, so both
        // balances must come out equal.
        const TPatientBalances result = ComputePatientBalances(
            TMoney::FromUnits(charges), TMoney::FromUnits(payments), TMoney::FromUnits(charges),
            TMoney::FromUnits(payments));
        QCOMPARE(result.Balance.Units(), balance);
        QCOMPARE(result.BalanceFlag, flag);
        QCOMPARE(result.FamilyBalance.Units(), balance);
    }
};

QTEST_MAIN(TstDataSetRules)
#include "tst_datasetrules.moc"
