#include "../data/practicefixture.h"
#include "archivebytes.h"

#include "data/engine/query.h"
#include "data/engine/table.h"

#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "exchange/backuparchive.h"
#include "exchange/backuprun.h"
#include "exchange/backuptablefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <iostream>

namespace {

// Every row of a table in record order: its record number, then each field.
QList<QVariantList> Rows(TDatabase &db, const QString &table)
{
    TTable cursor(&db);
    cursor.SetTableName(table);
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

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Another workstation backing up: this program started again, stopped as it begins to write
// the archive until killed.
int RunChild()
{
    try {
        TDatabase db(TEngineFixture::ChildParams());
        TBackupRun::AtArchiveWriting = [](const QString &) {
            std::cout << "READY" << std::endl;
            QThread::sleep(120);
        };
        QList<int> tags;
        for (const QString &tag : qEnvironmentVariable("QUIL_CHILD_TAGS").split(u','))
            tags << tag.toInt();
        TBackupRun::Backup(db, "data", tags, qEnvironmentVariable("QUIL_CHILD_ARCHIVE"));
        return 0;
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
        return 2;
    }
}

// The entries of an archive in order, each its name and its file.
QList<QPair<QByteArray, QByteArray>> Entries(const QString &archive, const QString &folder)
{
    TJvZlibMultiple reader;
    QStringList names;
    reader.ReadEntryNames(archive, names);
    QDir().mkpath(folder);
    reader.ExtractArchive(archive, folder, false, true);
    QList<QPair<QByteArray, QByteArray>> entries;
    for (const QString &name : names)
        entries.append({name.toLatin1(), ReadFile(QDir(folder).filePath(name))});
    return entries;
}

// The tables the layout table keeps a stamp for, in order.
QStringList LayoutRows(TDatabase &db)
{
    TQuery query(&db);
    query.SetSQL(QStringLiteral("SELECT \"TABLE_NAME\" FROM \"_qm_layout\" ORDER BY 1"));
    query.Open();
    QStringList names;
    for (; !query.Eof(); query.Next())
        names << query.Fields(0).AsString();
    return names;
}

QByteArray ArchiveOf(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray bytes;
    for (const auto &[name, data] : entries)
        bytes += ArchiveEntry({}, name, data);
    return bytes;
}

} // namespace

class TestBackupRun : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_practice = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_practice);
        m_form = m_practice->Start(m_host);
        QVERIFY(m_folder.isValid());
        m_archive = m_folder.filePath(TBackupRun::ArchiveFileName());
        AddThroughOwnCursor(*m_form->Patient,
                            {{"CODE", "P1"}, {"LASTNAME", "Ames"},
                             {"NOTES", QStringLiteral("line one\r\nline two \xe9")},
                             {"CHARGES", QVariant::fromValue(TDecimal(10025, 2))}});
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "P2"}, {"LASTNAME", "Baker"}});
        AddThroughOwnCursor(*m_form->Invoice, {{"INVOICE", 1}, {"PATIENT", "P1"}});
    }
    void cleanup()
    {
        m_form.reset();
        m_practice.reset();
    }

    void restoreGivesBackTheMomentOfTheBackup()
    {
        TDatabase &db = *m_form->Database();
        db.CreateTable(QStringLiteral("other04"), QStringLiteral("CODE,Char,10"));
        AddRow(*Table("other04"), {{"CODE", "theirs"}});
        const auto patients = Rows(db, "data04");
        const auto bills = Rows(db, "data11");
        QStringList compressed;
        TBackupRun::Backup(db, "data", Tags(), m_archive,
                           [&](const QString &path) { compressed << QFileInfo(path).fileName(); });
        QVERIFY(compressed.contains("data04.adt"));
        QVERIFY(compressed.contains("data11.adt"));
        QVERIFY(!compressed.contains("other04.adt"));
        const QStringList layouts = LayoutRows(db);
        QVERIFY(layouts.contains("data04"));

        Edit(*m_form->Patient, "P1", "LASTNAME", "Changed");
        const qint64 added = AddThroughOwnCursor(*m_form->Invoice, {{"INVOICE", 2}});
        CloseAll();
        const TBackupRun::TRestoreReport restored = TBackupRun::Restore(db, "data", Tags(), m_archive, Whole);
        QVERIFY(!restored.Refused);
        QCOMPARE(restored.Restored, Tags());
        QCOMPARE(Rows(db, "data04"), patients);
        QCOMPARE(Rows(db, "data11"), bills);
        QCOMPARE(Rows(db, "other04").size(), 1);
        // The layout table names the practice's tables and no work table the restore made.
        QCOMPARE(LayoutRows(db), layouts);

        m_form->OpenFiles();
        const qint64 next = AddThroughOwnCursor(*m_form->Invoice, {{"INVOICE", 3}});
        QVERIFY2(next > added, qPrintable(QStringLiteral("%1 <= %2").arg(next).arg(added)));
        QVERIFY(next > bills.last().first().toLongLong());
    }

    // On a database server each statement is a round trip: a table's restore looks the
    // table up no more than its making, its drop and its rename need, and takes no
    // savepoint (the restore is undone whole on any failure).
    void restoreOnAServerSpendsFewStatementsATable()
    {
        TDatabase &db = *m_form->Database();
        if (!db.IsPostgres())
            QSKIP("the round trips counted are a database server's");
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        CloseAll();
        const QList<int> tags = Tags();
        int lookups = 0;
        int savepoints = 0;
        db.Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            lookups += sql.contains(QStringLiteral("pg_class")) && sql.contains(QStringLiteral("lower(?)"));
            savepoints += sql.contains(QStringLiteral("SAVEPOINT"));
        });
        auto untraced = qScopeGuard([&] { db.Driver().SetStatementTrace({}); });
        const TBackupRun::TRestoreReport restored =
            TBackupRun::Restore(db, "data", tags, m_archive, Whole);
        untraced.dismiss();
        db.Driver().SetStatementTrace({});
        const int tables = int(restored.Restored.size());
        QCOMPARE(restored.Restored, tags);
        QCOMPARE(savepoints, 0);
        QVERIFY2(lookups <= 3 * tables, qPrintable(QString::number(lookups)));
    }

    // On a database server the tables' rows are made ready on two threads ahead of the
    // connection, no more than a bound ahead: at a bound of one byte every thread waits for
    // the connection after each piece, and the table the connection sends still comes.
    void restoreOnAServerAtTheSmallestBound_data()
    {
        QTest::addColumn<qint64>("ahead");
        QTest::addColumn<qint64>("part");
        QTest::addColumn<bool>("whole");
        const qint64 ahead = TTableFile::SpoolAheadBytes;
        const qint64 part = TTableFile::SpoolPartBytes;
        QTest::newRow("one byte made ahead") << qint64(1) << part << true;
        QTest::newRow("every table in parts") << ahead << qint64(1) << true;
        QTest::newRow("in parts, one byte ahead") << qint64(1) << qint64(1) << true;
        QTest::newRow("the patients alone, in parts") << ahead << qint64(1) << false;
    }
    void restoreOnAServerAtTheSmallestBound()
    {
        QFETCH(qint64, ahead);
        QFETCH(qint64, part);
        QFETCH(bool, whole);
        TDatabase &db = *m_form->Database();
        const QList<int> tags = whole ? Tags() : QList<int>{4};
        if (!db.Driver().CopiesRows())
            QSKIP("the rows are made ready only for a database server");
        // More patients than parts, their numbers not a multiple of them.
        for (int i = 3; i <= 30; ++i)
            AddThroughOwnCursor(*m_form->Patient,
                                {{"CODE", QStringLiteral("P%1").arg(i)}, {"LASTNAME", "Cole"}});
        const auto patients = Rows(db, "data04");
        const auto bills = Rows(db, "data11");
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        Edit(*m_form->Patient, "P1", "LASTNAME", "Changed");
        CloseAll();
        const qint64 wasAhead = TTableFile::SpoolAheadBytes;
        const qint64 wasPart = TTableFile::SpoolPartBytes;
        TTableFile::SpoolAheadBytes = ahead;
        TTableFile::SpoolPartBytes = part;
        auto restoreBounds = qScopeGuard([&] {
            TTableFile::SpoolAheadBytes = wasAhead;
            TTableFile::SpoolPartBytes = wasPart;
        });
        const TBackupRun::TRestoreReport restored =
            TBackupRun::Restore(db, "data", tags, m_archive, whole ? Whole : Chosen);
        QCOMPARE(restored.Restored, tags);
        QCOMPARE(Rows(db, "data04"), patients);
        QCOMPARE(Rows(db, "data11"), bills);
        QCOMPARE(LastName(db, "P1"), QStringLiteral("Ames"));
    }

    // Only entries named exactly as the practice's own table files and stored without a
    // folder are restored.
    void restoreTakesOnlyThePracticesOwnEntries()
    {
        TDatabase &db = *m_form->Database();
        const QString mine = m_folder.filePath("mine.adt");
        WriteTableFile(db, "data04", ReadTableFileLayout(db, "data04"), mine, {});
        Edit(*m_form->Patient, "P1", "LASTNAME", "Foreign");
        const QString foreign = m_folder.filePath("foreign.adt");
        WriteTableFile(db, "data04", ReadTableFileLayout(db, "data04"), foreign, {});
        Edit(*m_form->Patient, "P1", "LASTNAME", "Now");
        WriteFile(m_archive, ArchiveEntry({}, "DATA04.ADT", ReadFile(mine))
                                 + ArchiveEntry({}, "other04.adt", ReadFile(foreign))
                                 + ArchiveEntry("..\\..\\x\\", "data04.adt", ReadFile(foreign))
                                 + ArchiveEntry({}, "olddata04.adt", ReadFile(foreign)));
        CloseAll();
        QCOMPARE(TBackupRun::Restore(db, "data", Tags(), m_archive, Chosen).Restored,
                 QList<int>{4});
        QCOMPARE(LastName(db, "P1"), QStringLiteral("Ames"));
        QVERIFY(!db.TableExists("other04"));
        QVERIFY(!db.TableExists("olddata04"));
        // The entry climbing out of the folder the archive is extracted into wrote nowhere.
        for (const QString &root : {DataRoot + "..", QDir::tempPath(), QDir::rootPath()})
            QVERIFY(!QFileInfo::exists(root + "/x/data04.adt"));
    }

    void damagedArchiveChangesNoTable_data()
    {
        QTest::addColumn<int>("cut");
        QTest::newRow("cut short in the last entry") << 5;
        QTest::newRow("Adler-32 changed") << 0;
    }

    void damagedArchiveChangesNoTable()
    {
        QFETCH(int, cut);
        TDatabase &db = *m_form->Database();
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        QByteArray bytes = ReadFile(m_archive);
        if (cut > 0)
            bytes.chop(cut);
        else
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x20);
        WriteFile(m_archive, bytes);
        Edit(*m_form->Patient, "P1", "LASTNAME", "After");
        const auto patients = Rows(db, "data04");
        CloseAll();
        QVERIFY_THROWS_EXCEPTION(EArchiveError,
                                 TBackupRun::Restore(db, "data", Tags(), m_archive, Whole));
        QCOMPARE(Rows(db, "data04"), patients);
    }

    // One byte of one entry's name damaged: that table is not in the archive any more. A
    // whole practice is then refused before anything is loaded, since the other tables would
    // go back to the day of the backup beside that one of today; chosen tables are taken
    // from what the archive holds.
    void damagedEntryNameRefusesTheWholePractice_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("at");
        QTest::addColumn<char>("by");
        QTest::addColumn<int>("tag"); // the table the archive then lacks
        QTest::newRow("a letter") << QByteArray("data04.adt") << 1 << 'b' << 4;
        QTest::newRow("a digit naming another table") << QByteArray("data11.adt") << 5 << '4'
                                                      << 11;
        QTest::newRow("a folder separator") << QByteArray("data04.adt") << 6 << '/' << 4;
        QTest::newRow("the practice record") << QByteArray("data01.adt") << 9 << 'x' << 1;
    }

    void damagedEntryNameRefusesTheWholePractice()
    {
        QFETCH(QByteArray, entry);
        QFETCH(int, at);
        QFETCH(char, by);
        QFETCH(int, tag);
        TDatabase &db = *m_form->Database();
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        const QByteArray damaged = WithNameByte(ReadFile(m_archive), entry, at, by);
        QVERIFY(!damaged.isEmpty());
        WriteFile(m_archive, damaged);
        // Every table that changes after the backup: the damaged one and others.
        Edit(*m_form->Patient, "P1", "LASTNAME", "After");
        AddThroughOwnCursor(*m_form->Invoice, {{"INVOICE", 2}, {"PATIENT", "P2"}});
        {
            TTable firm(&db);
            CloneTableSettings(firm, *m_form->Firm);
            firm.Open();
            firm.Edit();
            firm.FieldByName("BACK_PATH").SetAsString("after the backup");
            firm.Post();
        }
        const auto before = AllRows();
        CloseAll();

        const TBackupRun::TRestoreReport whole =
            TBackupRun::Restore(db, "data", Tags(), m_archive, Whole);
        QVERIFY(whole.Refused);
        QCOMPARE(whole.Missing, QList<int>{tag});
        QVERIFY(whole.Restored.isEmpty());
        const QString changed = ChangedTable(before);
        QVERIFY2(changed.isEmpty(), qPrintable(changed));

        const int other = tag == 11 ? 4 : 11;
        const TBackupRun::TRestoreReport chosen =
            TBackupRun::Restore(db, "data", {tag, other}, m_archive, Chosen);
        QVERIFY(!chosen.Refused);
        QCOMPARE(chosen.Missing, QList<int>{tag});
        QCOMPARE(chosen.Restored, QList<int>{other});
        QCOMPARE(Rows(db, SqlName(tag)), before.value(tag));
        QVERIFY(Rows(db, SqlName(other)) != before.value(other));
    }

    // Archives made by hand or damaged so that each entry still reads whole: a table stored
    // twice, another table's rows under the bills' name (another table's file, the archived
    // bills' file of the same columns, and a file of the bills' table name holding the
    // patients' columns), and an entry that is no table file. Each is refused before anything is loaded, saying what is wrong.
    void handMadeArchivesAreRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("message"); // of the exception, when one is thrown
        QTest::newRow("the bills twice") << "twice" << int(TBackupRun::TRefusal::Twice) << "";
        QTest::newRow("the lines' file under the bills' name")
            << "lines" << int(TBackupRun::TRefusal::NotThatTable) << "";
        QTest::newRow("the archived bills' file under the bills' name")
            << "archived" << int(TBackupRun::TRefusal::NotThatTable) << "";
        QTest::newRow("the patients' columns as the bills' table")
            << "columns" << int(TBackupRun::TRefusal::NotThatTable) << "";
        QTest::newRow("no table file")
            << "garbage" << int(TBackupRun::TRefusal::None)
            << "The entry data11.adt of the backup archive is not a table file this practice "
               "can read: it is damaged, was made by another program, or was written under "
               "another data key.";
    }

    void handMadeArchivesAreRefused()
    {
        QFETCH(QString, fault);
        QFETCH(int, refusal);
        QFETCH(QString, message);
        TDatabase &db = *m_form->Database();
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        auto entries = Entries(m_archive, m_folder.filePath("entries"));
        const auto at = [&](const QByteArray &name) {
            for (qsizetype i = 0; i < entries.size(); ++i)
                if (entries[i].first == name)
                    return i;
            return qsizetype(-1);
        };
        const qsizetype bills = at("data11.adt");
        QVERIFY(bills >= 0 && at("data12.adt") >= 0 && at("data44.adt") >= 0);
        if (fault == u"twice") {
            AddThroughOwnCursor(*m_form->Invoice, {{"INVOICE", 7}, {"PATIENT", "P2"}});
            const QString later = m_folder.filePath("later.adt");
            WriteTableFile(db, "data11", ReadTableFileLayout(db, "data11"), later, {});
            entries.append({"data11.adt", ReadFile(later)});
        } else if (fault == u"lines") {
            entries[bills].second = entries[at("data12.adt")].second;
        } else if (fault == u"archived") {
            // The bills' own columns, under another table's name.
            entries[bills].second = entries[at("data44.adt")].second;
        } else if (fault == u"columns") {
            TConnectionParams params;
            params.DataRoot = m_folder.filePath("scratch");
            QVERIFY(QDir().mkpath(params.DataRoot));
            TDatabase scratch(params);
            ReplaceTable(db, "data04", scratch, "data11");
            const QString path = m_folder.filePath("patients.adt");
            WriteTableFile(scratch, "data11", ReadTableFileLayout(scratch, "data11"), path, {});
            entries[bills].second = ReadFile(path);
        } else {
            entries[bills].second = QByteArray(8192, 'x');
        }
        WriteFile(m_archive, ArchiveOf(entries));
        const auto before = ChangedAfterTheBackup();

        try {
            const TBackupRun::TRestoreReport report =
                TBackupRun::Restore(db, "data", Tags(), m_archive, Whole);
            QVERIFY(message.isEmpty());
            QVERIFY(report.Refused);
            QCOMPARE(int(report.Refusal), refusal);
            QCOMPARE(report.Table, 11);
            QVERIFY(report.Restored.isEmpty());
        } catch (const EArchiveError &error) {
            QCOMPARE(error.Message(), message);
        }
        const QString changed = ChangedTable(before);
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
    }

    // A row of the bills' table file holds an amount wider than its field (a hand-made or
    // damaged file) well into the table's rows, after other tables went in: the restore
    // fails, every table is as it was, and the connection then restores the archive as it
    // was made.
    void rowRefusedPartWayLeavesEveryTable_data()
    {
        QTest::addColumn<bool>("amount");
        // Refused as the row is read (the number fits no field of its kind; on a database
        // server on the thread that makes the rows ready)...
        QTest::newRow("amount no field holds") << true;
        // ...and by the connection, as the bills' rows start to go.
        QTest::newRow("connection fails") << false;
    }
    void rowRefusedPartWayLeavesEveryTable()
    {
        QFETCH(bool, amount);
        TDatabase &db = *m_form->Database();
        QVERIFY(Tags().indexOf(11) > 0);
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        const QDir place(m_folder.filePath(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(place.path()));
        const QString good = place.filePath("good.qbk");
        QVERIFY(QFile::copy(m_archive, good));
        auto entries = Entries(m_archive, place.filePath("entries"));
        qsizetype bills = -1;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].first == "data11.adt")
                bills = i;
        QVERIFY(bills >= 0);

        TConnectionParams params;
        params.DataRoot = place.filePath("scratch");
        QVERIFY(QDir().mkpath(params.DataRoot));
        {
            TDatabase scratch(params);
            ReplaceTable(db, "data11", scratch, "data11");
            QString field;
            for (const TFieldDef &def : scratch.TableInfo("data11", true)->Fields)
                if (def.Kind == TFieldKind::Numeric && field.isEmpty())
                    field = def.Name;
            QVERIFY(!field.isEmpty());
            // Far more rows than one piece of the stream holds, the refused one the last.
            const QString table = TSqlDriver::QuoteIdentifier(SqlName(11));
            const QString recno = TSqlDriver::QuoteIdentifier(RecnoColumn);
            scratch.Driver().Execute(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 3000) INSERT INTO %1 (%2, %3) SELECT 1000 + i, i "
                               "FROM n")
                    .arg(table, recno, TSqlDriver::QuoteIdentifier(field)));
            const QString path = place.filePath("bills.adt");
            WriteTableFile(scratch, "data11", ReadTableFileLayout(scratch, "data11"), path, {});
            // The program writes no such amount: the file itself is changed.
            TConnectionParams file;
            file.DataRoot = place.filePath("file");
            const QString opened = QDir(file.DataRoot).filePath(TSqliteDriver::DatabaseFileName());
            QVERIFY(QDir().mkpath(file.DataRoot) && QFile::rename(path, opened));
            if (amount)
                TDatabase(file).Driver().Execute(
                    QStringLiteral("UPDATE %1 SET %2 = 900000000000000000 WHERE %3 = 4000")
                        .arg(table, TSqlDriver::QuoteIdentifier(field), recno));
            entries[bills].second = ReadFile(opened);
        }
        WriteFile(m_archive, ArchiveOf(entries));
        const auto before = ChangedAfterTheBackup();

        if (!amount)
            db.Driver().SetStatementTrace([](const QString &sql, const TSqlParams &) {
                if ((sql.startsWith(u"COPY") || sql.startsWith(u"INSERT"))
                    && sql.contains(u"data11\""))
                    throw EDatabaseError(QStringLiteral("The connection was lost"));
            });
        auto untraced = qScopeGuard([&] { db.Driver().SetStatementTrace({}); });
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 TBackupRun::Restore(db, "data", Tags(), m_archive, Whole));
        db.Driver().SetStatementTrace({});
        const QString changed = ChangedTable(before);
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        const TBackupRun::TRestoreReport restored =
            TBackupRun::Restore(db, "data", Tags(), good, Whole);
        QCOMPARE(restored.Restored, Tags());
        QCOMPARE(LastName(db, "P1"), QStringLiteral("Ames"));
    }

    // A backup killed as it writes leaves its temporary archive beside the real one and its
    // table files in the temporary folder; the next backup removes both, but not those of a
    // backup still running.
    void killedBackupLeavesNothingBehind()
    {
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QByteArray was = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&] {
            if (was.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", was);
        });
        const auto partials = [&] {
            return QDir(m_folder.path())
                .entryList({TJvZlibMultiple::PartialNamePattern(m_archive)}, QDir::Files);
        };
        const auto workFolders = [&] {
            return QDir(temporary.path())
                .entryList({TBackupRun::WorkFolderPrefix + u'*'}, QDir::Dirs);
        };
        TDatabase &db = *m_form->Database();
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        auto other = m_practice->Engine().StartChild(
            QStringLiteral("backup"), QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_ARCHIVE", m_archive}, {"QUIL_CHILD_TAGS", QStringLiteral("4,11")}});
        QVERIFY(other);
        const auto stop = qScopeGuard([&] {
            other->kill();
            other->waitForFinished(10000);
        });
        QCOMPARE(partials().size(), 1);
        QCOMPARE(workFolders().size(), 1);

        TBackupRun::Backup(db, "data", Tags(), m_archive);
        QCOMPARE(partials().size(), 1);
        QCOMPARE(workFolders().size(), 1);

        other->kill();
        QVERIFY(other->waitForFinished(10000));
        TBackupRun::Backup(db, "data", Tags(), m_archive);
        QCOMPARE(partials(), QStringList{});
        QCOMPARE(workFolders(), QStringList{});
        TJvZlibMultiple().CheckArchive(m_archive);
    }

    // A backup reads one moment of the data: a workstation writing meanwhile is not held
    // up, and its bill, posted after the patients were read, is not in the archive.
    void backupIsOneSnapshotThatBlocksNoWriter()
    {
        TDatabase &db = *m_form->Database();
        const auto bills = Rows(db, "data11");
        auto other = m_practice->Engine().Connect(QStringLiteral("OTHER on WS2"));
        bool wrote = false;
        TBackupRun::Backup(db, "data", {4, 11}, m_archive, [&](const QString &path) {
            if (!path.endsWith("data11.adt"))
                return;
            TTable bill(other.get());
            bill.SetTableName("data11");
            bill.Open();
            AddRow(bill, {{"INVOICE", 9}});
            wrote = true;
        });
        QVERIFY(wrote);
        QCOMPARE(Rows(db, "data11").size(), bills.size() + 1);
        CloseAll();
        TBackupRun::Restore(db, "data", {11}, m_archive, Chosen);
        QCOMPARE(Rows(db, "data11"), bills);
    }

    void tableFilesOfAKeyNeedTheKey()
    {
        TConnectionParams probe;
        probe.DataRoot = m_folder.filePath("probe");
        if (!TDatabase(probe).SupportsEncryption())
            QSKIP("the embedded engine is built without encryption");
        TDatabase &db = *m_form->Database();
        const QString path = m_folder.filePath("data04.adt");
        WriteTableFile(db, "data04", ReadTableFileLayout(db, "data04"), path, "practice key");
        QVERIFY(!ReadFile(path).contains("Ames"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, LoadTableFile(path, {}, db, "copy4"));
        LoadTableFile(path, "practice key", db, "copy4");
        QCOMPARE(Rows(db, "copy4"), Rows(db, "data04"));
    }

    // An encrypted practice restores its own archive: its table files, the cipher's output, do
    // not compress, and pass the bound that refuses an entry inflating well past its stream.
    void encryptedPracticeRestoresItsOwnArchive()
    {
        TConnectionParams params;
        params.DataRoot = m_folder.filePath("keyed");
        QVERIFY(QDir().mkpath(params.DataRoot));
        params.Key = "practice key";
        TDatabase keyed(params);
        if (!keyed.SupportsEncryption())
            QSKIP("the embedded engine is built without encryption");
        keyed.CreateTable(SqlName(4), QStringLiteral("CODE,Char,10;LASTNAME,Char,20"),
                          {{"CODE", "CODE", false}});
        {
            TTable patients(&keyed);
            patients.SetTableName(SqlName(4));
            patients.Open();
            TTransaction transaction(keyed);
            for (int i = 0; i < 3000; ++i)
                AddRow(patients, {{"CODE", QString::number(i)}, {"LASTNAME", "Ames"}});
            transaction.Commit();
        }
        const auto before = Rows(keyed, SqlName(4));
        const QString archive = m_folder.filePath("keyed.qbk");
        TBackupRun::Backup(keyed, "data", {4}, archive);
        QVERIFY(!ReadFile(archive).contains("Ames"));
        QVERIFY(QFileInfo(archive).size() > 64 * 1024);
        const TBackupRun::TRestoreReport report =
            TBackupRun::Restore(keyed, "data", {4}, archive, Whole);
        QVERIFY(!report.Refused);
        QCOMPARE(Rows(keyed, SqlName(4)), before);
    }

private:
    static constexpr TBackupRun::TScope Whole = TBackupRun::TScope::WholePractice;
    static constexpr TBackupRun::TScope Chosen = TBackupRun::TScope::ChosenTables;

    static QString SqlName(int tag)
    {
        return TDatabase::SqlTableName(TableFileName("data", tag));
    }
    QList<int> Tags() const
    {
        QList<int> tags;
        for (const TTable *table : m_form->Tables())
            if (table->Tag() > 0 && m_form->Database()->TableExists(table->SqlName()))
                tags << table->Tag();
        return tags;
    }
    // Every practice table's rows by tag.
    QHash<int, QList<QVariantList>> AllRows()
    {
        QHash<int, QList<QVariantList>> rows;
        for (const int table : Tags())
            rows.insert(table, Rows(*m_form->Database(), SqlName(table)));
        return rows;
    }
    // The first table whose rows differ from before; empty when none does.
    QString ChangedTable(const QHash<int, QList<QVariantList>> &before)
    {
        for (const int table : Tags())
            if (Rows(*m_form->Database(), SqlName(table)) != before.value(table))
                return SqlName(table);
        return {};
    }
    // A patient and the bills changed after a backup; the rows then, the cursors closed.
    QHash<int, QList<QVariantList>> ChangedAfterTheBackup()
    {
        Edit(*m_form->Patient, "P1", "LASTNAME", "After");
        AddThroughOwnCursor(*m_form->Invoice, {{"INVOICE", 8}, {"PATIENT", "P1"}});
        auto rows = AllRows();
        CloseAll();
        return rows;
    }
    std::unique_ptr<TTable> Table(const QString &name)
    {
        auto table = std::make_unique<TTable>(m_form->Database());
        table->SetTableName(name);
        table->Open();
        return table;
    }
    void Edit(TTable &shared, const QString &code, const QString &field, const QString &value)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            if (cursor.FieldByName("CODE").AsString() == code) {
                cursor.Edit();
                cursor.FieldByName(field).SetAsString(value);
                cursor.Post();
                return;
            }
        }
        QFAIL("no such row");
    }
    QString LastName(TDatabase &db, const QString &code)
    {
        for (const QVariantList &row : Rows(db, "data04")) {
            TTable probe(&db);
            probe.SetTableName("data04");
            probe.Open();
            const int code_ = probe.FieldIndex("CODE") + 1;
            const int name = probe.FieldIndex("LASTNAME") + 1;
            if (row[code_].toString() == code)
                return row[name].toString();
        }
        return {};
    }
    void CloseAll()
    {
        for (TTable *table : m_form->Tables())
            table->Close();
    }

    TFakeFileFormHost m_host;
    std::unique_ptr<TPracticeFixture> m_practice;
    std::unique_ptr<TFileForm> m_form;
    QTemporaryDir m_folder;
    QString m_archive;
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TestBackupRun test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backuprun.moc"
