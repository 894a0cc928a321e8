/*
 * Checks the ledger rules for bills directly on table rows, without a billing window. One practice
 * is started for the whole class, and each table test opens its own cursors on the form's tables.
 * Most rows are appended, filled, passed to the rule and cancelled, so they never reach the
 * tables; the payment code test does post its rows, because it also checks who edits and who
 * posts. The last tests cover percentage rounding and date texts and touch no table.
 */
#include "../data/practicefixture.h"

#include "billing/ledgerrules.h"
#include "data/engine/errors.h"
#include "data/tableservices.h"
#include "framework/converterror.h"

#include <QtTest>

namespace {

// Gives a decimal with two places in the form SetValue() takes. The parse result is used
// unchecked, so the text must be a valid number.
QVariant Dec(const char *text)
{
    return QVariant::fromValue(*TDecimal::Parse(QLatin1String(text), 2));
}

} // namespace

class TstLedgerRules : public QObject
{
    Q_OBJECT

private:
    // The form comes from the fixture and is given the host, so it has to go first. Members are
    // destroyed in reverse order, which keeps that rule even if cleanupTestCase() has not run.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // Opens a second table with the same settings, so a test can append and cancel without moving
    // the form's own table or changing its state. The caller owns the cursor.
    std::unique_ptr<TTable> Cursor(TTable &table)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, table);
        cursor->Open();
        return cursor;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        // Start() can return a form that gave up during start-up, so the flag is checked before a
        // test uses its tables.
        QVERIFY(!m_form->Aborted);
    }

    void cleanupTestCase()
    {
        // The form goes before the fixture that started it.
        m_form.reset();
        m_fixture.reset();
    }

    void updateInvoiceStatus_data()
    {
        // Fields of the bill before the rule, and the fields expected after it.
        QTest::addColumn<QVariantMap>("bill");
        QTest::addColumn<QVariantMap>("expected");

        // Three insurers, 120 charged and no billing flag set. Each row adds just the fields that
        // matter to its case.
        const QVariantMap base{{"PATIENT", "PAT1"}, {"CLIENT", "HEAD"}, {"INS1_CODE", "BCBS"},
                               {"INS2_CODE", "AETNA"}, {"INS3_CODE", "CIGNA"},
                               {"CHARGES", Dec("120")}, {"PAYMENTS", Dec("0")}, {"TAX", Dec("0")}};
        // insert() replaces an existing key, so a row can also override a base value such as
        // CHARGES.
        const auto with = [&](QVariantMap more) {
            QVariantMap row = base;
            for (auto it = more.begin(); it != more.end(); ++it)
                row.insert(it.key(), it.value());
            return row;
        };

        // The balance is 120 + 0 + 0. INS1_BILL without an INS1_DATE means there is still
        // something to send, hence PENDING, and the bill ages on the first insurer's code.
        QTest::newRow("primary to bill, never billed")
            << with({{"INS1_BILL", true}})
            << QVariantMap{{"BALANCE", "120.00"}, {"PENDING", "Y"}, {"AGING_TYPE", "I"},
                           {"AGING_INS", "1"}, {"AGING_CODE", "BCBS"}, {"AGING_SUB", "PAT1"}};
        // 100 + 8.25 - 108.25 is 0.00, which empties the aging type, code and sub. AGING_INS keeps
        // its 1, so that field alone does not tell whether a bill is aging.
        QTest::newRow("settled by tax and payment")
            << with({{"CHARGES", Dec("100")}, {"TAX", Dec("8.25")}, {"PAYMENTS", Dec("-108.25")},
                     {"INS1_BILL", true}, {"INS1_DATE", QDate(2024, 1, 5)}, {"AGING_TYPE", "I"},
                     {"AGING_INS", "1"}, {"AGING_CODE", "BCBS"}, {"AGING_SUB", "PAT1"}})
            << QVariantMap{{"BALANCE", "0.00"}, {"PENDING", "N"}, {"AGING_TYPE", ""},
                           {"AGING_INS", "1"}, {"AGING_CODE", ""}, {"AGING_SUB", ""}};
        // With the first level paid, BILL_PAT comes ahead of the open second level, and the aging
        // code is the CLIENT, not the patient.
        QTest::newRow("primary paid, patient billed before secondary")
            << with({{"INS1_BILL", true}, {"INS1_PAID", true}, {"BILL_PAT", true},
                     {"INS2_BILL", true}})
            << QVariantMap{{"PENDING", "Y"}, {"AGING_TYPE", "P"}, {"AGING_INS", ""},
                           {"AGING_CODE", "HEAD"}, {"AGING_SUB", "PAT1"}};
        // Without BILL_PAT the second insurer is next. Its date is already set, so nothing is
        // pending.
        QTest::newRow("primary paid, secondary open")
            << with({{"INS1_BILL", true}, {"INS1_PAID", true}, {"INS2_BILL", true},
                     {"INS2_DATE", QDate(2024, 2, 1)}})
            << QVariantMap{{"PENDING", "N"}, {"AGING_TYPE", "I"}, {"AGING_INS", "2"},
                           {"AGING_CODE", "AETNA"}};
        QTest::newRow("tertiary open")
            << with({{"INS3_BILL", true}})
            << QVariantMap{{"PENDING", "Y"}, {"AGING_TYPE", "I"}, {"AGING_INS", "3"},
                           {"AGING_CODE", "CIGNA"}};
        // No level is flagged for billing, so the bill falls to the CLIENT even though BILL_PAT is
        // not set, and the old level 2 is cleared.
        QTest::newRow("nobody to bill ages on the responsible party")
            << with({{"AGING_INS", "2"}})
            << QVariantMap{{"PENDING", "N"}, {"AGING_TYPE", "P"}, {"AGING_INS", ""},
                           {"AGING_CODE", "HEAD"}};
        // A date would normally end PENDING; the resubmit flag raises it again and is itself left
        // on.
        QTest::newRow("resubmit asked after billing")
            << with({{"INS2_RESUB", true}, {"INS2_DATE", QDate(2024, 2, 1)}})
            << QVariantMap{{"PENDING", "Y"}, {"INS2_RESUB", true}};
        // A code of one space counts as no insurance. The flags of that level go off, yet PENDING
        // is Y from the state before they were cleared.
        QTest::newRow("insurance removed: flags off, pending of this post kept")
            << with({{"INS2_CODE", " "}, {"INS2_BILL", true}, {"INS2_RESUB", true}})
            << QVariantMap{{"PENDING", "Y"}, {"INS2_BILL", false}, {"INS2_RESUB", false},
                           {"AGING_TYPE", "P"}, {"INS1_MED", true}, {"INS2_MED", true},
                           {"INS3_MED", true}};
        // Only a zero balance stops the aging; one cent of credit still ages on the patient's
        // side.
        QTest::newRow("credit balance ages too")
            << with({{"CHARGES", Dec("0")}, {"PAYMENTS", Dec("-0.01")}, {"BILL_PAT", true}})
            << QVariantMap{{"BALANCE", "-0.01"}, {"AGING_TYPE", "P"}, {"AGING_SUB", "PAT1"}};
    }

    void updateInvoiceStatus()
    {
        QFETCH(QVariantMap, bill);
        QFETCH(QVariantMap, expected);

        auto bills = Cursor(*m_form->Invoice);
        bills->Append();
        for (auto it = bill.begin(); it != bill.end(); ++it)
            bills->FieldByName(it.key()).SetValue(it.value());
        UpdateInvoiceStatus(*bills);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const TField field = bills->FieldByName(it.key());
            // Flags are compared as values, the rest as text, so the expected rows can give money
            // as it is shown, with two decimals.
            if (it.value().typeId() == QMetaType::Bool)
                QCOMPARE(field.Value(), it.value());
            else
                QCOMPARE(field.AsString(), it.value().toString());
        }
        // Drops the unposted bill, so the next row starts from the same table.
        bills->Cancel();
    }

    // The destination is the first argument and the source the second. The patient row is still
    // unposted, so the copy reads the values from the row being edited.
    void aBillTakesThePatientsInsuranceAndClaimFields()
    {
        auto patients = Cursor(*m_form->Patient);
        patients->Append();
        const QVariantMap values{{"INS1_CODE", "BCBS"}, {"INS1_ID", "XY-1"},
                                 {"INS2_BILL", true}, {"INS3_EXP", QDate(2025, 1, 31)},
                                 {"LOCATION", "2"}, {"DIAG4", "E11.9"},
                                 {"ACC_DATE", QDate(2024, 4, 1)}, {"LAB", Dec("12.5")},
                                 {"PRI_CTTYPE", "HMO"}, {"LASTNAME", "Never"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            patients->FieldByName(it.key()).SetValue(it.value());

        auto bills = Cursor(*m_form->Invoice);
        bills->Append();
        // Set before the copy, so that overwriting or blanking them would show.
        bills->FieldByName(QStringLiteral("INS1_PAID")).SetValue(true);
        bills->FieldByName(QStringLiteral("INS1_PRIOR")).SetValue(QStringLiteral("AUTH"));
        CopyBillingFields(*bills, *patients);
        for (auto it = values.begin(); it != values.end(); ++it) {
            // LASTNAME is in the list for the patient-to-patient copy further down and is not
            // looked for on the bill.
            if (it.key() == u"LASTNAME")
                continue;
            QCOMPARE(bills->FieldByName(it.key()).AsString(),
                     patients->FieldByName(it.key()).AsString());
        }
        // Fields the patient does not have stay as the bill had them.
        QCOMPARE(bills->FieldByName(QStringLiteral("INS1_PAID")).Value(), QVariant(true));
        QCOMPARE(bills->FieldByName(QStringLiteral("INS1_PRIOR")).AsString(), u"AUTH");

        // Every field both have, names compared exactly.
        auto copy = Cursor(*m_form->Patient);
        copy->Append();
        CopyMatchingFields(*copy, *patients);
        QCOMPARE(copy->FieldByName(QStringLiteral("LASTNAME")).AsString(), u"Never");
        QCOMPARE(copy->FieldByName(QStringLiteral("INS3_EXP")).AsDate(), QDate(2025, 1, 31));
        copy->Cancel();
        bills->Cancel();
        patients->Cancel();
    }

    // CopyBillingFields() works from a fixed set of fields and throws if the source lacks one,
    // whereas CopyMatchingFields() takes just the fields both sides have. A contact row is such a
    // source.
    void aClaimFieldMissingFromTheSourceIsAnError()
    {
        auto bills = Cursor(*m_form->Invoice);
        bills->Append();
        auto contacts = Cursor(*m_form->Contact);
        contacts->Append();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, CopyBillingFields(*bills, *contacts));
        contacts->Cancel();
        bills->Cancel();
    }

    void aBillCopiedFromAnotherKeepsItsClaimState()
    {
        auto bills = Cursor(*m_form->Invoice);
        bills->Append();
        const QVariantMap earlier{{"INS1_CODE", "BCBS"}, {"INS1_PRIOR", "AUTH9"},
                                  {"INS1_BILL", true}, {"INS1_DATE", QDate(2024, 1, 5)},
                                  {"INS2_STAT", "S"}, {"INS3_PAID", true},
                                  {"FACILITY", "HOSP"}, {"TREAT_NUM", 4},
                                  {"MEASURE_CODE", "M1"}, {"SCNDRY_RSN", "X"}};
        for (auto it = earlier.begin(); it != earlier.end(); ++it)
            bills->FieldByName(it.key()).SetValue(it.value());
        auto copy = Cursor(*m_form->Invoice);
        copy->Append();
        // The earlier bill has true here. Starting from false makes a wrongly copied flag visible,
        // which an empty field would not separate as clearly from one that was reset.
        copy->FieldByName(QStringLiteral("INS1_BILL")).SetValue(false);
        CopyPriorBillFields(*copy, *bills);
        const auto text = [&](const char *name) {
            return copy->FieldByName(QLatin1String(name)).AsString();
        };
        QCOMPARE(text("INS1_CODE"), u"BCBS");
        QCOMPARE(text("INS1_PRIOR"), u"AUTH9");
        QCOMPARE(text("FACILITY"), u"HOSP");
        QCOMPARE(text("TREAT_NUM"), u"4");
        QCOMPARE(text("MEASURE_CODE"), u"M1");
        // The claim's own state and the fields past FACILITY stay.
        QCOMPARE(copy->FieldByName(QStringLiteral("INS1_BILL")).Value(), QVariant(false));
        QVERIFY(copy->FieldByName(QStringLiteral("INS1_DATE")).IsNull());
        QVERIFY(text("INS2_STAT").isEmpty());
        QVERIFY(copy->FieldByName(QStringLiteral("INS3_PAID")).IsNull());
        QVERIFY(text("SCNDRY_RSN").isEmpty());
        copy->Cancel();
        bills->Cancel();
    }

    // An invalid QVariant in the expected fields means the field must still be null, that is, the
    // rule has not written to it.
    void paymentCodesMarkTheBillPaid_data()
    {
        QTest::addColumn<QVariantMap>("bill");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QVariantMap>("expected");

        QTest::newRow("billed level paid")
            << QVariantMap{{"INS1_BILL", true}} << QStringList{"P1"}
            << QVariantMap{{"INS1_PAID", true}, {"BILL_PAT", QVariant()}};
        QTest::newRow("level not billed is left alone")
            << QVariantMap{{"INS1_BILL", true}} << QStringList{"P2"}
            << QVariantMap{{"INS2_PAID", QVariant()}, {"INS1_PAID", QVariant()}};
        // P1 marks the first level paid, and as it is the only one billed, ST may then set
        // BILL_PAT. In the next row the second level is billed but not paid, so the same codes
        // leave BILL_PAT alone.
        QTest::newRow("statement once every billed level is paid")
            << QVariantMap{{"INS1_BILL", true}} << QStringList{"P1", "ST"}
            << QVariantMap{{"INS1_PAID", true}, {"BILL_PAT", true}};
        QTest::newRow("statement waits for an open secondary")
            << QVariantMap{{"INS1_BILL", true}, {"INS2_BILL", true}} << QStringList{"P1", "ST"}
            << QVariantMap{{"INS1_PAID", true}, {"BILL_PAT", QVariant()}};
        // With no level billed there is nothing to wait for. NOSUCH is not in the code table and
        // must not disturb the flags ST has already set.
        QTest::newRow("statement with no level billed")
            << QVariantMap{} << QStringList{"ST", "NOSUCH"}
            << QVariantMap{{"BILL_PAT", true}};
    }

    void paymentCodesMarkTheBillPaid()
    {
        QFETCH(QVariantMap, bill);
        QFETCH(QStringList, codes);
        QFETCH(QVariantMap, expected);
        auto codeRows = Cursor(*m_form->Code);
        // The code rows are posted and stay for the following data rows, so they are added on the
        // first pass only.
        if (codeRows->RecordCount() == 0) {
            AddRow(*codeRows, {{"CODE", "P1"}, {"INS1_PMT", true}});
            AddRow(*codeRows, {{"CODE", "P2"}, {"INS2_PMT", true}});
            AddRow(*codeRows, {{"CODE", "ST"}, {"PAT_STMT", true}});
        }
        // One set of flags is passed for all codes of the payment, so they add up: P1 followed by
        // ST gives both the insurance and the statement flag.
        TPaymentCodeFlags flags;
        for (const QString &code : codes)
            GetPaymentCodeFlags(*codeRows, code, flags);

        auto bills = Cursor(*m_form->Invoice);
        bill.insert("INVOICE", 9000 + QTest::currentDataTag()[0]);
        AddRow(*bills, bill);
        // Callers hold the bill in edit; the statement alone edits and posts it itself.
        const bool statementOnly = !flags.Insurance[0] && !flags.Insurance[1];
        if (!statementOnly)
            bills->Edit();
        MarkInsurancePaid(*bills, flags);
        // Checks who posts: after a statement alone the bill is back in browse state, otherwise
        // the rule leaves the caller's edit open and the post below completes it.
        QCOMPARE(bills->State() == TDataSetState::Browse, statementOnly);
        if (bills->State() != TDataSetState::Browse)
            bills->Post();
        // Reads the row again, so the comparison is with what was stored.
        bills->Refresh();
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(bills->FieldByName(it.key()).Value(), it.value());
    }

    void percentagesRoundOnce_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("8.25 % of 100") << "100.00" << "8.25" << "8.25";
        // 10 % of 0.25 is 0.025, which goes to the even cent 0.02; 10 % of 0.35 is 0.035 and goes
        // to 0.04.
        QTest::newRow("half a cent to even, down") << "0.25" << "10" << "0.02";
        QTest::newRow("half a cent to even, up") << "0.35" << "10" << "0.04";
        // 0.005049 exactly: rounding to ten-thousandths first would make it 0.0050 and
        // then 0.00.
        QTest::newRow("just above half a cent") << "0.51" << "0.99" << "0.01";
        // The sign does not change the rounding: -0.005049 becomes -0.01, and in the next row
        // -0.025 becomes -0.02.
        QTest::newRow("a refund, just above half a cent") << "-0.51" << "0.99" << "-0.01";
        QTest::newRow("a refund, half to even") << "-0.25" << "10" << "-0.02";
        QTest::newRow("a rate with six places") << "1000.00" << "7.123456" << "71.23";
        QTest::newRow("sub-cent amounts") << "0.0049" << "100" << "0.00";
    }

    void percentagesRoundOnce()
    {
        QFETCH(QString, amount);
        QFETCH(QString, percent);
        QFETCH(QString, expected);
        // Counts the digits after the point so that the rate is parsed without losing any:
        // 7.123456 gives 8 - 1 - 1 = 6. For a text without a point, such as 10, indexOf() returns
        // -1 and the count is meaningless, so the next line uses 0.
        const int places = std::max<int>(0, int(percent.size() - percent.indexOf(u'.') - 1));
        const TDecimal rate = *TDecimal::Parse(percent, percent.contains(u'.') ? places : 0);
        QCOMPARE(MoneyPercent(*TMoney::Parse(amount), rate).ToString(), expected);
    }

    // 2008 is a leap year and 2007 is not, so the same 29 February is read once and refused once.
    // Bad text and impossible days both throw, so a caller does not get an invalid date back.
    void yearMonthDayTexts()
    {
        QCOMPARE(ParseYMDDate(QStringLiteral("20080229")), QDate(2008, 2, 29));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseYMDDate(QStringLiteral("2008AB01")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseYMDDate(QStringLiteral("20070229")));
    }
};

QTEST_MAIN(TstLedgerRules)
#include "tst_ledgerrules.moc"
