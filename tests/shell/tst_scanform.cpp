/*
 * Drives the scan window and the choice of a scanner without hardware, then reads one page from
 * SANE's own test device. SetScanSourceFactory makes the shell's functions use TFakeScanner, which
 * plays back the TScript a test has filled in. While it reports progress it records, through Look,
 * what the window shows, so a test can judge the window after the scan has ended. Messages and
 * dialogs go to recorders instead of the screen. The factory is global, so init sets it before
 * each test and cleanup clears it.
 */
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "platform/scanner.h"
#include "shell/scanform.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The width serves as the page's mark: the tests recognise each delivered picture by it.
QImage Page(int width)
{
    QImage page(width, 20, QImage::Format_RGB32);
    page.fill(Qt::darkCyan);
    return page;
}

// The scan window on the screen now, when there is one.
TScanForm *ShownScanForm()
{
    // Hidden windows are passed over, because a finished scan window may still exist until its
    // deferred deletion is carried out.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TScanForm *>(window); form && form->isVisible())
            return form;
    }
    return nullptr;
}

// What the scan window showed at one moment.
struct TSeen
{
    bool shown = false;
    QString title, panel, progress;
    // Starts at -2, which Look never assigns for a bar with a range from 0, so it means that no
    // window was seen. -1 stands for a busy bar and 0 to 100 for a real percentage.
    int percent = -2;
};

TSeen Look()
{
    TSeen seen;
    if (TScanForm *form = ShownScanForm()) {
        seen.shown = true;
        seen.title = form->windowTitle();
        seen.panel = form->Panel1->text();
        seen.progress = form->LabelProgress->text();
        // In Qt a progress bar whose minimum and maximum are both 0 shows a busy state and has no
        // percentage to report.
        seen.percent = form->ProgressBar1->maximum() == 0 ? -1 : form->ProgressBar1->value();
    }
    return seen;
}

// A device scripted by the test: its state, its pages and what it says when it has none;
// it reports progress as a real one would and notes what the window showed meanwhile.
struct TScript
{
    // Lives in the test class and not in the scanner, because each scanner is made by the factory
    // and destroyed by its user. Counts and choices must still be readable afterwards.
    TScanState state = TScanState::Ready;
    QList<QImage> pages;
    QString error;
    QStringList devices;
    QString chosen;
    int scans = 0;
    QList<TSeen> seen;
};

class TFakeScanner : public TScanSource
{
public:
    explicit TFakeScanner(TScript &script) : m_script(script) {}
    TScanState State() override { return m_script.state; }
    QList<QImage> Scan(const TScanProgress &progress) override
    {
        ++m_script.scans;
        // Each page is reported twice, first with -1 for an unknown percentage and then with 50.
        // The looks therefore come in pairs: page 2 gives entries 2 and 3.
        for (int page = 1; page <= m_script.pages.size(); ++page) {
            progress(page, -1);
            m_script.seen << Look();
            progress(page, 50);
            m_script.seen << Look();
        }
        return m_script.pages;
    }
    QString Error() const override { return m_script.error; }
    QStringList Devices() override { return m_script.devices; }
    QString Chosen() const override { return m_script.chosen; }
    void Choose(const QString &device) override { m_script.chosen = device; }

private:
    TScript &m_script; // not owned
};

// Frees the windows released with deleteLater, so a test can see they are gone.
void DropReleased()
{
    // Deferred deletions wait for an event loop, and a test function does not return to one.
    // Sending them by hand carries them out at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The scan window: it shows while a scan runs and follows its pages, says why when nothing
// can be or was scanned, stores nothing then, and goes when done.
class TstScanForm : public QObject
{
    Q_OBJECT

private:
    TScript m_script;
    std::unique_ptr<QWidget> m_receiver;

private slots:
    // Runs before each test and each data row, so nothing a test wrote into the script reaches the
    // next.
    void init()
    {
        m_script = TScript();
        SetScanSourceFactory([this] { return std::make_unique<TFakeScanner>(m_script); });
        m_receiver = std::make_unique<QWidget>();
        m_receiver->show();
    }

    void cleanup()
    {
        // An empty factory brings back the system's own layer. It also drops the lambda that
        // refers to this object.
        SetScanSourceFactory({});
        m_receiver.reset();
        // The deletions must be carried out before the check, which then covers every test in the
        // class.
        DropReleased();
        QVERIFY(!ShownScanForm());
    }

    // Follows three pages through reading and storing, then checks that the window is gone and
    // released.
    void scanShowsItsProgressAndDeliversEveryPage()
    {
        m_script.pages = {Page(30), Page(40), Page(50)};
        QList<int> widths;
        QList<TSeen> storing;
        TMessageRecorder messages;
        const int delivered = AcquireScan(m_receiver.get(), [&](int page, const QImage &picture) {
            // Pages are numbered from 1 and must arrive in order: the list is still one short when
            // the page comes in, hence the added 1.
            QCOMPARE(page, int(widths.size()) + 1);
            widths << picture.width();
            storing << Look();
        });
        QCOMPARE(delivered, 3);
        QCOMPARE(widths, (QList<int>{30, 40, 50}));
        QCOMPARE(messages.Count(), 0);

        // Three pages with two looks each make six entries.
        QCOMPARE(m_script.seen.size(), 6);
        const TSeen &reading = m_script.seen.at(2);
        QVERIFY(reading.shown);
        QCOMPARE(reading.title, QStringLiteral("Scan Document"));
        QCOMPARE(reading.panel, QStringLiteral("Scanning..."));
        QCOMPARE(reading.progress, QStringLiteral("Reading page 2"));
        QCOMPARE(reading.percent, -1);
        QCOMPARE(m_script.seen.at(3).percent, 50);
        QCOMPARE(storing.size(), 3);
        QVERIFY(storing.at(1).shown);
        QCOMPARE(storing.at(1).progress, QStringLiteral("Storing page 2 of 3"));
        // The bar counts the pages being stored, so the third of three stands at 100.
        QCOMPARE(storing.at(2).percent, 100);

        QVERIFY(!ShownScanForm());
        DropReleased();
        // The scan window is looked up as a child of the receiver, so finding none shows that it
        // was deleted and not just hidden.
        QVERIFY(!m_receiver->findChild<TScanForm *>());
    }

    // The scanned column tells the two kinds of failure apart: with no SANE or no scanner the
    // device is never started, while a ready device is started once and yields nothing. A device
    // error is added to the message after a colon.
    void nothingScannedSaysWhy_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("message");
        const auto ready = int(TScanState::Ready);
        QTest::newRow("no SANE") << int(TScanState::NoSane) << QString() << false
                                 << TScanForm::StateText(TScanState::NoSane);
        QTest::newRow("no scanner") << int(TScanState::NoScanner) << QString() << false
                                    << TScanForm::StateText(TScanState::NoScanner);
        QTest::newRow("device error")
            << ready << QStringLiteral("Document feeder out of documents") << true
            << QStringLiteral("No page was scanned: Document feeder out of documents");
        QTest::newRow("no page") << ready << QString() << true
                                 << QStringLiteral("No page was scanned.");
    }

    void nothingScannedSaysWhy()
    {
        QFETCH(int, state);
        QFETCH(QString, error);
        QFETCH(bool, scanned);
        QFETCH(QString, message);
        m_script.state = TScanState(state);
        m_script.error = error;
        TMessageRecorder messages;
        int calls = 0;
        QCOMPARE(AcquireScan(m_receiver.get(), [&](int, const QImage &) { ++calls; }), 0);
        QCOMPARE(calls, 0);
        QCOMPARE(m_script.scans, scanned ? 1 : 0);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        // Some expected texts come from StateText itself, so two empty texts would compare equal.
        // This line rules that out.
        QVERIFY(!message.isEmpty());
        QVERIFY(!ShownScanForm());
    }

    // A factory that has no scanner layer at all counts as a missing SANE.
    void noScannerLayerSaysSaneIsMissing()
    {
        // The factory itself is set but returns a null pointer, which differs from having no
        // factory.
        SetScanSourceFactory([] { return std::unique_ptr<TScanSource>(); });
        TMessageRecorder messages;
        QCOMPARE(AcquireScan(m_receiver.get(), {}), 0);
        QCOMPARE(messages.Last().text, TScanForm::StateText(TScanState::NoSane));
    }

    // Ready with an empty device list is the odd case: it is reported in the same words as a
    // missing scanner.
    void selectSourceSaysWhenThereIsNone_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("no SANE") << int(TScanState::NoSane);
        QTest::newRow("no scanner") << int(TScanState::NoScanner);
        QTest::newRow("ready but no device") << int(TScanState::Ready);
    }

    void selectSourceSaysWhenThereIsNone()
    {
        QFETCH(int, state);
        m_script.state = TScanState(state);
        TMessageRecorder messages;
        SelectScanSource(m_receiver.get());
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 TScanForm::StateText(state == int(TScanState::NoSane) ? TScanState::NoSane
                                                                      : TScanState::NoScanner));
        // Without a device to pick, Choose must not have been called with a name.
        QVERIFY(m_script.chosen.isEmpty());
    }

    void selectSourceChoosesTheDevicePicked()
    {
        m_script.devices = {QStringLiteral("test:0"), QStringLiteral("test:1")};
        m_script.chosen = QStringLiteral("test:0");
        QString offered;
        TDialogRecorder dialogs;
        // The answer runs on the dialog object in place of a user. It reads the preselected device
        // first, then sets another and accepts, so both the offer and the choice can be checked.
        dialogs.Answer([&offered](QDialog &shown) {
            // The cast is unchecked at this point; the class name compared after the call confirms
            // the type.
            auto &dialog = static_cast<QInputDialog &>(shown);
            offered = dialog.textValue();
            dialog.setTextValue(QStringLiteral("test:1"));
            return int(QDialog::Accepted);
        });
        SelectScanSource(m_receiver.get());
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().className, QStringLiteral("QInputDialog"));
        QCOMPARE(dialogs.Dialogs().first().title, QStringLiteral("Select Source"));
        QCOMPARE(offered, QStringLiteral("test:0"));
        QCOMPARE(m_script.chosen, QStringLiteral("test:1"));

        // Closed without a choice: the source stays.
        dialogs.Answer(int(QDialog::Rejected));
        SelectScanSource(m_receiver.get());
        QCOMPARE(m_script.chosen, QStringLiteral("test:1"));
    }

    // The system's own layer against SANE's built-in test device, a flatbed: one page (a
    // flatbed would give the same page again on every start), read with its progress.
    void saneTestDeviceScansOnePageFromAFlatbed()
    {
        // Removes the fake set by init, so that LoadScanSource is the only source of a scanner
        // here.
        SetScanSourceFactory({});
        QTemporaryDir config;
        QFile list(config.filePath(QStringLiteral("dll.conf")));
        QFile device(config.filePath(QStringLiteral("test.conf")));
        QVERIFY(list.open(QIODevice::WriteOnly) && device.open(QIODevice::WriteOnly));
        // The first file names the backend to load, and the second sets up one device at a low
        // resolution, which keeps the page small.
        list.write("test\n");
        device.write("number_of_devices 1\nresolution 25\n");
        // Closing writes the buffered lines to disk before the library reads them.
        list.close();
        device.close();
        // Must be set before the scanner is loaded, so that the library reads these files and not
        // the system's configuration.
        qputenv("SANE_CONFIG_DIR", config.path().toLocal8Bit());
        std::unique_ptr<TScanSource> scanner = LoadScanSource();
        const TScanState state = scanner->State();
        // Packs page and percentage into one number: page 1 at 0 percent is 1000 and at 100
        // percent 1100. A second page would end near 2100.
        QList<int> progress;
        const QList<QImage> scanned =
            scanner->Scan([&](int page, int percent) { progress << page * 1000 + percent; });
        // Results are copied, the scanner released and the variable cleared before the first
        // check, because a failed check or a skip leaves the function at once.
        const QString error = scanner->Error();
        scanner.reset();
        qunsetenv("SANE_CONFIG_DIR");
        if (state == TScanState::NoSane)
            QSKIP("The SANE library is not installed here.");
        QCOMPARE(state, TScanState::Ready);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(int(scanned.size()), 1);
        QVERIFY(!scanned.first().isNull());
        // Start and end together show that progress ran from 0 to 100 and stayed on page 1.
        QCOMPARE(progress.first(), 1000);
        QCOMPARE(progress.last(), 1100);
    }
};

} // namespace

QTEST_MAIN(TstScanForm)
#include "tst_scanform.moc"
