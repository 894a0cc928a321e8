/*
 * Tests TSyncRun directly on two databases, with no window. Each test fills desktop tables, copies
 * them to the laptop, then changes both sides or one before the run, so it matters whether a row
 * is added before or after the copy. Afterwards the desktop is read for the merged values, and
 * whole tables are compared to see that the laptop ends as a copy of the desktop. Table numbers
 * stand for names such as data04.
 */
#include "../data/practicefixture.h"

#include "exchange/backuptablefile.h"
#include "exchange/syncrun.h"

#include <QtTest>

namespace {

// Takes hundredths, so Money(12000) is 120.00; quantities such as UNITS use it too.
QVariant Money(qint64 cents)
{
    return QVariant::fromValue(TDecimal(cents, 2));
}

// The inverse of Money, rescaled to two decimals so that the stored scale does not matter. A null
// field counts as 0.
qint64 Cents(const TField &field)
{
    return field.Value().isValid() ? field.Value().value<TDecimal>().Rescaled(2).Units() : 0;
}

} // namespace

// The desktop is the test's engine; the laptop an embedded data set of its own that starts
// as a copy of the desktop's tables.
class TestSyncRun : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_practice = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_practice);
        m_form = m_practice->Start(m_host);
        // The form's tables are closed so that none of them stays open on the desktop while the
        // run works on it.
        for (TTable *table : m_form->Tables())
            table->Close();
        m_laptopFolder = std::make_unique<QTemporaryDir>();
        TConnectionParams params;
        params.DataRoot = m_laptopFolder->path();
        m_laptop = std::make_unique<TDatabase>(params);
    }
    void cleanup()
    {
        // m_probe may be a table of either database, so it goes before both m_laptop and the form
        // that gives the desktop database.
        m_probe.reset();
        m_laptop.reset();
        m_form.reset();
        m_practice.reset();
    }

    void mergedRowsAndTheDesktopsOwnMarks()
    {
        // A is marked on both sides with SYNC_STAT 2 and has SYNC_ID 1, and the desktop's name
        // stays; B is marked 1 on both sides with SYNC_ID 3, and the laptop's name wins.
        Add(Desktop(), 4, {{"CODE", "A"}, {"LASTNAME", "Desk"}, {"SYNC_ID", 1}, {"SYNC_REC", 1},
                           {"SYNC_STAT", 2}});
        Add(Desktop(), 4, {{"CODE", "B"}, {"LASTNAME", "Desk"}, {"SYNC_ID", 3}, {"SYNC_REC", 7},
                           {"SYNC_STAT", 1}});
        CopyToLaptop({4});
        Add(Desktop(), 4, {{"CODE", "C"}, {"LASTNAME", "Own"}, {"SYNC_ID", 1}, {"SYNC_REC", 2},
                           {"SYNC_STAT", 1}});
        Set(*m_laptop, 4, "A", {{"LASTNAME", "Lap"}, {"SYNC_STAT", 2}});
        Set(*m_laptop, 4, "B", {{"LASTNAME", "Lap"}, {"SYNC_STAT", 1}});
        Add(*m_laptop, 4, {{"CODE", "D"}, {"LASTNAME", "New"}, {"SYNC_ID", 3}, {"SYNC_REC", 8},
                           {"SYNC_STAT", 1}});
        TSyncGroups groups;
        groups.Patients = true;
        TSyncRun(Desktop(), *m_laptop, "data").Run(groups);

        QCOMPARE(Value(Desktop(), 4, "A", "LASTNAME"), QVariant("Desk"));
        QCOMPARE(Value(Desktop(), 4, "B", "LASTNAME"), QVariant("Lap"));
        QCOMPARE(Value(Desktop(), 4, "D", "LASTNAME"), QVariant("New"));
        // A merged row ends with SYNC_STAT 0, while the desktop's own marks on A and C end as
        // null. Cents-style reading of null as 0 would hide that difference, so validity is
        // checked as well.
        QVERIFY(Value(Desktop(), 4, "B", "SYNC_STAT").isValid());
        QCOMPARE(Field(Desktop(), 4, "B", "SYNC_STAT").AsInteger(), 0);
        QVERIFY(!Value(Desktop(), 4, "A", "SYNC_STAT").isValid());
        QVERIFY(!Value(Desktop(), 4, "C", "SYNC_STAT").isValid());
        QCOMPARE(Rows(*m_laptop, 4), Rows(Desktop(), 4));
    }

    void billsCorrectTotalsByTheDifference()
    {
        // P's guarantor is G, whose FAMILY fields carry the same totals; Q names a guarantor GONE
        // for whom no row exists.
        Add(Desktop(), 4, {{"CODE", "P"}, {"CLIENTTYPE", "P"}, {"CLIENT", "G"},
                           {"CHARGES", Money(10000)}, {"PAYMENTS", Money(-4000)},
                           {"BALANCE", Money(6000)}});
        Add(Desktop(), 4, {{"CODE", "G"}, {"CLIENTTYPE", "S"}, {"CLIENT", "G"},
                           {"FAMILY_FEE", Money(10000)}, {"FAMILY_PAY", Money(-4000)},
                           {"FAMILY_BAL", Money(6000)}});
        Add(Desktop(), 4, {{"CODE", "Q"}, {"CLIENTTYPE", "P"}, {"CLIENT", "GONE"}});
        Add(Desktop(), 10, {{"CODE", "STOCK"}, {"INVENTORY", true}, {"ON_HAND", Money(1000)}});
        Add(Desktop(), 11, {{"INVOICE", 1}, {"PATIENT", "P"}, {"CHARGES", Money(10000)},
                            {"PAYMENTS", Money(-4000)}, {"SYNC_ID", 3}, {"SYNC_REC", 1}});
        Add(Desktop(), 12, {{"INVOICE", 1}, {"DATE", QDate(2024, 5, 1)}, {"CODE", "OLD"},
                            {"PATIENT", "P"}});
        CopyToLaptop({4, 10, 11, 12, 16, 21});
        // Bill 1 was 100.00 at the copy, so only the 20.00 difference may reach the totals; adding
        // the full 120.00 would count the first 100.00 twice.
        SetBill(1, {{"CHARGES", Money(12000)}, {"SYNC_STAT", 2}});
        Add(*m_laptop, 12, {{"INVOICE", 1}, {"DATE", QDate(2024, 5, 2)}, {"CODE", "STOCK"},
                            {"PATIENT", "P"}, {"UNITS", Money(200)}});
        Add(*m_laptop, 11, {{"INVOICE", 2}, {"PATIENT", "P"}, {"CHARGES", Money(5000)},
                            {"PAYMENTS", Money(-1000)}, {"SYNC_ID", 3}, {"SYNC_REC", 2},
                            {"SYNC_STAT", 1}});
        Add(*m_laptop, 11, {{"INVOICE", 3}, {"PATIENT", "Q"}, {"CHARGES", Money(700)},
                            {"SYNC_ID", 3}, {"SYNC_REC", 3}, {"SYNC_STAT", 1}});
        TSyncRun run(Desktop(), *m_laptop, "data");
        TSyncGroups groups;
        groups.Billing = true;
        run.Run(groups);

        // +20 changed, +50 / -10 new
        QCOMPARE(Cents(Field(Desktop(), 4, "P", "CHARGES")), 10000 + 2000 + 5000);
        QCOMPARE(Cents(Field(Desktop(), 4, "P", "PAYMENTS")), -4000 - 1000);
        // The balance takes charges and payments together: 60.00 + 20.00 + (50.00 - 10.00) =
        // 120.00.
        QCOMPARE(Cents(Field(Desktop(), 4, "P", "BALANCE")), 6000 + 2000 + 4000);
        QCOMPARE(Cents(Field(Desktop(), 4, "G", "FAMILY_FEE")), 10000 + 2000 + 5000);
        QCOMPARE(Cents(Field(Desktop(), 4, "G", "FAMILY_BAL")), 6000 + 2000 + 4000);
        // the patient of a bill whose guarantor is missing is still adjusted
        QCOMPARE(Cents(Field(Desktop(), 4, "Q", "CHARGES")), 700);
        // bill 1's old line has a code on neither side; bill 3's guarantor is missing
        QList<qint64> unadjusted = run.UnadjustedBills();
        std::sort(unadjusted.begin(), unadjusted.end());
        QCOMPARE(unadjusted, (QList<qint64>{1, 3}));
        QCOMPARE(Cents(Field(Desktop(), 10, "STOCK", "ON_HAND")), 800);
        QCOMPARE(LineCodes(Desktop(), 1), (QStringList{"OLD", "STOCK"}));
        for (int tag : {4, 10, 11, 12})
            QCOMPARE(Rows(*m_laptop, tag), Rows(Desktop(), tag));
    }

    void mergedVisitReplacesItsOwnDetailOnly()
    {
        Add(Desktop(), 34, {{"VISIT", 5}, {"SYNC_ID", 3}, {"SYNC_REC", 5}});
        Add(Desktop(), 35, {{"VISIT", 5}, {"PATIENT", "old5"}});
        Add(Desktop(), 35, {{"VISIT", 6}, {"PATIENT", "keep6"}});
        CopyToLaptop({32, 33, 34, 35, 36, 37, 38});
        // The code is empty because this table's row is not looked up by CODE; the test gave table
        // 34 a single row, which is the one changed.
        Set(*m_laptop, 34, {}, {{"SYNC_STAT", 2}});
        Add(*m_laptop, 35, {{"VISIT", 5}, {"PATIENT", "new5"}});
        // Both rows are added after the copy. desk6 belongs to a visit the laptop did not change
        // and must survive, while desk5 belongs to visit 5 and must give way to the laptop's
        // lines.
        Add(Desktop(), 35, {{"VISIT", 6}, {"PATIENT", "desk6"}});
        Add(Desktop(), 35, {{"VISIT", 5}, {"PATIENT", "desk5"}});
        TSyncGroups groups;
        groups.MedicalRecords = true;
        TSyncRun(Desktop(), *m_laptop, "data").Run(groups);
        QStringList codes;
        TTable guidance(&Desktop());
        guidance.SetTableName("data35");
        guidance.Open();
        for (guidance.First(); !guidance.Eof(); guidance.Next())
            codes << guidance.FieldByName("PATIENT").AsString();
        codes.sort();
        // old5 is still there because the laptop's detail for visit 5 holds the copied old5 as
        // well as new5, and that set replaces the desktop's old5 and desk5.
        QCOMPARE(codes, (QStringList{"desk6", "keep6", "new5", "old5"}));
        QCOMPARE(Rows(*m_laptop, 35), Rows(Desktop(), 35));
    }

private:
    TDatabase &Desktop() { return *m_form->Database(); }
    static QString Name(int tag) { return QStringLiteral("data%1").arg(tag, 2, 10, QChar('0')); }
    void CopyToLaptop(const QList<int> &tags)
    {
        for (int tag : tags)
            ReplaceTable(Desktop(), Name(tag), *m_laptop, Name(tag));
    }
    void Add(TDatabase &db, int tag, const QVariantMap &values)
    {
        TTable table(&db);
        table.SetTableName(Name(tag));
        table.Open();
        AddRow(table, values);
    }
    // Changes the row of a code (any row for an empty code).
    void Set(TDatabase &db, int tag, const QString &code, const QVariantMap &values)
    {
        TTable table(&db);
        table.SetTableName(Name(tag));
        table.Open();
        // For an empty code no search is made and the edit falls on the row the table opens at. A
        // failed QVERIFY here returns from Set alone, so the calling test runs on.
        if (!code.isEmpty())
            QVERIFY(table.Locate("CODE", {code}));
        table.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            table.FieldByName(it.key()).SetValue(it.value());
        table.Post();
    }
    void SetBill(qint64 bill, const QVariantMap &values)
    {
        TTable table(m_laptop.get());
        table.SetTableName(Name(11));
        table.Open();
        QVERIFY(table.Locate("INVOICE", {bill}));
        table.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            table.FieldByName(it.key()).SetValue(it.value());
        table.Post();
    }
    // The table stays open in m_probe after the return, because the field handed back belongs to
    // it. The next call replaces that table, so a result must be read before another is asked for.
    // A missing row ends the whole program through qFatal, since there is no field to return.
    TField Field(TDatabase &db, int tag, const QString &code, const QString &field)
    {
        m_probe = std::make_unique<TTable>(&db);
        m_probe->SetTableName(Name(tag));
        m_probe->Open();
        if (!m_probe->Locate("CODE", {code}))
            qFatal("no row %s", qPrintable(code));
        return m_probe->FieldByName(field);
    }
    QVariant Value(TDatabase &db, int tag, const QString &code, const QString &field)
    {
        return Field(db, tag, code, field).Value();
    }
    QStringList LineCodes(TDatabase &db, qint64 bill)
    {
        TTable lines(&db);
        lines.SetTableName(Name(12));
        lines.Open();
        lines.SetIndexName("INVOICE");
        QStringList codes;
        for (lines.First(); !lines.Eof(); lines.Next())
            if (lines.FieldByName("INVOICE").AsInteger() == bill)
                codes << lines.FieldByName("CODE").AsString();
        return codes;
    }
    // The record number leads each row, so two results are equal only when the rows, their values
    // and their order all agree.
    QList<QVariantList> Rows(TDatabase &db, int tag)
    {
        TTable cursor(&db);
        cursor.SetTableName(Name(tag));
        cursor.Open();
        QList<QVariantList> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            QVariantList row{cursor.RecNo()};
            for (int i = 0; i < cursor.FieldCount(); ++i)
                row << cursor.Fields(i).Value();
            rows << row;
        }
        return rows;
    }

    TFakeFileFormHost m_host;
    std::unique_ptr<TPracticeFixture> m_practice;
    std::unique_ptr<TFileForm> m_form;
    std::unique_ptr<QTemporaryDir> m_laptopFolder;
    std::unique_ptr<TDatabase> m_laptop;
    std::unique_ptr<TTable> m_probe;
};

// No widget is used here, so the GUI-less main with its QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSyncRun)
#include "tst_syncrun.moc"
