/*
 * Runs the table maintenance (rebuild, restructure, pack, reindex and encrypt) against a real
 * practice database made afresh by a fixture, and reads the tables back to see what became of the
 * rows. A test starts the practice's form with a fake host that records messages and gives
 * prepared answers, adds rows through cursors of its own, calls Process with a list of table tags,
 * then compares rows, indexes, messages and open tables. The balance reset is replaced by a
 * counter, so the tests see whether it was asked for without running it. That counter and the read
 * fault hook are shared by all tests and set anew before each one.
 */
#include "fixturehelpers.h"

#include "data/balancereset.h"
#include "data/datakey.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/maintenancerun.h"
#include "data/schemawriter.h"

#include <QProcess>
#include <QtTest>

#include <iostream>
#include <string>

namespace {

// Reads a whole table through a cursor of its own, so the form's cursors keep their place. RECNO
// is added to the fields asked for, which lets a comparison of two lists cover the record numbers
// too; with no fields, the result serves as a row count. No index is chosen, and callers that pick
// rows by position count on the order in which they were added.
QList<QVariantMap> Rows(TDatabase &db, const QString &table, const QStringList &fields)
{
    TTable cursor(&db);
    cursor.SetTableName(table);
    cursor.Open();
    QList<QVariantMap> rows;
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        QVariantMap row;
        row.insert(QStringLiteral("RECNO"), cursor.RecNo());
        for (const QString &field : fields)
            row.insert(field, cursor.FieldByName(field).Value());
        rows << row;
    }
    return rows;
}

// Replaces a practice table by one stored in an older layout: the dictionary's fields with
// the given ones changed or added and the removed ones left out, without tags.
void StoreOldLayout(TFileForm &form, int tag, const TFieldDefs &changes,
                    const QStringList &removed = {})
{
    // The form's own cursor is closed before the table under it is replaced, and is not opened
    // again here. Rows are therefore added afterwards through Add, which opens a separate cursor.
    TTable &table = *form.TableByTag(tag);
    table.Close();
    TFieldDefs fields = TableFieldDefs(tag);
    for (const TFieldDef &change : changes) {
        // A change with a known name takes the place of that field, so the field order stays; an
        // unknown name goes to the end. Removal comes last and wins if a name is in both lists.
        const auto it = std::find_if(fields.begin(), fields.end(),
                                     [&](const TFieldDef &f) { return f.Name == change.Name; });
        if (it != fields.end())
            *it = change;
        else
            fields << change;
    }
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [&](const TFieldDef &f) { return removed.contains(f.Name); }),
                 fields.end());
    form.Database()->RestructureTable(table.SqlName(), fields);
}

// Returns the record number of the new row, which tests keep in order to delete, find or name that
// row later. AddRow must leave the cursor on the row it added for this to hold.
qint64 Add(TFileForm &form, int tag, const QVariantMap &values)
{
    TTable cursor(form.Database());
    cursor.SetTableName(form.TableByTag(tag)->TableName());
    cursor.Open();
    AddRow(cursor, values);
    return cursor.RecNo();
}

// Keeps the table names in the order the run announces them, so a test can check both the order
// and that a refused run never reached a table.
struct TRecordedProgress : TMaintenanceProgress
{
    QStringList Tables;
    void ShowTable(const QString &name, const QString &) override { Tables << name; }
};

// Counts the balance resets a run asks for. It lives outside the class because the hook installed
// in init captures nothing.
int ResetCalls = 0;

} // namespace

class TstMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The data file key is a setting of the program: the tests keep theirs apart.
        qputenv("XDG_CONFIG_HOME", QByteArray(m_config.path().toUtf8()));
    }

    // Qt calls this before each test and before each data row. Without it a read fault set by
    // unreadableTable would go on damaging reads in the tests after it, and the count of resets
    // would add up across rows.
    void init()
    {
        ResetCalls = 0;
        SetResetBalancesRun([](QObject *) { ++ResetCalls; });
        TMaintenanceRun::ReadFault = nullptr;
    }

    void rebuildRepairsRows()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        TFileForm &f = *form;

        // This patient is the source for other tables: the appointment below holds the description
        // Checkup but names 000123, so the rebuild replaces the text with the full name. PILOT_ID
        // is filled to show that ResetPalm empties it.
        Add(f, 4, {{"CODE", "000123"}, {"LASTNAME", "SMITH"}, {"FIRSTNAME", "JOHN"},
                   {"FULLNAME", "SMITH, JOHN Q"}, {"PILOT_ID", 7}, {"PILOT_STAT", 1}});
        const qint64 blankPatient = Add(f, 4, {{"LASTNAME", "NOBODY"}});
        Add(f, 7, {{"PATIENT", "000123"}, {"DESC", "Checkup"}, {"COLOR", 3}});
        // With neither patient nor description this appointment is dropped, while the next one
        // survives on its description alone. That leaves two of three.
        Add(f, 7, {{"COLOR", 0}});
        Add(f, 7, {{"DESC", "Staff meeting"}, {"COLOR", 0}});
        Add(f, 8, {{"EMPLOYEE", "DR1"}});
        Add(f, 2, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "DOC"}});
        Add(f, 26, {{"PATIENT", "000123"}});
        // Only the second guarantor needs repair: type Q becomes S and its empty code becomes
        // 000123. The first has type G and code X9, which must come through unchanged, and the
        // missing PRINT_FLAG is filled with N.
        Add(f, 11, {{"INVOICE", 5}, {"PATIENT", "000123"}, {"CLIENT", "000123"},
                    {"INS2_GTYPE", "Q"}, {"INS1_GTYPE", "G"}, {"INS1_GUAR", "X9"}});

        TRecordedProgress progress;
        TMaintenanceRun run(f, &progress);
        TMaintenanceOptions options;
        options.Tags = {2, 4, 7, 8, 11, 26};
        options.ResetPalm = true;
        QVERIFY(run.Process(TMaintenanceMode::Rebuild, options));

        TDatabase &db = *f.Database();
        QCOMPARE(progress.Tables, (QStringList{"data02.adt", "data04.adt", "data07.adt",
                                               "data08.adt", "data11.adt", "data26.adt"}));
        QCOMPARE(Rows(db, "data08", {}).size(), 0);
        const QList<QVariantMap> appts = Rows(db, "data07", {"DESC", "REPEAT"});
        QCOMPARE(appts.size(), 2);
        QCOMPARE(appts[0]["DESC"].toString(), QStringLiteral("SMITH, JOHN Q"));
        QVERIFY(!appts[0]["REPEAT"].isNull());
        QCOMPARE(appts[1]["DESC"].toString(), QStringLiteral("Staff meeting"));
        QCOMPARE(Rows(db, "data02", {"SCHEDULE"})[0]["SCHEDULE"].toBool(), true);
        QCOMPARE(Rows(db, "data26", {"TYPE"})[0]["TYPE"].toString(), QStringLiteral("L"));
        const QVariantMap bill =
            Rows(db, "data11", {"INS1_GUAR", "INS2_GTYPE", "INS2_GUAR", "PRINT_FLAG"})[0];
        QCOMPARE(bill["INS2_GTYPE"].toString(), QStringLiteral("S"));
        QCOMPARE(bill["INS2_GUAR"].toString(), QStringLiteral("000123"));
        QCOMPARE(bill["INS1_GUAR"].toString(), QStringLiteral("X9"));
        QCOMPARE(bill["PRINT_FLAG"].toString(), QStringLiteral("N"));

        const QList<QVariantMap> patients = Rows(db, "data04", {"CODE", "PILOT_ID"});
        QCOMPARE(patients.size(), 1);
        QVERIFY(patients[0]["PILOT_ID"].isNull());
        // The dropped patient is listed and its original table kept.
        QCOMPARE(run.DroppedRecords(),
                 QStringList{QStringLiteral("data04.adt record %1, field CODE").arg(blankPatient)});
        // Only data04 has a kept copy and a listed record, although rows of data07 and data08 were
        // dropped too. The copy holds both patients as they were, the one without a code included.
        QCOMPARE(run.KeptTables(), QStringList{"data04kept1"});
        QCOMPARE(Rows(db, "data04kept1", {}).size(), 2);
        QVERIFY(run.ReportText().contains(QStringLiteral("data04kept1")));
        // Every table is open as it was found, with its tags.
        QVERIFY(f.Patient->Active());
        QCOMPARE(f.Patient->IndexName(), QStringLiteral("CODE"));
        QVERIFY(!db.IndexDefs("data07").isEmpty());
        QVERIFY(f.Firm->Active());
        QVERIFY(!f.Firm->Exclusive());
        // Bills were rebuilt but the billing lines, tag 12, were not, so no balance reset is asked
        // for.
        QCOMPARE(ResetCalls, 0);
    }

    void tranRebuildAndBalanceReset_data()
    {
        QTest::addColumn<QList<int>>("tags");
        QTest::addColumn<bool>("resetAfter");
        QTest::addColumn<int>("resets");
        QTest::addColumn<bool>("billMade");
        // The reset needs both tags and the option: with tag 12 alone it is not called although
        // the option is on. The missing bill depends on the option only, so it is made in the
        // first two rows and not in the third.
        QTest::newRow("bills and lines") << QList<int>{11, 12} << true << 1 << true;
        QTest::newRow("lines alone") << QList<int>{12} << true << 0 << true;
        QTest::newRow("without the reset") << QList<int>{11, 12} << false << 0 << false;
    }

    void tranRebuildAndBalanceReset()
    {
        QFETCH(QList<int>, tags);
        QFETCH(bool, resetAfter);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        Add(f, 4, {{"CODE", "000123"}, {"LASTNAME", "SMITH"}, {"CLIENT", "000123"},
                   {"CLIENTTYPE", "P"}});
        Add(f, 10, {{"CODE", "99213"}, {"CODE_TYPE", "SV"}, {"DESC", "Office visit"}});
        Add(f, 11, {{"INVOICE", 1}, {"PATIENT", "000123"}, {"DATE", QDate(2024, 3, 1)}});
        const QDate day(2024, 3, 5);
        Add(f, 12, {{"INVOICE", 1}, {"PATIENT", "000123"}, {"CODE", "99213"}, {"DATE", day}});
        // Covers two cases at once: no bill exists for invoice 2, and code GONE is not among the
        // codes. The line must keep its own PP and text, and its invoice gets a bill only when the
        // reset option is on.
        Add(f, 12, {{"INVOICE", 2}, {"PATIENT", "000123"}, {"CODE", "GONE"},
                    {"CODE_TYPE", "PP"}, {"DESC", "Own text"}, {"DATE", day}});
        Add(f, 12, {{"INVOICE", 1}, {"PATIENT", "000123"}});

        TMaintenanceRun run(f);
        TMaintenanceOptions options;
        options.Tags = tags;
        options.ResetBalancesAfter = resetAfter;
        QVERIFY(run.Process(TMaintenanceMode::Rebuild, options));

        QTEST(ResetCalls, "resets");
        TDatabase &db = *f.Database();
        const QList<QVariantMap> lines = Rows(
            db, "data12", {"INVOICE", "CODE_TYPE", "DESC", "USER_DATE", "AGE_DATE", "CLIENT"});
        QCOMPARE(lines.size(), 2); // the line without a date is dropped
        // USER_DATE was left empty and is filled from the line's DATE, whatever the options.
        // AGE_DATE comes from the bill of invoice 1 instead.
        QCOMPARE(lines[0]["USER_DATE"].toDate(), day);
        QCOMPARE(lines[0]["AGE_DATE"].toDate(), QDate(2024, 3, 1));
        if (resetAfter) {
            QCOMPARE(lines[0]["CODE_TYPE"].toString(), QStringLiteral("SV"));
            QCOMPARE(lines[0]["DESC"].toString(), QStringLiteral("Office visit"));
            QCOMPARE(lines[0]["CLIENT"].toString(), QStringLiteral("000123"));
        }
        // A code that is gone leaves the line's own type and description.
        QCOMPARE(lines[1]["CODE_TYPE"].toString(), QStringLiteral("PP"));
        QCOMPARE(lines[1]["DESC"].toString(), QStringLiteral("Own text"));

        const QList<QVariantMap> bills =
            Rows(db, "data11", {"INVOICE", "PENDING", "BILL_PAT", "INS1_BILL", "INS3_RESUB"});
        QFETCH(bool, billMade);
        // One bill was entered, for invoice 1. The second, if made, is for invoice 2 and starts as
        // not pending, billed to the patient and with the insurance flags checked here off.
        QCOMPARE(bills.size(), billMade ? 2 : 1);
        if (billMade) {
            QCOMPARE(bills[1]["INVOICE"].value<TDecimal>().ToInteger(), 2);
            QCOMPARE(bills[1]["PENDING"].toString(), QStringLiteral("N"));
            QCOMPARE(bills[1]["BILL_PAT"].toBool(), true);
            QCOMPARE(bills[1]["INS1_BILL"].toBool(), false);
            QCOMPARE(bills[1]["INS3_RESUB"].toBool(), false);
            QCOMPARE(lines[1]["AGE_DATE"].toDate(), day);
        } else {
            // With no bill made for invoice 2 there is no date to age the line by, so the field
            // stays empty. When the bill is made, the line ages from its own date, 5 March.
            QVERIFY(lines[1]["AGE_DATE"].isNull());
        }
    }

    void copyRulesAndRecordDamage()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        // Each field differs from today's layout in a way that needs a conversion: a number with a
        // decimal to be rounded, a logical to become Y or N, and an amount wide enough to hold a
        // value the current field cannot. So 12.6 becomes 13 and 12.4 becomes 12.
        const TFieldDefs old{{"PMT_REC_NO", TFieldKind::Numeric, 10, 1},
                             {"TAXFLAG", TFieldKind::Logical, 0, 0},
                             {"AMOUNT", TFieldKind::Numeric, 20, 2}};
        StoreOldLayout(f, 12, old);
        StoreOldLayout(f, 20, old);
        const QDate day(2024, 1, 2);
        const QList<QVariantMap> values{
            {{"PMT_REC_NO", "12.6"}, {"TAXFLAG", true}, {"AMOUNT", "10.00"}},
            {{"PMT_REC_NO", "12.4"}, {"TAXFLAG", false}, {"AMOUNT", "20.00"}},
        };
        for (const QVariantMap &row : values) {
            QVariantMap line = row;
            line.insert("DATE", day);
            Add(f, 12, line);
            Add(f, 20, line);
        }
        // Four plain lines follow the two above, which makes the oversized amount record 7 of
        // data12. The warning and the list of dropped records must name that number.
        for (int n = 3; n <= 6; ++n)
            Add(f, 12, {{"DATE", day}, {"AMOUNT", "1.00"}});
        Add(f, 12, {{"DATE", day}, {"AMOUNT", "100000000000000.00"}});
        // The same amount goes into both tables because they treat it differently: data12 drops
        // the whole row and warns, while data20 keeps the row with an empty amount and says
        // nothing. That is why a single warning is expected below.
        Add(f, 20, {{"DATE", day}, {"AMOUNT", "100000000000000.00"}});
        host.Messages.clear();

        TMaintenanceRun run(f);
        TMaintenanceOptions options;
        options.Tags = {12, 20};
        options.ResetBalancesAfter = false;
        QVERIFY(run.Process(TMaintenanceMode::Rebuild, options));

        TDatabase &db = *f.Database();
        for (const QString &table : {QStringLiteral("data12"), QStringLiteral("data20")}) {
            const QList<QVariantMap> rows = Rows(db, table, {"PMT_REC_NO", "TAXFLAG", "AMOUNT"});
            QCOMPARE(rows[0]["PMT_REC_NO"].value<TDecimal>().ToInteger(), 13);
            QCOMPARE(rows[1]["PMT_REC_NO"].value<TDecimal>().ToInteger(), 12);
            QCOMPARE(rows[0]["TAXFLAG"].toString(), QStringLiteral("Y"));
            QCOMPARE(rows[1]["TAXFLAG"].toString(), QStringLiteral("N"));
            if (table == u"data20") {
                QCOMPARE(rows.size(), 3);
                QVERIFY(rows[2]["AMOUNT"].isNull()); // left empty outside the lines
            } else {
                QCOMPARE(rows.size(), 6);
            }
        }
        const QStringList warnings = host.Texts();
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings[0].startsWith(QStringLiteral("** DATA CORRUPTION ENCOUNTERED **.\n\nFile:   "
                                                      "BILLING ITEM DETAIL\n\nRecord: 7\n\nField:  AMOUNT")));
        QCOMPARE(run.DroppedRecords(), QStringList{"data12.adt record 7, field AMOUNT"});
        // The kept table still has all seven lines, so the dropped amount can be looked up there,
        // while the rebuilt data12 has six.
        QCOMPARE(Rows(db, run.KeptTables().value(0), {}).size(), 7);
    }

    void unreadableTable_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << HostResultCancel;
        QTest::newRow("ok") << HostResultOk;
    }

    void unreadableTable()
    {
        QFETCH(int, answer);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        Add(f, 11, {{"INVOICE", 1}, {"PATIENT", "A"}, {"PRINT_FLAG", "Y"}});
        Add(f, 11, {{"INVOICE", 2}, {"PATIENT", "B"}, {"PRINT_FLAG", "Y"}});
        // Stands in for a damaged file by throwing at record 2 of data11, and also when the hook
        // is called with 0. Record 1 can still be read, so there is something to save when the
        // user agrees to go on.
        TMaintenanceRun::ReadFault = [](const QString &table, qint64 recno) {
            if (table == u"data11" && (recno == 0 || recno == 2))
                throw EDatabaseError(QStringLiteral("damaged"));
        };
        host.Messages.clear();
        // The host gives this answer to the corruption question. Cancel must make Process return
        // false, and OK lets it finish with what was read.
        host.Answers = {answer};
        TMaintenanceRun run(f);
        TMaintenanceOptions options;
        options.Tags = {11, 12};
        QCOMPARE(run.Process(TMaintenanceMode::Rebuild, options), answer == HostResultOk);

        QVERIFY(host.Texts().value(0).startsWith(
            QStringLiteral("** DATA CORRUPTION ENCOUNTERED **.\n\nFile: BILLINGS\n\n")));
        QVERIFY(host.Texts().value(0).endsWith(
            QStringLiteral("** MAKE SURE YOU HAVE A CURRENT BACKUP BEFORE PROCEEDING **")));
        const QList<QVariantMap> bills = Rows(*f.Database(), "data11", {"INVOICE", "PRINT_FLAG"});
        if (answer == HostResultCancel) {
            // After Cancel the table is as before: both bills are there, and the Y in PRINT_FLAG
            // shows that no repair touched them.
            QCOMPARE(bills.size(), 2);
            QCOMPARE(bills[0]["PRINT_FLAG"].toString(), QStringLiteral("Y"));
            QCOMPARE(ResetCalls, 0);
        } else {
            // What could be read before the damage is rebuilt.
            QCOMPARE(bills.size(), 1);
            // The Y turned into N proves that the surviving bill went through the repairs and was
            // not just left in place.
            QCOMPARE(bills[0]["PRINT_FLAG"].toString(), QStringLiteral("N"));
            QCOMPARE(ResetCalls, 1);
        }
        // Whatever the answer, the form's cursor must be open again, or the program could not go
        // on after a cancelled run.
        QVERIFY(f.Invoice->Active());
    }

    void restructureBringsTheLayout()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        // Taken before the old layout is stored, since that leaves the table without tags. The run
        // must bring back the same number.
        const qsizetype contactTags = f.Database()->IndexDefs("data16").size();
        StoreOldLayout(f, 16, {{"OLDFLD", TFieldKind::Char, 5, 0}}, {"NPI"});
        // One decimal in the old layout, two in the current one: 12.3 must arrive as exactly
        // 12.30. Comparing the text rather than a floating-point number would catch a stray digit.
        StoreOldLayout(f, 12, {{"AMOUNT", TFieldKind::Numeric, 15, 1}});
        Add(f, 16, {{"CODE", "C1"}, {"LASTNAME", "JONES"}, {"OLDFLD", "x"}});
        Add(f, 12, {{"DATE", QDate(2024, 1, 1)}, {"AMOUNT", "12.3"}});

        TMaintenanceRun run(f);
        TMaintenanceOptions options;
        options.Tags = {12, 16};
        QVERIFY(run.Process(TMaintenanceMode::Restructure, options));
        TDatabase &db = *f.Database();
        const auto info = db.TableInfo("data16", true);
        QVERIFY(info->FieldIndex("NPI") >= 0);
        QCOMPARE(info->FieldIndex("OLDFLD"), -1);
        const QVariantMap contact = Rows(db, "data16", {"CODE", "LASTNAME", "NPI"})[0];
        QCOMPARE(contact["LASTNAME"].toString(), QStringLiteral("JONES"));
        QVERIFY(contact["NPI"].isNull());
        QCOMPARE(db.IndexDefs("data16").size(), contactTags);
        QCOMPARE(Rows(db, "data12", {"AMOUNT"})[0]["AMOUNT"].value<TDecimal>().ToString(),
                 QStringLiteral("12.30"));

        // A rebuild keeps the amount exact too.
        StoreOldLayout(f, 12, {{"AMOUNT", TFieldKind::Numeric, 15, 1}});
        Add(f, 12, {{"DATE", QDate(2024, 1, 1)}, {"AMOUNT", "12.3"}});
        QVERIFY(run.Process(TMaintenanceMode::Rebuild, options));
        QCOMPARE(Rows(db, "data12", {"AMOUNT"})[0]["AMOUNT"].value<TDecimal>().ToString(),
                 QStringLiteral("12.30"));
    }

    void packAndReindex()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        Add(f, 4, {{"CODE", "A"}});
        const qint64 gone = Add(f, 4, {{"CODE", "B"}});
        const qint64 kept = Add(f, 4, {{"CODE", "C"}});
        {
            // The block ends the cursor's life before the run starts, because the run wants its
            // tables exclusively and a cursor left open here could stand in its way.
            TTable cursor(f.Database());
            cursor.SetTableName(f.Patient->TableName());
            cursor.Open();
            QVERIFY(cursor.GotoRecord(gone));
            cursor.Delete();
        }
        TMaintenanceRun run(f);
        TMaintenanceOptions options;
        options.Tags = {4};
        QVERIFY(run.Process(TMaintenanceMode::Pack, options));
        TDatabase &db = *f.Database();
        const QList<QVariantMap> rows = Rows(db, "data04", {"CODE"});
        QCOMPARE(rows.size(), 2);
        // The row after the deleted one keeps its number. Packing must not renumber, as other
        // records may refer to rows by number.
        QCOMPARE(rows[1]["RECNO"].toLongLong(), kept);

        const int tags = db.IndexDefs("data04").size();
        // With the indexes gone from the table, the run cannot copy them and has to build them
        // from its own definitions. Locate on CODE then shows that the form's cursor works again.
        db.DeleteAllIndexes("data04");
        QVERIFY(run.Process(TMaintenanceMode::Reindex, options));
        QCOMPARE(db.IndexDefs("data04").size(), tags);
        QVERIFY(f.Patient->Active());
        QVERIFY(f.Patient->Locate("CODE", {"C"}));
    }

    void rebuildKeepsRecordNumbers_data()
    {
        QTest::addColumn<bool>("plainCopy");
        QTest::newRow("with the repairs") << false;
        QTest::newRow("plain copy") << true;
    }

    void rebuildKeepsRecordNumbers()
    {
        QFETCH(bool, plainCopy);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        QList<qint64> given;
        for (int i = 1; i <= 8; ++i) {
            const QString code = QStringLiteral("P%1").arg(i);
            given << Add(f, 4, {{"CODE", code}, {"LASTNAME", code}});
        }
        {
            // Two in the middle and the last two: the highest number given has no row left.
            TTable cursor(f.Database());
            cursor.SetTableName(f.Patient->TableName());
            cursor.Open();
            // These are positions counted from zero, so P2, P5, P7 and P8 go, and P1, P3, P4 and
            // P6 stay. The run has to cope with gaps as well as with a missing end.
            for (int i : {1, 4, 6, 7}) {
                QVERIFY(cursor.GotoRecord(given[i]));
                cursor.Delete();
            }
        }
        TDatabase &db = *f.Database();
        // The list includes RECNO, so the comparison after the run fails if a row keeps its
        // contents but changes its number.
        const QList<QVariantMap> before = Rows(db, "data04", {"CODE", "LASTNAME"});
        QCOMPARE(before.size(), 4);
        const int tags = db.IndexDefs("data04").size();
        {
            // The original put aside by a run stopped while it was emptied.
            db.CreateTable("replaceddata04", TableFieldDefs(4));
            TTable cursor(&db);
            cursor.SetTableName("replaceddata04");
            cursor.Open();
            AddRow(cursor, {{"CODE", "OLD"}});
        }

        TMaintenanceRun run(f);
        TMaintenanceOptions options;
        options.Tags = {4};
        options.PlainCopy = plainCopy;
        QVERIFY(run.Process(TMaintenanceMode::Rebuild, options));

        QCOMPARE(Rows(db, "data04", {"CODE", "LASTNAME"}), before);
        QCOMPARE(db.IndexDefs("data04").size(), tags);
        for (const QString &table : db.TableNames())
            QVERIFY2(!table.startsWith("replaced") && !table.startsWith("rebuild"),
                     qPrintable(table));
        // The highest number still in the table is P6's, but P8's was given out before and its row
        // deleted. The new row must be numbered above P8, so the rebuilt table has to carry on the
        // old count rather than start from its highest row.
        const qint64 added = Add(f, 4, {{"CODE", "NEW"}, {"LASTNAME", "NEW"}});
        QVERIFY2(added > given.last(), qPrintable(QString::number(added)));
        // The practice's own cursor finds the rows by their numbers after the swap.
        QVERIFY(f.Patient->GotoRecord(given[5]));
        QCOMPARE(f.Patient->FieldByName("CODE").AsString(), QStringLiteral("P6"));

        // Rebuilt again: the new table's indexes meet the names the last one's kept.
        const QList<QVariantMap> once = Rows(db, "data04", {"CODE", "LASTNAME"});
        TMaintenanceRun again(f);
        QVERIFY(again.Process(TMaintenanceMode::Rebuild, options));
        QCOMPARE(Rows(db, "data04", {"CODE", "LASTNAME"}), once);
        QCOMPARE(db.IndexDefs("data04").size(), tags);
        // Searches through the CODE index itself, which shows that the index exists under that
        // name and leads to the right record, beyond the mere count of indexes checked above.
        TTable byName(&db);
        byName.SetTableName("data04");
        byName.SetIndexName("CODE");
        byName.Open();
        QVERIFY(byName.FindKey({"P6"}));
        QCOMPARE(byName.RecNo(), given[5]);
    }

    void startupRepairRebuildsTheDamagedTable()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            // The host is declared before the form, so it is destroyed after it. Both are gone at
            // the end of the block, which leaves the practice closed when the index is deleted.
            TFakeFileFormHost first;
            auto form = fixture.Start(first);
            QVERIFY(!form->Aborted);
            Add(*form, 16, {{"CODE", "C1"}, {"LASTNAME", "CONTACT"}});
        }
        // The contacts lost the tag their order needs: start-up cannot open them.
        fixture.Engine().Connect()->DeleteIndex(QStringLiteral("data16"), QStringLiteral("CODE"));

        TFakeFileFormHost host;
        host.OnRebuild = [](const QList<int> &tags) {
            // The host is called while Start is still running, so the local form has no value yet
            // and the run must use the global FileForm. A failed check in here leaves just this
            // function, though the test is still marked as failed.
            TMaintenanceRun run(*FileForm);
            TMaintenanceOptions options;
            options.Tags = tags;
            QVERIFY(run.Process(TMaintenanceMode::Rebuild, options));
        };
        auto form = fixture.Start(host);

        QVERIFY2(!form->Aborted, qPrintable(host.Texts().join(u'|')));
        // Only the contacts, tag 16, may be offered and rebuilt. The patients must open untouched,
        // and no balance reset follows.
        QCOMPARE(host.PickerTags, QList<QList<int>>{{16}});
        QCOMPARE(host.Rebuilt, QList<QList<int>>{{16}});
        QVERIFY(form->Contact->Active());
        QCOMPARE(form->Contact->IndexName(), QStringLiteral("CODE"));
        QVERIFY(form->Contact->Locate("CODE", {"C1"}));
        QVERIFY(form->Patient->Active());
        QCOMPARE(ResetCalls, 0);
    }

    void practiceHeldElsewhere_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("message");
        // The practice table is needed exclusively before any other, even though its tag is not in
        // the list. The second row lets that step pass and fails at a table the run was asked for.
        QTest::newRow("practice record")
            << "data01.adt" << "Could not open Practice Information exclusively.";
        QTest::newRow("one table")
            << "data12.adt" << "Could not open Billing Item Detail exclusively.";
    }

    void practiceHeldElsewhere()
    {
        QFETCH(QString, held);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        Add(f, 11, {{"INVOICE", 1}, {"PRINT_FLAG", "Y"}});
        auto child = fixture.Engine().StartChild(QStringLiteral("open"),
                                                 QStringLiteral("FRONT on WS2"),
                                                 {{"QUIL_CHILD_TABLE", held}});
        QVERIFY(child);
        host.Messages.clear();
        TRecordedProgress progress;
        TMaintenanceRun run(f, &progress);
        TMaintenanceOptions options;
        options.Tags = {11, 12};
        // The result is stored and the child stopped before anything is checked, because a failing
        // QVERIFY returns at once and would leave the child holding the table.
        const bool done = run.Process(TMaintenanceMode::Rebuild, options);
        QVERIFY(fixture.Engine().StopChild(*child));
        QVERIFY(!done);
        QTEST(host.Texts().join(u'|'), "message");
        QCOMPARE(ResetCalls, 0);
        QVERIFY(f.Firm->Active());
        // The form must get its practice table back in shared mode; left exclusive, it would keep
        // other workstations out.
        QVERIFY(!f.Firm->Exclusive());
        // Nothing may have been touched if the practice table was held, so the bill keeps its Y.
        // With data12 held this is not checked, since data11 comes first in the list.
        if (held == u"data01.adt") {
            QVERIFY(progress.Tables.isEmpty());
            QCOMPARE(Rows(*f.Database(), "data11", {"PRINT_FLAG"})[0]["PRINT_FLAG"].toString(),
                     QStringLiteral("Y"));
        }
    }

    void encryptionNeedsAKeyOfThePractice()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        TFileForm &f = *form;
        TMaintenanceRun run(f);
        TMaintenanceOptions options;
        options.Tags = {1, 4};
        options.Encrypt = true;
        // On PostgreSQL the mode changes nothing here: Process returns true and tells the user
        // about the database server, so the key checks below do not apply.
        if (fixture.Engine().IsPostgres()) {
            QVERIFY(run.Process(TMaintenanceMode::Encrypt, options));
            QVERIFY(host.Texts().last().contains(QStringLiteral("database server")));
            return;
        }
        QVERIFY(DataKeyIsBuiltIn());
        // With the built-in key in force the run throws instead of returning false. It must do so
        // before any table is encrypted and still leave the practice open.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, run.Process(TMaintenanceMode::Encrypt, options));
        QVERIFY(!f.Database()->IsEncrypted());
        QVERIFY(f.Firm->Active());

        // The refusal text is empty when a key is acceptable. Differing entries are refused first;
        // then length counts, so short with 5 characters fails the minimum of 12 and
        // practice-key-1 with 14 passes.
        QCOMPARE(DataKeyRefusal("practice-key-1", "practice-key-2"),
                 QStringLiteral("The two entries of the key differ."));
        QCOMPARE(DataKeyRefusal("short", "short"),
                 QStringLiteral("The key must have at least 12 characters."));
        QVERIFY(DataKeyRefusal("practice-key-1", "practice-key-1").isEmpty());
        QVERIFY(StoreDataKey("practice-key-1").isEmpty());
        QVERIFY(!DataKeyIsBuiltIn());
        QVERIFY(run.Process(TMaintenanceMode::Encrypt, options));
        QVERIFY(f.Database()->IsEncrypted());
        QVERIFY(f.Patient->Active());

        // Opens the database apart from the form to show that the stored key is the one in use: a
        // different key makes the listing throw, and the stored one finds data04.
        TConnectionParams other = fixture.Engine().Params(QStringLiteral("WS2"));
        other.Key = "k7#Vq2!mR9x@Lp4Z";
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDatabase(other).TableNames());
        other.Key = "practice-key-1";
        QVERIFY(TDatabase(other).TableExists("data04"));

        // The same mode also decrypts, depending on this option, and the key must still be stored
        // while it runs. It is taken away only afterwards.
        options.Encrypt = false;
        QVERIFY(run.Process(TMaintenanceMode::Encrypt, options));
        QVERIFY(!f.Database()->IsEncrypted());
        QVERIFY(StoreDataKey(QByteArray()).isEmpty());
    }

private:
    // Created with the test object, so the path exists when initTestCase puts it in the
    // environment, and deleted with it, along with any settings written there.
    QTemporaryDir m_config;
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The same program also serves as the second process that holds a table open. This has to be
    // decided before Qt Test sees the arguments, or the child would start the tests instead of
    // waiting.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return HoldChildTableOpen();
    }
    QCoreApplication app(argc, argv);
    TstMaintenance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maintenance.moc"
