/*
 * Runs patient image handling against a practice database and real widgets, from row numbering and
 * JPEG import through overlays, the zoom window, the image tab, archives and scanning to the photo
 * menu. The database fixture, main form and patient form are built once and shared, while the
 * image rows of the two patients used are emptied before each test, so numbering starts again at
 * 1. Most tests drive the program's own functions or buttons and then read the stored rows back
 * through a separate table. A recorder that lives across the tests makes a message box nobody
 * expected fail the test that caused it. Patient row, options, clipboard and scanner factory are
 * not reset between tests, so a test that changes them affects what follows.
 */
#include "../data/dbasewriter.h"
#include "../data/practicefixture.h"
#include "../emr/desktopfixture.h"
#include "../shell/modalhelpers.h"

#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/schemawriter.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagerecorder.h"
#include "patients/dentalchartpage.h"
#include "patients/imageactions.h"
#include "patients/imagefilter.h"
#include "patients/imageoverlay.h"
#include "patients/imagerules.h"
#include "patients/patientform.h"
#include "patients/patientimagepage.h"
#include "patients/patientsforms.h"
#include "patients/selimageform.h"
#include "patients/photomenu.h"
#include "patients/photorules.h"
#include "platform/scanner.h"
#include "data/optionset.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "patients/zoomimageform.h"
#include "reports/customprintform.h"

#include <QBuffer>
#include <QMdiSubWindow>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

// A scanner that hands over the pages it was given.
class TScriptedScanner : public TScanSource
{
public:
    // The list is moved in, so a scanner is bound to its pages for life; the factories in the
    // tests build a new one on each call.
    explicit TScriptedScanner(QList<QImage> pages) : m_pages(std::move(pages)) {}
    // The progress callback is ignored and the same pages come back on a repeated call. An empty
    // list stands for a scan that produced nothing.
    QList<QImage> Scan(const TScanProgress &) override { return m_pages; }

private:
    QList<QImage> m_pages;
};

// Patient images: numbering, the JPEG checks, the stored annotation overlay in its exact
// format, and the zoom window that draws it, driven with the mouse.
class TstPatientImages : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it would also be destroyed last: the forms and tables below work on its
    // database.
    std::unique_ptr<TPracticeFixture> m_fixture;
    // Handed to Start() together with the form; declared ahead of m_form so that it outlives it.
    TFakeFileFormHost m_host;
    // Its Patient, Images and Contact tables are the templates the tests clone settings from,
    // which lets each test open a cursor of its own.
    std::unique_ptr<TFileForm> m_form;
    // Collects what no test expected. A test that provokes a message makes a local
    // TMessageRecorder first, and cleanup() passes only if that message does not land here as
    // well.
    std::unique_ptr<TMessageRecorder> m_unexpected;
    const QString m_patient = QStringLiteral("000123");

    // One flat colour, so each pixel equals Picture(1, 1).pixel(0, 0). The colour differs from the
    // silver, red, blue, black and white used in overlays, so a pixel check can tell the picture
    // from a mark.
    static QImage Picture(int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor(20, 90, 160));
        return picture;
    }

    // The stored image rows of a patient: sequence -> record.
    QMap<qint64, QVariantMap> Rows(const QString &patient)
    {
        // Read through a separate table, so position, index and range of m_form->Images stay as
        // the program left them.
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.SetIndexName("KEY");
        images.Open();
        // KEY starts with the patient code and goes on with the sequence, so a range of one value
        // covers all the images of that patient.
        images.SetRange({patient}, {patient});
        QMap<qint64, QVariantMap> rows;
        for (images.First(); !images.Eof(); images.Next()) {
            QVariantMap row;
            // Taken as raw bytes, so pictures and overlays can be compared exactly. Callers
            // convert with toByteArray(), and trim CATEGORY where padding would disturb the
            // comparison.
            for (const char *field : {"PICTURE", "OVERLAY", "CATEGORY", "NOTES"})
                row[field] = images.FieldByName(QLatin1String(field)).AsBytes();
            row["DATE"] = images.FieldByName("DATE").AsDate();
            // The map sorts by sequence, so keys() is ascending whatever the order of insertion. A
            // second row with the same sequence would replace the first one here.
            rows.insert(images.FieldByName("SEQUENCE").AsInteger(), row);
        }
        return rows;
    }

    // Stores through AddPatientImage, the program's own numbering, and returns the sequence it
    // gave: 1 for a patient without images. ERecordLocked passes through to the caller when
    // another session holds the patient's row.
    qint64 Add(const QString &patient, const QByteArray &picture)
    {
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.Open();
        return AddPatientImage(images, patient, picture);
    }

    // Deletes directly in the table, without the confirmation question the image tab asks.
    void DeleteImages(const QString &patient)
    {
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.SetIndexName("KEY");
        images.Open();
        images.SetRange({patient}, {patient});
        // Goes back to the first row after each delete instead of stepping on, so no row is
        // skipped; the loop ends when the range is empty.
        for (images.First(); !images.IsEmpty(); images.First())
            images.Delete();
    }

    // Same database, different holder name, so its locks count as those of another workstation.
    // The result must outlive the tables opened on it, which is why callers declare it before
    // them.
    std::unique_ptr<TDatabase> OtherSession()
    {
        TConnectionParams params = m_fixture->Engine().Params();
        params.Holder = QStringLiteral("OTHER");
        return std::make_unique<TDatabase>(params);
    }

    // Uses zlib directly and not LoadImageOverlay, so the stored format is checked independently
    // of the code that reads it. Returns an empty array when the stream is damaged or unpacks to
    // more than the buffer holds.
    static QByteArray Inflate(const QByteArray &stream)
    {
        // 16 MB is ample here: a 640 x 480 bitmap with 24 bits takes 640 x 480 x 3 = 921,600 bytes
        // plus its headers.
        QByteArray out(16 * 1024 * 1024, Qt::Uninitialized);
        // Goes in as the capacity of the buffer and comes back as the unpacked length, which the
        // resize below relies on.
        uLongf size = uLongf(out.size());
        if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                       reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size()))
            != Z_OK)
            return {};
        out.resize(qsizetype(size));
        return out;
    }

    // Qt's writer picks the bit depth from the format and palette of the image, so a caller that
    // needs a certain depth must prepare the image for it and check with BmpBits().
    static QByteArray Bmp(const QImage &image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    }

    // The bit count sits 14 bytes into the info header, which follows the 14-byte file header: 14
    // + 14 = 28, little endian. The array must hold at least 30 bytes.
    static int BmpBits(const QByteArray &bmp) { return qFromLittleEndian<quint16>(bmp.constData() + 28); }

    // Opens the zoom window on the stored state of the practice's row, not on what a page shows.
    // No owner is kept: callers close the window and watch with a QPointer until it has deleted
    // itself.
    TZoomImageForm *OpenZoom(qint64 sequence)
    {
        auto rows = Rows(m_patient);
        QImage picture;
        picture.loadFromData(rows[sequence]["PICTURE"].toByteArray(), "JPEG");
        QImage overlay;
        // The result is not checked because a new image has no overlay yet: the load then returns
        // false and a null QImage goes on to LoadImage().
        LoadImageOverlay(overlay, rows[sequence]["OVERLAY"].toByteArray());
        auto *zoom = new TZoomImageForm;
        zoom->LoadImage(picture, overlay, QString::number(sequence), m_patient);
        zoom->show();
        return zoom;
    }

    // Points are widget coordinates of CompositeImage, and equal picture pixels only while the
    // scale is 1. The stop halfway gives the window a move between press and end point, as a real
    // drag does.
    void DrawLine(TZoomImageForm *zoom, QPoint from, QPoint to)
    {
        QTest::mousePress(zoom->CompositeImage, Qt::LeftButton, {}, from);
        QTest::mouseMove(zoom->CompositeImage, (from + to) / 2);
        QTest::mouseMove(zoom->CompositeImage, to);
        QTest::mouseRelease(zoom->CompositeImage, Qt::LeftButton, {}, to);
    }

    // Shows a patient in the shared form and returns its image page, or null when the tab holds
    // none. Pair it with ClosePatient(), since the form is used again by later tests.
    TPatientImagePage *OpenPage(const QString &code)
    {
        // FormSetup() takes the patient to show from GotoCode, so the code has to be set first.
        PatientForm->GotoCode = code;
        PatientForm->FormSetup();
        // Leaving for page 1 first guarantees a real tab change: QTabWidget signals nothing when
        // the requested tab is already the current one.
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetImages);
        auto *page = PatientForm->TabSheetImages->findChild<TPatientImagePage *>();
        if (page)
            page->LoadPage();
        return page;
    }

    // Puts the shared form back into a neutral state: first off the image tab, then out of any
    // edit, and closed last.
    void ClosePatient()
    {
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
        // An edit still open is dropped here, so closing does not meet a half-changed patient
        // record.
        if (PatientForm->TablePatient->State() != TDataSetState::Browse)
            PatientForm->TablePatient->Cancel();
        PatientForm->close();
    }

    // Keeps menu order and the ampersands of the shortcuts, with "-" for a separator, so one list
    // comparison covers wording, order and grouping.
    static QStringList MenuCaptions(QMenu *menu)
    {
        QStringList captions;
        for (QAction *action : menu->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return captions;
    }

    // Writes practice option 83 to the store, where a page opened afterwards finds it. A QVERIFY
    // that fails in here marks the test as failed but returns only from this helper, not from its
    // caller.
    void SetThumbnails(bool on)
    {
        TPracticeOptionSet options;
        QVERIFY(options.Load());
        options.SetFlag(83, on);
        QVERIFY(options.Save());
    }

private slots:
    // Builds what the tests share, in order of dependence: database, main form, form registration,
    // rows, patient form, and the message recorder at the end.
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        RegisterPatientForms();
        // Freezes the program's date at 5 March 2008, so the DATE of a newly stored image can be
        // compared exactly.
        SetDateClock([] { return QDate(2008, 3, 5); });
        // Added once and kept for the whole run, so a test that changes this row has to restore
        // it, as the photo menu test does at its end.
        AddRow(*m_form->Patient, {{"CODE", m_patient}, {"LASTNAME", "SMITH"},
                                  {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q"},
                                  {"CLIENTTYPE", "S"}, {"CLIENT", m_patient}});
        {
            TTable patients;
            CloneTableSettings(patients, *m_form->Patient);
            patients.SetIndexName("CODE");
            patients.Open();
            // Patient "0" owns the stock images. The row is added only if the fixture has not
            // brought it along, which avoids a duplicate code.
            if (!patients.FindKey({QStringLiteral("0")}))
                AddRow(*m_form->Patient, {{"CODE", "0"}, {"LASTNAME", "DEFAULTS"},
                                          {"CLIENTTYPE", "S"}, {"CLIENT", "0"}});
        }
        CreateLocalisedForm(PatientForm);
        PatientForm->FormCreate();
        // Created last, so messages from the setup itself are not charged to the first test.
        m_unexpected = std::make_unique<TMessageRecorder>();
    }

    // Runs before each test and each data row. Only image rows are removed, including the stock
    // images under patient "0".
    void init()
    {
        DeleteImages(m_patient);
        DeleteImages("0");
    }

    void cleanup()
    {
        QStringList texts;
        for (const TRecordedMessage &message : m_unexpected->Messages())
            texts << message.text;
        // Emptied before the check, because QVERIFY2 returns on failure and old messages would
        // otherwise fail the following tests too.
        m_unexpected->Clear();
        QVERIFY2(texts.isEmpty(), qPrintable("Unexpected messages: " + texts.join(" | ")));
    }

    // Takes things down in reverse: the patient form goes while the main form and database still
    // exist, and the fixture goes last. The empty function removes the fixed date.
    void cleanupTestCase()
    {
        delete PatientForm;
        SetDateClock({});
        m_unexpected.reset();
        m_form.reset();
        m_fixture.reset();
    }

    void thumbnails_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("thumbnail");
        // The second point is the inclusive bottom right corner, not a size. The longer side ends
        // at 72 and the other at 72 x 480 / 640 = 54, so the rectangle from (5, 5) to (72, 54) is
        // 68 wide and 50 high.
        QTest::newRow("landscape") << QSize(640, 480) << QRect(QPoint(5, 5), QPoint(72, 54));
        QTest::newRow("portrait") << QSize(480, 640) << QRect(QPoint(5, 5), QPoint(54, 72));
        // 72 x 7 / 300 = 1.68: the shorter side is rounded, not cut.
        QTest::newRow("rounded") << QSize(300, 7) << QRect(QPoint(5, 5), QPoint(72, 2));
    }
    void thumbnails()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, thumbnail);
        QCOMPARE(ThumbnailRect(picture), thumbnail);
    }

    void importReadsJpegFilesByteForByteAndRefusesOthers()
    {
        QTemporaryDir dir;
        const QByteArray jpeg = JpegBytes(Picture(640, 480));
        // FF D8 is the marker that opens a JPEG file. The check shows that the two bytes kept in
        // cut.jpg below are exactly this marker.
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        for (const auto &[name, bytes] : {std::pair{"scan.jpg", jpeg},
                                          std::pair{"note.jpg", QByteArray("plain text")},
                                          std::pair{"cut.jpg", jpeg.left(2)}}) {
            // Scoped to the loop, so the destructor closes and flushes the file before it is
            // imported.
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QByteArray read;
        QString error;
        QVERIFY(ReadImportPicture(dir.filePath("scan.jpg"), read, error));
        QCOMPARE(QCryptographicHash::hash(read, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256));
        // One file has the right name but the wrong content, the other the right marker with
        // nothing after it. Neither the extension nor the first two bytes are enough to be
        // accepted.
        for (const char *bad : {"note.jpg", "cut.jpg"}) {
            QVERIFY(!ReadImportPicture(dir.filePath(bad), read, error));
            QCOMPARE(error, QStringLiteral("The file is not a JPEG picture."));
        }
        // Only the refusal matters for a missing file; the wording of the error is left open.
        QVERIFY(!ReadImportPicture(dir.filePath("missing.jpg"), read, error));

        QCOMPARE(Add(m_patient, jpeg), 1);
        const auto rows = Rows(m_patient);
        // The picture must reach the table as the very bytes of the file, since decoding and
        // saving it again would lose quality.
        QCOMPARE(rows[1]["PICTURE"].toByteArray(), jpeg);
        QCOMPARE(rows[1]["DATE"].toDate(), QDate(2008, 3, 5));
    }

    // The next number is the highest of all the patient's rows, not the last one a
    // filtered view shows.
    void aNewImageFollowsTheHighestSequence()
    {
        const QByteArray jpeg = JpegBytes(Picture(8, 8));
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.SetIndexName("KEY");
        images.Open();
        // Sequence 5 carries a 2008 date and the others 2007, so the date filter below hides just
        // the highest number. The gap at 3 and 4 must stay unfilled.
        for (int sequence : {1, 2, 5})
            AddRow(images, {{"PATIENT", m_patient}, {"SEQUENCE", sequence},
                            {"DATE", sequence == 5 ? QDate(2008, 1, 1) : QDate(2007, 1, 1)}});
        // The last argument is the latest date let through, 31 December 2007; empty arguments do
        // not restrict.
        images.OnFilterRecord = [](TTable &t) {
            return ImagePassesFilter(t.FieldByName("PATIENT").AsString(), "000123", "",
                                     t.FieldByName("DATE").AsDate(), "", "", "12/31/2007");
        };
        images.SetFiltered(true);
        images.SetRange({m_patient}, {m_patient});
        images.Last();
        // Confirms the trap is set: numbering from the last visible row would give 2 + 1 = 3
        // instead of 5 + 1 = 6.
        QCOMPARE(images.FieldByName("SEQUENCE").AsInteger(), 2);
        // The table goes in with filter and range still active, the state in which a page may hand
        // it over.
        QCOMPARE(AddPatientImage(images, m_patient, jpeg), 6);
        QCOMPARE(Rows(m_patient).keys(), (QList<qint64>{1, 2, 5, 6}));
    }

    // Another workstation numbering meanwhile holds the patient's row: this one waits for
    // it and never takes the same number.
    void twoWorkstationsNeverShareASequence()
    {
        const QByteArray jpeg = JpegBytes(Picture(8, 8));
        QCOMPARE(Add(m_patient, jpeg), 1);
        // Declared before the tables opened on it, so they are destroyed first.
        auto other = OtherSession();
        TTable otherPatient(other.get());
        otherPatient.SetTableName(m_form->Patient->TableName());
        otherPatient.SetIndexName("CODE");
        otherPatient.Open();
        QVERIFY(otherPatient.FindKey({m_patient}));
        // The patient's row serves as the lock for numbering that patient's images. The other
        // session holds it while adding sequence 2.
        otherPatient.LockRecord();
        TTable otherImages(other.get());
        otherImages.SetTableName(m_form->Images->TableName());
        otherImages.Open();
        AddRow(otherImages, {{"PATIENT", m_patient}, {"SEQUENCE", 2}});

        // Nothing can release the lock during this call, as both sessions live in one thread, so
        // the wait has to end in ERecordLocked.
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, Add(m_patient, jpeg));
        // The attempt that failed left no row behind; 2 is the one of the other session.
        QCOMPARE(Rows(m_patient).keys(), (QList<qint64>{1, 2}));
        otherPatient.UnlockRecord();
        // The highest number is read again after the lock is free, so the row added meanwhile
        // counts: 2 + 1 = 3.
        QCOMPARE(Add(m_patient, jpeg), 3);
    }

    void theChartIsSavedAsTheNextImage()
    {
        // The chart page saves through a static hook, which must have been set before the page can
        // store anything.
        QVERIFY(TDentalChartPage::SaveImageHook);
        TTable patient;
        CloneTableSettings(patient, *m_form->Patient);
        patient.SetIndexName("CODE");
        patient.Open();
        QVERIFY(patient.FindKey({m_patient}));
        // The hook is given only the table, so the patient is the record it stands on; hence the
        // FindKey before.
        QVERIFY(TDentalChartPage::SaveImageHook(patient, Picture(64, 48), "perio text"));
        const auto rows = Rows(m_patient);
        QCOMPARE(rows.keys(), QList<qint64>{1});
        QVERIFY(IsJpegPicture(rows[1]["PICTURE"].toByteArray()));
        QCOMPARE(rows[1]["NOTES"].toByteArray(), QByteArray("perio text"));
    }

    // The depths a stored bitmap may have; the test builds each one and confirms it before
    // loading.
    void overlaysOfEveryDepthReadBack_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("1 bit") << 1;
        QTest::newRow("4 bits") << 4;
        QTest::newRow("8 bits") << 8;
        QTest::newRow("24 bits") << 24;
    }
    void overlaysOfEveryDepthReadBack()
    {
        QFETCH(int, bits);
        // Silver background (black for the 1-bit one) with a mark the other colour.
        const QRgb back = bits == 1 ? qRgb(0, 0, 0) : qRgb(192, 192, 192);
        const QRgb mark = bits == 1 ? qRgb(255, 255, 255) : qRgb(255, 0, 0);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(back);
        // The mark covers x 5 to 29 in row 20 only, so (10, 20) tests the mark and (10, 10) the
        // background.
        for (int x = 5; x < 30; ++x)
            image.setPixel(x, 20, mark);
        if (bits == 1)
            image = image.convertToFormat(QImage::Format_Mono);
        else if (bits == 4 || bits == 8) {
            // With two colours in an 8-bit indexed image Qt writes a 4-bit bitmap, because 16
            // entries or fewer fit into 4 bits.
            QList<QRgb> table{back, mark};
            // Padding to 20 entries goes past that limit and forces 8 bits. The fillers run from
            // (2, 1, 1) to (19, 1, 1) and match neither background nor mark, so the conversion
            // still maps both to their own entries.
            while (bits == 8 && table.size() < 20)
                table << qRgb(table.size(), 1, 1);
            image = image.convertToFormat(QImage::Format_Indexed8, table);
        }
        const QByteArray bmp = Bmp(image);
        // Guards the test itself: without it, a change in how Qt picks the depth would leave a
        // case untested unnoticed.
        QCOMPARE(BmpBits(bmp), bits);

        QImage overlay;
        QVERIFY(LoadImageOverlay(overlay, CompressStream(bmp)));
        QCOMPARE(overlay.size(), QSize(40, 30));
        // Alpha is masked off, so only red, green and blue decide whether the background counts as
        // transparent.
        QCOMPARE(OverlayTransparentColor(overlay) & 0xFFFFFF, back & 0xFFFFFF);
        QImage picture = Picture(40, 30);
        // Changes the picture in place: mark pixels replace it, and where the overlay has its
        // transparent colour the picture stays.
        CombineImageOverlay(picture, overlay);
        QCOMPARE(picture.pixel(10, 20), mark | 0xFF000000);
        QCOMPARE(picture.pixel(10, 10), Picture(1, 1).pixel(0, 0));
    }

    void damagedOverlaysAreNotRead()
    {
        QImage overlay = NewImageOverlay(QSize(4, 4));
        // One blob for each stage that can fail: nothing stored, bytes that are not a zlib stream,
        // and a sound stream whose content is not a bitmap.
        for (const QByteArray &blob : {QByteArray(), QByteArray("BM not zlib"),
                                       CompressStream("not a bitmap")})
            QVERIFY(!LoadImageOverlay(overlay, blob));
        // A load that fails leaves the caller's overlay at its old size instead of clearing it.
        QCOMPARE(overlay.size(), QSize(4, 4));
    }

    void aLineDrawnAndClosedIsStoredAsTheOverlay()
    {
        QCOMPARE(Add(m_patient, JpegBytes(Picture(640, 480))), 1);
        TZoomImageForm *zoom = OpenZoom(1);
        // This button selects red, as the stored pixel shows further down.
        QTest::mouseClick(zoom->ColorButtons[2], Qt::LeftButton);
        QTest::mouseClick(zoom->ToolButtons[0], Qt::LeftButton);
        DrawLine(zoom, QPoint(10, 100), QPoint(300, 100));
        // Taken before the click, because the window deletes itself after closing; the QTRY lets
        // the event loop run until that has happened.
        QPointer<TZoomImageForm> guard(zoom);
        // The Close button stores the drawing without a question. A prompt would end up in
        // m_unexpected and fail the test, whereas closing the window itself does ask.
        QTest::mouseClick(zoom->BtnClose, Qt::LeftButton);
        QTRY_VERIFY(!guard);

        const QByteArray blob = Rows(m_patient)[1]["OVERLAY"].toByteArray();
        // 78 DA is the zlib header for the strongest compression level, so this pins the
        // compression setting as well as the container.
        QVERIFY(blob.startsWith("\x78\xDA"));
        const QByteArray bmp = Inflate(blob);
        QVERIFY(bmp.startsWith("BM"));
        QCOMPARE(BmpBits(bmp), 24);
        QImage stored;
        QVERIFY(stored.loadFromData(bmp, "BMP"));
        QCOMPARE(stored.size(), QSize(640, 480));
        // Silver, 192 in each channel, is the background that counts as transparent when the
        // overlay is drawn on the picture.
        QCOMPARE(stored.pixel(1, 1), qRgb(192, 192, 192));
        QCOMPARE(stored.pixel(150, 100), qRgb(255, 0, 0));
        // The row right below the line is still background, so the line does not spread downwards.
        QCOMPARE(stored.pixel(150, 101), qRgb(192, 192, 192));

        zoom = OpenZoom(1);
        QCOMPARE(zoom->Composite.pixel(150, 100), qRgb(255, 0, 0));
        // Loading a stored overlay is not a change; otherwise merely looking at an image would
        // lead to the question about saving.
        QCOMPARE(zoom->Modified, false);
        guard = zoom;
        QTest::mouseClick(zoom->BtnClose, Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    void clearingAsksOnCloseAndStoresAnEmptyOverlay()
    {
        QCOMPARE(Add(m_patient, JpegBytes(Picture(64, 48))), 1);
        TZoomImageForm *zoom = OpenZoom(1);
        DrawLine(zoom, QPoint(2, 10), QPoint(60, 10));
        // From here on messages go to this recorder. The line above was drawn while m_unexpected
        // was listening, so drawing must stay silent.
        TMessageRecorder messages;
        messages.Answer(mrYes);
        QTest::mouseClick(zoom->BtnClear, Qt::LeftButton);
        QCOMPARE(messages.Last().text, QStringLiteral("Clear all image annotations?"));
        QVERIFY(zoom->Modified);

        // Cancel keeps the window open and the row untouched; the two checks after the message
        // cover both halves.
        messages.Answer(mrCancel);
        zoom->close();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Would you like to save your changes to this image?"));
        QVERIFY(zoom->isVisible());
        QVERIFY(Rows(m_patient)[1]["OVERLAY"].toByteArray().isEmpty());

        messages.Answer(mrYes);
        QPointer<TZoomImageForm> guard(zoom);
        zoom->close();
        QTRY_VERIFY(!guard);
        // One question for clearing and one for each of the two attempts to close.
        QCOMPARE(messages.Count(), 3);
        QImage overlay;
        // A cleared overlay is stored as a full-size bitmap in the background colour, not as an
        // empty field, so it loads successfully.
        QVERIFY(LoadImageOverlay(overlay, Rows(m_patient)[1]["OVERLAY"].toByteArray()));
        QCOMPARE(overlay.size(), QSize(64, 48));
        for (int y = 0; y < overlay.height(); ++y)
            for (int x = 0; x < overlay.width(); ++x)
                QCOMPARE(overlay.pixel(x, y), qRgb(192, 192, 192));
    }

    void anImageDeletedElsewhereStoresNothingAndSaysNothing()
    {
        QCOMPARE(Add(m_patient, JpegBytes(Picture(64, 48))), 1);
        TZoomImageForm *zoom = OpenZoom(1);
        // Gives the window something to store; without a change, closing would prove nothing about
        // the missing row.
        DrawLine(zoom, QPoint(2, 10), QPoint(60, 10));
        {
            // The block ends the other session before the window closes, so no lock or open table
            // of it plays a part.
            auto other = OtherSession();
            TTable otherImages(other.get());
            otherImages.SetTableName(m_form->Images->TableName());
            otherImages.SetIndexName("KEY");
            otherImages.Open();
            QVERIFY(otherImages.FindKey({m_patient, 1}));
            otherImages.Delete();
        }
        QPointer<TZoomImageForm> guard(zoom);
        QTest::mouseClick(zoom->BtnClose, Qt::LeftButton);
        QTRY_VERIFY(!guard);
        // The save must not bring the deleted row back. That no message appeared is checked by
        // cleanup().
        QVERIFY(Rows(m_patient).isEmpty());
    }

    // "&Zoom" on a 1280x1024 screen: the window takes the working area below the toolbar,
    // as other working windows do, with every button whole.
    void zoomTakesTheWorkingArea()
    {
        QCOMPARE(Add(m_patient, JpegBytes(Picture(640, 480))), 1);
        TDesktopFixture desk;
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.Open();
        // ZoomImageRow takes the image from the row the table stands on.
        images.First();
        ZoomImageRow(images);
        QMdiSubWindow *frame = desk.Area->activeSubWindow();
        QVERIFY(frame);
        auto *zoom = qobject_cast<TZoomImageForm *>(frame->widget());
        QVERIFY(zoom);
        const QRect area = desk.Area->viewport()->rect();
        QVERIFY(area.contains(frame->geometry()));
        // Up to 6 pixels in width and 10 in height may stay free; the check before makes sure the
        // frame does not stick out of the area.
        QVERIFY(frame->width() >= area.width() - 6);
        QVERIFY(frame->height() >= area.height() - 10);
        // Lists the captions that do not fit their buttons, so the failure message names them.
        const QStringList cut = CutCaptions(zoom);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
        for (QToolButton *tool : zoom->ToolButtons)
            QCOMPARE(tool->geometry().width(), zoom->ToolButtons[2]->geometry().width());
        // The window has to be gone before the test returns, because desk, whose area holds it, is
        // destroyed there.
        QPointer<TZoomImageForm> guard(zoom);
        QTest::mouseClick(zoom->BtnClose, Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    void fitToWidthScalesTheMouse()
    {
        auto *zoom = new TZoomImageForm;
        // Without a stored overlay a null image is passed; the strokes below still land in
        // zoom->Overlay at picture coordinates.
        zoom->LoadImage(Picture(640, 480), QImage(), "1", m_patient);
        // Set by hand so the expected sizes do not depend on the scroll bars of the platform's
        // style.
        zoom->ScrollBarWidth = 16;
        zoom->show();
        zoom->ScrollBox->setFixedSize(320, 300);
        QTest::mouseClick(zoom->BtnFitWidth, Qt::LeftButton);
        // The width is 320 - 2 x 16 = 288, while the height matches the full 320: 480 x 320 / 640
        // = 240. The two scales therefore differ, 2.22 across and 2.0 down, and must be applied
        // separately.
        QCOMPARE(zoom->CompositeImage->size(), QSize(288, 240));
        QCOMPARE(zoom->ScaleX, 640.0f / 288.0f);
        QCOMPARE(zoom->ScaleY, 2.0f);
        // 144 x 640 / 288 = 320 and 120 x 2 = 240.
        QCOMPARE(zoom->PicturePoint(QPoint(144, 120)), QPoint(320, 240));

        // A freehand dot drawn at that place lands on that picture pixel.
        QTest::mouseClick(zoom->ToolButtons[2], Qt::LeftButton);
        QTest::mouseClick(zoom->ColorButtons[4], Qt::LeftButton);
        QTest::mousePress(zoom->CompositeImage, Qt::LeftButton, {}, QPoint(144, 120));
        // Two widget pixels down are four in the picture, so the stroke runs from (320, 240) to
        // (320, 244) and the checked pixel is its start.
        QTest::mouseMove(zoom->CompositeImage, QPoint(144, 122));
        QTest::mouseRelease(zoom->CompositeImage, Qt::LeftButton, {}, QPoint(144, 122));
        QCOMPARE(zoom->Overlay.pixel(320, 240), qRgb(0, 0, 255));

        QTest::mouseClick(zoom->BtnActual, Qt::LeftButton);
        QCOMPARE(zoom->CompositeImage->size(), QSize(640, 480));
        QCOMPARE(zoom->ScaleX, 1.0f);
        // Cleared so that the window goes away without asking or storing; no image row 1 exists in
        // this test.
        zoom->Modified = false;
        delete zoom;
    }

    void theImageTabImportsExportsAndNumbers()
    {
        TPatientImagePage *page = OpenPage(m_patient);
        QVERIFY(page);
        QCOMPARE(MenuCaptions(page->PopupMenuImage),
                 (QStringList{"&Acquire Image", "&Select Source...", "&Copy Selected Image",
                              "&Paste New Image", "&Delete Image and Notes",
                              "&Read Archived Images...", "&Import Image from File",
                              "E&xport Image to File", "-", "&Use Stock Image"}));
        QTemporaryDir dir;
        const QByteArray jpeg = JpegBytes(Picture(640, 480));
        QFile file(dir.filePath("xray.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        // Closed here so that the content is on disk before the page reads the file.
        file.close();
        page->ImportImageFile(file.fileName());
        QCOMPARE(page->DBCtrlGrid1->rowCount(), 1);
        // Exports the row the grid stands on, with the bytes as stored and not a newly encoded
        // picture.
        page->ExportImageFile(dir.filePath("out.jpg"));
        QFile out(dir.filePath("out.jpg"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), jpeg);

        {
            // Takes the refusal message, which would otherwise reach m_unexpected and fail the
            // test in cleanup().
            TMessageRecorder messages;
            QFile text(dir.filePath("note.jpg"));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a picture");
            text.close();
            page->ImportImageFile(text.fileName());
            QCOMPARE(messages.Last().text, QStringLiteral("The file is not a JPEG picture."));
        }
        // The refused file used up no sequence, so the pasted picture below gets 2.
        QCOMPARE(Rows(m_patient).keys(), QList<qint64>{1});

        // Paste: a clipboard without a picture says so; a picture is stored as JPEG.
        QApplication::clipboard()->setText("words");
        {
            TMessageRecorder messages;
            page->PasteImage();
            QCOMPARE(messages.Last().text,
                     QStringLiteral("The clipboard does not hold a picture."));
        }
        QApplication::clipboard()->setImage(Picture(30, 20));
        page->PasteImage();
        const auto rows = Rows(m_patient);
        QCOMPARE(rows.keys(), (QList<qint64>{1, 2}));
        QVERIFY(rows[2]["PICTURE"].toByteArray().startsWith("\xFF\xD8"));

        // Notes typed into the row are kept when the grid moves on.
        page->DBCtrlGrid1->setCurrentCell(0, 1);
        QTest::keyClicks(page->DBMemoImage, "left wrist");
        // Changing the grid row is what posts the typed notes; there is no separate save.
        page->DBCtrlGrid1->setCurrentCell(1, 1);
        QCOMPARE(Rows(m_patient)[1]["NOTES"].toByteArray(), QByteArray("left wrist"));

        {
            TMessageRecorder messages;
            messages.Answer(mrNo);
            // Acts on the current grid row, now the second one. "No" has to leave both rows, and
            // "Yes" removes one.
            page->DeleteImage();
            QCOMPARE(messages.Last().text, QStringLiteral("Delete image?"));
            QCOMPARE(Rows(m_patient).size(), 2);
            messages.Answer(mrYes);
            page->DeleteImage();
            QCOMPARE(Rows(m_patient).size(), 1);
        }
        ClosePatient();
    }

    void archivesAreConvertedOnceAndReadBesideThePractice()
    {
        QTemporaryDir dir;
        // An image table of the old format, from before the stock, sync and overlay fields.
        const QString old = dir.filePath("img23.dbf");
        {
            TDbaseWriter writer(0x30, {{"PATIENT", 'C', 10}, {"CATEGORY", 'C', 10},
                                       {"DATE", 'D', 8}, {"SEQUENCE", 'N', 11},
                                       {"PICTURE", 'G', 4}, {"NOTES", 'M', 4}});
            // Two rows belong to the patient shown and one to another. The conversion must take
            // all three, while the page later lists only two.
            writer.Add({m_patient, "XRAY", QDate(2001, 2, 3), 1,
                        JpegBytes(Picture(40, 30)), "old wrist"});
            writer.Add({m_patient, "XRAY", QDate(2001, 2, 4), 2,
                        JpegBytes(Picture(30, 40)), "old knee"});
            writer.Add({"000999", "XRAY", QDate(2001, 2, 5), 1, JpegBytes(Picture(8, 8)), ""});
            writer.Write(old);
        }
        const auto bytesOf = [](const QString &name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Kept to show that the conversion leaves the old file exactly as it was.
        const QByteArray oldBytes = bytesOf(old);
        const QString converted = dir.filePath("img23.adt");
        const QString base = dir.filePath("img23");
        // One image in the practice itself, without notes, so it can be told from the archived
        // rows by the notes column.
        QCOMPARE(Add(m_patient, JpegBytes(Picture(64, 48))), 1);

        TPatientImagePage *page = OpenPage(m_patient);
        QVERIFY(page);
        QAction *archiveItem = page->PopupMenuImage->findChild<QAction *>("ReadArchiveMenu");
        {
            // The rows are counted on the page while they are converted.
            QStringList counted;
            QObject::connect(page->ProgressArchive, &QProgressBar::valueChanged, page, [&] {
                // Changes of the value while the bar is hidden are not counted. isVisibleTo(page)
                // asks about the bar relative to the page, so it also works if the page itself is
                // not on screen.
                if (page->ProgressArchive->isVisibleTo(page))
                    counted << page->ProgressArchive->text();
            });
            TMessageRecorder messages;
            page->ReadArchive(old);
            QCOMPARE(counted, (QStringList{"Row 1 of 3", "Row 2 of 3", "Row 3 of 3"}));
            QVERIFY(!page->ProgressArchive->isVisibleTo(page));
            // The order matters: the notice about the new format comes first and the success
            // message after the rows are done.
            QCOMPARE(MessageTexts(messages),
                     (QStringList{"The image file format needs to be converted to the new ADT\r\n"
                                  "format. The original " + base + ".dbf file will not be altered.\r\n"
                                  "You should use the file " + base + ".adt in the future.\r\n",
                                  "Conversion completed successfully"}));
        }
        QVERIFY(page->ImageArchiveMode());
        QVERIFY(QFile::exists(converted));
        QCOMPARE(bytesOf(old), oldBytes);
        QCOMPARE(page->DBCtrlGrid1->rowCount(), 2);
        QCOMPARE(page->DBCtrlGrid1->item(1, 3)->text(), QStringLiteral("old knee"));
        // Looked up again after the change of mode, so the test does not depend on the menu
        // keeping the same action object.
        archiveItem = page->PopupMenuImage->findChild<QAction *>("ReadArchiveMenu");
        QCOMPARE(archiveItem->text(), QStringLiteral("&Use Production Images"));
        // While an archive is shown the way back is the only item enabled, so nothing can be
        // pasted, imported or deleted there.
        for (QAction *action : page->PopupMenuImage->actions())
            QCOMPARE(action->isEnabled(), action == archiveItem);
        QVERIFY(!page->BitBtnImageZoom->isEnabled());
        QVERIFY(page->DBMemoImage->isReadOnly());

        // Meanwhile other windows keep writing to the practice's images.
        QCOMPARE(Add(m_patient, JpegBytes(Picture(64, 48))), 2);
        // Sequence 1 exists in the archive as well. The overlay has to reach the practice's row,
        // although the open page is reading the archive.
        TZoomImageForm *zoom = OpenZoom(1);
        QTest::mouseClick(zoom->ToolButtons[0], Qt::LeftButton);
        DrawLine(zoom, QPoint(5, 10), QPoint(50, 10));
        QPointer<TZoomImageForm> guard(zoom);
        QTest::mouseClick(zoom->BtnClose, Qt::LeftButton);
        QTRY_VERIFY(!guard);
        const auto rows = Rows(m_patient);
        QCOMPARE(rows.keys(), (QList<qint64>{1, 2}));
        QVERIFY(!rows[1]["OVERLAY"].toByteArray().isEmpty());
        QCOMPARE(page->DBCtrlGrid1->rowCount(), 2);
        // The notes are still the archive's, so the writing above did not switch the page back.
        QCOMPARE(page->DBCtrlGrid1->item(0, 3)->text(), QStringLiteral("old wrist"));

        archiveItem->trigger();
        QVERIFY(!page->ImageArchiveMode());
        archiveItem = page->PopupMenuImage->findChild<QAction *>("ReadArchiveMenu");
        QCOMPARE(archiveItem->text(), QStringLiteral("&Read Archived Images..."));
        for (QAction *action : page->PopupMenuImage->actions())
            QVERIFY(action->isEnabled());
        QVERIFY(page->BitBtnImageZoom->isEnabled());
        QCOMPARE(page->DBCtrlGrid1->item(0, 3)->text(), QString());
        page->DBCtrlGrid1->setCurrentCell(1, 1);
        // Standing on a row puts the table into edit state again, which shows that the read-only
        // mode of the archive is over.
        QVERIFY(page->TableImage->State() == TDataSetState::Edit);

        // The old file again: its converted file is used, not converted a second time.
        QVERIFY(QFile::remove(old));
        {
            TMessageRecorder messages;
            QFile stub(old);
            QVERIFY(stub.open(QIODevice::WriteOnly));
            // The stub is not a table, so reading or converting it could not produce the two rows
            // expected below.
            stub.write("the converted file is used, this one is not read");
            stub.close();
            page->ReadArchive(old);
            QCOMPARE(MessageTexts(messages),
                     QStringList{"The image archive " + old + " has been converted to "
                                 + converted + "\r\nPlease use this new file in the future."});
        }
        QVERIFY(page->ImageArchiveMode());
        QCOMPARE(page->DBCtrlGrid1->rowCount(), 2);
        page->UseProductionImages();

        // Not a data file at all: said, and the practice's images stay.
        const QString text = dir.filePath("notes.adt");
        {
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just some words, no table in here\n");
        }
        {
            TMessageRecorder messages;
            page->ReadArchive(text);
            QCOMPARE(MessageTexts(messages), QStringList{"Cannot open archive file: " + text});
        }
        QVERIFY(!page->ImageArchiveMode());
        QCOMPARE(page->DBCtrlGrid1->rowCount(), 2);
        ClosePatient();
    }

    void anOlderDataFileServesAsAnArchive()
    {
        // A whole data file of this program: its image table is found among the others, and
        // one stored without tags is still read in patient and sequence order.
        QTemporaryDir folder;
        {
            TConnectionParams params;
            params.Kind = TConnectionParams::Engine::Sqlite;
            params.DataRoot = folder.path();
            // Lives only in this block, so the connection is closed and the data file complete
            // before it is copied.
            TDatabase db(params);
            CreateTableIndexes(db, "data04", 4, false);
            // Creates the fields of the image table but no indexes, so the page cannot rely on a
            // stored order.
            db.CreateTable("data23", TableFieldDefs(23));
            TTable images(&db);
            images.SetTableName("data23");
            images.Open();
            // Written as 7 and then 3, so plain storage order would show "kept 7" first and the
            // check on row 0 would catch it.
            for (int sequence : {7, 3})
                AddRow(images, {{"PATIENT", m_patient}, {"SEQUENCE", sequence},
                                {"NOTES", QString("kept %1").arg(sequence)},
                                {"PICTURE", JpegBytes(Picture(16, 12))}});
        }
        QTemporaryDir dir;
        const QString archive = dir.filePath("practice2019.db");
        QVERIFY(QFile::copy(QDir(folder.path()).filePath(TSqliteDriver::DatabaseFileName()),
                            archive));
        TPatientImagePage *page = OpenPage(m_patient);
        QVERIFY(page);
        page->ReadArchive(archive);
        QVERIFY(page->ImageArchiveMode());
        QCOMPARE(page->DBCtrlGrid1->rowCount(), 2);
        QCOMPARE(page->DBCtrlGrid1->item(0, 3)->text(), QStringLiteral("kept 3"));
        page->UseProductionImages();
        ClosePatient();
    }

    void anUnreadablePictureSwitchesThumbnailsOff()
    {
        // Must be on at the start, otherwise the check that the option ends up off would prove
        // nothing.
        SetThumbnails(true);
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.Open();
        AddRow(images, {{"PATIENT", m_patient}, {"SEQUENCE", 1},
                        {"PICTURE", JpegBytes(Picture(640, 480))}});
        AddRow(images, {{"PATIENT", m_patient}, {"SEQUENCE", 3},
                        {"PICTURE", QByteArray("GIF89a not ours")}});
        // Has to exist before the page opens, because the complaint comes while the page loads.
        TMessageRecorder messages;
        TPatientImagePage *page = OpenPage(m_patient);
        QVERIFY(page);
        // The number is the stored sequence 3, not the position of the row, which is 2.
        QCOMPARE(messages.Last().text, QStringLiteral("Not a readable picture on image #3"));
        QVERIFY(!page->CheckBoxThumbnail->isChecked());
        TPracticeOptionSet options;
        // Loaded afresh from the store: the page does not merely untick its box but also saves the
        // option as off.
        QVERIFY(options.Load());
        QVERIFY(!options.GetFlag(83));
        ClosePatient();
    }

    void stockImagesCopyPictureAndCategoryOnly()
    {
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.Open();
        const QByteArray stock = JpegBytes(Picture(50, 40));
        // Notes and overlay are filled in on purpose, so that leaving them out of the copy can be
        // seen.
        AddRow(images, {{"PATIENT", "0"}, {"SEQUENCE", 1}, {"PICTURE", stock},
                        {"CATEGORY", "SKIN"}, {"NOTES", "stock notes"},
                        {"OVERLAY", SaveImageOverlay(NewImageOverlay(QSize(50, 40)))}});

        {
            TTable defaults;
            CloneTableSettings(defaults, *m_form->Patient);
            defaults.SetIndexName("CODE");
            defaults.Open();
            QVERIFY(defaults.FindKey({QStringLiteral("0")}));
            // A page on its own, outside the patient form, so attaching, loading and closing are
            // called by hand. It is declared after defaults and so goes first.
            TPatientImagePage stockPage;
            stockPage.AttachPatient(&defaults);
            stockPage.LoadPage();
            QCOMPARE(stockPage.PatientCode(), QStringLiteral("0"));
            // Patient "0" is the source of the stock images, so the item to copy from there is
            // missing in its menu.
            QVERIFY(!MenuCaptions(stockPage.PopupMenuImage).contains("&Use Stock Image"));
            stockPage.PatientFormClosing();
        }

        TPatientImagePage *page = OpenPage(m_patient);
        TDialogRecorder dialogs;
        // Accepts only if the picker offers exactly one image. A rejected dialog stores nothing,
        // so a wrong list shows up as a missing row below.
        dialogs.Answer([](QDialog &dialog) {
            auto *picker = qobject_cast<TSelImageForm *>(&dialog);
            if (!picker || picker->DBCtrlGrid1->count() != 1)
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
        page->UseStockImage();
        const auto rows = Rows(m_patient);
        QCOMPARE(rows.keys(), QList<qint64>{1});
        QCOMPARE(rows[1]["PICTURE"].toByteArray(), stock);
        QCOMPARE(rows[1]["CATEGORY"].toByteArray().trimmed(), QByteArray("SKIN"));
        QVERIFY(rows[1]["NOTES"].toByteArray().isEmpty());
        QVERIFY(rows[1]["OVERLAY"].toByteArray().isEmpty());
        ClosePatient();
    }

    void scannedPagesBecomeConsecutiveImages()
    {
        TPatientImagePage *page = OpenPage(m_patient);
        QVERIFY(page);
        // A scan without pages: the user is told, and no empty row may be stored.
        SetScanSourceFactory([] { return std::make_unique<TScriptedScanner>(QList<QImage>{}); });
        {
            TMessageRecorder messages;
            page->AcquireImages();
            QCOMPARE(messages.Last().text, QStringLiteral("No page was scanned."));
        }
        QVERIFY(Rows(m_patient).isEmpty());
        SetScanSourceFactory([] {
            return std::make_unique<TScriptedScanner>(
                QList<QImage>{Picture(40, 30), Picture(30, 40), Picture(10, 10)});
        });
        page->AcquireImages();
        // Removed right after use and before the checks, so a failure below does not leave the
        // scripted scanner behind for later tests.
        SetScanSourceFactory({});
        const auto rows = Rows(m_patient);
        QCOMPARE(rows.keys(), (QList<qint64>{1, 2, 3}));
        for (const QVariantMap &row : rows)
            QVERIFY(IsJpegPicture(row["PICTURE"].toByteArray()));
        ClosePatient();
    }

    // Page 1's "Pr&int...": the shipped face sheet for the patient shown.
    void faceSheetPrintsThePatientShown()
    {
        // Only needed to load the patient into the form; the page it returns is not used.
        OpenPage(m_patient);
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
        auto *button = PatientForm->TabSheetPage1->findChild<QPushButton *>("BitBtnPrintForm");
        QVERIFY(button);
        button->click();
        QPointer<TCustomPrintForm> print = CustomPrintForm;
        QVERIFY(print);
        QCOMPARE(print->MaskEditReport->text(), QStringLiteral("FACESHEET"));
        QCOMPARE(print->EditData[0]->text(), m_patient);
        // The run is limited to one record by its number in the patient table, so only the patient
        // shown is printed.
        QCOMPARE(print->Run.SingleRecord, PatientForm->TablePatient->RecNo());
        print->close();
        // The QPointer turns null if closing has already destroyed the form, and deleting null
        // does nothing.
        delete print.data();
        ClosePatient();
    }

    void photosAreReducedToTheFrame_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("frame");
        // The longer side is brought to 220 and the other follows: 480 x 220 / 640 = 165.
        QTest::newRow("landscape") << QSize(640, 480) << QSize(220, 165) << QSize(220, 165);
        QTest::newRow("portrait") << QSize(480, 640) << QSize(165, 220) << QSize(165, 220);
        // A smaller photo is stored as it is, yet its frame is still the full 220 x 165: the frame
        // follows the proportions, not the size.
        QTest::newRow("small") << QSize(200, 150) << QSize(200, 150) << QSize(220, 165);
    }
    void photosAreReducedToTheFrame()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, stored);
        QFETCH(QSize, frame);
        TTable contacts;
        CloneTableSettings(contacts, *m_form->Contact);
        contacts.Open();
        // A new contact that is never posted: ReducePhoto works on the field of the record being
        // edited, and Cancel() drops it afterwards.
        contacts.Append();
        const QByteArray original = BmpBytes(Picture(photo.width(), photo.height()));
        contacts.FieldByName("PICTURE").SetValue(original);
        ReducePhoto(contacts);
        const QByteArray bytes = contacts.FieldByName("PICTURE").AsBytes();
        contacts.Cancel();
        QImage read;
        QVERIFY(read.loadFromData(bytes, "BMP"));
        QCOMPARE(read.size(), stored);
        // A photo that already fits must not be encoded again, so its bytes have to be the same.
        if (stored == photo)
            QCOMPARE(bytes, original);
        QCOMPARE(PhotoFrameSize(read.size()), frame);
    }

    void thePhotoMenuPastesDeletesAndScans()
    {
        TTable patient;
        CloneTableSettings(patient, *m_form->Patient);
        patient.SetIndexName("CODE");
        patient.Open();
        QVERIFY(patient.FindKey({m_patient}));
        // Counts the saves, which tells actions that post at once from those that leave the record
        // in edit.
        int posts = 0;
        TPhotoMenu menu;
        // The menu holds no table of its own. It asks for the record through this callback and
        // saves through Post, so the owner decides how a save is done.
        menu.Record = [&patient] { return &patient; };
        menu.Post = [&patient, &posts] {
            ++posts;
            patient.Post();
            return true;
        };
        // The patient has no photo at this point, so there is nothing to save or delete. The test
        // clears the field at its end to keep that true.
        menu.UpdateItems();
        QVERIFY(!menu.SaveItem->isEnabled());
        QVERIFY(!menu.DeleteItem->isEnabled());
        QStringList captions;
        for (QAction *action : menu.actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList{"&Acquire Photo", "&Select Source...", "&Copy Photo",
                                        "&Paste Photo", "&Delete Photo",
                                        "&Insert New Photo from File", "Save Photo to &File"}));

        QApplication::clipboard()->setImage(Picture(64, 48));
        menu.PastePhoto();
        QCOMPARE(posts, 1);
        const QByteArray pasted = patient.FieldByName("PICTURE").AsBytes();
        // Photos go into the record as BMP, unlike patient images, which are stored as JPEG.
        QVERIFY(pasted.startsWith("BM"));
        menu.UpdateItems();
        QVERIFY(menu.DeleteItem->isEnabled());

        {
            TMessageRecorder messages;
            messages.Answer(mrNo);
            menu.DeletePhoto();
            QCOMPARE(messages.Last().text, QStringLiteral("Delete photo?"));
        }
        // After "No" the record must not even be in edit state, besides still holding the same
        // photo.
        QCOMPARE(patient.State(), TDataSetState::Browse);
        QCOMPARE(patient.FieldByName("PICTURE").AsBytes(), pasted);

        // Three pages: the last one is the photo, left for the record's own post.
        SetScanSourceFactory([] {
            return std::make_unique<TScriptedScanner>(
                QList<QImage>{Picture(10, 10), Picture(20, 20), Picture(33, 22)});
        });
        menu.AcquirePhoto();
        SetScanSourceFactory({});
        // Still the one post from pasting: the scan changes the field and leaves the record in
        // edit, for the user to save or cancel.
        QCOMPARE(posts, 1);
        QCOMPARE(patient.State(), TDataSetState::Edit);
        QImage photo;
        QVERIFY(photo.loadFromData(patient.FieldByName("PICTURE").AsBytes(), "BMP"));
        // Each page has its own size, so 33 x 22 identifies the third one.
        QCOMPARE(photo.size(), QSize(33, 22));
        // Drops the scanned photo and with it the open edit, so inserting from a file starts in
        // browse state.
        patient.Cancel();

        // A file is taken byte for byte.
        QTemporaryDir dir;
        QFile file(dir.filePath("face.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        Picture(12, 12).save(&file, "PNG");
        file.close();
        // Reopened to read back what was really written, as the reference for the comparison.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        menu.InsertFromFile(file.fileName());
        // Still PNG: a file from disk is not turned into BMP as a pasted or scanned photo is.
        QCOMPARE(patient.FieldByName("PICTURE").AsBytes(), png);
        // Leaves the shared patient without a photo, as the test found it.
        patient.Edit();
        patient.FieldByName("PICTURE").Clear();
        patient.Post();
    }
};

// Supplies main() with the application object that widgets and clipboard need. The moc include
// must follow the class, because a Q_OBJECT class declared in a source file gets its meta-object
// code that way.
QTEST_MAIN(TstPatientImages)
#include "tst_patientimages.moc"
