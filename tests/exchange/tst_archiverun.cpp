#include "../data/fixturehelpers.h"
#include "../data/practicefixture.h"

#include "data/engine/errors.h"
#include "data/maintenancerun.h"
#include "exchange/archiveform.h"
#include "exchange/archiverun.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>

#include <QtTest>

#include <functional>

namespace {

QVariant Money(qint64 cents)
{
    return QVariant::fromValue(TDecimal(cents, 2));
}

// The other workstation: this program started again, keeping a row in edit until killed.
int RunChild()
{
    try {
        return HoldChildRow();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
        return 2;
    }
}

} // namespace

class TestArchiveRun : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_practice = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_practice);
        m_form = m_practice->Start(m_host);
        TArchiveRun::BeforeBillDelete = {};
    }
    void cleanup()
    {
        TArchiveRun::BeforeBillDelete = {};
        TArchiveRun::AfterChunk = {};
        m_form.reset();
        m_practice.reset();
    }

    void paidOldBillsMoveWithTheirLines_data()
    {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QDate>("secondLine");
        QTest::addColumn<qint64>("secondAmount");
        QTest::addColumn<bool>("moved");
        QTest::newRow("paid, lines before") << qint64(0) << QDate(2024, 5, 15) << qint64(-10000)
                                            << true;
        QTest::newRow("a line on the cut-off") << qint64(0) << QDate(2024, 6, 1)
                                               << qint64(-10000) << false;
        QTest::newRow("balance 0.01") << qint64(1) << QDate(2024, 5, 15) << qint64(-10000)
                                      << false;
        QTest::newRow("lines total 0.01") << qint64(0) << QDate(2024, 5, 15) << qint64(-9999)
                                          << false;
    }

    // Bill 2 is the one examined; bills 1 and 3 around it are paid and old, so the scan
    // must go on past it whatever happens to it, and bill 3, the last, ends the scan.
    void paidOldBillsMoveWithTheirLines()
    {
        QFETCH(qint64, balance);
        QFETCH(QDate, secondLine);
        QFETCH(qint64, secondAmount);
        QFETCH(bool, moved);
        AddPaidBill(1);
        AddBill(2, QDate(2024, 5, 1), balance,
                {{QDate(2024, 5, 1), 10000}, {secondLine, secondAmount}});
        AddPaidBill(3);
        QCOMPARE(Archive(QDate(2024, 6, 1)), moved ? 3 : 2);
        QCOMPARE(Bills("data11"), moved ? QList<qint64>{} : QList<qint64>{2});
        QCOMPARE(Bills("data44"), moved ? (QList<qint64>{1, 2, 3}) : (QList<qint64>{1, 3}));
        QCOMPARE(Bills("data12").size(), moved ? 0 : 2);
        QCOMPARE(Bills("data45").size(), moved ? 6 : 4);
        QCOMPARE(Total("data45"), TDecimal(0, 2));
    }

    // A bill held by another workstation (here: a failure while its row is deleted) rolls
    // back with its lines and stops the run; the bills before it stay archived and a
    // second run goes on.
    void failedDeleteLeavesTheBillWhole()
    {
        AddPaidBill(1);
        AddPaidBill(2);
        TArchiveRun::BeforeBillDelete = [](TTable &bill) {
            if (bill.FieldByName("INVOICE").AsInteger() == 2)
                throw EDatabaseError("Invoice in use on another workstation.");
        };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Archive(QDate(2024, 6, 1)));
        QCOMPARE(Bills("data11"), (QList<qint64>{1, 2}));
        QCOMPARE(Bills("data12"), (QList<qint64>{1, 1, 2, 2}));
        QCOMPARE(Bills("data44"), QList<qint64>{});
        QCOMPARE(Bills("data45"), QList<qint64>{});

        TArchiveRun::BeforeBillDelete = {};
        QCOMPARE(Archive(QDate(2024, 6, 1)), 2);
        QCOMPARE(Bills("data44"), (QList<qint64>{1, 2}));
    }

    // A line another workstation has in edit stops the run before anything of its chunk
    // moves; once let go, the run moves every bill.
    void heldLineStopsItsChunk()
    {
        AddPaidBill(1);
        AddPaidBill(2);
        TTable lines(m_form->Database());
        lines.SetTableName("data12");
        lines.Open();
        lines.Last();
        auto other = m_practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_TABLE", QStringLiteral("data12")},
             {"QUIL_CHILD_RECNO", QString::number(lines.RecNo())}});
        QVERIFY(other);
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, Archive(QDate(2024, 6, 1)));
        QCOMPARE(Bills("data11"), (QList<qint64>{1, 2}));
        QCOMPARE(Bills("data12"), (QList<qint64>{1, 1, 2, 2}));
        QCOMPARE(Bills("data44"), QList<qint64>{});
        QCOMPARE(Bills("data45"), QList<qint64>{});

        QVERIFY(m_practice->Engine().StopChild(*other));
        QCOMPARE(Archive(QDate(2024, 6, 1)), 2);
        QCOMPARE(Bills("data12"), QList<qint64>{});
        QCOMPARE(Bills("data45"), (QList<qint64>{1, 1, 2, 2}));
    }

    // A payment posted on another workstation to a bill the run has already found paid
    // (here: once the bills are found, before the first is moved) keeps that bill and its
    // lines in place.
    void billPostedToMeanwhileStays()
    {
        AddPaidBill(1);
        AddPaidBill(2);
        struct TPostOnStart : TMaintenanceProgress
        {
            TDatabase *Db = nullptr;
            void StartProgress(int, int) override
            {
                TTable other(Db);
                other.SetTableName("data11");
                other.Open();
                if (other.FieldByName("INVOICE").AsInteger() == 1) {
                    other.Edit();
                    other.FieldByName("BALANCE").SetValue(Money(500));
                    other.Post();
                }
            }
        } posting;
        posting.Db = m_form->Database();
        const int moved = Archive(QDate(2024, 6, 1), &posting);
        QCOMPARE(moved, 1);
        QCOMPARE(Bills("data11"), QList<qint64>{1});
        QCOMPARE(Bills("data12"), (QList<qint64>{1, 1}));
        QCOMPARE(Bills("data44"), QList<qint64>{2});
    }

    // A chunk ends at ChunkRows bills, or before its lines would pass ChunkLines: a failure
    // in a later bill leaves the chunks before it archived and its own chunk in place.
    void chunksCommitWholeBills_data()
    {
        QTest::addColumn<int>("bills");
        QTest::addColumn<int>("linesPerBill");
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("archived");
        QTest::newRow("bills fill a chunk") << TArchiveRun::ChunkRows + 3 << 2
                                            << TArchiveRun::ChunkRows + 2
                                            << TArchiveRun::ChunkRows;
        QTest::newRow("lines fill a chunk") << 3 << TArchiveRun::ChunkLines / 2 << 3 << 2;
    }

    void chunksCommitWholeBills()
    {
        QFETCH(int, bills);
        QFETCH(int, linesPerBill);
        QFETCH(int, failing);
        QFETCH(int, archived);
        // Lines of 1.00 and -1.00 in turn (an odd last one 0.00): each bill is paid.
        QList<QPair<QDate, qint64>> lines;
        for (int i = 0; i < linesPerBill; ++i) {
            const bool oddLast = i == linesPerBill - 1 && linesPerBill % 2;
            lines.append({QDate(2024, 5, 1), oddLast ? 0 : (i % 2 ? -100 : 100)});
        }
        for (int i = 1; i <= bills; ++i)
            AddBill(i, QDate(2024, 5, 1), 0, lines);
        TArchiveRun::BeforeBillDelete = [failing](TTable &bill) {
            if (bill.FieldByName("INVOICE").AsInteger() == failing)
                throw EDatabaseError("held");
        };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Archive(QDate(2024, 6, 1)));
        QCOMPARE(Bills("data44").size(), archived);
        QCOMPARE(Bills("data45").size(), archived * linesPerBill);
        QCOMPARE(Bills("data11").size(), bills - archived);
        QCOMPARE(Bills("data12").size(), (bills - archived) * linesPerBill);
    }

    // After the first chunk each takes what the pace of the last moves in the budget, no
    // more than twice the last chunk, and within one row and the ceiling.
    void chunksFollowTheirPace_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("ms");
        QTest::addColumn<int>("next");
        QTest::newRow("slow: fewer") << 400 << 500.0 << 200;
        QTest::newRow("on the budget: the same") << 400 << 250.0 << 400;
        QTest::newRow("fast: more") << 400 << 125.0 << 800;
        QTest::newRow("very fast: at most twice") << 400 << 10.0 << 800;
        QTest::newRow("no time measured: at most twice") << 400 << 0.0 << 800;
        QTest::newRow("at most the ceiling") << 900 << 100.0 << 1000;
        QTest::newRow("at least one row") << 1 << 5000.0 << 1;
    }

    void chunksFollowTheirPace()
    {
        QFETCH(int, rows);
        QFETCH(double, ms);
        QFETCH(int, next);
        TChunkPace pace(250, 1000);
        QCOMPARE(pace.Rows(), 0);
        pace.Done(rows, ms);
        QCOMPARE(pace.Rows(), next);
    }

    // A chunk that held the writes longer than the budget (here: its first bill kept it
    // waiting) makes the next one smaller; every chunk moves whole bills.
    void slowChunkShrinksTheNext()
    {
        for (int i = 1; i <= 2 * TArchiveRun::ChunkRows; ++i)
            AddPaidBill(i);
        TArchiveRun::BeforeBillDelete = [](TTable &bill) {
            if (bill.FieldByName("INVOICE").AsInteger() == 1)
                QThread::msleep(2 * TArchiveRun::ChunkMilliseconds);
        };
        QList<TArchiveRun::TChunk> chunks;
        TArchiveRun::AfterChunk = [&chunks](const TArchiveRun::TChunk &chunk) {
            chunks << chunk;
        };
        QCOMPARE(Archive(QDate(2024, 6, 1)), 2 * TArchiveRun::ChunkRows);
        QVERIFY(chunks.size() >= 3);
        QCOMPARE(chunks.first().Bills.size(), TArchiveRun::ChunkRows);
        // Half the pace of the first: half its rows at most.
        QVERIFY2(chunks.at(1).Bills.size() <= TArchiveRun::ChunkRows / 2,
                 qPrintable(QString::number(chunks.at(1).Bills.size())));
        qsizetype bills = 0;
        for (const TArchiveRun::TChunk &chunk : std::as_const(chunks)) {
            QCOMPARE(chunk.Lines.size(), 2 * chunk.Bills.size());
            bills += chunk.Bills.size();
        }
        QCOMPARE(bills, 2 * TArchiveRun::ChunkRows);
    }

    // A second run adds to an archive that holds rows already, and a row written there
    // afterwards through a cursor takes a number of its own: the numbers the run took for
    // its rows are the archive tables' own.
    void secondRunAddsToTheArchive()
    {
        AddPaidBill(1);
        QCOMPARE(Archive(QDate(2024, 6, 1)), 1);
        AddPaidBill(2);
        QCOMPARE(Archive(QDate(2024, 6, 1)), 1);
        AddThroughOwnCursor(*m_form->ArchiveInvoice, {{"INVOICE", 3}});
        QCOMPARE(Bills("data44"), (QList<qint64>{1, 2, 3}));
        QCOMPARE(Bills("data45"), (QList<qint64>{1, 1, 2, 2}));
        TTable archived(m_form->Database());
        archived.SetTableName("data44");
        archived.SetIndexName("INVOICE");
        archived.Open();
        QVERIFY(archived.FindKey({2}));
        QCOMPARE(archived.FieldByName("INVOICE").AsInteger(), 2);
    }

    void isZero_data()
    {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<bool>("zero");
        QTest::newRow("0.00") << Money(0) << true;
        QTest::newRow("0.01") << Money(1) << false;
        QTest::newRow("-0.01") << Money(-1) << false;
        QTest::newRow("0.001") << QVariant::fromValue(TDecimal(1, 3)) << true;
        QTest::newRow("0.0011") << QVariant::fromValue(TDecimal(11, 4)) << false;
        QTest::newRow("empty") << QVariant() << true;
    }

    void isZero()
    {
        QFETCH(QVariant, amount);
        QFETCH(bool, zero);
        QCOMPARE(TArchiveRun::IsZero(amount), zero);
    }

    void appointmentsThatEnded()
    {
        const QDate cutoff(2024, 6, 1);
        struct TAppt
        {
            const char *Name;
            QDate Date;
            int Repeat;
            QDate End;
            int PilotStat;
            bool Purged;
        };
        const QList<TAppt> appts{
            {"single the day before", QDate(2024, 5, 31), 0, {}, 0, true},
            {"single on the cut-off", QDate(2024, 6, 1), 0, {}, 0, false},
            {"single later, end before", QDate(2024, 7, 1), 0, QDate(2024, 1, 1), 0, false},
            {"series ending before", QDate(2023, 1, 1), 7, QDate(2024, 5, 31), 0, true},
            {"series without end", QDate(2023, 1, 1), 7, {}, 0, false},
            {"series ending on the cut-off", QDate(2023, 1, 1), 7, cutoff, 0, false},
            {"deleted for the handheld", QDate(2024, 1, 1), 0, {}, 2, false},
        };
        for (const TAppt &appt : appts) {
            QVariantMap row{{"DATE", appt.Date}, {"REPEAT", appt.Repeat},
                            {"NOTES", QString::fromLatin1(appt.Name)}};
            if (appt.End.isValid())
                row.insert("END_DATE", appt.End);
            if (appt.PilotStat)
                row.insert("PILOT_STAT", appt.PilotStat);
            AddThroughOwnCursor(*m_form->Appt, row);
        }
        TTable &book = *m_form->Appt;
        book.Refresh();
        QCOMPARE(TArchiveRun::PurgeAppointments(book, cutoff), 2);
        TTable all(m_form->Database());
        all.SetTableName(book.TableName());
        all.Open();
        QStringList left;
        for (all.First(); !all.Eof(); all.Next())
            left << all.FieldByName("NOTES").AsString();
        QStringList expected;
        for (const TAppt &appt : appts)
            if (!appt.Purged)
                expected << QString::fromLatin1(appt.Name);
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    // The window as staff use it: dates typed into the edits, OK clicked.
    void windowRunsBothSteps_data()
    {
        QTest::addColumn<QString>("bills");
        QTest::addColumn<QString>("appointments");
        QTest::addColumn<int>("billsLeft");
        QTest::addColumn<int>("appointmentsLeft");
        QTest::newRow("both dates") << "06012024" << "06012024" << 0 << 0;
        QTest::newRow("bills only") << "06012024" << "" << 0 << 1;
        QTest::newRow("both blank") << "" << "" << 1 << 1;
    }

    void windowRunsBothSteps()
    {
        QFETCH(QString, bills);
        QFETCH(QString, appointments);
        QFETCH(int, billsLeft);
        QFETCH(int, appointmentsLeft);
        AddPaidBill(1);
        AddThroughOwnCursor(*m_form->Appt, {{"DATE", QDate(2024, 5, 31)}});
        m_form->Appt->Refresh();
        TMessageRecorder messages;
        TArchiveForm form;
        form.show();
        QTest::keyClicks(form.MaskEditDateInvoice, bills);
        QTest::keyClicks(form.MaskEditDateAppt, appointments);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!form.isVisible());
        QCOMPARE(Bills("data11").size(), billsLeft);
        TTable book(m_form->Database());
        book.SetTableName("data07");
        book.Open();
        QCOMPARE(book.RecordCount(), appointmentsLeft);
    }

private:
    void AddBill(int number, const QDate &date, qint64 balance,
                 const QList<QPair<QDate, qint64>> &lines)
    {
        AddThroughOwnCursor(*m_form->Invoice,
                            {{"INVOICE", number}, {"DATE", date}, {"BALANCE", Money(balance)}});
        for (const auto &[day, amount] : lines)
            AddThroughOwnCursor(*m_form->Tran,
                                {{"INVOICE", number}, {"DATE", day}, {"EXTENDED", Money(amount)}});
    }
    void AddPaidBill(int number)
    {
        AddBill(number, QDate(2024, 5, 1), 0, {{QDate(2024, 5, 1), 10000},
                                                {QDate(2024, 5, 15), -10000}});
    }
    int Archive(const QDate &cutoff, TMaintenanceProgress *progress = nullptr)
    {
        TTable invoice, tran, archiveInvoice, archiveTran;
        CloneTableSettings(invoice, *m_form->Invoice);
        CloneTableSettings(tran, *m_form->Tran);
        CloneTableSettings(archiveInvoice, *m_form->ArchiveInvoice);
        CloneTableSettings(archiveTran, *m_form->ArchiveTran);
        invoice.SetIndexName("INVOICE");
        tran.SetIndexName("INVOICE");
        for (TTable *table : {&invoice, &tran, &archiveInvoice, &archiveTran})
            table->Open();
        return TArchiveRun::ArchiveBills(invoice, tran, archiveInvoice, archiveTran, cutoff,
                                         progress);
    }
    // The bill numbers of a table's rows, in record order.
    QList<qint64> Bills(const QString &table)
    {
        TTable cursor(m_form->Database());
        cursor.SetTableName(table);
        cursor.Open();
        QList<qint64> numbers;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            numbers << cursor.FieldByName("INVOICE").AsInteger();
        return numbers;
    }
    TDecimal Total(const QString &table)
    {
        TTable cursor(m_form->Database());
        cursor.SetTableName(table);
        cursor.Open();
        TDecimal total(0, 2);
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            total = total + cursor.FieldByName("EXTENDED").Value().value<TDecimal>();
        return total;
    }

    TFakeFileFormHost m_host;
    std::unique_ptr<TPracticeFixture> m_practice;
    std::unique_ptr<TFileForm> m_form;
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TestArchiveRun test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_archiverun.moc"
