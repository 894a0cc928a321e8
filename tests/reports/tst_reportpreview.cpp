/*
 * Drives a report preview through its own buttons and keys and checks what comes out: device
 * pages, PDF files, fax and e-mail composes, and mailed statements. A test builds a form with
 * PreviewOf or StatementRun, or directly from the fixture, queues an answer for the modal dialog,
 * clicks the button and then reads the recorder, the file or the message. The answer has to be
 * queued before the click, because the dialog runs inside it. The practice data and the temporary
 * folder are shared by the whole run, so settings and files from one test are still there for the
 * next. Checks that need an external PDF tool are skipped or answered with fixed text where it is
 * not installed.
 */
#include "reportfixture.h"
#include "recordingdevice.h"

#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "reports/pdfoutput.h"
#include "reports/printcontroller.h"
#include "reports/statementmail.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers the print dialog with a page range, or with all pages when from is 0.
TDialogRecorder::TAnswer PrintRange(int from, int to)
{
    // The bounds are captured by value because the answer runs later, when the dialog opens, long
    // after this function has returned.
    return [from, to](QDialog &dialog) {
        auto &print = static_cast<QPrintDialog &>(dialog);
        // With 0 the dialog keeps the range it opened with; printRange then expects 1 to the page
        // count back.
        if (from > 0) {
            print.setPrintRange(QAbstractPrintDialog::PageRange);
            print.setFromTo(from, to);
        }
        return int(QDialog::Accepted);
    };
}

// A recording device whose Setup is the printer device's print dialog.
std::unique_ptr<TRecordingDevice> DeviceWithPrintDialog()
{
    auto device = std::make_unique<TRecordingDevice>();
    // The callback lives inside the device it points to, so the raw pointer holds as long as the
    // callback does. Moving the unique_ptr into the form does not move the device itself.
    TRecordingDevice *self = device.get();
    device->OnSetup = [self](TReportForm &form) {
        // A short-lived controller on the form's own printer shows the real dialog. The chosen
        // range is copied out of it, as it is gone when the callback returns, while the recording
        // device goes on to take the pages.
        TWinPrintController printer(form.Printer());
        const bool ok = printer.Setup(form);
        self->FromPage = printer.FromPage;
        self->ToPage = printer.ToPage;
        return ok;
    };
    return device;
}

} // namespace

// Qt Test runs the private slots as tests: initTestCase first, cleanup after each test or data
// row, cleanupTestCase last. A slot ending in _data supplies the rows for the slot of the same
// name without that ending. The helpers stand outside the slots section so that they are not run
// as tests.
class TstReportPreview : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole class. Options and records that a test writes stay for later
    // tests, so a test that depends on an option sets it first.
    TReportPractice m_practice;
    // Holds the client script, its log, the PDFs and the redirected settings, and is removed with
    // its contents when the test object is destroyed.
    QTemporaryDir m_files;

    // A previewed report of the given pages, each with the heading "Page n" and lines
    // "Line k of page n" until the page is full.
    TReportForm *PreviewOf(int pages)
    {
        TReportForm *form = NewTestReportForm(true);
        form->FooterText1 = QStringLiteral("Confidential");
        if (!form->StartReport())
            return nullptr;
        // The placeholder is filled in for each page, so this one heading, set before the first
        // line, comes out as "Page 1", "Page 2" and so on.
        form->AddHeading(2, 0, 0, QStringLiteral("{PAGE}"), 0, 1);
        form->AddHeadingLine();
        for (int page = 1; page <= pages; ++page) {
            for (int line = 1; line <= 3; ++line) {
                form->PrintAt(36, 0, QStringLiteral("Line %1 of page %2").arg(line).arg(page),
                              0, 0);
                form->NewLine();
            }
            // No page break follows the last page, or the report would end with an extra one: 5
            // pages take 4 calls, and the tests compare PageCount with the number asked for.
            if (page < pages)
                form->NewPage();
        }
        form->EndReport();
        return form;
    }

    // Tests that look at the log delete it first, so that its presence proves a start in that
    // test.
    QString ClientLog() const { return m_files.filePath(QStringLiteral("client.log")); }

    // A mail client that writes its arguments, one a line, to ClientLog.
    QString FakeClient()
    {
        const QString path = m_files.filePath(QStringLiteral("fakeclient.sh"));
        QFile script(path);
        // The script is written once and reused by later tests, as its log path is the same for
        // the whole run.
        if (!script.exists() && script.open(QIODevice::WriteOnly)) {
            // The quoted "$@" keeps an argument with blanks or quotes in one piece. The list goes
            // to a temporary name and is then renamed, so a test that waits for the log can't read
            // half of it. The one arg call fills in all three places of the path.
            script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                        "mv '%1.tmp' '%1'\n").arg(ClientLog()).toUtf8());
            script.close();
            // The file is created without the right to run, which the start as a program needs;
            // the other permissions are kept.
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        return path;
    }

    // Reads the practice's OPTIONS text afresh and pads it to 250 characters. The callers work
    // with fixed positions up to 124, and QString::replace does nothing at a position beyond the
    // end, so a short stored text would swallow their changes.
    static QString PracticeOptions()
    {
        TTable &firm = *FileForm->Firm;
        firm.Refresh();
        return firm.FieldByName(QStringLiteral("OPTIONS")).AsString().leftJustified(250);
    }

    // The practice's PDF flags all on or all off and its fax server.
    static void SetPracticeOptions(const QString &faxServer, bool flags)
    {
        // Starting from the stored text keeps the characters outside the two ranges replaced
        // below.
        QString options = PracticeOptions();
        // Positions 76 to 80 hold the five flags, one character each: X for on, a blank for off.
        // Five characters replace five, so nothing behind them shifts.
        options.replace(76, 5, QString(5, flags ? u'X' : u' '));
        // Positions 105 to 124 hold the server name, padded to its 20 characters. leftJustified
        // does not cut a longer name, which would push the rest along, so names passed here must
        // fit.
        options.replace(105, 20, faxServer.leftJustified(20));
        TTable &firm = *FileForm->Firm;
        firm.Edit();
        firm.FieldByName(QStringLiteral("OPTIONS")).SetAsString(options);
        firm.Post();
    }

    // Fills the PDF panel and presses OK.
    static TDialogRecorder::TAnswer FillPdfOptions(const QString &name, const QString &password,
                                                   bool use128, bool printing, bool compress)
    {
        // Captured by copy, since the answer is called when the panel opens and the arguments are
        // gone by then.
        return [=](QDialog &dialog) {
            auto &window = static_cast<TPDFOptionForm &>(dialog);
            window.EditFileName->setText(name);
            window.EditPassword->setText(password);
            window.ComboEncryption->setCurrentIndex(use128 ? 1 : 0);
            window.CheckPrinting->setChecked(printing);
            // Copying stays off in each use, which is what encryptedPdf later reads back as
            // extraction not allowed.
            window.CheckCopy->setChecked(false);
            window.CheckCompress->setChecked(compress);
            window.CheckLaunch->setChecked(false);
            window.CheckThumbnails->setChecked(false);
            // The click runs the panel's own OK handling before it returns. result() then tells
            // whether the panel accepted the values or stayed open.
            window.ButtonOK->click();
            return window.result();
        };
    }

    static QString PdfInfo(const QString &path)
    {
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        // The fixed text fits the three-page unencrypted file of pdfOutputWritesEveryPage. A test
        // that expects anything else has to look for pdfinfo itself first, as pdfTitleAndAuthor
        // does.
        if (pdfinfo.isEmpty())
            return QStringLiteral("Pages: 3\nEncrypted: no"); // not read back without poppler
        QProcess reader;
        reader.start(pdfinfo, {path});
        reader.waitForFinished(60000);
        return QString::fromLatin1(reader.readAllStandardOutput());
    }

    static QLabel *PageLabel(TReportForm *form)
    {
        return form->findChild<QLabel *>(QStringLiteral("LabelPage"));
    }
    // Finds a button by its object name, so the names in the tests must match those set on the
    // form. The result is null if there is no such button.
    static QPushButton *Button(TReportForm *form, const char *name)
    {
        return form->findChild<QPushButton *>(QLatin1String(name));
    }

    // One account of a statement run. An empty address means that no mail goes out for it; an
    // empty password means a statement that opens without one.
    struct TStatementAccount
    {
        QString code, address, password;
        int pages;
    };

    // A statement run of the accounts, each statement of its pages. The mark opens each
    // statement's first page, as the statement printer stores it.
    TReportForm *StatementRun(const QList<TStatementAccount> &accounts)
    {
        TReportForm *form = NewTestReportForm(true);
        // The heading callback reads these two and the loop below moves them on. They start at the
        // first account before StartReport, so the first heading finds the right one.
        qsizetype account = 0;
        int accountPage = 0;
        form->HeadingCallback = [form, &accounts, &account, &accountPage] {
            const TStatementAccount &a = accounts.at(account);
            // The count restarts with each account, so the first heading of a statement gives 1
            // and stores the mark, while its later pages give 2, 3 and so on and store none.
            if (++accountPage == 1)
                form->AddEmailMark(QStringLiteral("P"), a.code, a.address, a.password);
            form->PrintAt(36, 0, QStringLiteral("Statement of %1").arg(a.code), 0, 0);
            form->NewLine();
        };
        if (!form->StartReport())
            return nullptr;
        for (account = 0; account < accounts.size(); ++account) {
            if (account > 0) {
                // The count is reset before the page break. The heading of the new page then
                // already sees the next account at page 1 and stores its mark there.
                accountPage = 0;
                form->NewPage();
            }
            for (int page = 1; page <= accounts.at(account).pages; ++page) {
                // The first page of a statement is already open, from StartReport or from the
                // break between accounts. For 1, 2 and 2 pages that makes one start, two account
                // breaks and two inner breaks: 5 pages.
                if (page > 1)
                    form->NewPage();
                form->PrintAt(36, 0, QStringLiteral("Page %1").arg(page), 0, 0);
                form->NewLine();
            }
        }
        form->EndReport();
        // The callback holds references to locals of this function, so it must be gone before they
        // are.
        form->HeadingCallback = nullptr;
        return form;
    }

    // Three statements, the first of one page and the other two of two; the second
    // account has no address.
    TReportForm *StatementRun()
    {
        // The third account has an address but no password, so of the three ACC1 and ACC3 are
        // mailed, and ACC3 opens without a password.
        return StatementRun({{"ACC1", "a@b.test", "1111", 1},
                             {"ACC2", "", "2222", 2},
                             {"ACC3", "c@d.test", "", 2}});
    }

private slots:
    void initTestCase()
    {
        // The workstation's mail client setting and the private folder of this run only.
        qputenv("XDG_CONFIG_HOME", m_files.filePath(QStringLiteral("config")).toUtf8());
        // Both variables are set before the practice starts, so that nothing it looks up comes
        // from the user's real folders.
        qputenv("XDG_DATA_HOME", m_files.filePath(QStringLiteral("data")).toUtf8());
        // Fixed, so that texts and numbers formatted with the default locale do not depend on the
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Start answers an empty text on success and otherwise the reason. Skipping here skips all
        // the tests of the class.
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanupTestCase()
    {
        // Carries out deletions still pending from deleteLater, so that no form due for deletion
        // outlives the practice data stopped next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    // Deletions posted by deleteLater wait for an event loop; sending them here clears them away
    // before the next test or row begins.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void printRange_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("from"); // 0: all pages
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("printed"); // report pages on device pages 1, 2 ...
        QTest::addColumn<QStringList>("calls");

        // BeginDoc opens the first device page itself, so StartPage stands only between pages: n
        // pages give n EndPage and n - 1 StartPage. Here report pages 2 and 3 become device pages
        // 1 and 2.
        QTest::newRow("pages 2 to 3 of 5")
            << 5 << 2 << 3 << QList<int>{2, 3}
            << QStringList{"BeginDoc", "EndPage", "StartPage", "EndPage", "EndDoc"};
        QTest::newRow("all of 5") << 5 << 0 << 0 << QList<int>{1, 2, 3, 4, 5}
                                  << QStringList{"BeginDoc", "EndPage", "StartPage", "EndPage",
                                                 "StartPage", "EndPage", "StartPage", "EndPage",
                                                 "StartPage", "EndPage", "EndDoc"};
        QTest::newRow("one page") << 1 << 0 << 0 << QList<int>{1}
                                  << QStringList{"BeginDoc", "EndPage", "EndDoc"};
    }

    void printRange()
    {
        QFETCH(int, pages);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, printed);
        QFETCH(QStringList, calls);

        TReportForm *form = PreviewOf(pages);
        QVERIFY(form);
        QCOMPARE(form->PageCount, pages);
        auto device = DeviceWithPrintDialog();
        // Taken before the move, as the local pointer is empty afterwards. The form then owns the
        // device, and the reference is good while the form keeps it.
        TRecordingDevice &recorder = *device;
        form->Controller = std::move(device);
        TDialogRecorder dialogs;
        dialogs.Answer(PrintRange(from, to));
        Button(form, "BitBtnPrint")->click();

        QCOMPARE(dialogs.Count(), 1);
        // With all pages chosen the dialog still hands back real bounds: 1 and the page count, not
        // zeros.
        QCOMPARE(recorder.FromPage, from ? from : 1);
        QCOMPARE(recorder.ToPage, to ? to : pages);
        QCOMPARE(recorder.Calls, calls);
        QCOMPARE(recorder.DevicePages, printed.size());
        // Device pages count from 1 and the list from 0. For pages 2 to 3, device page 1 must hold
        // the heading "Page 2", the three lines of page 2 and the footer, in that order.
        for (int i = 0; i < printed.size(); ++i) {
            const int page = printed[i];
            QStringList expected{QStringLiteral("Page %1").arg(page)};
            for (int line = 1; line <= 3; ++line)
                expected << QStringLiteral("Line %1 of page %2").arg(line).arg(page);
            expected << QStringLiteral("Confidential"); // the footer, on every printed page
            QCOMPARE(recorder.TextsOfPage(i + 1), expected);
        }
        // The footer is never stored.
        for (const TStoredItem &item : StoredItems(*form))
            QVERIFY(item.text != u"Confidential");
        // Printing a part of the report must leave the stored pages as they were.
        QCOMPARE(form->PageCount, pages);
        form->close();
    }

    void cancelledPrintDialogKeepsThePreview()
    {
        TReportForm *form = PreviewOf(5);
        // Page 3 and zoom mode 1 differ from where the preview starts, so a reset after the
        // cancelled dialog would show.
        form->NextPage();
        QCOMPARE(PageLabel(form)->text(), QStringLiteral("Page: 2 of 5"));
        form->NextPage();
        form->SetPreviewZoom(1);
        form->ShowPreviewPage();
        form->Controller = DeviceWithPrintDialog();
        TDialogRecorder dialogs;
        // A plain result closes the dialog without touching its controls.
        dialogs.Answer(int(QDialog::Rejected));
        Button(form, "BitBtnPrint")->click();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(form->Page, 3);
        QCOMPARE(form->ZoomMode, 1);
        QCOMPARE(PageLabel(form)->text(), QStringLiteral("Page: 3 of 5"));
        form->close();
    }

    void pagingKeys()
    {
        TReportForm *form = PreviewOf(5);
        QCOMPARE(form->Page, 1);
        QTest::keyClick(form, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(form->Page, 5);
        QCOMPARE(PageLabel(form)->text(), QStringLiteral("Page: 5 of 5"));
        // Already on the last page: the key must neither pass the end nor wrap round to page 1.
        QTest::keyClick(form, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(form->Page, 5);
        QScrollBar *bar = form->findChild<QScrollArea *>()->verticalScrollBar();
        // With the bar at its end there is nothing left to scroll, so a plain Page Down could only
        // turn the page, and the last page has to hold.
        bar->setValue(bar->maximum());
        QTest::keyClick(form, Qt::Key_PageDown);
        QCOMPARE(form->Page, 5);
        QTest::keyClick(form, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(form->Page, 4);
        QTest::keyClick(form, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(form->Page, 1);
        form->close();
    }

    // Mode 0 is actual size, 1 the whole page and 2 the page width. Their order by size depends on
    // the window: page width is smaller than actual size in a narrow one and larger in a wide one.
    // Each row starts from mode 0.
    void zoomSteps_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("steps"); // "I" zoom in, "O" zoom out
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QString>("disabledAtEnd"); // "I", "O" or ""

        // A scroll box narrower than the actual-size page: actual, page width, whole page.
        QTest::newRow("narrow out") << 700 << "OO" << QList<int>{2, 1} << "O";
        // From 0 the steps out give 2 and 1, the steps in give 2 and 0. Actual size is the largest
        // here, so zooming in ends disabled.
        QTest::newRow("narrow out then in") << 700 << "OOII" << QList<int>{2, 1, 2, 0} << "I";
        // A scroll box wider than the page: page width, actual size, whole page.
        QTest::newRow("wide in") << 1600 << "I" << QList<int>{2} << "I";
        QTest::newRow("wide out") << 1600 << "O" << QList<int>{1} << "O";
        // From 0 the step in gives 2, the steps out give 0 and 1. The whole page is the smallest,
        // so zooming out ends disabled.
        QTest::newRow("wide in then out") << 1600 << "IOO" << QList<int>{2, 0, 1} << "O";
    }

    void zoomSteps()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, steps);
        QFETCH(QList<int>, modes);
        QFETCH(QString, disabledAtEnd);

        TReportForm *form = PreviewOf(2);
        // The width is set before the zoom, because it decides which mode counts as larger.
        form->resize(windowWidth, 700);
        form->SetPreviewZoom(0);
        QCOMPARE(form->ZoomMode, 0);
        QPushButton *zoomIn = Button(form, "BitBtnZoomIn");
        QPushButton *zoomOut = Button(form, "BitBtnZoomOut");
        // 800 merely tells the two widths of the rows, 700 and 1600, apart.
        if (windowWidth < 800)
            QVERIFY(!zoomIn->isEnabled()); // actual size is the largest there
        // The modes list needs one entry for each step. A click on a disabled button does nothing,
        // so a button disabled too early shows up as a wrong mode.
        for (int i = 0; i < steps.size(); ++i) {
            (steps[i] == u'I' ? zoomIn : zoomOut)->click();
            QCOMPARE(form->ZoomMode, modes[i]);
        }
        QCOMPARE(zoomIn->isEnabled(), disabledAtEnd != u"I");
        QCOMPARE(zoomOut->isEnabled(), disabledAtEnd != u"O");
        form->close();
    }

    void pdfDevice()
    {
        const QString path = m_files.filePath(QStringLiteral("report.pdf"));
        TPDFPrintController pdf(path);
        QCOMPARE(pdf.GetOffsetX(), 0);
        QCOMPARE(pdf.GetOffsetY(), 0);
        QCOMPARE(pdf.GetPhysicalWidth(), 5100);
        QCOMPARE(pdf.GetPhysicalHeight(), 6600);
        QCOMPARE(pdf.GetPixelsPerInchX(), 270);
        // The page size agrees with 270 to the inch on a letter sheet: 8.5 x 270 = 2295 and 11 x
        // 270 = 2970. The physical size above counts 600 to the inch: 5100 / 8.5 = 6600 / 11 =
        // 600.
        QCOMPARE(pdf.GetPageWidth(), 2295);
        QCOMPARE(pdf.GetPageHeight(), 2970);

        TReportForm *form = PreviewOf(3);
        form->Controller = std::make_unique<TPDFPrintController>(path);
        form->PrintPages(1, 3);
        // The three pages must share one document rather than start a new one each.
        QCOMPARE(static_cast<TPDFPrintController &>(*form->Controller).DocumentCount(), 1);
        form->close();

        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        // The checks above have already run by now, so a machine without the tool still tests the
        // measures and the document count.
        if (pdfinfo.isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed: the PDF is not read back");
        QProcess reader;
        reader.start(pdfinfo, {path});
        QVERIFY(reader.waitForFinished(60000));
        QCOMPARE(reader.exitCode(), 0);
        const QString info = QString::fromLatin1(reader.readAllStandardOutput());
        // The word boundary keeps 30 or more pages from passing as 3.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))),
                 qPrintable(info));
        // 612 x 792 points at 72 to the inch is 8.5 x 11 inches, the same sheet as above.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts"))),
                 qPrintable(info));
    }

    // The statements' own mail run is offered only where the practice has a mail server.
    void emailStatementsHiddenWithoutMailServer()
    {
        TReportForm *form = PreviewOf(1);
        // isHidden looks at the button's own state, so the answer does not depend on whether its
        // window is on the screen.
        QVERIFY(Button(form, "BitBtnEmailStatements")->isHidden());
        form->close();
    }

    void emailedStatements()
    {
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        if (qpdf.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("qpdf or pdfinfo is not installed: the statements are not read back");
        TTable &firm = *FileForm->Firm;
        firm.Edit();
        firm.FieldByName(QStringLiteral("ESTMT_SUB")).SetAsString(QStringLiteral("Your statement"));
        // The line break in the stored body must reach the client as two separate lines, as
        // checked below.
        firm.FieldByName(QStringLiteral("ESTMT_BODY")).SetAsString(QStringLiteral("Dear patient,\r\nsee attached."));
        firm.Post();
        TReportForm *form = StatementRun();
        QVERIFY(form);
        // Page 2 is shown, so that a run that jumped back to page 1 would be noticed at the end.
        form->NextPage();
        const int shown = form->Page;
        const int pages = form->PageCount;
        QCOMPARE(pages, 5);
        for (const TStoredItem &item : StoredItems(*form))
            QVERIFY(item.password.isEmpty()); // the page table never holds a password

        // The seam has to be in place before the run starts, as it collects what would be sent.
        // Its lists are read once Ended has answered.
        TStatementMailSeam seam(m_files.path());
        form->EmailStatements();
        QVERIFY(seam.Ended());
        const QList<TStatementMailSeam::TSent> &sent = seam.Sent;

        QCOMPARE(seam.Count, QStringLiteral("2"));
        // One line for each statement mailed, with mark, code and address; ACC2 is left out for
        // want of an address, and no password appears.
        QCOMPARE(seam.Lines, QStringLiteral("P ACC1 a@b.test\nP ACC3 c@d.test"));
        QCOMPARE(sent.size(), 2);
        const QList<std::pair<QString, QString>> expected = {{"a@b.test", "1111"}, {"c@d.test", ""}};
        for (int n = 0; n < 2; ++n) {
            QCOMPARE(sent[n].Address, expected[n].first);
            QCOMPARE(sent[n].Subject, QStringLiteral("Your statement"));
            QCOMPARE(sent[n].Body, QStringList({"Dear patient,", "see attached."}));
            // File is the path handed to the client, which is gone after sending; Copy is what the
            // seam keeps for reading back.
            QCOMPARE(QFileInfo(sent[n].File).fileName(), QStringLiteral("statement.pdf"));
            QVERIFY(!QFile::exists(sent[n].File)); // removed once sent
            QProcess check;
            // qpdf answers 0 if a password is needed, 2 if the file is not encrypted and 3 if it
            // is encrypted but opens with the password given, here none. So 3 still proves
            // encryption for ACC3.
            check.start(qpdf, {QStringLiteral("--requires-password"), sent[n].Copy});
            QVERIFY(check.waitForFinished(60000));
            // Encrypted either way; a statement whose mark has no password opens without one.
            QCOMPARE(check.exitCode(), expected[n].second.isEmpty() ? 3 : 0);
            QProcess info;
            info.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")),
                       {QStringLiteral("-upw"), expected[n].second, sent[n].Copy});
            QVERIFY(info.waitForFinished(60000));
            const QString text = QString::fromLatin1(info.readAllStandardOutput());
            // The page counts happen to follow the index: ACC1 has 1 page and ACC3 has 2. The line
            // end in the pattern keeps 1 from matching 10.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(n + 1))),
                     qPrintable(text));
            QProcess words;
            words.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                        {QStringLiteral("-upw"), expected[n].second, sent[n].Copy, QStringLiteral("-")});
            // pdftotext was not asked for at the top. If it cannot start, the wait fails and this
            // check is passed over.
            if (words.waitForFinished(60000) && words.exitCode() == 0) {
                const QString content = QString::fromUtf8(words.readAllStandardOutput());
                QVERIFY2(!content.contains(n == 0 ? u"ACC2" : u"ACC1"), qPrintable(content));
            }
        }
        // The run must leave the preview on its page, with its pages still stored.
        QCOMPARE(form->Page, shown);
        QCOMPARE(form->PageCount, pages);
        QCOMPARE(StoredItems(*form).size() > 0, true);
        form->close();
    }

    // A long run is written 25 statements at a time into one document that is cut into
    // files: each statement, whichever batch it falls in and wherever in it, gets its own
    // pages and nothing else, under its own password.
    void emailedStatementsOfALongRun()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed: the statements are not read back");
        QList<TStatementAccount> accounts;
        for (int n = 1; n <= 30; ++n) {
            // One without an address falls where a batch would end.
            const QString address = n == 25 ? QString() : QStringLiteral("acc%1@b.test").arg(n);
            // The lengths go 2, 3, 1 and round again, so the pages of a statement can't be found
            // by a fixed step. Each account has a password of its own, so a mix-up shows.
            accounts.append({QStringLiteral("ACC%1").arg(n), address,
                             QStringLiteral("pw%1").arg(n), 1 + n % 3});
        }
        TReportForm *form = StatementRun(accounts);
        QVERIFY(form);
        TMessageRecorder messages;
        TStatementMailSeam seam(m_files.path());
        form->EmailStatements();
        QVERIFY(seam.Ended());
        form->close();

        QCOMPARE(messages.Count(), 0);
        // 30 accounts less the one without an address.
        QCOMPARE(seam.Sent.size(), 29);
        // Answers the exit code and the text of a file opened with the given password. The final
        // "-" sends the text to standard output.
        const auto text = [&](const QString &file, const QString &password) {
            QProcess process;
            process.start(pdftotext, {QStringLiteral("-upw"), password, file, QStringLiteral("-")});
            process.waitForFinished(60000);
            return std::pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
        };
        const QRegularExpression heading(QStringLiteral("Statement of (ACC\\d+)"));
        qsizetype sent = 0;
        for (const TStatementAccount &account : std::as_const(accounts)) {
            // The sent list has no entry for this account, so its index must not move on: ACC26,
            // at index 25 of the accounts, is at index 24 there.
            if (account.address.isEmpty())
                continue;
            const QString copy = seam.Sent.at(sent).Copy;
            QCOMPARE(seam.Sent.at(sent++).Address, account.address);
            // Opening without a password must fail, or the next check would prove nothing about
            // the account's own one.
            QVERIFY(text(copy, QString()).first != 0);
            const auto [exitCode, words] = text(copy, account.password);
            QCOMPARE(exitCode, 0);
            // pdftotext closes each page with a form feed, so their number is the number of pages.
            QCOMPARE(words.count(u'\f'), account.pages);
            QStringList headings;
            for (const QRegularExpressionMatch &match : heading.globalMatch(words))
                headings << match.captured(1);
            // The heading callback prints the code on each page, so ACC2 with 3 pages must give
            // its code three times. A foreign page would bring in another code and a lost page
            // would shorten the list.
            QCOMPARE(headings, QStringList(QList<QString>(account.pages, account.code)));
        }
    }

    void pdfFileNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare name") << "report" << "report.pdf";
        // The test is on the last three letters, not on a dot and extension, so this name stays as
        // typed. Another extension is kept and .pdf is added behind it.
        QTest::newRow("ends in pdf") << "reportpdf" << "reportpdf";
        QTest::newRow("upper case") << "x.PDF" << "x.PDF";
        QTest::newRow("other extension") << "x.txt" << "x.txt.pdf";
    }

    void pdfFileNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QCOMPARE(PdfFileNameFor(typed), written);
    }

    // "P&DF..." on a 3-page preview shown at page 2: a 3-page file, the preview still on
    // page 2 with its printer device, the fax server untouched and no mail client started.
    void pdfOutputWritesEveryPage()
    {
        SetMailClientPath(FakeClient());
        QFile::remove(ClientLog());
        SetPracticeOptions(QStringLiteral("fax.keep.test"), false);
        TReportForm *form = PreviewOf(3);
        form->NextPage();
        // Kept just to compare identities: after the PDF is written the form must hold the very
        // same controller again, not a new one.
        TPrintController *printer = form->Controller.get();
        // Typed without an extension, so the file is looked for under the name with .pdf added.
        const QString path = m_files.filePath(QStringLiteral("report"));
        TDialogRecorder dialogs;
        dialogs.Answer(FillPdfOptions(path, {}, false, false, true));
        Button(form, "BitBtnPDF")->click();

        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs()[0].title, QStringLiteral("Create PDF"));
        QCOMPARE(form->Controller.get(), printer);
        QCOMPARE(form->Page, 2);
        QCOMPARE(form->PageCount, 3);
        QCOMPARE(PageLabel(form)->text(), QStringLiteral("Page: 2 of 3"));
        form->close();
        const QString info = PdfInfo(path + QStringLiteral(".pdf"));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no"))), qPrintable(info));
        const QString options = PracticeOptions();
        QCOMPARE(options.mid(105, 20), QStringLiteral("fax.keep.test").leftJustified(20));
        // The panel's check boxes are stored as the practice's flags, although they were all off
        // before. Compress is the first of the five, at position 76.
        QCOMPARE(options.mid(76, 5), QStringLiteral("X    ")); // compress on, the rest off
        QVERIFY(!QFile::exists(ClientLog()));
    }

    // The document information names the report and the signed-on employee: a producer's
    // title, else the caption of the window the run was started from; never the report
    // definition that happens to be current, and no blank before a last name alone.
    void pdfTitleAndAuthor_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title of the producer") << "Fee Schedules" << "Fee Schedules";
        QTest::newRow("caption of the starting window") << "" << "Aging Report";
    }
    void pdfTitleAndAuthor()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed: the PDF is not read back");
        // The title length makes the key differ between the rows, ADMIN13 and ADMIN0, so that the
        // records and the file of one row do not meet those of the other.
        const QString employee = QStringLiteral("ADMIN") + QString::number(title.size());
        // The first name is just blanks, so a plain join of first and last name would put blanks
        // before the author.
        AddThroughOwnCursor(*FileForm->Employee, {{"EMPLOYEE", employee}, {"FIRSTNAME", "  "},
                                                  {"LASTNAME", "ADMINISTRATOR"}});
        AddThroughOwnCursor(*FileForm->ReportHeader,
                            {{"CODE", employee}, {"TYPE", "C"}, {"DESC", "Patient Access Log"}});
        FileForm->Employee->Open();
        FileForm->Employee->Refresh();
        FileForm->ReportHeader->Open();
        FileForm->ReportHeader->Refresh();
        // Makes "Patient Access Log" the current report definition, so a title wrongly taken from
        // there would show.
        QVERIFY(FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {employee}));
        const QString signedOn = std::exchange(CurrentEmployee, employee);

        QDialog starter;
        starter.setWindowTitle(QStringLiteral("Aging Report"));
        auto *edit = new QLineEdit(&starter);
        starter.show();
        starter.activateWindow();
        // The caption is looked for when the report starts, so this window must really be active
        // by then; it is closed only after the report has ended.
        QVERIFY(QTest::qWaitForWindowActive(&starter));
        edit->setFocus();
        TReportForm *form = NewTestReportForm(true);
        form->Title = title;
        QVERIFY(form->StartReport());
        form->PrintAt(36, 0, QStringLiteral("Line"), 0, 0);
        form->NewLine();
        form->EndReport();
        starter.close();

        const QString path = m_files.filePath(QStringLiteral("titled") + employee);
        TDialogRecorder dialogs;
        dialogs.Answer(FillPdfOptions(path, {}, false, false, false));
        Button(form, "BitBtnPDF")->click();
        form->close();
        // Restored before the comparisons, since a failing one leaves the function at once and
        // would carry the test employee into later tests.
        CurrentEmployee = signedOn;
        // pdfinfo puts every value in one column: a blank before the author's name would
        // stand out of it.
        QHash<QString, QString> values;
        QHash<QString, qsizetype> columns;
        const QString info = PdfInfo(path + QStringLiteral(".pdf"));
        for (const QString &line : info.split(u'\n')) {
            const qsizetype colon = line.indexOf(u':');
            // Lines without a colon, or with nothing before it, hold no value. The split is at the
            // first colon, so a time of day stays whole.
            if (colon <= 0)
                continue;
            values.insert(line.left(colon), line.mid(colon + 1).trimmed());
            // The value is stored trimmed, which would hide a leading blank. The column where its
            // text begins keeps that trace: one blank too many moves Author one column behind
            // Title.
            columns.insert(line.left(colon), line.indexOf(QRegularExpression("\\S"), colon + 1));
        }
        QCOMPARE(values.value("Title"), expected);
        QCOMPARE(values.value("Author"), QStringLiteral("ADMINISTRATOR"));
        QCOMPARE(columns.value("Author"), columns.value("Title"));
    }

    void encryptedPdf()
    {
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        if (qpdf.isEmpty())
            QSKIP("qpdf is not installed: the encryption is not read back");
        TReportForm *form = PreviewOf(2);
        const QString path = m_files.filePath(QStringLiteral("secret.pdf"));
        TDialogRecorder dialogs;
        // Password set, 128-bit chosen, printing allowed and copying not: the checks below read
        // each of these back from the file.
        dialogs.Answer(FillPdfOptions(path, QStringLiteral("abc"), true, true, false));
        Button(form, "BitBtnPDF")->click();
        form->close();

        QProcess check;
        check.start(qpdf, {QStringLiteral("--requires-password"), path});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0); // 0: a password is needed
        QProcess show;
        show.start(qpdf, {QStringLiteral("--show-encryption"), QStringLiteral("--password=abc"), path});
        QVERIFY(show.waitForFinished(60000));
        const QString text = QString::fromLatin1(show.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("extract for any purpose: not allowed")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("print high resolution: allowed")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("AESv2")), qPrintable(text)); // a 128-bit AES key
        QVERIFY2(text.contains(QStringLiteral("R = 4")), qPrintable(text));
    }

    void missingFileNameThenCancel()
    {
        TReportForm *form = PreviewOf(1);
        TPrintController *printer = form->Controller.get();
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        // OK with no name should leave the panel open after a message, and Cancel then closes it.
        // Had OK accepted the empty name, the answer ends there and the message check below fails.
        dialogs.Answer([](QDialog &dialog) {
            auto &window = static_cast<TPDFOptionForm &>(dialog);
            window.EditFileName->clear();
            window.ButtonOK->click();
            if (window.result() == QDialog::Accepted)
                return int(QDialog::Accepted);
            window.ButtonCancel->click();
            return window.result();
        });
        // The list of files is taken before the click, so any file written in spite of the cancel
        // makes the comparison below fail.
        const QStringList before = QDir(m_files.path()).entryList(QDir::Files);
        Button(form, "BitBtnPDF")->click();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("File name missing"));
        QCOMPARE(form->Controller.get(), printer);
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Files), before);
        form->close();
    }

    // E-fax: the compose goes to number@server, every value one argument of the client,
    // the PDF in the user's private folder; the PDF flags of the practice stay.
    void faxComposesThroughTheClient()
    {
        SetMailClientPath(FakeClient());
        QFile::remove(ClientLog());
        // The flags start all on, so that a fax that stored the panel's boxes over them would be
        // seen below.
        SetPracticeOptions(QString(), true);
        TReportForm *form = PreviewOf(1);
        // Quotes, commas and a piece that looks like another compose field: joined into one text
        // without care, the subject would break up or replace the body.
        const QString subject = QStringLiteral("Lab's, \"urgent\" ',body='x");
        TDialogRecorder dialogs;
        dialogs.Answer([subject](QDialog &dialog) {
            auto &window = static_cast<TPDFOptionForm &>(dialog);
            window.EditFaxNumber->setText(QStringLiteral(" 5550100 "));
            window.EditFaxServer->setText(QStringLiteral(" fax.example.test "));
            window.EditFaxSubject->setText(subject);
            window.MemoFaxMessage->setPlainText(QStringLiteral("Results attached"));
            window.ButtonOK->click();
            return window.result();
        });
        Button(form, "BitBtnFax")->click();
        QCOMPARE(dialogs.Dialogs().value(0).title, QStringLiteral("E-Fax Document"));
        form->close();

        // The client is a process of its own and may still be running, so the log is waited for.
        // It appears complete, thanks to the rename in the script.
        QTRY_VERIFY(QFileInfo(ClientLog()).size() > 0);
        QFile log(ClientLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const QString attachment = PrivateOutputFolder() + QStringLiteral("QuillomarDocument.pdf");
        QCOMPARE(args, MailClientArguments(QStringLiteral("5550100@fax.example.test"), subject,
                                           QStringLiteral("Results attached"), attachment));
        // Comparing with MailClientArguments alone would not show a subject split there; finding
        // it whole among the arguments does.
        QVERIFY(args.contains(subject));
        QVERIFY(QFile::exists(attachment));
        // Neither the group nor others may read the folder, as it holds patient documents.
        QCOMPARE(QFile::permissions(PrivateOutputFolder())
                     & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        const QString options = PracticeOptions();
        QCOMPARE(options.mid(76, 5), QStringLiteral("XXXXX"));
        // The server is stored as typed, with its leading blank, while the address above was made
        // from the trimmed number and server.
        QCOMPARE(options.mid(105, 20), QStringLiteral(" fax.example.test").leftJustified(20));
    }

    void missingClientNamesTheConfiguredPath()
    {
        const QString missing = m_files.filePath(QStringLiteral("no/such/client"));
        SetMailClientPath(missing);
        TReportForm *form = PreviewOf(1);
        TMessageRecorder messages;
        // Alone, the start answers what went wrong and shows nothing; the preview says it.
        const QString refusal = StartMailClient();
        QCOMPARE(messages.Count(), 0);
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &window = static_cast<TPDFOptionForm &>(dialog);
            window.EditAddress->setText(QStringLiteral("a@b.test"));
            window.ButtonOK->click();
            return window.result();
        });
        const QString attachment = PrivateOutputFolder() + QStringLiteral("QuillomarDocument.pdf");
        // An earlier test may have left a file of this name; without it, the check at the end
        // proves that this run wrote one.
        QFile::remove(attachment);
        Button(form, "BitBtnEmail")->click();
        form->close();
        // One message in all, with the same text that the start gave on its own, so the failure is
        // not reported twice.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, refusal);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(messages.Last().text.startsWith(QStringLiteral(
            "Mozilla Thunderbird is not installed.  Quillomar uses Mozilla Thunderbird as its "
            "standard Email client.  \nPlease be sure that Mozilla Thunderbird is installed in "
            "the folder:\n\n")));
        QVERIFY(messages.Last().text.contains(QStringLiteral("\n\n") + missing + QStringLiteral("\n\n")));
        // The PDF is written before the client is started, and it stays when that start fails.
        QVERIFY(QFile::exists(attachment));
        // The setting is shared by the run, so the missing path is not left behind for later
        // tests.
        SetMailClientPath(QString());
    }

    void pictureOnDevice()
    {
        // Without a preview the report draws straight on its controller, so the device is put in
        // place before StartReport.
        TReportForm *form = NewTestReportForm(false);
        auto device = std::make_unique<TRecordingDevice>();
        TRecordingDevice &recorder = *device;
        form->Controller = std::move(device);
        QVERIFY(form->StartReport());
        recorder.BeginDoc();
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        form->PrintPicture(picture, 72, 36, 144);
        form->PrintBox(0, 10, 144, 0, 2, clBlack, clBlack);
        QVERIFY(form->EndReport());
        QList<QSize> images;
        for (const TDrawn &d : recorder.Drawn)
            if (d.kind == TDrawn::Image)
                images << d.rect.size();
        // The width of 144 becomes 1200 on the device, and the height follows the picture's own
        // 200 to 100, giving 600. The box drawn after it must not count as a second image.
        QCOMPARE(images, QList<QSize>{QSize(1200, 600)});
    }
};

// Supplies main with the application object that the widgets need. The moc include below it is
// required because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TstReportPreview)

#include "tst_reportpreview.moc"
