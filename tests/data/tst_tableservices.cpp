/*
 * Runs the table, file and employee-setting helpers of the data layer against a practice that
 * initTestCase starts once for the whole class. Every test function works on the same m_form, so
 * rows added by one are still there for those after it, and Qt Test runs the slots in the order
 * they are declared. Tests that change globals, filters or table pointers therefore put them back
 * before they end. Functions ending in _data supply the rows that QFETCH reads in the function of
 * the same name. The two helpers at the top turn a table into a plain list, so that one comparison
 * covers content and order.
 */
#include "practicefixture.h"

#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/tableservices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Opens a cursor of its own by table name, so the form's shared cursors keep their place. Each row
// gives its record number with its CODE; two equal lists therefore show that a copy or move kept
// the numbers as well as the contents.
QList<QPair<qint64, QString>> RecnosAndCodes(TDatabase &db, const QString &table)
{
    TTable cursor(&db);
    cursor.SetTableName(table);
    cursor.Open();
    QList<QPair<qint64, QString>> rows;
    for (cursor.First(); !cursor.Eof(); cursor.Next())
        rows.append({cursor.RecNo(), cursor.FieldByName(QStringLiteral("CODE")).AsString()});
    return rows;
}

// Walks the caller's own cursor, so the list shows just what its current filter, range and index
// let through. The cursor is left at the end of the table.
QStringList Codes(TTable &table, const char *field = "CODE")
{
    QStringList codes;
    for (table.First(); !table.Eof(); table.Next())
        codes << table.FieldByName(QLatin1String(field)).AsString();
    return codes;
}

} // namespace

class TstTableServices : public QObject
{
    Q_OBJECT

private:
    // Declared before the form so that it is destroyed after it, the same order cleanupTestCase
    // uses.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // Needs a started form: it dereferences m_form, which is set in initTestCase and released in
    // cleanupTestCase.
    TDatabase &Db() { return *m_form->Database(); }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);

        TTable &employee = *m_form->Employee;
        // The rows cover the combinations the employee filter must tell apart. E4 sets neither
        // flag, so it shows how a row without values is treated: employeeFilter expects it among
        // the active employees but not among the scheduled ones.
        AddRow(employee, {{"EMPLOYEE", "E1"}, {"INACTIVE", false}, {"SCHEDULE", true}});
        AddRow(employee, {{"EMPLOYEE", "E2"}, {"INACTIVE", true}, {"SCHEDULE", true}});
        AddRow(employee, {{"EMPLOYEE", "E3"}, {"INACTIVE", false}, {"SCHEDULE", false}});
        AddRow(employee, {{"EMPLOYEE", "E4"}});
        // Deleted here while a handheld still holds it: hidden by the design-time filter,
        // which the employee filter replaces.
        AddRow(employee, {{"EMPLOYEE", "E5"}, {"SCHEDULE", true}, {"PILOT_STAT", 2}});
        // The index fixes the order of the list compared on the next line.
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        QCOMPARE(Codes(employee, "EMPLOYEE"), (QStringList{"E1", "E2", "E3", "E4"}));
    }

    void cleanupTestCase()
    {
        // The form goes first because it works on the practice that the fixture holds.
        m_form.reset();
        m_fixture.reset();
    }

    // An empty table name means that the word must find no table. Several rows sit on a boundary:
    // Address3 leads to Contact while ADDRESS5 leads nowhere, and patient4 is known while PATIENT5
    // is not. Joined spelling is not accepted everywhere either: BillingCode finds Code, but
    // LABPANEL does not find LabPanel.
    void findReportFileTable_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("table");
        QTest::newRow("appointment") << "APPOINTMENT" << "Appt";
        QTest::newRow("blanks and case") << "  billing code " << "Code";
        QTest::newRow("joined words") << "BillingCode" << "Code";
        QTest::newRow("plain code") << "CODE" << "Code";
        QTest::newRow("address3") << "Address3" << "Contact";
        QTest::newRow("address5") << "ADDRESS5" << "";
        QTest::newRow("client tertiary") << "CLIENTTERTIARY" << "Contact";
        QTest::newRow("facility") << "Facility" << "Contact";
        QTest::newRow("employer2") << "EMPLOYER2" << "Contact";
        QTest::newRow("audit log") << "audit log" << "Audit";
        QTest::newRow("billing history") << "BILLING HISTORY" << "BillHistory";
        QTest::newRow("deposit") << "DEPOSIT" << "Deposit";
        QTest::newRow("bill") << "BILL" << "Invoice";
        QTest::newRow("ub") << "UB" << "UB92";
        QTest::newRow("bill detail") << "BILL DETAIL" << "Tran";
        QTest::newRow("estimate detail") << "ESTIMATE DETAIL" << "EstimateDetail";
        QTest::newRow("patient4") << "patient4" << "Patient";
        QTest::newRow("patient5") << "PATIENT5" << "";
        QTest::newRow("image") << "IMAGE" << "Images";
        QTest::newRow("practice") << "PRACTICE" << "Firm";
        QTest::newRow("exam") << "EXAM" << "Rx";
        QTest::newRow("vision rx") << "VISION RX" << "";
        QTest::newRow("prescription") << "PRESCRIPTION" << "Medication";
        QTest::newRow("reference") << "REFERENCE" << "Lookup";
        QTest::newRow("fee") << "FEE" << "FeeDetail";
        QTest::newRow("fee schedule") << "FEE SCHEDULE" << "";
        QTest::newRow("referral id") << "REFERRALID" << "InsuranceID";
        QTest::newRow("lab panel") << "LAB PANEL" << "LabPanel";
        QTest::newRow("lab panel joined") << "LABPANEL" << "";
        QTest::newRow("lab connection") << "LAB CONNECTION" << "LabConnection";
        QTest::newRow("authorization") << "AUTHORIZATION" << "Authorization";
        QTest::newRow("immunization") << "IMMUNIZATION" << "Immunization";
        QTest::newRow("empty") << "" << "";
    }

    void findReportFileTable()
    {
        QFETCH(QString, word);
        QFETCH(QString, table);
        TTable *found = FindReportFileTable(word);
        // A null result becomes a null QString, which compares equal to the empty name in the data
        // rows, so one check serves both the found and the unknown words.
        QCOMPARE(found ? found->objectName() : QString(), table);
    }

    // SCHEDULE and INSURANCE LABEL answer with whatever table the form's ResourceTable and
    // InsuranceLabelTable point to at that moment, so they give null until those are set. As with
    // the other words, case does not matter.
    void reportFileTablesOfOtherWindows()
    {
        QCOMPARE(FindReportFileTable(QStringLiteral("SCHEDULE")), nullptr);
        QCOMPARE(FindReportFileTable(QStringLiteral("INSURANCE LABEL")), nullptr);
        auto resource = std::make_unique<TTable>();
        TTable labels;
        m_form->ResourceTable = resource.get();
        m_form->InsuranceLabelTable = &labels;
        QCOMPARE(FindReportFileTable(QStringLiteral("schedule")), resource.get());
        QCOMPARE(FindReportFileTable(QStringLiteral("Insurance Label")), &labels);
        // Destroying the table is enough to make the word unknown again; the test does not clear
        // ResourceTable itself. The lookup must not hand out the deleted table.
        resource.reset();
        QCOMPARE(FindReportFileTable(QStringLiteral("SCHEDULE")), nullptr);
        // The shared form outlives labels, so the pointer is taken back before this local table is
        // destroyed.
        m_form->InsuranceLabelTable = nullptr;
    }

    // The rows show what the address replaces. A drive letter with its colon gives way to it, with
    // or without a backslash after the colon, and in a share path only the server name is
    // exchanged, so share\rest stays. A server name alone gains a closing backslash. A path
    // starting with a slash is kept whole and simply follows the address.
    void buildIpDataRoot_data()
    {
        QTest::addColumn<QString>("dataRoot");
        QTest::addColumn<QString>("expected");
        QTest::newRow("drive") << "F:\\Practice\\" << "\\\\10.0.0.5\\Practice\\";
        QTest::newRow("drive without separator") << "F:Practice\\" << "\\\\10.0.0.5\\Practice\\";
        QTest::newRow("share") << "\\\\server\\share\\rest\\" << "\\\\10.0.0.5\\share\\rest\\";
        QTest::newRow("bare server") << "\\\\server" << "\\\\10.0.0.5\\";
        QTest::newRow("folder of this system")
            << "/srv/quillomar/" << "\\\\10.0.0.5/srv/quillomar/";
    }

    // Checks the form that takes its input as arguments, then the one without arguments, which
    // reads DataRoot and IpDataRoot and writes its result back to IpDataRoot.
    void buildIpDataRoot()
    {
        QFETCH(QString, dataRoot);
        QFETCH(QString, expected);
        QCOMPARE(BuildIpDataRoot(dataRoot, QStringLiteral("10.0.0.5")), expected);

        const QString savedRoot = DataRoot;
        DataRoot = dataRoot;
        // Before the call IpDataRoot holds the bare address, afterwards the complete path.
        // IpServerAddress has to return the same address from both, hence the check on either side
        // of the call.
        IpDataRoot = QStringLiteral("10.0.0.5");
        QCOMPARE(IpServerAddress(), QStringLiteral("10.0.0.5"));
        ::BuildIpDataRoot();
        QCOMPARE(IpDataRoot, expected);
        QCOMPARE(IpServerAddress(), QStringLiteral("10.0.0.5"));
        // Later tests build file names from DataRoot, so the practice's own folder must be back
        // before this one ends.
        DataRoot = savedRoot;
        IpDataRoot.clear();
    }

    // Zero and negative numbers are refused without moving the cursor. A number that no record has
    // also gives false, but where the cursor then stands is not checked here.
    void gotoRecordNumber()
    {
        TTable &lookup = *m_form->Lookup;
        lookup.First();
        lookup.Next();
        const qint64 second = lookup.RecNo();
        QVERIFY(!GotoRecordNumber(lookup, 0));
        QCOMPARE(lookup.RecNo(), second);
        QVERIFY(!GotoRecordNumber(lookup, -3));
        QCOMPARE(lookup.RecNo(), second);
        // Moving away first makes the jump visible; from the second record itself, a call that did
        // nothing would pass as well.
        lookup.Last();
        QVERIFY(GotoRecordNumber(lookup, second));
        QCOMPARE(lookup.RecNo(), second);
        QVERIFY(!GotoRecordNumber(lookup, 999999));
    }

    void sqlTableNameReachesEveryTable()
    {
        // Numbers below ten are stored zero-padded ("data07"); a query built on the bare
        // number would name a table that does not exist.
        bool sawLowTag = false;
        for (TTable *table : m_form->Tables()) {
            // Tables without a name or not present in the database are passed over, since a query
            // on them would fail for reasons that have nothing to do with the name.
            if (table->TableName().isEmpty() || !Db().TableExists(table->TableName()))
                continue;
            sawLowTag = sawLowTag || table->Tag() < 10;
            TQuery query(&Db());
            query.SetSQL(QStringLiteral("select count(*) as N from ") + SqlTableName(*table));
            query.Open();
            // A count returns one row even for an empty table, so reaching a row proves that the
            // name was resolved, whatever the table holds.
            QVERIFY2(!query.Eof(), qPrintable(table->objectName()));
        }
        // Guards the test itself: if no table with a tag below ten had been queried, the loop
        // would have passed without touching the zero-padded names.
        QVERIFY(sawLowTag);
    }

    // Cloning takes over the table name, the database and the two open handlers. Tag, index and
    // filter stay as the clone had them, and the handlers for new records and posting are not
    // attached. The values set beforehand differ from a fresh table's, so an overwritten one would
    // show.
    void cloneTableSettings()
    {
        TTable clone;
        clone.SetTag(99);
        clone.SetIndexName(QStringLiteral("NAME"));
        clone.SetFilter(QStringLiteral("CODE <> '0'"));
        clone.SetFiltered(true);
        CloneTableSettings(clone, *m_form->Patient);
        QCOMPARE(clone.TableName(), m_form->Patient->TableName());
        QCOMPARE(clone.Database(), m_form->Database());
        QVERIFY(clone.BeforeOpen && clone.AfterOpen);
        QCOMPARE(clone.Tag(), 99);
        QCOMPARE(clone.IndexName(), QStringLiteral("NAME"));
        QCOMPARE(clone.Filter(), QStringLiteral("CODE <> '0'"));
        QVERIFY(!clone.OnNewRecord && !clone.BeforePost);
        clone.Open();
        // The open handlers hand the filter back once the table is positioned.
        QVERIFY(clone.Filtered());

        // A table that is already open is left alone: it keeps its own name and receives no
        // handlers.
        TTable open(m_form->Database());
        open.SetTableName(m_form->Lookup->TableName());
        open.Open();
        CloneTableSettings(open, *m_form->Patient);
        QCOMPARE(open.TableName(), m_form->Lookup->TableName());
        QVERIFY(!open.BeforeOpen && !open.AfterOpen);
    }

    // The steps form a chain, each starting from the scratch tables the one before left behind, so
    // they cannot be reordered. Names are given in turn with folder, extension, capitals or none
    // of these, and all must lead to the same table. Contents are compared together with record
    // numbers, because rows elsewhere may refer to a record by its number.
    void tableFiles()
    {
        const QString lookup = m_form->Lookup->SqlName();
        const auto original = RecnosAndCodes(Db(), lookup);
        // With too few rows, the comparisons of order and record numbers below would prove little.
        QVERIFY(original.size() > 2);

        CopyTableFiles(DataRoot + lookup.toUpper() + QStringLiteral(".ADT"),
                       DataRoot + QStringLiteral("scratch30.adt"));
        QCOMPARE(RecnosAndCodes(Db(), QStringLiteral("scratch30")), original);
        // The indexes must come along with the rows, or a copy could not be searched in the same
        // order.
        QCOMPARE(Db().IndexDefs(QStringLiteral("scratch30")), Db().IndexDefs(lookup));

        // A second copy replaces the first.
        CopyTableFiles(lookup, QStringLiteral("scratch30"));
        QCOMPARE(RecnosAndCodes(Db(), QStringLiteral("scratch30")), original);
        // Copying a table onto itself changes nothing.
        CopyTableFiles(lookup, QStringLiteral("/elsewhere/") + lookup);
        QCOMPARE(RecnosAndCodes(Db(), lookup), original);
        // A missing source raises nothing and leaves no empty target behind.
        CopyTableFiles(QStringLiteral("missing"), QStringLiteral("scratch32"));
        QVERIFY(!Db().TableExists(QStringLiteral("scratch32")));

        RenameTableFiles(DataRoot + QStringLiteral("scratch30"),
                         DataRoot + QStringLiteral("scratch31"));
        QVERIFY(!Db().TableExists(QStringLiteral("scratch30")));
        QCOMPARE(RecnosAndCodes(Db(), QStringLiteral("scratch31")), original);
        // A record added after the move takes a number past the moved ones.
        {
            TTable moved(&Db());
            moved.SetTableName(QStringLiteral("scratch31"));
            moved.Open();
            AddRow(moved, {{"TYPE", "5"}, {"CODE", "NEW"}});
            // The last of the copied rows serves as the mark to beat: a lower or equal number
            // would mean that counting had started again inside the range already used.
            QVERIFY(moved.RecNo() > original.last().first);
        }

        CopyTableFiles(lookup, QStringLiteral("scratch30"));
        // The target exists here, so the rename must do nothing: scratch30 is still there, and
        // scratch31 keeps its original rows plus the NEW one, hence the size plus one.
        RenameTableFiles(QStringLiteral("scratch30"), QStringLiteral("scratch31"));
        QVERIFY(Db().TableExists(QStringLiteral("scratch30")));
        QCOMPARE(RecnosAndCodes(Db(), QStringLiteral("scratch31")).size(), original.size() + 1);

        // A number given once is not given again after a move, its row deleted or not.
        qint64 deleted = 0;
        {
            TTable moved(&Db());
            moved.SetTableName(QStringLiteral("scratch31"));
            moved.Open();
            AddRow(moved, {{"TYPE", "5"}, {"CODE", "GONE"}});
            // Read before the deletion, while the cursor still stands on the row.
            deleted = moved.RecNo();
            moved.Delete();
        }
        // Moved away and back, so the counter has to survive two renames in a row and the table
        // ends under the name the next steps use.
        RenameTableFiles(QStringLiteral("scratch31"), QStringLiteral("scratch33"));
        RenameTableFiles(QStringLiteral("scratch33"), QStringLiteral("scratch31"));
        {
            TTable moved(&Db());
            moved.SetTableName(QStringLiteral("scratch31"));
            moved.Open();
            AddRow(moved, {{"TYPE", "5"}, {"CODE", "AFTER"}});
            QVERIFY(moved.RecNo() > deleted);
        }

        DeleteTableFiles(DataRoot + QStringLiteral("scratch30"));
        // The second call finds nothing to delete and must pass quietly.
        DeleteTableFiles(DataRoot + QStringLiteral("scratch30"));
        QVERIFY(!Db().TableExists(QStringLiteral("scratch30")));

        TTable temporary;
        temporary.SetTableName(QStringLiteral("SCRATCH31.adt"));
        SetTableLocation(temporary);
        // RemoveTable takes the table out of the database. The object names it in capitals and
        // with an extension, yet scratch31 has to be gone afterwards.
        m_form->RemoveTable(temporary);
        QVERIFY(!Db().TableExists(QStringLiteral("scratch31")));
    }

    void moveFileByCopy()
    {
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("claim.txt"));
        const QString target = folder.filePath(QStringLiteral("sent.txt"));
        // QVERIFY returns from the function it stands in, here only the lambda, which is why the
        // lambda returns nothing.
        const auto write = [](const QString &name, const QByteArray &bytes) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // 200,000 filler bytes and three closing ones make 200,003 in all. The closing word shows
        // up a copy that loses its tail.
        const QByteArray content = QByteArray(200000, 'x') + "end";
        write(source, content);
        // The target already exists, so the move must replace it rather than refuse or append.
        write(target, "old");
        QVERIFY(MoveFileByCopy(source, target));
        QVERIFY(!QFile::exists(source));
        QFile moved(target);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), content);

        QVERIFY(!MoveFileByCopy(folder.filePath(QStringLiteral("none.txt")),
                                folder.filePath(QStringLiteral("other.txt"))));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("other.txt"))));

        // A copy that fails keeps the file that was there, and leaves no temporary behind.
        const auto read = [](const QString &name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The first move took the source away. It is written again so that the listing below has a
        // second known file that the failed moves must leave alone.
        write(source, "new");
        // Two ways to fail with a target in place: a folder given as the source, and a source that
        // does not exist.
        QVERIFY(!MoveFileByCopy(folder.path(), target));
        QVERIFY(!MoveFileByCopy(folder.filePath(QStringLiteral("none.txt")), target));
        QCOMPARE(read(target), content);
        QVERIFY(QFile::exists(source));
        // Files come sorted by name, so the exact list also proves that no extra file was left.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("claim.txt"), QStringLiteral("sent.txt")}));

        // Moving a file onto itself keeps it.
        QVERIFY(MoveFileByCopy(target, target));
        QCOMPARE(read(target), content);
    }

    // The setting belongs to the employee named in the global CurrentEmployee. With no name or an
    // unknown one, reading gives 0 and writing changes nothing: ZED still reads 2 after the
    // attempt to store 9 for NOBODY.
    void employeeListSettings()
    {
        TTable &employee = *m_form->Employee;
        AddRow(employee, {{"EMPLOYEE", "ZED"}, {"LASTNAME", "Zed"}, {"LIST3", 2}});
        AddRow(employee, {{"EMPLOYEE", "AMY"}, {"LASTNAME", "Amy"}});
        // The form's cursor is put on another index and on its first row on purpose. Reading and
        // writing have to find ZED by employee code, then give back this index, this record and
        // the browse state.
        employee.SetIndexName(QStringLiteral("NAME"));
        employee.First();
        const qint64 before = employee.RecNo();

        CurrentEmployee.clear();
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST3")), 0);
        CurrentEmployee = QStringLiteral("NOBODY");
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST3")), 0);
        SetEmployeeListSetting(QStringLiteral("LIST3"), 9);

        CurrentEmployee = QStringLiteral("ZED");
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST3")), 2);
        SetEmployeeListSetting(QStringLiteral("LIST3"), 5);
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST3")), 5);
        QCOMPARE(employee.IndexName(), QStringLiteral("NAME"));
        QCOMPARE(employee.RecNo(), before);
        QCOMPARE(employee.State(), TDataSetState::Browse);

        // A row held by another workstation leaves the setting as it was.
        auto other = m_fixture->Engine().Connect(QStringLiteral("OTHER on WS2"));
        TTable held(other.get());
        held.SetTableName(employee.TableName());
        held.SetIndexName(QStringLiteral("EMPLOYEE"));
        held.Open();
        QVERIFY(held.FindKey({QStringLiteral("ZED")}));
        // Editing keeps the row locked for the second connection until Cancel, so the attempt to
        // store 7 meets a locked row.
        held.Edit();
        SetEmployeeListSetting(QStringLiteral("LIST3"), 7);
        QCOMPARE(employee.State(), TDataSetState::Browse);
        held.Cancel();
        // Still 5, the value stored before the lock; the refused 7 is not written later either.
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST3")), 5);
        CurrentEmployee.clear();
    }

    // Each row gives the two switches, the exact filter text and the employees left. With both
    // switches on, E2 goes as inactive, E3 as not scheduled and E4 because its SCHEDULE is not
    // set, leaving E1 and E5.
    void employeeFilter_data()
    {
        QTest::addColumn<bool>("hideInactive");
        QTest::addColumn<bool>("scheduledOnly");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("neither")
            << false << false << "" << QStringList{"E1", "E2", "E3", "E4", "E5"};
        QTest::newRow("active") << true << false << "((INACTIVE = NULL) OR (INACTIVE = FALSE))"
                                << QStringList{"E1", "E3", "E4", "E5"};
        QTest::newRow("scheduled") << false << true << "SCHEDULE = TRUE"
                                   << QStringList{"E1", "E2", "E5"};
        QTest::newRow("both") << true << true
                              << "((INACTIVE = NULL) OR (INACTIVE = FALSE)) AND SCHEDULE = TRUE"
                              << QStringList{"E1", "E5"};
    }

    void employeeFilter()
    {
        QFETCH(bool, hideInactive);
        QFETCH(bool, scheduledOnly);
        QFETCH(QString, filter);
        QFETCH(QStringList, codes);
        TTable &employee = *m_form->Employee;
        const QString designFilter = employee.Filter();
        m_form->HideInactiveEmployees = hideInactive;
        m_form->ScheduledEmployeesOnly = scheduledOnly;
        m_form->SetEmployeeFilter();

        QCOMPARE(employee.Filter(), filter);
        // An empty text must also switch filtering off, not just leave an empty filter active.
        QCOMPARE(employee.Filtered(), !filter.isEmpty());
        // Keeps only the E rows; ZED and AMY were added to the same table by employeeListSettings.
        const QStringList shown =
            Codes(employee, "EMPLOYEE").filter(QRegularExpression(QStringLiteral("^E\\d$")));
        // Everything is put back before the last comparison, because a failing QCOMPARE leaves the
        // function at once and the later tests share this table.
        m_form->HideInactiveEmployees = false;
        m_form->ScheduledEmployeesOnly = false;
        employee.SetFilter(designFilter);
        employee.SetFiltered(true);
        QCOMPARE(shown, codes);
    }

    // Switching Filtered on brings in each table's own rule for hiding rows, and switching it off
    // shows them again. In Lookup the row with PILOT_STAT 2 disappears while the one with 1 stays.
    void recordFilterHandlers()
    {
        TTable &lookup = *m_form->Lookup;
        AddRow(lookup, {{"TYPE", "5"}, {"CODE", "GONE"}, {"PILOT_STAT", 2}});
        AddRow(lookup, {{"TYPE", "5"}, {"CODE", "KEPT"}, {"PILOT_STAT", 1}});
        // The range narrows the table to the two rows just added, and the unfiltered list proves
        // that both are there before the filter is tested.
        lookup.SetRange({QStringLiteral("5 ")}, {QStringLiteral("5 ")});
        QCOMPARE(Codes(lookup), (QStringList{"GONE", "KEPT"}));
        lookup.SetFiltered(true);
        QCOMPARE(Codes(lookup), QStringList{"KEPT"});
        lookup.SetFiltered(false);
        lookup.CancelRange();

        // The credit-card table has no handheld state; filtering it hides nothing.
        TTable &cards = *m_form->CCTran;
        cards.Open();
        AddRow(cards, {{"TROUTD", "T1"}});
        cards.SetFiltered(true);
        QCOMPARE(Codes(cards, "TROUTD"), QStringList{"T1"});
        cards.SetFiltered(false);

        // Visits numbered 0 and visits without a number are both hidden, so of three rows only P12
        // remains. Counting all three afterwards shows they were hidden, not removed.
        TTable &visit = *m_form->Visit;
        AddRow(visit, {{"VISIT", 0}, {"PATIENT", "P0"}});
        AddRow(visit, {{"VISIT", 12}, {"PATIENT", "P12"}});
        AddRow(visit, {{"PATIENT", "PNULL"}});
        visit.SetFiltered(true);
        QCOMPARE(Codes(visit, "PATIENT"), QStringList{"P12"});
        visit.SetFiltered(false);
        QCOMPARE(Codes(visit, "PATIENT").size(), 3);
    }

    // A new record must start with its defaults filled in. Each insert is cancelled, so no row
    // stays behind in the shared tables.
    void newRecordDefaults()
    {
        TTable &appt = *m_form->Appt;
        appt.Insert();
        // Tells a stored 0 from a field that was left unset.
        QVERIFY(!appt.FieldByName(QStringLiteral("REPEAT")).IsNull());
        QCOMPARE(appt.FieldByName(QStringLiteral("REPEAT")).AsInteger(), 0);
        appt.Cancel();
        TTable &immunization = *m_form->Immunization;
        immunization.Insert();
        // Comparing as a variant demands a real false; an unset field would not be equal to it.
        QCOMPARE(immunization.FieldByName(QStringLiteral("REFUSED")).Value(), QVariant(false));
        QCOMPARE(immunization.FieldByName(QStringLiteral("ILLNESS")).Value(), QVariant(false));
        immunization.Cancel();
    }
};

QTEST_MAIN(TstTableServices)
#include "tst_tableservices.moc"
