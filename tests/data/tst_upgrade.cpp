/*
 * Checks what happens when a practice of an older data version is started, and how two default
 * lists are loaded. An upgrade test starts a new practice once, writes an older number into
 * VERSION together with rows as that version would have left them, and closes the form. A second
 * start on the same fixture then runs the upgrade, with a fake host giving the answers and
 * collecting the messages. The inner blocks matter, since they end the first form before the
 * second start. The program can also run as a child process that only holds a table open.
 */
#include "fixturehelpers.h"

#include "data/defaultloaders.h"
#include "data/engine/errors.h"
#include "data/maintenancerun.h"
#include "data/versionupgrade.h"

#include <QFile>
#include <QtTest>

namespace {

// Writes through a cursor of its own, found by the table's tag, and returns the new record number
// so that a test can link other rows to it or recognise it after the upgrade.
qint64 Add(TFileForm &form, int tag, const QVariantMap &values)
{
    TTable cursor(form.Database());
    cursor.SetTableName(form.TableByTag(tag)->TableName());
    cursor.Open();
    AddRow(cursor, values);
    return cursor.RecNo();
}

// Puts the practice back to an older version. The edit applies to the record the cursor stands on
// after opening, and any further firm fields are posted in the same step.
void SetVersion(TFileForm &form, int version, const QVariantMap &more = {})
{
    TTable firm(form.Database());
    firm.SetTableName(form.Firm->TableName());
    firm.Open();
    firm.Edit();
    firm.FieldByName("VERSION").SetAsInteger(version);
    for (auto it = more.begin(); it != more.end(); ++it)
        firm.FieldByName(it.key()).SetValue(it.value());
    firm.Post();
}

// Reads the stored value through a separate query, not from the form's own cursor. If there were
// no row, value(0) would give an empty map and the result would be the default of TDecimal instead
// of a fault.
qint64 Version(TFileForm &form)
{
    return TableRows(*form.Database(), form.Firm->TableName(), {"VERSION"})
        .value(0)
        .value("VERSION")
        .value<TDecimal>()
        .ToInteger();
}

// Keeps the table names in the order the maintenance run announces them, so the test can compare
// which tables were worked on and in what sequence.
struct TTables : TMaintenanceProgress
{
    QStringList Names;
    void ShowTable(const QString &name, const QString &) override { Names << name; }
};

QStringList TableNames(const QList<int> &tags)
{
    QStringList names;
    for (int tag : tags)
        names << TFileForm::PracticeTableName(tag);
    return names;
}

// The first message of an upgrading start must match this text exactly, line breaks included.
const QString UpdateText = QStringLiteral(
    "Quillomar 8.00 Update\n\nYOU ARE ABOUT TO REBUILD YOUR DATA FILES.\n\n** MAKE SURE YOU "
    "HAVE A BACKUP BEFORE PROCEEDING **");

} // namespace

class TstUpgrade : public QObject
{
    Q_OBJECT

private slots:
    // These cases are about the first start itself: each makes its own practice.
    void initTestCase() { TPracticeTemplates::SetEnabled(false); }

    // Runs after every test function and data row. The hooks set in upgradeByVersion refer to a
    // local progress object, so they must be gone before another start could call them.
    void cleanup() { SetUpgradeHooks({}); }

    // The first list holds the tags of the tables rebuilt, the second those only reindexed
    // afterwards. Empty lists mean that progress names no table at all.
    void upgradeByVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QList<int>>("rebuilt");
        QTest::addColumn<QList<int>>("reindexed");
        const QList<int> v6010{1, 2, 4, 6, 7, 10, 11, 12, 16, 19, 20, 21, 26, 30, 32, 34, 37,
                               41, 44, 45, 46, 47, 54};
        QList<int> v6003 = v6010;
        // Keeps the list ascending, as the run announces it: 38 lands between 37 and 41. The 6003
        // row thus expects 24 rebuilt tables and then 11, 12 and 26 once more for their indexes.
        v6003.insert(std::lower_bound(v6003.begin(), v6003.end(), 38), 38);
        QTest::newRow("6010") << 6010 << v6010 << QList<int>{};
        QTest::newRow("6003") << 6003 << v6003 << QList<int>{11, 12, 26};
        QTest::newRow("5006") << 5006 << QList<int>{} << QList<int>{};
        // The version before the 837 that names the other payers: the upgrade alone brings it.
        QTest::newRow("80005") << 80005 << QList<int>{} << QList<int>{};
    }

    void upgradeByVersion()
    {
        QFETCH(int, version);
        QFETCH(QList<int>, rebuilt);
        QFETCH(QList<int>, reindexed);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost host;
            auto form = fixture.Start(host);
            QVERIFY(!form->Aborted);
            SetVersion(*form, version);
            // Three equal codes and one single code within the same type. DESC2 marks them, so
            // they can be picked out from the rows the practice brings along.
            for (const char *code : {"A", "A", "A", "B"})
                Add(*form, 30, {{"TYPE", "12"}, {"CODE", code}, {"DESC2", "ZZZ LAST GROUP"}});
        }
        // Declared ahead of the form because the hook hands out its address while the start is
        // running.
        TTables progress;
        SetUpgradeHooks({{}, [&] { return &progress; }});
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY2(!form->Aborted, qPrintable(host.Texts().join(u'|')));
        QCOMPARE(host.Texts().value(0), UpdateText);
        // One comparison covers both the choice of tables and their order: every rebuild comes
        // before the first reindex.
        QCOMPARE(progress.Names, TableNames(rebuilt) + TableNames(reindexed));
        QCOMPARE(Version(*form), TFileForm::DataVersion);

        TTable lookup(form->Database());
        lookup.SetTableName(form->Lookup->TableName());
        lookup.Open();
        QStringList codes;
        for (lookup.First(); !lookup.Eof(); lookup.Next())
            if (lookup.FieldByName("DESC2").AsString() == u"ZZZ LAST GROUP")
                codes << lookup.FieldByName("CODE").AsString();
        std::sort(codes.begin(), codes.end());
        // Only the 5006 row lies below this limit. There the repeated codes are made distinct by a
        // letter: the first A stays, the second becomes Aa and the third Ab, while B has no double
        // and keeps its code. From later versions the doubles remain as they were.
        if (version < 5008)
            QCOMPARE(codes, (QStringList{"A", "Aa", "Ab", "B"}));
        else
            QCOMPARE(codes, (QStringList{"A", "A", "A", "B"}));
    }

    // One practice goes through three starts: the first prepares the old data, the second declines
    // the upgrade, the third accepts it.
    void olderPassesMoveDataAndVersionStaysOnDecline()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost host;
            auto form = fixture.Start(host);
            SetVersion(*form, 3005, {{"ADMIN", "Billing Co"}});
            Add(*form, 34, {{"VISIT", 1}, {"PATIENT", "000123"}, {"DATE_IN", QDate(2003, 5, 6)},
                            {"EMPLOYEE", "DR1"}, {"SPIRO", QByteArray("spiro-bytes")}});
        }
        {
            TFakeFileFormHost host;
            // Cancelling the question aborts the start and must leave version 3005 in place, or
            // the next start would not offer the upgrade again.
            host.Answers = {HostResultCancel};
            auto form = fixture.Start(host);
            QVERIFY(form->Aborted);
            QCOMPARE(Version(*form), 3005);
        }
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY2(!form->Aborted, qPrintable(host.Texts().join(u'|')));
        TDatabase &db = *form->Database();
        // The text in ADMIN has to move to BILL_SERV, not be copied: the old field must be null
        // afterwards.
        const QVariantMap firm = TableRows(db, "data01", {"ADMIN", "BILL_SERV"})[0];
        QCOMPARE(firm["BILL_SERV"].toString(), QStringLiteral("Billing Co"));
        QVERIFY(firm["ADMIN"].isNull());
        // The SPIRO bytes of the visit become a row of their own in data41, with type S. The
        // patient is taken over as it stands, DATE comes from DATE_IN and RECORDED from EMPLOYEE.
        const QList<QVariantMap> labs =
            TableRows(db, "data41", {"PATIENT", "DATE", "TYPE", "RECORDED", "RECORD"});
        QCOMPARE(labs.size(), 1);
        QCOMPARE(labs[0]["TYPE"].toString(), QStringLiteral("S"));
        QCOMPARE(labs[0]["PATIENT"].toString(), QStringLiteral("000123"));
        QCOMPARE(labs[0]["DATE"].toDate(), QDate(2003, 5, 6));
        QCOMPARE(labs[0]["RECORDED"].toString(), QStringLiteral("DR1"));
        QCOMPARE(labs[0]["RECORD"].toByteArray(), QByteArray("spiro-bytes"));
        // Emptied once its content has its own row, so the data is not held twice.
        QVERIFY(TableRows(db, "data34", {"SPIRO"})[0]["SPIRO"].isNull());
        QCOMPARE(Version(*form), TFileForm::DataVersion);
    }

    // Payment and adjustment lines of versions before lines named their payer get the payer
    // their deposit or their bill's remittance marks of that date name; a line neither tells
    // of, or that two payers' marks could each own, stays without one.
    void olderLinesGetTheirPayer()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        // Shared by the marks and most of the lines; a payer is only taken from a mark of the same
        // date as the line.
        const QDate run(2024, 3, 1);
        QHash<qint64, QString> expected; // line, its payer after the upgrade
        {
            TFakeFileFormHost host;
            auto form = fixture.Start(host);
            SetVersion(*form, 80004);
            Add(*form, 16, {{"CODE", "AETNA"}, {"TYPE", "I"}});
            Add(*form, 16, {{"CODE", "MEDI"}, {"TYPE", "I"}});
            // Three deposits to link lines to. The first two name a payer on file, one marked
            // electronic and one not, and both must pass it on. Smith is no payer code, so a line
            // linked to that deposit stays without one.
            const qint64 electronic = Add(*form, 46, {{"PAYOR", "AETNA"}, {"CHECK_NO", "CHK1"},
                                                      {"ELECTRONIC", true}});
            const qint64 byHand = Add(*form, 46, {{"PAYOR", "MEDI"}, {"CHECK_NO", "77"}});
            const qint64 patient = Add(*form, 46, {{"PAYOR", "Smith"}, {"CHECK_NO", "12"}});
            const auto mark = [&](qint64 bill, const char *method, const char *payer) {
                Add(*form, 24, {{"INVOICE", bill}, {"DATE", run}, {"METHOD", method},
                                {"BILL_CODE", payer}, {"DESC", "Check CHK1"},
                                {"NOTES", "Claim B status 1"}});
            };
            // Bill 100 has marks from one payer and bill 200 from two.
            mark(100, "R", "AETNA");
            mark(200, "R", "AETNA");
            mark(200, "R", "MEDI");
            mark(300, "P", "AETNA"); // the claim run's, not a remittance's
            // Adds one line and notes, under its record number, the payer expected after the
            // upgrade. The payer argument is what the line already holds before it.
            const auto line = [&](qint64 bill, const char *type, const QDate &date,
                                  qint64 deposit, const char *payer, const char *after) {
                const qint64 recno =
                    Add(*form, 12, {{"INVOICE", bill}, {"ITEM", 1}, {"CODE", type},
                                    {"CODE_TYPE", type}, {"DATE", date},
                                    {"PMT_REC_NO", deposit}, {"PAYOR_CODE", payer}});
                expected.insert(recno, QLatin1String(after));
            };
            // Bill 100 has a single mark on this date, so all three of these types take AETNA from
            // it.
            line(100, "IP", run, 0, "", "AETNA");
            line(100, "WO", run, 0, "", "AETNA");
            line(100, "DD", run, 0, "", "AETNA");
            // One day before the mark, so it does not match.
            line(100, "IP", run.addDays(-1), 0, "", "");
            // PP and CH lines stay without a payer although bill, date and mark would fit; the
            // type alone rules them out.
            line(100, "PP", run, 0, "", "");
            line(100, "CH", run, 0, "", "");
            // A payer that is already there is kept, even though the mark names another.
            line(100, "IP", run, 0, "THIRD", "THIRD");
            line(200, "IP", run, 0, "", "");
            line(300, "IP", run, 0, "", "");
            // The deposit decides here: bill 300 has no usable mark, as the line before shows, and
            // the payer still comes through from PMT_REC_NO.
            line(300, "IP", run, electronic, "", "AETNA");
            line(300, "IP", run, byHand, "", "MEDI");
            line(300, "IP", run, patient, "", "");
        }
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY2(!form->Aborted, qPrintable(host.Texts().join(u'|')));
        QCOMPARE(Version(*form), TFileForm::DataVersion);
        TTable lines(form->Database());
        lines.SetTableName(form->Tran->TableName());
        lines.Open();
        QHash<qint64, QString> found;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const QString payer = lines.FieldByName("PAYOR_CODE").AsString();
            found.insert(lines.RecNo(), payer);
            // The type is written along with a payer that the upgrade fills in. The THIRD line was
            // not touched, so its type remains empty.
            if (!payer.isEmpty())
                QCOMPARE(lines.FieldByName("PAYOR_TYPE").AsString(),
                         payer == u"THIRD" ? QString() : QStringLiteral("I"));
        }
        // Comparing the whole tables by record number also fails if a line was lost, added or
        // renumbered.
        QCOMPARE(found, expected);
    }

    // The version may only rise once all passes are through. If it were raised after a failure,
    // the next start would take the remaining tables for upgraded.
    void failedPassLeavesTheVersion()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost host;
            auto form = fixture.Start(host);
            SetVersion(*form, 6010);
        }
        // Simulates damage while reading data12, the eighth table in the 6010 list, so seven
        // others come before it and the failure strikes in the middle of the run.
        TMaintenanceRun::ReadFault = [](const QString &table, qint64) {
            if (table == u"data12")
                throw EDatabaseError(QStringLiteral("damaged"));
        };
        TFakeFileFormHost host;
        host.Answers = {HostResultOk, HostResultCancel}; // update OK, damage warning Cancel
        auto form = fixture.Start(host);
        // The fault is a static member and would hit later runs too, so it is removed before any
        // check can leave the function.
        TMaintenanceRun::ReadFault = nullptr;
        QVERIFY(form->Aborted);
        QCOMPARE(Version(*form), 6010);
    }

    void practiceInUseElsewhereIsNotUpgraded()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost host;
            auto form = fixture.Start(host);
            SetVersion(*form, 6010);
        }
        // A second process holds the firm table open, which keeps the upgrade from getting it
        // exclusively.
        auto child = fixture.Engine().StartChild(QStringLiteral("open"),
                                                 QStringLiteral("FRONT on WS2"),
                                                 {{"QUIL_CHILD_TABLE", "data01.adt"}});
        QVERIFY(child);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        // Stopped before the checks, so that a failing one does not leave the process running with
        // the table open.
        QVERIFY(fixture.Engine().StopChild(*child));
        QVERIFY(form->Aborted);
        // Exactly two messages: the question comes first, and the attempt to open the table
        // follows only after it.
        QCOMPARE(host.Texts(),
                 (QStringList{UpdateText, QStringLiteral(
                                  "Could not open Practice Information exclusively.")}));
        QCOMPARE(Version(*form), 6010);
    }

    void adjustmentCodes()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        // Drops what the start itself reported, so that the list below holds only the messages of
        // the loader.
        host.Messages.clear();
        // Loading twice must not double the codes; the count of CO45 further down checks this.
        for (int run = 0; run < 2; ++run)
            UpdateAdjustmentCodes(*form);
        QCOMPARE(host.Texts(), (QStringList{"Update adjustment reason codes?",
                                            "Your adjustment code list has been updated.",
                                            "Update adjustment reason codes?",
                                            "Your adjustment code list has been updated."}));
        const QList<QVariantMap> rows = TableRows(*form->Database(), "data59", {"CODE", "DESC1"});
        const auto co45 = std::count_if(rows.begin(), rows.end(), [](const QVariantMap &row) {
            return row["CODE"].toString() == u"CO45";
        });
        QCOMPARE(co45, 1);
        for (const QVariantMap &row : rows)
            if (row["CODE"].toString() == u"CO45")
                QCOMPARE(row["DESC1"].toString(),
                         QStringLiteral("Charge exceeds fee schedule/maximum allowable"));

        QTemporaryDir empty;
        // From here on the loader looks in an empty folder.
        ProgramFolder = empty.path() + u'/';
        host.Messages.clear();
        UpdateAdjustmentCodes(*form);
        // Message 0 is the question, so the missing file is reported only after the user has
        // agreed.
        QCOMPARE(host.Texts().value(1), ProgramFolder + QStringLiteral("cascodes.txt not found."));
        QCOMPARE(host.Messages.value(1).Kind, THostMessageKind::Error);
        // A blank line is skipped; the cancelled question loads nothing.
        QFile file(ProgramFolder + QStringLiteral("cascodes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Code and text are separated by a comma, and the blanks around both must be dropped: ZZ9
        // and Own reason are what reaches the table.
        file.write("  \nZZ9 ,  Own reason  \n");
        file.close();
        // A single Cancel is queued. The first call uses it up and the second goes through.
        host.Answers = {HostResultCancel};
        UpdateAdjustmentCodes(*form);
        UpdateAdjustmentCodes(*form);
        const QList<QVariantMap> after = TableRows(*form->Database(), "data59", {"CODE", "DESC1"});
        // Exactly one more row than before: the blank line made none, and the existing codes stay
        // although the new file does not list them.
        QCOMPARE(after.size(), rows.size() + 1);
        QCOMPARE(after.last()["CODE"].toString(), QStringLiteral("ZZ9"));
        QCOMPARE(after.last()["DESC1"].toString(), QStringLiteral("Own reason"));
    }

    void medications()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        // The practice's own Acetaminophen keeps its own formulations.
        TDatabase &db = *form->Database();
        {
            TTable lookup(&db);
            lookup.SetTableName(form->Lookup->TableName());
            lookup.Open();
            // Empties the list so that the counts below come only from the two rows added here and
            // from the update. The cursor returns to the first row before each deletion.
            while (!lookup.IsEmpty()) {
                lookup.First();
                lookup.Delete();
            }
        }
        // Both types share the code ACET, which ties the formulation to its medication. The update
        // must neither add a second ACET nor mix its own formulations in with this one.
        Add(*form, 30, {{"TYPE", "14"}, {"CODE", "ACET"}, {"DESC1", "Tylenol"}});
        Add(*form, 30, {{"TYPE", "15"}, {"CODE", "ACET"}, {"DESC1", "Own tablet"}});
        host.Messages.clear();
        UpdateMedicationList(*form);
        QCOMPARE(host.Texts().last(), QStringLiteral("Your medication list has been updated."));
        const QList<QVariantMap> rows = TableRows(db, "data30", {"TYPE", "CODE", "DESC1"});
        // Counts by type and code together, since a medication and its formulations carry the same
        // code.
        const auto count = [&](const QString &type, const QString &code) {
            return std::count_if(rows.begin(), rows.end(), [&](const QVariantMap &row) {
                return row["TYPE"].toString() == type && row["CODE"].toString() == code;
            });
        };
        QCOMPARE(count("14", "ACET"), 1);
        QCOMPARE(count("15", "ACET"), 1);
        QCOMPARE(count("14", "AMOXIC"), 1);
        QVERIFY(count("15", "AMOXIC") > 0);  // a new medication with its formulations
        QCOMPARE(count("14", "ZOLPID"), 1); // from the drug list
        QCOMPARE(count("15", "ZOLPID"), 0);

        QTemporaryDir empty;
        ProgramFolder = empty.path() + u'/';
        host.Messages.clear();
        UpdateMedicationList(*form);
        // As with the adjustment codes, the missing file is named after the question, so it is
        // message 1.
        QCOMPARE(host.Texts().value(1), ProgramFolder + QStringLiteral("setup30.json not found."));
    }
};

// The same program serves two purposes. Started with --child it holds a table open for the test of
// a practice in use and returns without running any tests; otherwise it runs the whole class.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return HoldChildTableOpen();
    TstUpgrade test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_upgrade.moc"
