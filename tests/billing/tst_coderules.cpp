/*
 * Runs the billing code rules on a practice started by the fixture. Two private cursors, one on
 * codes and one on fee rows, carry the rules, so a Post through them is checked and completed,
 * while the fixture puts in the rows that a test takes as given. A refused save shows up as an
 * aborted Post, a notice in the rules and the name of a control in a list. What was stored is read
 * back through the fixture by key. Deletion is called directly on the code cursor, which must
 * first stand on the code to delete. The cursors and the rules live for the whole run, so both are
 * reset before each test.
 */
#include "billingfixture.h"

#include "billing/coderules.h"
#include "framework/codelist.h"

// The billing code file: what a code and a fee row get when saved through the billing
// code window's tables, and when a code may be deleted.
class TstCodeRules : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    std::unique_ptr<TTable> m_code;
    std::unique_ptr<TTable> m_fee;
    std::unique_ptr<TCodeRules> m_rules;
    // Control names passed to the Refused callback, in the order they came. Emptied before each
    // test, so a refusal test can compare the whole list.
    QStringList m_focus;

    QVariantMap Code(const QString &code)
    {
        return m_fx.Row(*m_fx.Form->Code, QStringLiteral("CODE"), {code});
    }

    // The key has two parts, the code and then the schedule, because one code has a fee row for
    // each schedule. An empty map means that no such row was found, which the deletion tests rely
    // on.
    QVariantMap Fee(const QString &code, const QString &schedule)
    {
        return m_fx.Row(*m_fx.Form->FeeDetail, QStringLiteral("BILL_CODE"), {code, schedule});
    }

    // Saves a new code through the rules; false when they refused it.
    bool SaveNew(const QVariantMap &values)
    {
        // Values are assigned in the alphabetical order of the field names, since a QVariantMap is
        // sorted by key, and not in the order a data row lists them. A rule that depended on which
        // field is set first would see CODE before CODE_TYPE.
        m_code->Append();
        for (auto it = values.begin(); it != values.end(); ++it)
            m_code->FieldByName(it.key()).SetValue(it.value());
        try {
            m_code->Post();
        } catch (const EAbort &) {
            // Only an abort counts as a refusal; another exception passes through and fails the
            // test. The cursor keeps its unsaved row here, so the caller or the next init has to
            // cancel it.
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // These three schedules are what everyScheduleGetsAFeeRow expects fee rows for. Schedule 0
        // is the one that takes its fee and CPT code from the billing code in feeRows.
        for (const char *schedule : {"0", "S1", "S2"})
            m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", schedule}, {"DESC", schedule}});
        m_code = std::make_unique<TTable>();
        m_fee = std::make_unique<TTable>();
        CloneTableSettings(*m_code, *m_fx.Form->Code);
        CloneTableSettings(*m_fee, *m_fx.Form->FeeDetail);
        // The rules are built on these two cursors and installed before either is opened, so each
        // Post the tests make through them is under the rules. The fixture is handed the form's
        // own tables instead.
        m_rules = std::make_unique<TCodeRules>(*m_code, *m_fee);
        m_rules->Install();
        m_rules->Refused = [this](const QString &control) { m_focus << control; };
        m_code->SetIndexName(QStringLiteral("CODE"));
        m_code->Open();
        m_fee->SetIndexName(QStringLiteral("BILL_CODE"));
        m_fee->Open();
    }

    void cleanupTestCase()
    {
        // The rules were built on the cursors, so they go before them, and the practice is stopped
        // only when nothing here has a table open. Resetting an empty pointer does nothing, so
        // this also holds when the start was skipped.
        m_rules.reset();
        m_code.reset();
        m_fee.reset();
        m_fx.Stop();
    }

    // A refused Post leaves its cursor in Insert with the rejected row. Without the Cancel, a
    // failed test would hand that row to the next one, and old notices or control names would
    // spoil its comparisons.
    void init()
    {
        m_focus.clear();
        m_rules->Notices.clear();
        if (m_code->State() != TDataSetState::Browse)
            m_code->Cancel();
        if (m_fee->State() != TDataSetState::Browse)
            m_fee->Cancel();
    }

    void savedCodes_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QVariantMap>("expected");

        // The code TAX is forced to type PC whatever type was given, and its three flags are
        // cleared although all of them were set. PMT_TYPE is N here and Y only in the payment row
        // below.
        QTest::newRow("TAX saved as a procedure")
            << QVariantMap{{"CODE", "TAX"}, {"CODE_TYPE", "CH"}, {"TAXABLE", true},
                           {"INVENTORY", true}, {"RECALL", true}}
            << QVariantMap{{"CODE_TYPE", "PC"}, {"TAXABLE", "False"}, {"INVENTORY", "False"},
                           {"RECALL", "False"}, {"PMT_TYPE", "N"}};
        // With no CPT code given, a CH code takes its own code in capitals, so ab12 gives AB12.
        // The PC row that follows shows that this filling in depends on the type.
        QTest::newRow("procedure without a CPT code")
            << QVariantMap{{"CODE", "ab12"}, {"CODE_TYPE", "CH"}}
            << QVariantMap{{"CPT_CODE", "AB12"}, {"PMT_TYPE", "N"}, {"PILOT_STAT", "1"}};
        QTest::newRow("patient charge keeps a blank CPT code")
            << QVariantMap{{"CODE", "PC1"}, {"CODE_TYPE", "PC"}}
            << QVariantMap{{"CPT_CODE", ""}, {"PMT_TYPE", "N"}};
        // BILL_NEVER overrides the two other billing flags: BILL_INS and BILL_PAT go in as true
        // and are stored as False.
        QTest::newRow("payment, short list, never billed")
            << QVariantMap{{"CODE", "PAY1"}, {"CODE_TYPE", "PP"}, {"SHORT_FLAG", true},
                           {"BILL_NEVER", true}, {"BILL_INS", true}, {"BILL_PAT", true}}
            << QVariantMap{{"PMT_TYPE", "Y"}, {"SHORT_LIST", "Y"}, {"BILL_INS", "False"},
                           {"BILL_PAT", "False"}};
        // Category 5 gives CODE_CAT1 2, category 11 gives 4 and category 13 gives an empty value.
        // Of the graphics categories, 20 is kept while 0 and 21 are stored empty. This row also
        // names no type and ends up as CH.
        QTest::newRow("category 5, graphics 0")
            << QVariantMap{{"CODE", "CAT5"}, {"CODE_CAT", 5}, {"GRAPH_CAT", 0}}
            << QVariantMap{{"CODE_CAT1", "2"}, {"GRAPH_CAT", ""}, {"CODE_TYPE", "CH"}};
        QTest::newRow("category 11, graphics 20")
            << QVariantMap{{"CODE", "CAT11"}, {"CODE_CAT", 11}, {"GRAPH_CAT", 20}}
            << QVariantMap{{"CODE_CAT1", "4"}, {"GRAPH_CAT", "20"}};
        QTest::newRow("category 13, graphics 21")
            << QVariantMap{{"CODE", "CAT13"}, {"CODE_CAT", 13}, {"GRAPH_CAT", 21}}
            << QVariantMap{{"CODE_CAT1", ""}, {"GRAPH_CAT", ""}};
    }

    void savedCodes()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QVariantMap, expected);
        QVERIFY(SaveNew(values));
        const QVariantMap stored = Code(values.value("CODE").toString());
        QVERIFY(!stored.isEmpty());
        // Only the fields that a data row names are compared, and as text, so a flag reads True or
        // False and an empty expected value means a blank field.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(stored.value(it.key()).toString(), it.value().toString());
    }

    void everyScheduleGetsAFeeRow()
    {
        // Three cases in one save at a fee of 60.00: S1 already has 25.00 and keeps it, S2 has
        // only 0.005, which is less than a cent, and is raised to 60.00, and schedule 0 has no row
        // and gets a new one with the fee, the CPT code and DEDUCT set.
        m_fx.Add(*m_fx.Form->FeeDetail,
                 {{"BILL_CODE", "FEE1"}, {"FEE_CODE", "S1"}, {"AMOUNT", Money("25")}});
        m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", "FEE1"}, {"FEE_CODE", "S2"},
                                         {"AMOUNT", QVariant::fromValue(*TDecimal::Parse("0.005", 3))}});
        QVERIFY(SaveNew({{"CODE", "FEE1"}, {"FEE", Money("60")}, {"CPT_CODE", "99213"}}));
        QCOMPARE(Fee("FEE1", "S1").value("AMOUNT").toString(), QStringLiteral("25.00"));
        QCOMPARE(Fee("FEE1", "S2").value("AMOUNT").toString(), QStringLiteral("60.00"));
        const QVariantMap added = Fee("FEE1", "0");
        QCOMPARE(added.value("AMOUNT").toString(), QStringLiteral("60.00"));
        QCOMPARE(added.value("DEDUCT").toString(), QStringLiteral("True"));
        QCOMPARE(added.value("CPT_CODE").toString(), QStringLiteral("99213"));
    }

    void refusedSaves_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << "  " << "Missing code.";
        QTest::newRow("on file") << "EXIST" << "Billing code already on file.";
    }

    void refusedSaves()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "EXIST"}, {"CODE_TYPE", "CH"}});
        // Counted after EXIST is added, so the comparison at the end measures only what the
        // refused save did.
        const int codes = m_fx.Count(*m_fx.Form->Code);
        TMessageRecorder messages;
        QVERIFY(!SaveNew({{"CODE", code}}));
        // The rules tell the refusal and show nothing: the window does.
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_rules->Notices, TRunNotices({TRunNotice{message}}));
        QCOMPARE(m_focus, QStringList{QStringLiteral("EditCode")});
        // The refused row is still being entered, so that the user can correct it. It has to be
        // cancelled before the codes are counted again.
        QCOMPARE(m_code->State(), TDataSetState::Insert);
        m_code->Cancel();
        QCOMPARE(m_fx.Count(*m_fx.Form->Code), codes);
    }

    void feeRows_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("writeOff");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("cpt");
        // An empty message means that the save must succeed. The amount goes in as 0 in each case:
        // schedule 0 replaces it with the code's 70.00, while S2 keeps 0.00 and a blank CPT code.
        QTest::newRow("unknown write-off code") << "S1" << "NOPE"
                                                << "Invalid write-off code entered." << "" << "";
        QTest::newRow("standard schedule fills in") << "0" << "" << "" << "70.00" << "CPT7";
        QTest::newRow("another schedule keeps its own") << "S2" << "" << "" << "0.00" << "";
    }

    void feeRows()
    {
        QFETCH(QString, schedule);
        QFETCH(QString, writeOff);
        QFETCH(QString, message);
        QFETCH(QString, amount);
        QFETCH(QString, cpt);
        // The data rows share the code FR, so fee rows left from an earlier one would mix with the
        // row looked up at the end.
        m_fx.Clear(*m_fx.Form->FeeDetail);
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "FR"}, {"CODE_TYPE", "CH"}, {"FEE", Money("70")},
                                    {"CPT_CODE", "cpt7"}});
        TMessageRecorder messages;
        m_fee->Append();
        m_fee->FieldByName(QStringLiteral("BILL_CODE")).SetAsString(QStringLiteral("FR"));
        m_fee->FieldByName(QStringLiteral("FEE_CODE")).SetAsString(schedule);
        m_fee->FieldByName(QStringLiteral("WO_CODE")).SetAsString(writeOff);
        m_fee->FieldByName(QStringLiteral("AMOUNT")).SetValue(Money("0"));
        bool posted = true;
        try {
            m_fee->Post();
        } catch (const EAbort &) {
            posted = false;
        }
        QCOMPARE(posted, message.isEmpty());
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_rules->Notices,
                 message.isEmpty() ? TRunNotices() : TRunNotices({TRunNotice{message}}));
        if (!posted) {
            QCOMPARE(m_focus, QStringList{QStringLiteral("EditWOCode")});
            return;
        }
        const QVariantMap row = Fee("FR", schedule);
        QCOMPARE(row.value("AMOUNT").toString(), amount);
        // The code carries cpt7 in small letters and the fee row on schedule 0 must hold CPT7, so
        // the value is capitalised on its way into the fee row.
        QCOMPARE(row.value("CPT_CODE").toString(), cpt.toUpper());
    }

    void deletion_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("bill line") << "Tran"
                                   << "This billing code has already been used in a "
                                      "transaction and cannot be deteted.";
        QTest::newRow("estimate line") << "EstimateDetail"
                                       << "This billing code has already been used in an "
                                          "estimate and cannot be deteted.";
        QTest::newRow("reminder") << "Recall"
                                  << "This billing code has already been used in a reminder "
                                     "and cannot be deteted.";
        QTest::newRow("appointment") << "Appt"
                                     << "This billing code has already been used in an "
                                        "appointment and cannot be deteted.";
        // ApptHidden is no table but a mark for this test: the row goes into the appointment table
        // with PILOT_STAT 2 instead of 0. Such an appointment no longer stops the deletion.
        QTest::newRow("appointment deleted for the handheld") << "ApptHidden" << "";
        QTest::newRow("nothing cites it") << "" << "";
    }

    void deletion()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        TFileForm &files = *m_fx.Form;
        // Each data row must leave at most one row that cites DEL, otherwise a refusal could come
        // from a row an earlier case added.
        for (TTable *cited : {files.Tran, files.EstimateDetail, files.Recall, files.Appt})
            m_fx.Clear(*cited);
        m_fx.Clear(*files.FeeDetail);
        m_fx.Clear(*files.Code);
        m_fx.Add(*files.Code, {{"CODE", "DEL"}, {"CODE_TYPE", "CH"}});
        for (const char *schedule : {"0", "S1"})
            m_fx.Add(*files.FeeDetail, {{"BILL_CODE", "DEL"}, {"FEE_CODE", schedule}});
        // A longer code that starts with the deleted one keeps its fees.
        m_fx.Add(*files.Code, {{"CODE", "DEL2"}, {"CODE_TYPE", "CH"}});
        m_fx.Add(*files.FeeDetail, {{"BILL_CODE", "DEL2"}, {"FEE_CODE", "S1"}});
        if (table == u"Tran" || table == u"EstimateDetail")
            m_fx.Add(table == u"Tran" ? *files.Tran : *files.EstimateDetail,
                     {{"INVOICE", 5}, {"CODE", "DEL"}, {"DATE", QDate(2008, 1, 2)}});
        else if (table == u"Recall")
            m_fx.Add(*files.Recall, {{"PROCEDURE", "DEL"}, {"DATE", QDate(2008, 1, 2)}});
        else if (table.startsWith(u"Appt"))
            m_fx.Add(*files.Appt, {{"PROCEDURE", "DEL"}, {"DATE", QDate(2008, 1, 2)},
                                   {"PILOT_STAT", table == u"ApptHidden" ? 2 : 0}});
        // Another window left the shared appointment table on another day.
        if (!files.Appt->Active())
            files.Appt->Open();
        files.Appt->SetIndexName(QStringLiteral("DATE"));
        // The range covers only May 5, 2009, while the citing appointment is dated January 2,
        // 2008. A check that looked through this shared cursor's range would miss it and let the
        // code go.
        files.Appt->SetRange({0, QDate(2009, 5, 5)}, {0, QDate(2009, 5, 5)});

        QVERIFY(m_code->FindKey({QStringLiteral("DEL")}));
        TMessageRecorder messages;
        TRunNotices refusals;
        const bool deleted = DeleteBillingCode(*m_code, refusals);
        // The range belongs to a shared table, so it is lifted before the checks, which may return
        // early.
        files.Appt->CancelRange();
        QCOMPARE(deleted, message.isEmpty());
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(refusals, message.isEmpty() ? TRunNotices() : TRunNotices({TRunNotice{message}}));
        // Code and fee row must share one fate: both gone after a deletion, both still there after
        // a refusal.
        QCOMPARE(Code("DEL").isEmpty(), deleted);
        QCOMPARE(Fee("DEL", "S1").isEmpty(), deleted);
        QVERIFY(!Fee("DEL2", "S1").isEmpty());
    }

    // The fee rows go with the code or not at all.
    void aHeldCodeKeepsItsFeeRows()
    {
        TFileForm &files = *m_fx.Form;
        m_fx.Add(*files.Code, {{"CODE", "HELD"}, {"CODE_TYPE", "CH"}});
        for (const char *schedule : {"0", "S1"})
            m_fx.Add(*files.FeeDetail, {{"BILL_CODE", "HELD"}, {"FEE_CODE", schedule}});
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto held = m_fx.OtherCursor(*other, *files.Code, QStringLiteral("CODE"));
        QVERIFY(held->FindKey({QStringLiteral("HELD")}));
        // Edit in the other session holds the code row until its Cancel, so the deletion runs into
        // a row it cannot take and throws instead of returning a refusal.
        held->Edit();

        QVERIFY(m_code->FindKey({QStringLiteral("HELD")}));
        TRunNotices refusals;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, DeleteBillingCode(*m_code, refusals));
        held->Cancel();
        // The exception can leave the cursor in the middle of a change, and the lookups that
        // follow need it back in Browse.
        if (m_code->State() != TDataSetState::Browse)
            m_code->Cancel();
        QVERIFY(!Code("HELD").isEmpty());
        QVERIFY(!Fee("HELD", "0").isEmpty());
        QVERIFY(!Fee("HELD", "S1").isEmpty());
    }

    // A code with a PILOT_ID is not removed. The deletion reports success but sets PILOT_STAT to
    // 2, so the row is still found by the fixture's lookup and no longer by the shared code table.
    void aHandheldCodeIsMarkedAndHidden()
    {
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "HH"}, {"CODE_TYPE", "CH"}, {"PILOT_ID", 7}});
        QVERIFY(m_code->FindKey({QStringLiteral("HH")}));
        TRunNotices refusals;
        QVERIFY(DeleteBillingCode(*m_code, refusals));
        QCOMPARE(Code("HH").value("PILOT_STAT").toString(), QStringLiteral("2"));
        // The shared code table, which every list filters the same way, no longer has it.
        TTable &shared = *m_fx.Form->Code;
        if (!shared.Active())
            shared.Open();
        // The shared table's index is put back at the end, because other code uses the same table
        // object.
        const QString tag = shared.IndexName();
        shared.SetIndexName(QStringLiteral("CODE"));
        shared.Refresh();
        QVERIFY(!shared.FindKey({QStringLiteral("HH")}));
        shared.SetIndexName(tag);
    }

    void theListsDeleteGoesThroughTheRules()
    {
        // The hook is a callable that has to be set before a list can use it. It is checked first,
        // since calling an empty one would end the test with an unrelated error.
        QVERIFY(DeleteBillingCodeHook);
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "LST"}, {"CODE_TYPE", "CH"}});
        QVERIFY(m_code->FindKey({QStringLiteral("LST")}));
        TRunNotices refusals;
        QVERIFY(DeleteBillingCodeHook(*m_code, refusals));
        QVERIFY(Code("LST").isEmpty());
    }
};

QTEST_MAIN(TstCodeRules)
#include "tst_coderules.moc"
