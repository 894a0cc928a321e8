/*
 * Drives the documents and images panels of an EMR window and checks both what the grids show and
 * what the tables hold. Panel tests start without visits, documents or images for SMITH, open a
 * window on one visit, press the panel's buttons or call its handlers, and read the rows back
 * through cursors of their own. Recorders answer the messages and dialogs, so each must exist
 * before the step that raises them. The thumbnail rectangle and the image filter are checked as
 * plain functions, without a window.
 */
#include "emrfixture.h"
#include "openedurls.h"
#include "../reports/reportfixture.h"

#include "data/optionset.h"
#include "patients/imagerules.h"
#include "framework/dialogseam.h"
#include "patients/imagefilter.h"
#include "patients/selimageform.h"
#include "reports/customprintform.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

// The documents and images panels: references to the patient's files, and the patient's
// pictures numbered in one sequence whatever their source.

namespace {

// The one visit the windows here are opened on. init empties the visit table, so each test can add
// the same number again.
constexpr qint64 VisitA = 30000001;

// The fill is needed: a QImage built from a size alone has undefined pixels.
QImage Picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return picture;
}

} // namespace

// The fixture runs once for all tests, so rows in tables that init does not clear are still there
// for the next test.
class TstEMRDocuments : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // Lives as long as the test object, so files of one test are still there in the next; the
    // tests use different file names.
    QTemporaryDir m_files;

    // Adds the visit and opens the window on its record number, which spares the way over the
    // check-in list. A second call in one test would add VisitA again.
    TEMRForm *OpenVisit()
    {
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        return m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
    }

    // A cell without an item gives an empty string, so the list has one entry for each row and its
    // indexes stay row numbers.
    QStringList Column(QTableWidget *grid, int column)
    {
        QStringList texts;
        for (int r = 0; r < grid->rowCount(); ++r)
            texts << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
        return texts;
    }

    // The patient's stored image sequences, in order.
    QList<qint64> Sequences(const QString &patient)
    {
        // A cursor of its own keeps the position of the form's image table untouched.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Images);
        cursor.SetIndexName(QStringLiteral("KEY"));
        cursor.Open();
        // The same value at both ends limits the walk to one patient. Rows come in the order of
        // the KEY index, on which expected lists such as {1, 2, 3} depend.
        cursor.SetRange({patient}, {patient});
        QList<qint64> sequences;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            sequences << cursor.FieldByName(QStringLiteral("SEQUENCE")).AsInteger();
        return sequences;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a machine without the engine reports
        // skipped tests, not failed ones.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Document);
        TTable images;
        CloneTableSettings(images, *m_fx.Form->Images);
        images.SetIndexName(QStringLiteral("KEY"));
        images.Open();
        // Only SMITH's images go. Rows under other codes, such as the stock picture stored under
        // 0, stay.
        images.SetRange({QStringLiteral("SMITH")}, {QStringLiteral("SMITH")});
        // Each delete shortens the range, so the loop takes the first row left until none remains.
        while (!images.IsEmpty()) {
            images.First();
            images.Delete();
        }
        m_fx.SecurityOff();
    }

    // Attaching stores the file's folder with its final separator and its name apart; the
    // category filter compares the category as text; deleting a reference keeps the file.
    void documents()
    {
        TMessageRecorder messages;
        QDir().mkpath(m_files.filePath(QStringLiteral("scans")));
        const QString letter = m_files.filePath(QStringLiteral("scans/letter.pdf"));
        QFile file(letter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A few bytes are enough: the file only has to exist, to be picked now and found again
        // after its reference is deleted.
        file.write("%PDF-1.4");
        file.close();
        m_fx.Add(*m_fx.Form->Document, {{"PATIENT", "SMITH"}, {"DOC_CAT", "LAB"},
                                        {"DESC", "Lipids"}, {"DATE", QDate(2007, 1, 2)},
                                        {"NAME", "lipids.pdf"}});
        // The apostrophe shows whether the filter takes the typed category as a value; inside a
        // quoted expression, O'B would end the text early.
        m_fx.Add(*m_fx.Form->Document, {{"PATIENT", "SMITH"}, {"DOC_CAT", "O'B"},
                                        {"DESC", "Ultrasound"}, {"DATE", QDate(2007, 2, 3)},
                                        {"NAME", "us.pdf"}});
        // Another patient's document in the same category: the grid must show 2 of the 3 stored
        // rows.
        m_fx.Add(*m_fx.Form->Document, {{"PATIENT", "DOE"}, {"DOC_CAT", "LAB"},
                                        {"NAME", "other.pdf"}});
        TEMRForm *form = OpenVisit();
        form->PanelDocuments->ShowDocumentsPanel();
        QCOMPARE(form->CurrentPanel, form->PanelDocuments);
        QCOMPARE(form->PanelDocuments->DBGridDoc->rowCount(), 2);

        {
            // The dialog opens inside click(), so its answer has to be set before the click.
            TDialogRecorder dialogs;
            dialogs.Answer([&](QDialog &dialog) {
                static_cast<QFileDialog &>(dialog).selectFile(letter);
                return int(QDialog::Accepted);
            });
            form->PanelDocuments->BitBtnAttach->click();
        }
        QCOMPARE(form->PanelDocuments->DBGridDoc->rowCount(), 3);
        TTable stored;
        CloneTableSettings(stored, *m_fx.Form->Document);
        stored.Open();
        QVERIFY(stored.Locate(QStringLiteral("NAME"), {QStringLiteral("letter.pdf")}));
        // The temporary directory can be reached through a symbolic link, so the expected folder
        // starts from the canonical path.
        const QString folder =
            QFileInfo(m_files.path()).canonicalFilePath() + QStringLiteral("/scans/");
        QCOMPARE(stored.FieldByName(QStringLiteral("PATH")).AsString(), folder);
        QCOMPARE(stored.FieldByName(QStringLiteral("PATIENT")).AsString(), QStringLiteral("SMITH"));
        // The reference carries the fixture's day, not the date of the run.
        QCOMPARE(stored.FieldByName(QStringLiteral("DATE")).AsDate(), QDate(2007, 6, 15));

        // Setting the text is enough to filter again. The attached letter has no LAB category, so
        // one row is left.
        form->PanelDocuments->MaskEditDocCat->setText(QStringLiteral("LAB"));
        QCOMPARE(Column(form->PanelDocuments->DBGridDoc, 3), (QStringList{"lipids.pdf"}));
        form->PanelDocuments->MaskEditDocCat->setText(QStringLiteral("O'B"));
        QCOMPARE(Column(form->PanelDocuments->DBGridDoc, 3), (QStringList{"us.pdf"}));
        form->PanelDocuments->MaskEditDocCat->clear();
        QCOMPARE(form->PanelDocuments->DBGridDoc->rowCount(), 3);

        // "Ed&it..." hands the file itself to the desktop.
        form->PanelDocuments->DBGridDoc->setCurrentCell(2, 0);
        {
            TOpenedUrls opened;
            form->PanelDocuments->BitBtnDocumentEdit->click();
            // Folder and name join without a separator because PATH is stored with its final
            // slash.
            QCOMPARE(opened.Urls, (QList<QUrl>{QUrl::fromLocalFile(folder + "letter.pdf")}));
        }

        // The button is pressed twice: No must leave all three rows, Yes must remove one.
        messages.Answer(mrNo);
        form->PanelDocuments->BitBtnDeleteDoc->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Delete reference to document?\n\r\n\rThis will not delete the "
                                "document - only the reference to it from this client."));
        QCOMPARE(form->PanelDocuments->DBGridDoc->rowCount(), 3);
        messages.Answer(mrYes);
        form->PanelDocuments->BitBtnDeleteDoc->click();
        QCOMPARE(form->PanelDocuments->DBGridDoc->rowCount(), 2);
        QVERIFY(!Column(form->PanelDocuments->DBGridDoc, 3).contains(QStringLiteral("letter.pdf")));
        QVERIFY(QFile::exists(letter));
        m_fx.Close(form);
    }

    // Every source numbers its image after the patient's highest; an imported picture is
    // exported byte for byte; an empty clipboard adds nothing.
    void imageSources()
    {
        TMessageRecorder messages;
        // The bar's images button opens the panel and stays pressed.
        m_fx.Add(*m_fx.Form->EMRButton, {{"EMPLOYEE", "ANN"}, {"BUTTON_ORDER", 0},
                                         {"FORM_TAG", 24}, {"CAPTION", "Images"}});
        TEMRForm *form = OpenVisit();
        // The row is needed only while the window builds its bar. init does not clear this table,
        // so a row left here would shape the bar of later windows.
        m_fx.Clear(*m_fx.Form->EMRButton);
        form->FindNavButton(24)->click();
        QCOMPARE(form->CurrentPanel, form->PanelImages);
        QVERIFY(form->FindNavButton(24)->isChecked());

        const QString jpeg = m_files.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(Picture(40, 30).save(jpeg, "JPEG"));
        QVERIFY(form->PanelImages->ImportImageFile(jpeg));
        QCOMPARE(Sequences(QStringLiteral("SMITH")), (QList<qint64>{1}));

        // Emptied first, because a picture left on the clipboard would make this paste succeed.
        QApplication::clipboard()->clear();
        form->PanelImages->PasteImagefromClipboard1Click();
        QCOMPARE(messages.Last().text, QStringLiteral("The clipboard does not hold a picture."));
        QCOMPARE(Sequences(QStringLiteral("SMITH")), (QList<qint64>{1}));
        QApplication::clipboard()->setImage(Picture(20, 10));
        form->PanelImages->PasteImagefromClipboard1Click();
        QCOMPARE(Sequences(QStringLiteral("SMITH")), (QList<qint64>{1, 2}));

        // Two pages of one scan, then a stock image with its category and today's date.
        form->PanelImages->ScanPageReceived(Picture(30, 40));
        // Equal pictures are still separate images: the two pages become 3 and 4.
        form->PanelImages->ScanPageReceived(Picture(30, 40));
        // Stock images share the table under patient code 0. The stock row's own sequence, 7, must
        // not reach the patient: the copy becomes 5.
        const qint64 stock = m_fx.Add(*m_fx.Form->Images,
                                      {{"PATIENT", "0"}, {"SEQUENCE", 7}, {"CATEGORY", "SKIN"},
                                       {"PICTURE", QByteArray("stock picture")}});
        {
            // "Use Stock Image" offers the stock images; the one chosen is added.
            TDialogRecorder dialogs;
            dialogs.Answer([stock](QDialog &dialog) {
                auto *picker = qobject_cast<TSelImageForm *>(&dialog);
                // Any other dialog is rejected; then no image is added and the sequence check
                // fails, instead of a null pointer being used.
                if (!picker)
                    return int(QDialog::Rejected);
                for (int row = 0; row < picker->DBCtrlGrid1->count(); ++row)
                    if (picker->DBCtrlGrid1->item(row)->data(Qt::UserRole).toLongLong() == stock)
                        picker->DBCtrlGrid1->setCurrentRow(row);
                return int(QDialog::Accepted);
            });
            form->PanelImages->UseStockImage1Click();
        }
        QCOMPARE(Sequences(QStringLiteral("SMITH")), (QList<qint64>{1, 2, 3, 4, 5}));
        QCOMPARE(form->PanelImages->TableImage->FieldByName(QStringLiteral("CATEGORY")).AsString(),
                 QStringLiteral("SKIN"));
        QCOMPARE(form->PanelImages->TableImage->FieldByName(QStringLiteral("DATE")).AsDate(),
                 QDate(2007, 6, 15));

        // The category filter narrows the list, and the next number stays the patient's
        // highest + 1, not the highest the filter shows.
        form->PanelImages->ScanPageReceived(Picture(5, 5));
        // Only image 5 is in SKIN. Numbering from the filtered list would give 6, which the scan
        // just made already has; the patient's next number is 7.
        form->PanelImages->MaskEditImageCategory->setText(QStringLiteral("SKIN"));
        QCOMPARE(form->PanelImages->DBCtrlGrid1->rowCount(), 1);
        form->PanelImages->ScanPageReceived(Picture(5, 5));
        QCOMPARE(Sequences(QStringLiteral("SMITH")), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
        form->PanelImages->MaskEditImageCategory->clear();

        // Row 0 is image 1, the imported file; the export takes the current row.
        form->PanelImages->DBCtrlGrid1->setCurrentCell(0, 1);
        const QString exported = m_files.filePath(QStringLiteral("back.jpg"));
        QVERIFY(form->PanelImages->ExportImageFile(exported));
        QFile a(jpeg);
        QFile b(exported);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Equal bytes mean the file's own data was stored, not a picture decoded and compressed
        // again.
        QCOMPARE(b.readAll(), a.readAll());
        // On Linux /dev/full can be opened but writes to it fail for lack of space, so this covers
        // an error that appears only while writing. Systems without it skip the check.
        if (QFile::exists(QStringLiteral("/dev/full"))) {
            QVERIFY(!form->PanelImages->ExportImageFile(QStringLiteral("/dev/full")));
            QCOMPARE(messages.Last().type, mtError);
        }

        messages.Answer(mrNo);
        form->PanelImages->DeleteImageMenuClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete image?"));
        // One import, one paste, two scans, one stock image and two more scans make 7, all kept
        // after No.
        QCOMPARE(Sequences(QStringLiteral("SMITH")).size(), 7);
        m_fx.Close(form);
    }

    // Thumbnails follow the practice option and fit 72 pixels on the longer side; the image
    // print runs the shipped "IMAGE" form for that one image.
    void thumbnailsAndPrint()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenVisit();
        form->PanelImages->ShowImagesPanel();
        form->PanelImages->ScanPageReceived(Picture(400, 300));
        form->PanelImages->ScanPageReceived(Picture(300, 400));
        form->PanelImages->CheckBoxThumbnail->click();
        // Flag 83 is the option the box must store. It is loaded again after each click, so the
        // check reads the stored state.
        TPracticeOptionSet options;
        QVERIFY(options.Load());
        QVERIFY(options.GetFlag(83));
        QVERIFY(!form->PanelImages->DBCtrlGrid1->item(0, 0)->icon().isNull());
        form->PanelImages->CheckBoxThumbnail->click();
        QVERIFY(options.Load());
        QVERIFY(!options.GetFlag(83));

        // A picture that cannot be read turns the thumbnails off and names its image.
        m_fx.Add(*m_fx.Form->Images, {{"PATIENT", "SMITH"}, {"SEQUENCE", 3},
                                      {"PICTURE", QByteArray("not a picture")}});
        // The row was added past the panel, so the filter handler is called to make the list read
        // it.
        form->PanelImages->MaskEditImageFilterChange();
        form->PanelImages->CheckBoxThumbnail->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Not a readable picture on image #3"));
        QVERIFY(!form->PanelImages->CheckBoxThumbnail->isChecked());
        QVERIFY(options.Load());
        QVERIFY(!options.GetFlag(83));
        // Drops the expected message, so the count of 0 after the preview speaks for the print
        // alone.
        messages.Clear();

        // Row 1 is image 2, hence the 2 expected in the print form's second field.
        form->PanelImages->DBCtrlGrid1->setCurrentCell(1, 1);
        form->PanelImages->BitBtnImagePrint->click();
        QPointer<TCustomPrintForm> print = CustomPrintForm;
        QVERIFY(print);
        QCOMPARE(print->MaskEditReport->text(), QStringLiteral("IMAGE"));
        QCOMPARE(print->EditData[0]->text(), QStringLiteral("SMITH"));
        QCOMPARE(print->EditData[1]->text(), QStringLiteral("2"));
        print->BitBtnPreviewClick();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QVERIFY(print->ReportForm);
        QStringList texts;
        int pictures = 0;
        for (const TStoredItem &item : StoredItems(*print->ReportForm)) {
            if (item.code == picText && !item.text.trimmed().isEmpty())
                texts << item.text.trimmed();
            if (item.code == picPicture)
                ++pictures;
        }
        print->ReportForm->close();
        const QString page = texts.join(u'|');
        QVERIFY2(page.contains(QStringLiteral("Patient: SMITH, JOHN Q")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Image #2")), qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("Image #1")), qPrintable(page));
        // The patient has three images, so a single picture on the page shows that the print kept
        // to the chosen one.
        QCOMPARE(pictures, 1);
        m_fx.Close(form);
    }

    void rules_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("thumbnail");
        // The longer side gives 72 and the shorter 72 * 300 / 400 = 54. These are corner
        // coordinates, and QRect includes both corners, so from (5, 5) the rectangle is 68 by 50
        // pixels.
        QTest::newRow("landscape") << QSize(400, 300) << QRect(QPoint(5, 5), QPoint(72, 54));
        QTest::newRow("portrait") << QSize(300, 400) << QRect(QPoint(5, 5), QPoint(54, 72));
        // Small pictures are enlarged: 10 by 10 reaches 72 as well.
        QTest::newRow("square") << QSize(10, 10) << QRect(QPoint(5, 5), QPoint(72, 72));
        QTest::newRow("no size") << QSize(0, 10) << QRect();
    }
    void rules()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, thumbnail);
        QCOMPARE(ThumbnailRect(picture), thumbnail);
    }

    void imageFilter()
    {
        const QDate jan(2007, 1, 10);
        // The last three arguments are the filter as typed: category, first date, last date. Empty
        // ones set no limit.
        QVERIFY(ImagePassesFilter("SMITH", "SMITH", "SKIN", jan, "", "", ""));
        QVERIFY(!ImagePassesFilter("SMITH", "SMITH", "XRAY", jan, "SKIN", "", ""));
        QVERIFY(ImagePassesFilter("SMITH", "SMITH", "XRAY", jan, "  ", "", ""));
        // Both ends count: 10 January passes a range that starts and ends on 10 January.
        QVERIFY(ImagePassesFilter("SMITH", "SMITH", "XRAY", jan, "", "01/10/2007", "01/10/2007"));
        QVERIFY(!ImagePassesFilter("SMITH", "SMITH", "XRAY", jan, "", "01/11/2007", ""));
        QVERIFY(!ImagePassesFilter("SMITH", "SMITH", "XRAY", jan, "", "", "01/09/2007"));
        // A first date that cannot be read lets nothing through; it is not treated as empty.
        QVERIFY(!ImagePassesFilter("SMITH", "SMITH", "XRAY", jan, "", "13/45/2007", ""));
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // Widgets need the application object. Declared first, it also outlives the test object and
    // its fixture.
    QApplication app(argc, argv);
    TstEMRDocuments test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_emrdocuments.moc"
