#include "enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <iostream>

#include <sys/stat.h>

// Locks, transactions and files as other workstations meet them.

namespace {

const QString Table = QStringLiteral("data04");
const TFieldDefs Fields = ParseFieldDefinitions("CODE,Char,10;LASTNAME,Char,20;STATUS,Numeric,2,0");
// Long, and not ASCII: a holder's name reaches the others whole.
const QString LongHolder = QStringLiteral(
    "ŁUKASZ ŻÓŁKIEWSKI-BRZĘCZYSZCZYKIEWICZ on RECEPTION WORKSTATION 7 OF THE NORTH WING");

void Fill(TDatabase &db, int rows = 5)
{
    db.CreateTable(Table, Fields, {{"CODE", "CODE", false}});
    TTable table(&db);
    table.SetTableName(Table);
    table.Open();
    for (int i = 1; i <= rows; ++i) {
        table.Append();
        table.FieldByName("CODE").SetAsString(QString::number(i));
        table.FieldByName("STATUS").SetAsInteger(0);
        table.Post();
    }
}

// Locks and unlocks record 1 over and over for a while, as two workstations
// after the same patient would. Each refusal must name the other one.
struct TContention
{
    int Locks = 0;
    int Refusals = 0;
    QStringList Unnamed; // messages of refusals that did not name the other

    QString Text() const
    {
        return QStringLiteral("%1 locks, %2 refusals, %3 without the holder: %4")
            .arg(Locks)
            .arg(Refusals)
            .arg(Unnamed.size())
            .arg(Unnamed.mid(0, 3).join(u"; "));
    }
};

TContention Contend(TTable &table, const QString &other, int milliseconds)
{
    TContention result;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        try {
            table.LockRecord();
            ++result.Locks;
            table.UnlockRecord();
        } catch (const ERecordLocked &locked) {
            ++result.Refusals;
            if (locked.Holder() != other || !locked.Message().contains(other))
                result.Unnamed << locked.Message();
        }
    }
    return result;
}

const int ContendMs = 1500;

// The test program doubles as the other workstation: started with --child it
// holds a record, or keeps a transaction open, says READY and waits to be killed;
// or contends for record 1 and says how it went.
int RunChild()
{
    const TConnectionParams params = TEngineFixture::ChildParams();
    try {
        TDatabase db(params);
        TTable table(&db);
        table.SetTableName(Table);
        table.Open();
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"count") {
            std::cout << "COUNT " << table.RecordCount() << std::endl;
            return 0;
        }
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"contend") {
            if (!table.GotoRecord(1))
                return 3;
            std::cout << "READY" << std::endl;
            const TContention result =
                Contend(table, qEnvironmentVariable("QUIL_CHILD_OTHER"), ContendMs);
            std::cout << "RESULT " << result.Unnamed.size() << ' ' << result.Refusals << ' '
                      << result.Text().toStdString() << std::endl;
            return 0;
        }
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"hold") {
            if (!table.GotoRecord(qEnvironmentVariable("QUIL_CHILD_RECNO").toLongLong()))
                return 3;
            table.Edit();
        } else {
            db.StartTransaction();
            table.Append();
            table.FieldByName("CODE").SetAsString(QStringLiteral("LONG"));
            table.Post();
        }
        std::cout << "READY" << std::endl;
        QThread::sleep(120);
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

std::unique_ptr<QProcess> StartChild(TEngineFixture &fixture, const QString &mode,
                                     const QString &holder, qint64 recno = 0)
{
    return fixture.StartChild(mode, holder, {{"QUIL_CHILD_RECNO", QString::number(recno)}});
}

std::unique_ptr<TTable> OpenTable(TDatabase &db)
{
    auto table = std::make_unique<TTable>(&db);
    table->SetTableName(Table);
    table->Open();
    return table;
}

QString HolderOfEdit(TTable &table)
{
    try {
        table.Edit();
        table.Cancel();
    } catch (const ERecordLocked &locked) {
        return locked.Holder();
    }
    return QStringLiteral("(not locked)");
}

QString HolderOfExclusiveOpen(TDatabase &db)
{
    TTable table(&db);
    table.SetTableName(Table);
    table.SetExclusive(true);
    try {
        table.Open();
    } catch (const ERecordLocked &locked) {
        return locked.Holder();
    }
    return QStringLiteral("(not locked)");
}

} // namespace

class TstTableLocks : public QObject
{
    Q_OBJECT

private slots:
    void lockMessagesNameTheActualHolder()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db);
        auto opened = OpenTable(*db);
        TTable &table = *opened;

        // Another process holds record 2 under a long name with letters past ASCII.
        auto child = StartChild(fixture, "hold", LongHolder, 2);
        QVERIFY(child);
        QVERIFY(table.GotoRecord(2));
        QCOMPARE(HolderOfEdit(table), LongHolder);
        QVERIFY(fixture.StopChild(*child));

        // A slot is cleared when its lock goes: the next holder of a record is
        // named, never the one before.
        auto bob = fixture.Connect("BOB on BILLING");
        auto cy = fixture.Connect("CY on WARD");
        TTable bobs(bob.get());
        bobs.SetTableName(Table);
        bobs.Open();
        TTable cys(cy.get());
        cys.SetTableName(Table);
        cys.Open();
        QVERIFY(bobs.GotoRecord(3));
        bobs.LockRecord();
        QVERIFY(table.GotoRecord(3));
        QCOMPARE(HolderOfEdit(table), QStringLiteral("BOB on BILLING"));
        bobs.UnlockRecord();
        QVERIFY(cys.GotoRecord(3));
        cys.LockRecord();
        QCOMPARE(HolderOfEdit(table), QStringLiteral("CY on WARD"));
        cys.UnlockRecord();
        QCOMPARE(HolderOfEdit(table), QStringLiteral("(not locked)"));

        // An exclusive open refused because others have the table open names
        // one of them, not an exclusive user who has long gone.
        cys.Close();
        bobs.Close();
        table.Close();
        {
            TTable exclusive(cy.get());
            exclusive.SetTableName(Table);
            exclusive.SetExclusive(true);
            exclusive.Open();
            QCOMPARE(HolderOfExclusiveOpen(*bob), QStringLiteral("CY on WARD"));
        }
        bobs.Open();
        QCOMPARE(HolderOfExclusiveOpen(*cy), QStringLiteral("BOB on BILLING"));
        bobs.Close();
        QCOMPARE(HolderOfExclusiveOpen(*cy), QStringLiteral("(not locked)"));
    }

    // Two cursors of one workstation on one row (a bill's responsible party and its patient)
    // both hold it; the row stays held for the others until the last of them lets go.
    void cursorsOfOneWorkstationShareARowsLock()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db);
        auto party = OpenTable(*db);
        auto patient = OpenTable(*db);
        auto bob = fixture.Connect("BOB on BILLING");
        auto bobs = OpenTable(*bob);
        QVERIFY(bobs->GotoRecord(2));

        QVERIFY(party->GotoRecord(2));
        party->Edit();
        QVERIFY(patient->GotoRecord(2));
        patient->LockRecord();
        patient->Edit();
        patient->FieldByName("STATUS").SetAsInteger(1);
        patient->Post();
        patient->UnlockRecord();
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("ANN on FRONTDESK"));
        party->FieldByName("LASTNAME").SetAsString(QStringLiteral("DOE"));
        party->Post();
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));

        // The other way round: the first to let go is the one that took it first.
        patient->LockRecord();
        party->LockRecord();
        patient->UnlockRecord();
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("ANN on FRONTDESK"));
        party->UnlockRecord();
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));
        bobs->Refresh();
        QCOMPARE(bobs->FieldByName("STATUS").AsInteger(), 1);
        QCOMPARE(bobs->FieldByName("LASTNAME").AsString(), QStringLiteral("DOE"));
    }

    // Many rows locked together count with the rows the workstation holds one by one: a batch
    // another workstation refuses leaves none of its rows locked or believed held, and a
    // batch over a row another cursor holds leaves that row held when the batch lets go.
    void batchLocksCountWithSingleOnes()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db);
        auto party = OpenTable(*db);
        auto batch = OpenTable(*db);
        auto bob = fixture.Connect("BOB on BILLING");
        auto bobs = OpenTable(*bob);

        QVERIFY(bobs->GotoRecord(3));
        bobs->LockRecord();
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, batch->EditRecords({1, 2, 3}, [] {}));
        bobs->UnlockRecord();
        QVERIFY(bobs->GotoRecord(1));
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));
        QVERIFY(party->GotoRecord(1));
        party->LockRecord();
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("ANN on FRONTDESK"));

        batch->EditRecords({1, 2}, [&] { batch->FieldByName("STATUS").SetAsInteger(5); });
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("ANN on FRONTDESK"));
        party->UnlockRecord();
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));
        QVERIFY(bobs->GotoRecord(2));
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));
        bobs->Refresh();
        QCOMPARE(bobs->FieldByName("STATUS").AsInteger(), 5);
    }

    // A batch locks more rows than the lock file has slots to name holders in: the rows past
    // them are locked all the same, unnamed; once the batch lets go, its slots name the next
    // holders again.
    void batchPastTheNamedSlots()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("client/server locks live in the server, not in files");
        auto db = fixture.Connect("ANN on FRONTDESK");
        constexpr int Rows = 600;
        Fill(*db, Rows);
        auto batch = OpenTable(*db);
        auto party = OpenTable(*db);
        auto bob = fixture.Connect("BOB on BILLING");
        auto bobs = OpenTable(*bob);
        QList<qint64> all;
        for (qint64 recno = 1; recno <= Rows; ++recno)
            all << recno;
        QStringList during;
        batch->EditRecords(all, [&] {
            if (!during.isEmpty())
                return;
            for (const qint64 recno : {qint64(1), qint64(Rows)}) {
                QVERIFY(bobs->GotoRecord(recno));
                during << HolderOfEdit(*bobs);
            }
        });
        QCOMPARE(during, (QStringList{QStringLiteral("ANN on FRONTDESK"), QString()}));
        QVERIFY(bobs->GotoRecord(Rows));
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));
        QVERIFY(party->GotoRecord(Rows));
        party->LockRecord();
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("ANN on FRONTDESK"));
    }

    // A window's tables go after the window's own destructor: a destroyed table runs none of
    // its handlers and sends no signal (destroyed() included), and none of them can keep it
    // open, yet the record it held, the one in edit (unposted) and its open go with it.
    void destroyedTableTellsNobodyAndLetsGo()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db);
        auto bob = fixture.Connect("BOB on BILLING");
        auto bobs = OpenTable(*bob);

        auto table = OpenTable(*db);
        QVERIFY(table->GotoRecord(2));
        table->LockRecord();
        QVERIFY(table->GotoRecord(3));
        table->Edit();
        table->FieldByName("LASTNAME").SetAsString(QStringLiteral("UNPOSTED"));
        QVERIFY(bobs->GotoRecord(2));
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("ANN on FRONTDESK"));

        QStringList heard;
        const auto note = [&heard](const char *what) {
            return [&heard, what](TTable &) { heard << QString::fromLatin1(what); };
        };
        table->BeforeCancel = note("BeforeCancel");
        table->AfterCancel = note("AfterCancel");
        table->AfterClose = note("AfterClose");
        table->BeforeScroll = note("BeforeScroll");
        table->AfterScroll = note("AfterScroll");
        table->OnCalcFields = note("OnCalcFields");
        // A handler that refuses the close would have kept the locks until the connection went.
        table->BeforeClose = [&heard](TTable &) {
            heard << QStringLiteral("BeforeClose");
            Abort();
        };
        QObject listener;
        QObject::connect(table.get(), &TTable::StateChanged, &listener,
                         [&heard] { heard << QStringLiteral("StateChanged"); });
        QObject::connect(table.get(), &TTable::RecordChanged, &listener,
                         [&heard] { heard << QStringLiteral("RecordChanged"); });
        QObject::connect(table.get(), &TTable::DataChanged, &listener,
                         [&heard] { heard << QStringLiteral("DataChanged"); });
        QObject::connect(table.get(), &QObject::destroyed, &listener,
                         [&heard] { heard << QStringLiteral("destroyed"); });

        table.reset();
        QVERIFY2(heard.isEmpty(), qPrintable(heard.join(u", ")));
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));
        QVERIFY(bobs->GotoRecord(3));
        QCOMPARE(HolderOfEdit(*bobs), QStringLiteral("(not locked)"));
        bobs->Refresh();
        QCOMPARE(bobs->FieldByName("LASTNAME").AsString(), QString());
        bobs->Close();
        QCOMPARE(HolderOfExclusiveOpen(*bob), QStringLiteral("(not locked)"));
    }

    // Two workstations after one record many times: whenever one is refused, the
    // message names the other, also when it let go a moment after the refusal.
    void everyRefusalNamesTheHolder()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        const QString mine = QStringLiteral("ANN on FRONTDESK");
        const QString theirs = QStringLiteral("BOB on BILLING");
        auto db = fixture.Connect(mine);
        Fill(*db);
        auto opened = OpenTable(*db);
        QVERIFY(opened->GotoRecord(1));
        auto child = fixture.StartChild("contend", theirs, {{"QUIL_CHILD_OTHER", mine}});
        QVERIFY(child);
        const TContention here = Contend(*opened, theirs, ContendMs);
        QVERIFY(child->waitForFinished(30000));
        const QByteArray report = child->readAllStandardOutput().trimmed();
        QCOMPARE(child->exitCode(), 0);
        const QList<QByteArray> words = report.split(' ');
        QVERIFY2(words.size() > 3 && words[0] == "RESULT", report.constData());
        QVERIFY2(here.Unnamed.isEmpty(), qPrintable(here.Text()));
        QVERIFY2(words[1] == "0", report.constData());
        // The two did meet: otherwise nothing above was tried.
        QVERIFY2(here.Refusals + words[2].toInt() > 0, qPrintable(here.Text()));
    }

    void lockFilesStaySmall()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("client/server locks live in the server, not in files");
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db, 3);
        TTable table(db.get());
        table.SetTableName(Table);
        table.Open();
        QVERIFY(table.GotoRecord(3));
        table.LockRecord();
        const QString path = QDir(fixture.Params().DataRoot).filePath("locks/data04.lck");
        QVERIFY(QFile::exists(path));
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY2(status.st_size <= 128 * 1024, qPrintable(QString::number(status.st_size)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("ANN on FRONTDESK"));
        table.UnlockRecord();
        table.Close();
        file.seek(0);
        QVERIFY(!file.readAll().contains("ANN on FRONTDESK"));

        // The old layout kept names far out in a sparse region: the next workstation to
        // open the file cuts it down.
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.seek(64 * 1024 * 1024));
            old.write("OLD NAME");
        }
        auto other = fixture.Connect("BOB on BILLING");
        TTable theirs(other.get());
        theirs.SetTableName(Table);
        theirs.Open();
        QVERIFY(theirs.GotoRecord(2));
        theirs.LockRecord();
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY2(status.st_size <= 128 * 1024, qPrintable(QString::number(status.st_size)));
        table.Open();
        QVERIFY(table.GotoRecord(2));
        QCOMPARE(HolderOfEdit(table), QStringLiteral("BOB on BILLING"));
    }

    void failedWriteInTransactionUndoesOnlyItself()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db);
        db->Driver().Execute(QStringLiteral("CREATE UNIQUE INDEX data04_unique ON data04 (\"CODE\")"));
        auto other = fixture.Connect("BOB on BILLING");
        TTable table(db.get());
        table.SetTableName(Table);
        table.Open();
        TTable theirs(other.get());
        theirs.SetTableName(Table);
        theirs.Open();

        db->StartTransaction();
        table.Append();
        table.FieldByName("CODE").SetAsString("6");
        table.Post();
        QVERIFY(table.GotoRecord(1));
        table.Edit();
        table.FieldByName("CODE").SetAsString("2");
        try {
            table.Post();
            QFAIL("a duplicate key was stored");
        } catch (const EDatabaseError &error) {
            // The user's message carries no SQL; the statement stays for developers.
            QVERIFY2(!error.Message().contains("UPDATE"), qPrintable(error.Message()));
            QVERIFY2(error.Detail().contains("UPDATE"), qPrintable(error.Detail()));
        }
        table.Cancel();
        // The record is free again at once, transaction or not.
        QVERIFY(theirs.GotoRecord(1));
        theirs.Edit();
        theirs.Cancel();
        // The transaction goes on: its earlier and later work is kept.
        table.Edit();
        table.FieldByName("LASTNAME").SetAsString("Kept");
        table.Post();
        table.Append();
        table.FieldByName("CODE").SetAsString("3");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, table.Post());
        table.Cancel();
        db->Commit();
        theirs.Refresh();
        QCOMPARE(theirs.FieldByName("LASTNAME").AsString(), QStringLiteral("Kept"));
        QCOMPARE(theirs.RecordCount(), 6);

        // A transaction that something else has failed still lets its record
        // locks go; they are never kept for the rest of the session.
        db->StartTransaction();
        QVERIFY(table.GotoRecord(4));
        table.Edit();
        TQuery broken(db.get());
        broken.SetSQL(QStringLiteral("SELECT * FROM no_such_table"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, broken.Open());
        table.Cancel();
        db->Rollback();
        QVERIFY(theirs.GotoRecord(4));
        theirs.Edit();
        theirs.Cancel();
        table.Edit();
        table.Cancel();
        QVERIFY(theirs.GotoRecord(4));
        theirs.Edit();
        theirs.Cancel();

        // The server drops a failed transaction whole: its commit says so.
        if (fixture.IsPostgres()) {
            db->StartTransaction();
            table.Edit();
            table.FieldByName("LASTNAME").SetAsString("Lost");
            table.Post();
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, broken.Open());
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, db->Commit());
            QVERIFY(!db->InTransaction());
            theirs.Refresh();
            QVERIFY(theirs.FieldByName("LASTNAME").AsString().isEmpty());
        }
    }

    // A handler that writes elsewhere before a post or delete, run by AroundWrite inside
    // one transaction with the write: a refused write takes the handler's row back.
    void aroundWriteTakesHandlersWorkBack()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db);
        db->Driver().Execute(QStringLiteral("CREATE UNIQUE INDEX data04_unique ON data04 (\"CODE\")"));
        db->CreateTable("data05", Fields);
        auto other = fixture.Connect("BOB on BILLING");
        auto table = OpenTable(*db);
        auto theirs = OpenTable(*other);
        TTable side(db.get());
        side.SetTableName("data05");
        side.Open();
        const auto writeSide = [&](TTable &) {
            side.Append();
            side.FieldByName("CODE").SetAsString("SIDE");
            side.Post();
        };
        table->BeforePost = writeSide;
        table->BeforeDelete = writeSide;
        int wrapped = 0;
        table->AroundWrite = [&](TTable &, const std::function<void()> &work) {
            ++wrapped;
            TTransaction transaction(*db);
            work();
            transaction.Commit();
        };
        const auto sideRows = [&] {
            side.Refresh();
            return side.RecordCount();
        };

        QVERIFY(table->GotoRecord(1));
        table->Edit();
        table->FieldByName("CODE").SetAsString("2");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, table->Post());
        table->Cancel();
        QCOMPARE(wrapped, 1);
        QCOMPARE(sideRows(), 0);

        QVERIFY(theirs->GotoRecord(3));
        theirs->Edit();
        QVERIFY(table->GotoRecord(3));
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, table->Delete());
        QCOMPARE(wrapped, 2);
        QCOMPARE(sideRows(), 0);
        theirs->Cancel();

        table->Delete();
        QCOMPARE(wrapped, 3);
        QCOMPARE(sideRows(), 1);
        QCOMPARE(table->RecordCount(), 4);
    }

    void busyDataSaysSoWithoutSql()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db);
        auto opened = OpenTable(*db);
        TTable &table = *opened;
        auto child = StartChild(fixture, "transaction", "BATCH on SERVER");
        QVERIFY(child);
        table.Append();
        table.FieldByName("CODE").SetAsString("7");
        try {
            table.Post();
            // Writers wait only for the rows they share on the server.
            QVERIFY(fixture.IsPostgres());
        } catch (const EDatabaseError &error) {
            QVERIFY2(!fixture.IsPostgres(), qPrintable(error.Message()));
            QCOMPARE(error.Message(), TSqliteDriver::BusyMessage());
            QVERIFY(error.Message().contains("another workstation"));
            table.Cancel();
        }
        QVERIFY(fixture.StopChild(*child));
    }

    // The lock folder deleted, or deleted and made again, while a workstation
    // holds a record: the running one refuses to lock, one started later refuses
    // to start, and once all have closed a fresh start locks as before.
    void removedLockFolderIsNoticed()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("client/server locks live in the server, not in files");
        const QString locks = QDir(fixture.Params().DataRoot).filePath("locks");
        for (const bool madeAgain : {false, true}) {
            const QString round = madeAgain ? "lock folder made again" : "lock folder removed";
            {
                auto db = fixture.Connect("ANN on FRONTDESK");
                if (!madeAgain)
                    Fill(*db);
                auto opened = OpenTable(*db);
                TTable &table = *opened;
                QVERIFY(table.GotoRecord(1));
                table.Edit();
                QVERIFY(QDir(locks).removeRecursively());
                if (madeAgain)
                    QVERIFY(QDir().mkpath(locks));

                // Another process started now would lock past the record held here.
                auto late = fixture.Child("hold", "BOB on BILLING", {{"QUIL_CHILD_RECNO", "1"}});
                late->start();
                QVERIFY2(late->waitForFinished(30000), qPrintable(round));
                const QString said = QString::fromUtf8(late->readAllStandardError());
                QVERIFY2(late->exitCode() == 2, qPrintable(round + ": " + said));
                QVERIFY2(said.contains("Every workstation must be closed first"),
                         qPrintable(round + ": " + said));
                // So would another connection of this process.
                try {
                    fixture.Connect("CY on WARD");
                    QFAIL(qPrintable(round + ": a workstation started past the held locks"));
                } catch (const EDatabaseError &error) {
                    QVERIFY2(error.Message().contains("Every workstation must be closed first"),
                             qPrintable(error.Message()));
                }

                // The running workstation locks nothing more through the removed files.
                table.Cancel();
                QVERIFY(table.GotoRecord(2));
                try {
                    table.Edit();
                    QFAIL(qPrintable(round + ": a lock through a removed lock file was given out"));
                } catch (const ERecordLocked &) {
                    QFAIL(qPrintable(round + ": the lock files were replaced without a word"));
                } catch (const EDatabaseError &error) {
                    QVERIFY2(error.Message().contains("were removed or replaced"),
                             qPrintable(error.Message()));
                }
                QCOMPARE(table.State(), TDataSetState::Browse);
            }

            // All closed: a fresh start makes the folder again and locks through it.
            auto db = fixture.Connect("ANN on FRONTDESK");
            auto opened = OpenTable(*db);
            auto child = StartChild(fixture, "hold", "BOB on BILLING", 1);
            QVERIFY2(child, qPrintable(round));
            QVERIFY(opened->GotoRecord(1));
            QCOMPARE(HolderOfEdit(*opened), QStringLiteral("BOB on BILLING"));
            QVERIFY(fixture.StopChild(*child));
        }
    }

    // A second connection of one process leaves the first one's hold on the data
    // file alone: were it dropped, another workstation closing would take the
    // write-ahead log away from under it, and what it saved next would be lost.
    void secondConnectionKeepsTheFirstOnesHold()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("the server keeps its own files in client/server mode");
        auto db = fixture.Connect("ANN on FRONTDESK");
        Fill(*db, 3);
        auto second = fixture.Connect("ANN on FRONTDESK");
        const auto rowsSeenElsewhere = [&fixture] {
            auto child = fixture.Child("count", "BOB on BILLING");
            child->start();
            if (!child->waitForFinished(30000))
                return QByteArray("(did not finish)");
            return child->readAllStandardOutput().trimmed();
        };
        QCOMPARE(rowsSeenElsewhere(), QByteArray("COUNT 3"));
        auto table = OpenTable(*db);
        table->Append();
        table->FieldByName("CODE").SetAsString("4");
        table->Post();
        QCOMPARE(rowsSeenElsewhere(), QByteArray("COUNT 4"));
    }

    void dataFilesAndTheirErrors()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("the server keeps its own files in client/server mode");
        const QString root = fixture.Params().DataRoot;
        const QString dataFile = QDir(root).filePath(TSqliteDriver::DatabaseFileName());
        // The usual umask would take the group's right to write away.
        const mode_t umaskBefore = ::umask(022);
        const auto restoreUmask = qScopeGuard([&] { ::umask(umaskBefore); });
        {
            auto db = fixture.Connect();
            Fill(*db);
            TTable table(db.get());
            table.SetTableName(Table);
            table.Open();
            table.Edit();
            // The practice's accounts share the files; nothing the engine makes is open
            // to every account on the machine.
            QStringList made{dataFile, dataFile + "-wal", dataFile + "-shm",
                             QDir(root).filePath(TSqliteDriver::PresenceFileName())};
            for (const QString &name : QDir(QDir(root).filePath("locks")).entryList(QDir::Files))
                made << QDir(root).filePath("locks/" + name);
            for (const QString &path : std::as_const(made)) {
                struct stat status = {};
                QVERIFY2(::stat(QFile::encodeName(path).constData(), &status) == 0, qPrintable(path));
                QVERIFY2((status.st_mode & 0777) == 0660,
                         qPrintable(QStringLiteral("%1 has mode %2").arg(path).arg(status.st_mode & 0777, 0, 8)));
            }
            table.Cancel();

            // A lock file that cannot be opened says why.
            QVERIFY(QDir(root).mkpath("locks/data09.lck"));
            db->CreateTable("data09", Fields);
            TTable blocked(db.get());
            blocked.SetTableName("data09");
            try {
                blocked.Open();
                QFAIL("a lock file that is a folder was used");
            } catch (const EDatabaseError &error) {
                QVERIFY2(error.Message().contains(QString::fromLocal8Bit(strerror(EISDIR))),
                         qPrintable(error.Message()));
            }
            db->ChangeKey("right key");
            struct stat status = {};
            QCOMPARE(::stat(QFile::encodeName(dataFile).constData(), &status), 0);
            QCOMPARE(status.st_mode & 0777, 0660u);
        }

        // A wrong key and a damaged file are told apart.
        TConnectionParams params = fixture.Params();
        params.Key = "wrong key";
        QString wrongKey;
        try {
            TDatabase db(params);
        } catch (const EDatabaseError &error) {
            wrongKey = error.Message();
        }
        QVERIFY2(wrongKey.contains("data key") && wrongKey.contains("wrong"), qPrintable(wrongKey));
        params.Key.clear();
        QString noKey;
        try {
            TDatabase db(params);
        } catch (const EDatabaseError &error) {
            noKey = error.Message();
        }
        QVERIFY2(noKey.contains("encrypted") && noKey.contains("no data key"), qPrintable(noKey));

        params.Key = "right key";
        {
            TDatabase db(params);
            db.ChangeKey(QByteArray());
        }
        QFile file(dataFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(100);
        file.write(QByteArray(400, '\x5a'));
        file.close();
        params.Key.clear();
        QString damaged;
        try {
            TDatabase db(params);
            TTable table(&db);
            table.SetTableName(Table);
            table.Open();
        } catch (const EDatabaseError &error) {
            damaged = error.Message();
        }
        QVERIFY2(damaged.contains("damaged") && !damaged.contains("key"), qPrintable(damaged));
        params.Key = "right key";
        QString plainWithKey;
        try {
            TDatabase db(params);
        } catch (const EDatabaseError &error) {
            plainWithKey = error.Message();
        }
        QVERIFY2(plainWithKey.contains("not encrypted"), qPrintable(plainWithKey));
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return RunChild();
    TstTableLocks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tablelocks.moc"
