#include "reportfixture.h"
#include "recordingdevice.h"

#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "reports/printcontroller.h"

#include <QLabel>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers the print dialog with a page range, or with all pages when from is 0.
TDialogRecorder::TAnswer PrintRange(int from, int to)
{
    return [from, to](QDialog &dialog) {
        auto &print = static_cast<QPrintDialog &>(dialog);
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
    TRecordingDevice *self = device.get();
    device->OnSetup = [self](TReportForm &form) {
        TWinPrintController printer(form.Printer());
        const bool ok = printer.Setup(form);
        self->FromPage = printer.FromPage;
        self->ToPage = printer.ToPage;
        return ok;
    };
    return device;
}

} // namespace

class TstReportPreview : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    QTemporaryDir m_files;

    // A previewed report of the given pages, each with the heading "Page n" and lines
    // "Line k of page n" until the page is full.
    TReportForm *PreviewOf(int pages)
    {
        TReportForm *form = NewTestReportForm(true);
        form->FooterText1 = QStringLiteral("Confidential");
        if (!form->StartReport())
            return nullptr;
        form->AddHeading(2, 0, 0, QStringLiteral("{PAGE}"), 0, 1);
        form->AddHeadingLine();
        for (int page = 1; page <= pages; ++page) {
            for (int line = 1; line <= 3; ++line) {
                form->PrintAt(36, 0, QStringLiteral("Line %1 of page %2").arg(line).arg(page),
                              0, 0);
                form->NewLine();
            }
            if (page < pages)
                form->NewPage();
        }
        form->EndReport();
        return form;
    }

    static QLabel *PageLabel(TReportForm *form)
    {
        return form->findChild<QLabel *>(QStringLiteral("LabelPage"));
    }
    static QPushButton *Button(TReportForm *form, const char *name)
    {
        return form->findChild<QPushButton *>(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void printRange_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("from"); // 0: all pages
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("printed"); // report pages on device pages 1, 2 ...
        QTest::addColumn<QStringList>("calls");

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
        TRecordingDevice &recorder = *device;
        form->Controller = std::move(device);
        TDialogRecorder dialogs;
        dialogs.Answer(PrintRange(from, to));
        Button(form, "BitBtnPrint")->click();

        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(recorder.FromPage, from ? from : 1);
        QCOMPARE(recorder.ToPage, to ? to : pages);
        QCOMPARE(recorder.Calls, calls);
        QCOMPARE(recorder.DevicePages, printed.size());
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
        QCOMPARE(form->PageCount, pages);
        form->close();
    }

    void cancelledPrintDialogKeepsThePreview()
    {
        TReportForm *form = PreviewOf(5);
        form->NextPage();
        QCOMPARE(PageLabel(form)->text(), QStringLiteral("Page: 2 of 5"));
        form->NextPage();
        form->SetPreviewZoom(1);
        form->ShowPreviewPage();
        form->Controller = DeviceWithPrintDialog();
        TDialogRecorder dialogs;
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
        QTest::keyClick(form, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(form->Page, 5);
        QScrollBar *bar = form->findChild<QScrollArea *>()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTest::keyClick(form, Qt::Key_PageDown);
        QCOMPARE(form->Page, 5);
        QTest::keyClick(form, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(form->Page, 4);
        QTest::keyClick(form, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(form->Page, 1);
        form->close();
    }

    void zoomSteps_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("steps"); // "I" zoom in, "O" zoom out
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QString>("disabledAtEnd"); // "I", "O" or ""

        // A scroll box narrower than the actual-size page: actual, page width, whole page.
        QTest::newRow("narrow out") << 700 << "OO" << QList<int>{2, 1} << "O";
        QTest::newRow("narrow out then in") << 700 << "OOII" << QList<int>{2, 1, 2, 0} << "I";
        // A scroll box wider than the page: page width, actual size, whole page.
        QTest::newRow("wide in") << 1600 << "I" << QList<int>{2} << "I";
        QTest::newRow("wide out") << 1600 << "O" << QList<int>{1} << "O";
        QTest::newRow("wide in then out") << 1600 << "IOO" << QList<int>{2, 0, 1} << "O";
    }

    void zoomSteps()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, steps);
        QFETCH(QList<int>, modes);
        QFETCH(QString, disabledAtEnd);

        TReportForm *form = PreviewOf(2);
        form->resize(windowWidth, 700);
        form->SetPreviewZoom(0);
        QCOMPARE(form->ZoomMode, 0);
        QPushButton *zoomIn = Button(form, "BitBtnZoomIn");
        QPushButton *zoomOut = Button(form, "BitBtnZoomOut");
        if (windowWidth < 800)
            QVERIFY(!zoomIn->isEnabled()); // actual size is the largest there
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
        QCOMPARE(pdf.GetPageWidth(), 2295);
        QCOMPARE(pdf.GetPageHeight(), 2970);

        TReportForm *form = PreviewOf(3);
        form->Controller = std::make_unique<TPDFPrintController>(path);
        form->PrintPages(1, 3);
        QCOMPARE(static_cast<TPDFPrintController &>(*form->Controller).DocumentCount(), 1);
        form->close();

        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        if (pdfinfo.isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed: the PDF is not read back");
        QProcess reader;
        reader.start(pdfinfo, {path});
        QVERIFY(reader.waitForFinished(60000));
        QCOMPARE(reader.exitCode(), 0);
        const QString info = QString::fromLatin1(reader.readAllStandardOutput());
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts"))),
                 qPrintable(info));
    }

    void outputsOfLaterReleases()
    {
        TReportForm *form = PreviewOf(1);
        TMessageRecorder messages;
        for (const char *name : {"BitBtnPDF", "BitBtnEmail", "BitBtnFax"})
            Button(form, name)->click();
        QCOMPARE(messages.Count(), 3);
        QCOMPARE(messages.Messages()[0].text, QStringLiteral("PDF output is not available yet."));
        QVERIFY(Button(form, "BitBtnEmailStatements")->isHidden());
        form->close();
    }

    void pictureOnDevice()
    {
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
        QCOMPARE(images, QList<QSize>{QSize(1200, 600)});
    }
};

QTEST_MAIN(TstReportPreview)

#include "tst_reportpreview.moc"
