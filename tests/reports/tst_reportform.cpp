/*
 * Runs report forms against a practice database and compares what they store, print or write to
 * text files. Most tests start a form, send it items and read the rows back with StoredItems;
 * others swap the output device or set text file mode and read the finished file. Dialogs and
 * messages are answered by recorders, whose answers must be queued before the code that asks. The
 * program also has a second role: started with a certain environment variable, it acts as another
 * workstation that holds a page table. Closed forms are deleted through posted events, which
 * cleanup delivers between tests.
 */
#include "reportfixture.h"
#include "recordingdevice.h"

#include "data/engine/errors.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "reports/colorwords.h"
#include "reports/eclaimmessageform.h"
#include "reports/insurancefileform.h"
#include "reports/pagetables.h"
#include "reports/reportprocessform.h"
#include "reports/textfilewriter.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>

namespace {

// The second workstation: takes a page table on the same data, says its name, and holds
// it until told to end.
int RunPageTableChild()
{
    // The parent passes the connection through the environment. The exit code is its verdict: 0
    // when the row survived, 2 when it was gone, 1 on a database error, whose text is printed
    // where the parent expects the table name.
    TConnectionParams params;
    params.Holder = QStringLiteral("CHILD on WS2");
    if (qEnvironmentVariable("QUIL_CHILD_ENGINE") == u"pg") {
        params.Kind = TConnectionParams::Engine::Postgres;
        params.ConnInfo = qEnvironmentVariable("QUIL_CHILD_CONNINFO");
        params.Schema = qEnvironmentVariable("QUIL_CHILD_SCHEMA");
    } else {
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = qEnvironmentVariable("QUIL_CHILD_ROOT");
        // The key travels as hex because an environment value cannot carry arbitrary bytes; the
        // parent encodes it with toHex.
        params.Key = QByteArray::fromHex(qgetenv("QUIL_CHILD_KEY"));
    }
    try {
        TDatabase db(params);
        TTable table(&db);
        CreatePageTable(table);
        table.Append();
        table.FieldByName(QStringLiteral("PAGE")).SetAsInteger(1);
        table.Post();
        // endl flushes as well as ending the line; without that the parent could wait in vain for
        // the name.
        std::cout << table.SqlName().toStdString() << std::endl;
        std::string line;
        // Blocks until the parent sends a line, which keeps the table held while the parent opens
        // its third form.
        std::getline(std::cin, line);
        // The parent's forms must have left this workstation's table alone.
        table.Refresh();
        table.First();
        const bool intact = !table.Eof();
        // Removed before the verdict is returned, so that the name is free again whichever way the
        // check went.
        RemovePageTable(table);
        if (!intact)
            return 2;
    } catch (const EDatabaseError &error) {
        std::cout << "error: " << error.Message().toStdString() << std::endl;
        return 1;
    }
    return 0;
}

// An unreadable file gives an empty string. The file is opened without text translation and read
// as Latin-1, so carriage returns stay visible and each byte becomes one character.
QString ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class TstReportForm : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    QTemporaryDir m_files;

    // Pads the number to two digits, so 1 asks for "report01".
    bool PageTableExists(int number)
    {
        return m_practice.Database().TableExists(
            QStringLiteral("report%1").arg(number, 2, 10, QLatin1Char('0')));
    }

private slots:
    void initTestCase()
    {
        const QString why = m_practice.Start();
        // A skip in initTestCase skips the whole class, with the practice's own reason as the
        // message.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanupTestCase()
    {
        // Pending forms must be deleted while the database is still running, since their page
        // tables go with them; only then may the practice stop. The last call takes back the fixed
        // date that substitutions() sets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
        SetDateClock({});
    }

    void cleanup()
    {
        // Released forms go now, with their page tables.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page table a preview run leaves, its names between forms and workstations, and
    // that the e-mail mark's password stays in memory.
    void pageTable()
    {
        // QPointer turns null when its form is deleted, which is how the check on the second form
        // below knows that the deferred deletion has happened.
        QPointer<TReportForm> first = NewTestReportForm(true);
        QVERIFY(first->StartReport());
        QCOMPARE(first->PageTable()->SqlName(), QStringLiteral("report00"));
        first->AddHeading(2, 0, 0, QStringLiteral("Day Sheet"), 0, 0);
        first->PrintText(2, 36, 0, 0, QStringLiteral("Item"), 0, 1);
        first->NewLine();
        first->PrintBox(0, 0, 288, 0, 1, clBlack, clBlack);
        first->AddEmailMark(QStringLiteral("P"), QStringLiteral("ACC1"),
                            QStringLiteral("a@b.test"), QStringLiteral("1234"));
        // 250 + 5 = 255 characters are the most that is kept: the "cut" added to the stored text
        // below must be gone when it is read back.
        const QString longText = QString(250, u'x') + QStringLiteral("12345");
        first->PrintAt(0, 0, longText + QStringLiteral("cut"), 0, 0);

        QStringList names;
        for (const TFieldDef &def : first->PageTable()->FieldDefs())
            names << def.Name;
        QCOMPARE(names, QStringList({"PAGE", "CODE", "ITEM", "TYPE", "COL", "ROW", "WIDTH",
                                     "HEIGHT", "STYLE", "FONT", "TEXT", "PASSWORD", "RICHTEXT",
                                     "JUSTIFY", "PRN_COLOR", "PRE_COLOR", "PIX_COL", "PIX_ROW",
                                     "PIX_WIDTH", "PICTURE"}));
        const QList<TStoredItem> items = StoredItems(*first);
        // The codes follow the calls above: 0 is text (headings included), 1 a line end, 4 a box
        // and 7 an e-mail mark. linesAndPages adds 2 for a page end.
        QCOMPARE(Codes(items), QList<int>({0, 0, 1, 4, 7, 0}));
        for (const TStoredItem &item : items)
            QCOMPARE(item.page, 1);
        QCOMPARE(items[0].text, QStringLiteral("Day Sheet"));
        QCOMPARE(items[1].text, QStringLiteral("Item"));
        QCOMPARE(items[1].col, 36);
        const TStoredItem &mark = items[4];
        QCOMPARE(mark.text, QStringLiteral("P|ACC1|a@b.test"));
        QVERIFY(mark.password.isEmpty());
        // The row holds an empty password; the form gives it back by the mark's item number, so it
        // can be had only from the form that added the mark.
        QCOMPARE(first->EmailMarkPassword(mark.item), QStringLiteral("1234"));
        QCOMPARE(items[5].text, longText);

        // A second form of this program, then a second workstation, then a third form.
        QPointer<TReportForm> second = NewTestReportForm(true);
        QVERIFY(second->StartReport());
        QCOMPARE(second->PageTable()->SqlName(), QStringLiteral("report01"));
        // Closing drops the table at once, although the form object lives on until its deferred
        // deletion.
        second->close();
        QVERIFY(!PageTableExists(1));
        // The closed form, deleted only later, leaves the name's next holder its table.
        QPointer<TReportForm> reused = NewTestReportForm(true);
        QVERIFY(reused->StartReport());
        QCOMPARE(reused->PageTable()->SqlName(), QStringLiteral("report01"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);
        QVERIFY(PageTableExists(1));
        // Frees "report01" for the child process; "report00" is still held by the first form.
        reused->close();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable turns the same executable, started below, into the page table holder
        // instead of a second test run.
        env.insert(QStringLiteral("QUIL_PAGE_TABLE_CHILD"), QStringLiteral("1"));
        const TConnectionParams params = m_practice.Database().Params();
        if (params.Kind == TConnectionParams::Engine::Postgres) {
            env.insert(QStringLiteral("QUIL_CHILD_ENGINE"), QStringLiteral("pg"));
            env.insert(QStringLiteral("QUIL_CHILD_CONNINFO"), params.ConnInfo);
            env.insert(QStringLiteral("QUIL_CHILD_SCHEMA"), params.Schema);
        } else {
            env.insert(QStringLiteral("QUIL_CHILD_ROOT"), params.DataRoot);
            env.insert(QStringLiteral("QUIL_CHILD_KEY"), QString::fromLatin1(params.Key.toHex()));
        }
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(60000));
        // Reading the name also synchronises the two processes: once it is here, the child has
        // created its table and written its row.
        QCOMPARE(QString::fromLatin1(child.readLine()).trimmed(), QStringLiteral("report01"));

        QPointer<TReportForm> third = NewTestReportForm(true);
        QVERIFY(third->StartReport());
        // 00 is held in this process and 01 in the child, so getting 02 shows that held names are
        // respected across processes too.
        QCOMPARE(third->PageTable()->SqlName(), QStringLiteral("report02"));
        third->close();

        // The newline completes the child's getline. Its exit code then tells whether its row
        // survived the third form's opening and closing.
        child.write("end\n");
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);

        // A table left behind by a program that stopped is taken over.
        m_practice.Database().CreateTable(QStringLiteral("report01"), PageTableFields());
        QPointer<TReportForm> fourth = NewTestReportForm(true);
        QVERIFY(fourth->StartReport());
        QCOMPARE(fourth->PageTable()->SqlName(), QStringLiteral("report01"));
        QVERIFY(StoredItems(*fourth).isEmpty());
        fourth->close();

        first->close();
        QVERIFY(!PageTableExists(0));
        QVERIFY(!PageTableExists(1));
    }

    // A long preview run is counted for the server's planner as it grows, so reading its
    // pages back while it writes walks the page index instead of scanning the table.
    void longRunIsCountedAsItGrows()
    {
        if (m_practice.Database().Params().Kind != TConnectionParams::Engine::Postgres)
            QSKIP("only a database server plans by counted rows");
        QPointer<TReportForm> form = NewTestReportForm(true);
        // A failing QVERIFY or QCOMPARE returns from the slot at once; the guard closes the form
        // on that path as well.
        const auto closeForm = qScopeGuard([&] { form->close(); });
        QVERIFY(form->StartReport());
        for (int i = 0; i < 2100; ++i)
            form->PrintText(2, 36, 0, 0, QStringLiteral("Item"), 0, 1);
        TTable *table = form->PageTable();
        // reltuples is the planner's stored estimate, not a live count: it changes when the table
        // is analysed, not with each insert.
        const qint64 counted = m_practice.Database().Driver().QueryInt(
            QStringLiteral("SELECT reltuples::bigint FROM pg_class WHERE oid = to_regclass("
                           "quote_ident(current_schema()) || '.' || quote_ident('%1'))")
                .arg(table->SqlName()));
        // 2100 items were stored but 2000 are expected, so the last count was taken at row 2000
        // and the final hundred came after it.
        QCOMPARE(counted, 2000);
    }

    void directPrintingStoresNothing()
    {
        TReportForm *form = NewTestReportForm(false);
        auto device = std::make_unique<TRecordingDevice>();
        // Taken before the move, because the pointer is empty afterwards while the device lives on
        // inside the form.
        TRecordingDevice &recorder = *device;
        form->Controller = std::move(device);
        QVERIFY(form->StartReport());
        form->AddHeading(2, 0, 0, QStringLiteral("Day Sheet"), 0, 0);
        form->PrintText(2, 36, 0, 0, QStringLiteral("Item"), 0, 1);
        form->AddEmailMark(QStringLiteral("P"), QStringLiteral("ACC1"), QStringLiteral("a@b.test"),
                           QStringLiteral("1234"));
        QVERIFY(form->EndReport());
        // The e-mail mark puts no text on paper; only the heading and the item reach the device.
        QCOMPARE(recorder.Texts(), QStringList({"Day Sheet", "Item"}));
        QVERIFY(!PageTableExists(0));
    }

    // The platform printer is set up only by a run that prints on it: a preview and a run on
    // another device set none up, and the page metrics before a run are a fresh printer's.
    void printerSetUpByItsRun()
    {
        TReportForm *preview = NewTestReportForm(true);
        QVERIFY(preview->StartReport());
        preview->PrintText(2, 36, 0, 0, QStringLiteral("Item"), 0, 1);
        QVERIFY(!preview->HasPrinter());
        preview->close();

        // Several runs in a row, so that a printer set up by a later run would be noticed as well
        // as one set up by the first.
        for (int n = 0; n < 3; ++n) {
            TReportForm *form = NewTestReportForm(false);
            form->Controller = std::make_unique<TRecordingDevice>();
            QVERIFY(form->StartReport());
            form->PrintText(2, 36, 0, 0, QStringLiteral("Item"), 0, 1);
            QVERIFY(form->EndReport());
            QVERIFY(!form->HasPrinter());
        }

        TReportForm *direct = NewTestReportForm(false);
        // Read before StartReport on purpose: callers may lay out a page from these values, so
        // setting up the real printer must leave them unchanged.
        const int bottom = direct->BottomLimit, right = direct->RightLimit;
        const int dpi = direct->PixelsPerInchY;
        QVERIFY(!direct->HasPrinter());
        QVERIFY(direct->StartReport());
        QVERIFY(direct->HasPrinter());
        QCOMPARE(direct->BottomLimit, bottom);
        QCOMPARE(direct->RightLimit, right);
        QCOMPARE(direct->PixelsPerInchY, dpi);
        QCOMPARE(dpi, direct->Printer()->logicalDpiY());
        direct->close();
    }

    void linesAndPages_data()
    {
        QTest::addColumn<bool>("textFile");
        QTest::addColumn<double>("fixedHeight");
        QTest::addColumn<int>("afterItem");  // advance of the line with the 11-point item
        QTest::addColumn<int>("emptyLine");  // advance of an empty line

        QTest::newRow("preview") << false << 0.0 << 13 << 11;
        QTest::newRow("text file") << true << 0.0 << 13 << 14;
        // Rows are in points, so a fixed height of 0.25 inch gives 0.25 x 72 = 18 for lines with
        // and without text. Without a fixed height the two advances differ.
        QTest::newRow("fixed quarter inch") << false << 0.25 << 18 << 18;
    }

    void linesAndPages()
    {
        QFETCH(bool, textFile);
        QFETCH(double, fixedHeight);
        QFETCH(int, afterItem);
        QFETCH(int, emptyLine);

        TReportForm *form = NewTestReportForm(true);
        form->TextFileMode = textFile;
        form->TextFileName = m_files.filePath(QStringLiteral("lines.txt"));
        form->ReplaceTextFile = true;
        form->FixedLineHeight = fixedHeight;
        QVERIFY(form->StartReport());
        // A fresh run has its row at the bottom limit, so the first text finds no room and opens
        // page one, heading included.
        QCOMPARE(form->Row, form->BottomLimit);
        form->AddHeading(2, 0, 0, QStringLiteral("Heading"), 0, 1);
        form->AddHeadingLine();
        form->PrintAt(0, 0, QStringLiteral("A"), 0, 1);
        const int rowA = form->Row;
        form->NewLine();
        form->PrintAt(0, 0, QStringLiteral("B"), 0, 1);
        form->NewLine();
        form->NewLine();
        form->PrintAt(0, 0, QStringLiteral("C"), 0, 1);

        // Near the bottom: a box and a line end start no page, the next text does.
        const int space = form->BottomLimit - form->TopOrigin;
        form->PrintBox(0, space - 5, 100, 0, 1, clBlack, clBlack);
        form->Row = space - 5;
        form->NewLine();
        // NewLine has moved the row on, so it is put back to give D the same tight spot.
        form->Row = space - 5;
        form->PrintAt(0, 0, QStringLiteral("D"), 0, 1);

        const QList<TStoredItem> items = StoredItems(*form);
        // Returns the first text row with exactly this text, or a default item when there is none,
        // which the comparisons below would then expose.
        const auto find = [&items](const QString &text) {
            for (const TStoredItem &item : items)
                if (item.code == 0 && item.text == text)
                    return item;
            return TStoredItem{};
        };
        QCOMPARE(find("A").row, rowA);
        QCOMPARE(find("B").row - find("A").row, afterItem);
        // Two line ends follow B: one closes its line and one makes an empty line. In the preview
        // that is 13 + 11 = 24 points.
        QCOMPARE(find("C").row - find("B").row, afterItem + emptyLine);
        QCOMPARE(Codes(items).mid(0, 2), QList<int>({0, 1})); // heading and its line break
        QCOMPARE(Codes(items).mid(items.size() - 5),
                 QList<int>({1, 2, 0, 1, 0})); // line end, page end, heading, break, D
        const TStoredItem d = find("D");
        QCOMPARE(d.page, 2);
        QCOMPARE(items[items.size() - 3].page, 2);
        QCOMPARE(items[items.size() - 3].text, QStringLiteral("Heading"));
        QCOMPARE(d.row, afterItem); // where the heading ended
        // Just one page end for two pages: opening the first page stores none, even though the row
        // started at the bottom limit.
        QCOMPARE(Codes(items).count(2), 1);
        if (textFile)
            QVERIFY(form->EndReport());
        else
            form->close();
    }

    void deviceMetrics()
    {
        TReportForm *form = NewTestReportForm(false);
        form->Controller = std::make_unique<TRecordingDevice>();
        form->SetMargins(1, 1, 1, 1);
        QCOMPARE(form->PixelsPerInchY, 600);
        // All in points. The limits span 702 - 54 = 648 (9 inches) and 522 - 54 = 468 (6.5
        // inches), which is letter paper less one-inch margins. The origin is 54 rather than 72,
        // so positions are not measured from the paper's edge.
        QCOMPARE(form->TopOrigin, 54);
        QCOMPARE(form->BottomLimit, 702);
        QCOMPARE(form->LeftOrigin, 54);
        QCOMPARE(form->RightLimit, 522);
        QCOMPARE(form->Row, form->BottomLimit);
        form->close();
    }

    void textFile_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("expected");

        // Each script line: "T col width justify text" prints a position item, "L" a line
        // end, "P" a page end; "F" sets FormFeedPerPage, "R" ReplaceTextFile, "M"
        // TrimTextLines.
        QTest::newRow("columns from points")
            << "T 72 144 0 ABCDEFGHIJKLMNOPQRSTUVWXYZ\nL"
            << QByteArray(10, ' ') + "ABCDEFGHIJKLMNOPQRST\r\n";
        // 72 points give a field of 10 columns; six characters leave four blanks on the left.
        QTest::newRow("right-justified amount")
            << "T 0 72 2 123.45\nL" << QByteArray("    123.45\r\n");
        // 18 / 7.2 = 2.5, which becomes 2. Rounding halves upwards would put a third blank before
        // the X.
        QTest::newRow("half column rounds to even")
            << "T 18 0 0 X\nL" << QByteArray("  X\r\n");
        // 7164 / 7.2 is column 995 and is dropped whole; 7092 / 7.2 is column 985 and still fits.
        // The ten-column field of KEPT leaves no trailing blanks.
        QTest::newRow("past the line buffer")
            << "T 7164 72 0 DROPPED\nT 7092 72 0 KEPT\nL"
            << QByteArray(985, ' ') + "KEPT\r\n";
        // The form feed stands on a line of its own after each page, the last included, although
        // the script gives no page end after B.
        QTest::newRow("form feed per page")
            << "F\nT 0 0 0 A\nL\nP\nT 0 0 0 B\nL" << QByteArray("A\r\n\f\r\nB\r\n\f\r\n");
        // Trimming drops the line ends as well as the blanks, so the two lines run together.
        QTest::newRow("stream of trimmed lines")
            << "R\nM\nT 36 72 0 A\nL\nT 36 72 2 B\nL" << QByteArray("AB");
        // With replacement but no trimming the field keeps its padding: 5 blanks, the A and 9 more
        // make 15 columns.
        QTest::newRow("lines kept whole")
            << "R\nT 36 72 0 A\nL" << QByteArray("     A         \r\n");
        // Items reach the file only when a line end follows, so B is left out.
        QTest::newRow("items after the last line end")
            << "T 0 0 0 A\nL\nT 0 0 0 B" << QByteArray("A\r\n");
    }

    void textFile()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, expected);

        const QString path = m_files.filePath(QStringLiteral("claims.txt"));
        // The rows share one file name; a file left by the row before would make EndReport ask
        // whether to add or replace.
        QFile::remove(path);
        TReportForm *form = NewTestReportForm(true);
        form->TextFileMode = true;
        form->TextFileName = path;
        QVERIFY(form->StartReport());
        // Flags are set here, after StartReport, so the expected results depend on their being
        // read later in the run. Text is a single word, because the line is split at blanks.
        for (const QString &line : script.split(u'\n')) {
            const QStringList parts = line.split(u' ');
            if (parts[0] == u"T")
                form->PrintText(2, parts[1].toInt(), 0, parts[2].toInt(), parts[4],
                                parts[3].toInt(), 0);
            else if (parts[0] == u"L")
                form->NewLine();
            else if (parts[0] == u"P")
                form->EndPage();
            else if (parts[0] == u"F")
                form->FormFeedPerPage = true;
            else if (parts[0] == u"R")
                form->ReplaceTextFile = true;
            else if (parts[0] == u"M")
                form->TrimTextLines = true;
        }
        QVERIFY(form->EndReport());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        QVERIFY(!PageTableExists(0));
    }

    void existingTextFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("expected");

        QTest::newRow("add to") << TEClaimMessageForm::AddToResult << true
                                << "OLD\r\nNEW\r\n";
        QTest::newRow("replace") << TEClaimMessageForm::ReplaceResult << true << "NEW\r\n";
        // A dialog left with Escape must leave the old file as it was and make EndReport return
        // false.
        QTest::newRow("escape") << 0 << false << "OLD\r\n";
    }

    void existingTextFile()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        QFETCH(QString, expected);

        const QString path = m_files.filePath(QStringLiteral("existing.clm"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("OLD\r\n");
        }
        TDialogRecorder dialogs;
        // Queued before the run; EndReport is what brings up the dialog, because the file already
        // exists.
        dialogs.Answer(answer);
        TMessageRecorder messages;
        TReportForm *form = NewTestReportForm(true);
        form->TextFileMode = true;
        form->TextFileName = path;
        QVERIFY(form->StartReport());
        form->PrintAt(0, 0, QStringLiteral("NEW"), 0, 0);
        form->NewLine();
        QCOMPARE(form->EndReport(), written);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs()[0].title, QStringLiteral("Electronic File"));
        // Declining is the user's choice and not an error, so no message may appear, and the page
        // table goes whatever the answer.
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(ReadAll(path), expected);
        QVERIFY(!PageTableExists(0));
    }

    void electronicFileCreation()
    {
        const QString folder = m_files.filePath(QStringLiteral("outgoing"));
        QVERIFY(QDir().mkpath(folder));
        TDialogRecorder dialogs;
        // The answers nest: while this one runs, BrowseClick opens the folder dialog, which uses
        // up the next answer. Both casts depend on that order.
        dialogs.Answer([](QDialog &dialog) {
            static_cast<TInsuranceFileForm &>(dialog).BrowseClick();
            return TInsuranceFileForm::OkResult;
        });
        dialogs.Answer([folder](QDialog &dialog) {
            static_cast<QFileDialog &>(dialog).selectFile(folder);
            return int(QDialog::Accepted);
        });
        // Only the folder changes. The name claims.clm is kept, and the blanks around the given
        // path are dropped.
        QCOMPARE(TInsuranceFileForm::AskFileName(QStringLiteral(" /old/place/claims.clm ")),
                 QDir(folder).filePath(QStringLiteral("claims.clm")));
        QCOMPARE(dialogs.Count(), 2);
        QCOMPARE(dialogs.Dialogs()[0].title, QStringLiteral("Electronic File Creation"));
        QCOMPARE(dialogs.Dialogs()[1].title, QStringLiteral("Select Backup Directory"));

        dialogs.Answer(0); // "&Cancel" or Escape
        QVERIFY(TInsuranceFileForm::AskFileName(QStringLiteral("claims.clm")).isEmpty());
    }

    void textFileWriteError()
    {
        TMessageRecorder messages;
        TReportForm *form = NewTestReportForm(true);
        form->TextFileMode = true;
        form->ReplaceTextFile = true;
        form->TextFileName = m_files.path(); // a folder: the file cannot be opened
        QVERIFY(form->StartReport());
        form->PrintAt(0, 0, QStringLiteral("A"), 0, 0);
        form->NewLine();
        // A failed write gives false and one error message, and the page table is still removed.
        QVERIFY(!form->EndReport());
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(!PageTableExists(0));
    }

    void textFileFolderCannotBeMade()
    {
        // Two levels are absent, "missing" and "deeper" inside it. This failure comes out of
        // EndReport as an exception with no message shown, unlike the write error above.
        const QString folder = m_files.filePath(QStringLiteral("missing/deeper"));
        TMessageRecorder messages;
        TReportForm *form = NewTestReportForm(true);
        form->TextFileMode = true;
        form->TextFileName = folder + QStringLiteral("/claims.txt");
        QVERIFY(form->StartReport());
        form->PrintAt(0, 0, QStringLiteral("A"), 0, 0);
        form->NewLine();
        try {
            form->EndReport();
            QFAIL("no error for the folder");
        } catch (const EFilePathError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Could not create file path: ") + folder);
        }
        QVERIFY(!QFile::exists(form->TextFileName));
        QCOMPARE(messages.Count(), 0);
        form->close();
    }

    void substitutions_data()
    {
        QTest::addColumn<bool>("heading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("options"); // "U" upper case, else the text filters
        QTest::addColumn<QString>("expected");

        QTest::newRow("page item") << false << "[page]" << "" << "Page 3";
        QTest::newRow("page heading") << true << "{PAGE}" << "" << "Page 3";
        QTest::newRow("client page") << false << "[ClientPage]" << "" << "Page 3";
        // An item's date has the weekday and a heading's has not. Markers count only as the whole
        // text: blanks around {date} are accepted, but "{page} list" is printed as it is.
        QTest::newRow("date item") << false << "[Date]" << "" << "Tuesday, March 5, 2024";
        QTest::newRow("date heading") << true << " {date} " << "" << "March 5, 2024";
        QTest::newRow("practice name") << true << "{NAME}" << "" << "Lakeside Family Practice";
        QTest::newRow("upper case") << false << "abc" << "U" << "ABC";
        QTest::newRow("filtered") << false << "555-0100" << "-" << "5550100";
        QTest::newRow("plain heading") << true << "{page} list" << "" << "{page} list";
    }

    void substitutions()
    {
        QFETCH(bool, heading);
        QFETCH(QString, text);
        QFETCH(QString, options);
        QFETCH(QString, expected);

        // Fixes today's date so that the date rows have a known result; cleanupTestCase releases
        // it.
        SetDateClock([] { return QDate(2024, 3, 5); });
        TReportForm *form = NewTestReportForm(true);
        if (options == u"U")
            form->UpperCaseText = true;
        else
            form->TextFilters = options;
        QVERIFY(form->StartReport());
        if (heading)
            form->AddHeading(2, 0, 0, text, 0, 0);
        // Two finished pages put the next text on page 3, the number the page rows expect.
        for (int page = 1; page <= 2; ++page) {
            form->PrintAt(0, 0, QStringLiteral("body"), 0, 0);
            form->NewPage();
        }
        // A heading is stored when its page opens, so a heading row still needs body text to open
        // page 3. The first text found there is then the heading, or the item itself when no
        // heading was added.
        form->PrintAt(0, 0, heading ? QStringLiteral("body") : text, 0, 0);
        QString printed;
        for (const TStoredItem &item : StoredItems(*form)) {
            if (item.page == 3 && item.code == 0) {
                printed = item.text;
                break;
            }
        }
        QCOMPARE(printed, expected);
        form->close();
    }

    void cancelledRun()
    {
        TReportForm *form = NewTestReportForm(true);
        QVERIFY(form->StartReport());
        TReportProcessForm progress;
        progress.show();
        form->PrintAt(0, 0, QStringLiteral("Account 1"), 0, 0);
        form->NewLine();
        QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
        QVERIFY(progress.Cancelled);
        form->PrintCancellation();
        QVERIFY(form->EndReport());

        const QList<TStoredItem> items = StoredItems(*form);
        // The account line and its end, two more line ends, then the cancellation text, which
        // therefore starts a new line two rows further down.
        QCOMPARE(Codes(items), QList<int>({0, 1, 1, 1, 0}));
        const TStoredItem &last = items.last();
        QCOMPARE(last.text, QStringLiteral("** PRINTING CANCELLED **"));
        QCOMPARE(last.type, 2);
        QCOMPARE(last.col, 0);
        QCOMPARE(last.width, 288);
        QCOMPARE(last.font, 0);
        // A cancelled preview is still shown with what was printed so far, so its page table has
        // to outlast EndReport and goes only when the form closes.
        QVERIFY(form->isVisible()); // previewed
        form->close();
    }

    void colourWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QColor>("color");
        QTest::newRow("teal") << "teal" << QColor(0, 128, 128);
        QTest::newRow("Fuchsia") << "Fuchsia" << QColor(255, 0, 255);
        QTest::newRow("SILVER") << "SILVER" << QColor(192, 192, 192);
        // Words match in any letter case; an unknown word becomes black instead of an error.
        QTest::newRow("unknown") << "mauve" << QColor(0, 0, 0);
    }

    void colourWords()
    {
        QFETCH(QString, word);
        QFETCH(QColor, color);
        QCOMPARE(ToQColor(ColorNameToValue(word)), color);
        QCOMPARE(ColorFromName(word), ColorNameToValue(word));
        // Teal has no red, so its lowest byte is 0. With blue in that byte the result would be
        // 128.
        QCOMPARE(ColorNameToValue(QStringLiteral("teal")) & 0xff, 0u); // red in the low byte
        QCOMPARE(ColorValueToName(RgbToColor(0, 128, 128)), QStringLiteral("Teal"));
        // A value without a name comes back as "Black", so turning a colour into a name and back
        // can lose it.
        QCOMPARE(ColorValueToName(RgbToColor(1, 2, 3)), QStringLiteral("Black"));
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // Decided before the application object exists: the child needs no windows, and running the
    // tests there would start yet another child.
    if (qEnvironmentVariableIsSet("QUIL_PAGE_TABLE_CHILD"))
        return RunPageTableChild();
    QApplication app(argc, argv);
    TstReportForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportform.moc"
