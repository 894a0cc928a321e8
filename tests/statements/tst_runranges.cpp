/*
 * Stores one patient with one open bill, then asks the claim, statement and aging runs in turn
 * whether they take that bill under the same typed bounds. Each of three helpers builds a run of
 * its own, sets the bounds through one shared template, brings the run to the bill and answers yes
 * or no. The rows of cases give the field, its stored value, the bounds and the one answer
 * expected from all three. Patients, bills and lines are cleared before every case; the employee,
 * the code and the insurer are stored once, and the clock is pinned for the whole run.
 */
#include "statementfixture.h"

#include "claims/claimrun.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "statements/agingrun.h"

#include <QLocale>
#include <QtTest>

namespace {

// The bill and its charge are dated three days before this day, and the statement and aging runs
// take it as their effective date.
const QDate kToday(2026, 7, 15);

// The typed bounds a row of cases sets: a patient type, or the patient code itself.
template <typename Options>
void SetBounds(Options &o, const QString &field, const QString &from, const QString &to)
{
    // Any field name other than TYPE1 or TYPE2 ends up at the patient range, so a misspelt name in
    // a row of cases would test the patient code without a complaint. The references make the two
    // assignments below write into the caller's options.
    QString &first = field == u"TYPE1" ? o.Type1From : field == u"TYPE2" ? o.Type2From : o.PatientFrom;
    QString &last = field == u"TYPE1" ? o.Type1To : field == u"TYPE2" ? o.Type2To : o.PatientTo;
    first = from;
    last = to;
}

} // namespace

// The claim, statement and aging runs read their typed "From"/"To" bounds by one rule: the
// same bounds take the same bill in all three.
class TstRunRanges : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;

    void Add(TTable &shared, const QVariantMap &values) { AddThroughOwnCursor(shared, values); }

    // One patient's open bill of one charge, pending for its insurance and billed to the
    // patient, as each run's bill test reads it.
    void AddAccount(const QString &patient, const QVariantMap &patientFields)
    {
        QVariantMap values{{"CODE", patient},    {"CLIENT", patient}, {"CLIENTTYPE", "P"},
                           {"LASTNAME", "Gray"}, {"FIRSTNAME", "Ann"}, {"BALANCE", Amount("10.00")}};
        // Inserted last, so a field given by the case replaces the default of the same name.
        values.insert(patientFields);
        Add(*FileForm->Patient, values);
        // The one bill must qualify for all three runs at once, otherwise a "not taken" could come
        // from the bill itself and not from the bounds.
        Add(*FileForm->Invoice,
            {{"INVOICE", 1},          {"PATIENT", patient},     {"CLIENT", patient},
             {"CLIENTTYPE", "P"},     {"EMPLOYEE", "DR1"},      {"DATE", kToday.addDays(-3)},
             {"PENDING", "Y"},        {"PRINT_FLAG", "N"},      {"INS1_CODE", "INSA"},
             {"INS1_BILL", true},     {"BILL_PAT", true},       {"BALANCE", Amount("10.00")},
             {"AGING_TYPE", "P"},     {"AGING_CODE", patient},  {"AGING_SUB", patient}});
        Add(*FileForm->Tran,
            {{"INVOICE", 1},         {"ITEM", 1},          {"PATIENT", patient},
             {"CLIENT", patient},    {"CODE", "OV"},       {"CODE_TYPE", "CH"},
             {"EXTENDED", Amount("10.00")}, {"AMOUNT", Amount("10.00")}, {"UNITS", 1},
             {"EMPLOYEE", "DR1"},    {"DATE", kToday.addDays(-3)}});
    }

    bool ClaimRunTakes(const QString &field, const QString &from, const QString &to)
    {
        TClaimRun run;
        run.Options.Reprint = 2;
        SetBounds(run.Options, field, from, to);
        // The filter rows are loaded before the bill is looked up by its number. The selection is
        // asked only when the cursor stands on the bill, and the answer is kept before the tables
        // close.
        run.OpenTables();
        run.LoadClaimFilterRows();
        const bool taken = run.TableInvoice->FindKey({1}) && run.BillPassesClaimSelection();
        run.CloseTables();
        return taken;
    }

    bool StatementRunTakes(const QString &field, const QString &from, const QString &to)
    {
        TStatementTestRun run(Fonts());
        TStatementOptions &o = run.Run.Options;
        o.PatientFrom = o.PatientTo = QStringLiteral("P1");
        // Must follow the P1 to P1 default above: for a CODE case it replaces both ends, so "P2"
        // to "" is what the run sees. In the other order the default would win and the patient
        // cases would test nothing.
        SetBounds(o, field, from, to);
        run.Run.EffectiveDate = QDateTime(kToday, QTime());
        run.Run.OpenBillTables(*FileForm->Invoice, *FileForm->Tran);
        run.Selection.SelectAccounts();
        // An account turned down here means the bill is not taken; no line range is set for it.
        if (run.Run.AccountTable->Eof())
            return false;
        run.Selection.SetLineRange();
        return !run.Run.TableTran->Eof() && run.Selection.LineSelected();
    }

    bool AgingRunTakes(const QString &field, const QString &from, const QString &to)
    {
        TStatementTestRun run(Fonts());
        run.Run.EffectiveDate = QDateTime(kToday, QTime());
        TAgingRun aging(run.Run, run.Interpreter);
        SetBounds(aging.Options, field, from, to);
        aging.OpenRunTables();
        aging.SetAgingTypeRange(QStringLiteral("P"));
        // The patient's record is sought before the bill is tested, and it is the shared patient
        // table that is moved, not a table of the run.
        run.Run.SeekKey(FileForm->Patient, {QStringLiteral("P1")});
        const bool taken = !run.Run.TableInvoice->Eof() && aging.AgingBillSelected();
        aging.CloseRunTables();
        return taken;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // An empty text means the practice started; otherwise the text is the reason shown for
        // skipping every case.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        SetDateClock([] { return kToday; });
        Add(*FileForm->Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"}});
        Add(*FileForm->Code, {{"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"DESC", "Office visit"}});
        Add(*FileForm->Contact, {{"CODE", "INSA"}, {"TYPE", "I"}, {"COMPANY", "Acme Health"}});
    }

    void cleanupTestCase()
    {
        SetDateClock({});
        m_practice.Stop();
    }

    void init()
    {
        // Each case adds bill 1 of patient P1 again, so the rows of the case before have to go
        // first.
        for (TTable *table : {FileForm->Patient, FileForm->Invoice, FileForm->Tran})
            ClearRows(*table);
    }

    void sameBoundsSameBills_data()
    {
        QTest::addColumn<QString>("field"); // the patient's TYPE1 or TYPE2, or its CODE
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("taken");
        QTest::newRow("no bounds") << "TYPE1" << "A" << "" << "" << true;
        QTest::newRow("lower-case bounds, upper-case type") << "TYPE1" << "A" << "a" << "a" << true;
        QTest::newRow("upper-case bounds, lower-case type") << "TYPE2" << "b" << "B" << "B" << true;
        QTest::newRow("both ends inclusive") << "TYPE1" << "C" << "a" << "c" << true;
        // The blanks are dropped and the case is ignored: " b " to " b" is read as B to B, which
        // takes type B.
        QTest::newRow("blanks around a bound") << "TYPE1" << "B" << " b " << " b" << true;
        QTest::newRow("before From") << "TYPE1" << "A" << "b" << "" << false;
        QTest::newRow("after To") << "TYPE2" << "D" << "" << "c" << false;
        // A blank type sorts before every letter, so it fails a From of "a" but passes a lone To
        // of "c" in the next row.
        QTest::newRow("no type under a From bound") << "TYPE1" << "" << "a" << "" << false;
        QTest::newRow("no type under a To bound only") << "TYPE1" << "" << "" << "c" << true;
        QTest::newRow("patient: both ends on the code") << "CODE" << "" << "P1" << "P1" << true;
        // P1 sorts before P2 and after P0, so this row fails at the lower end and the next one at
        // the upper end.
        QTest::newRow("patient: before From") << "CODE" << "" << "P2" << "" << false;
        QTest::newRow("patient: after To") << "CODE" << "" << "" << "P0" << false;
    }

    void sameBoundsSameBills()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, taken);
        // For CODE the bounds apply to the patient code P1 itself. Merging the row's empty value
        // would overwrite that code with a blank, so no extra field is passed.
        AddAccount(QStringLiteral("P1"), field == u"CODE" ? QVariantMap() : QVariantMap{{field, value}});
        QCOMPARE(ClaimRunTakes(field, from, to), taken);
        QCOMPARE(StatementRunTakes(field, from, to), taken);
        QCOMPARE(AgingRunTakes(field, from, to), taken);
    }
};

QTEST_MAIN(TstRunRanges)
#include "tst_runranges.moc"
