/*
 * Checks what LoadDiagnosticDevices returns with and without an installed factory, and that
 * temporary exchange data doesn't outlast its use. The factory is shared by the whole process, so
 * the tests that depend on it set it themselves, and the simulator test puts the empty one back at
 * its end. Removal of the private folder happens as a program ends, so that test starts this same
 * executable as a child and looks at the disk afterwards.
 */
#include "platform/devicesimulator.h"
#include "platform/diagnosticdevices.h"
#include "platform/privatetempfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The device layer without a window: no device unless one is installed, exchange files that
// nobody else can read and that go with the exchange, and the simulator's script.
class TstDiagnosticDevices : public QObject
{
    Q_OBJECT

private slots:
    void noDeviceByDefault()
    {
        SetDiagnosticDevicesFactory({});
        const TDiagnosticDevices devices = LoadDiagnosticDevices();
        QVERIFY(!devices.Installed());
        QVERIFY(!devices.ECG && !devices.Spirometer && !devices.Reviewer);
    }

    void exchangeFileIsPrivateAndRemoved()
    {
        const QString folder = PrivateTempFolder();
        QVERIFY(!folder.isEmpty());
        // Masks out the owner's bits; what remains must be empty, so neither group nor others may
        // read or write.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther
                                                    | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // The names are kept outside the block because the files are expected to vanish when a and
        // b are destroyed at its end.
        QString first;
        QString second;
        {
            const TDeviceExchangeFile a;
            const TDeviceExchangeFile b;
            first = a.FileName();
            second = b.FileName();
            QVERIFY(first.startsWith(folder));
            QVERIFY(QFile::exists(first));
            QVERIFY(first != second);
        }
        QVERIFY(!QFile::exists(first));
        QVERIFY(!QFile::exists(second));
    }

    // The private folder goes with the program: a second run of this test makes it, leaves a
    // file in it and ends; afterwards the folder is gone.
    void privateFolderGoesWithTheProgram()
    {
        const QString outName = qEnvironmentVariable("QUIL_PRIVATE_FOLDER_OUT");
        // The variable is set only for the child, so it decides which half of the test runs. The
        // child reports its folder through the named file and returns normally, so that it reaches
        // the ordinary end of the program.
        if (!outName.isEmpty()) {
            const QString folder = PrivateTempFolder();
            QFile left(folder + QStringLiteral("left.dat"));
            QVERIFY(left.open(QIODevice::WriteOnly));
            left.write("patient data");
            QFile out(outName);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(folder.toUtf8());
            return;
        }
        QTemporaryDir dir;
        // Starts from a copy of the current environment so the child keeps the settings it needs
        // to run; the parent's own environment stays unchanged.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUIL_PRIVATE_FOLDER_OUT"),
                           dir.filePath(QStringLiteral("folder.txt")));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("privateFolderGoesWithTheProgram")});
        QVERIFY(child.waitForFinished(30000));
        // A Qt Test program returns its number of failures, so a failed check in the child shows
        // up here.
        QCOMPARE(child.exitCode(), 0);
        QFile out(dir.filePath(QStringLiteral("folder.txt")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QString folder = QString::fromUtf8(out.readAll());
        // Without this check an empty or wrong name would pass the next line, since such a folder
        // doesn't exist either.
        QVERIFY(folder.startsWith(QDir::tempPath() + u'/'));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void simulatorAnswersFromItsScript()
    {
        QTemporaryDir dir;
        QFile recording(dir.filePath(QStringLiteral("ecg.bin")));
        QVERIFY(recording.open(QIODevice::WriteOnly));
        // The length is given because the data holds a zero byte; taken as a C string it would
        // stop after two bytes.
        recording.write("\x01\x02\x00\x03", 4);
        recording.close();
        QFile script(dir.filePath(QStringLiteral("script.txt")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Each script line is a name followed by its answer: StartECG is to return 12, and
        // WriteECG is to deliver the bytes of the recording.
        script.write(QStringLiteral("ECG.StartECG 12\nRecording %1\nReview.ECGInterpretation "
                                    "Normal sinus rhythm\n")
                         .arg(recording.fileName())
                         .toUtf8());
        script.close();
        TDeviceSimulator simulator;
        QVERIFY(simulator.LoadScript(script.fileName()));
        SetDiagnosticDevicesFactory(simulator.Factory());
        TDiagnosticDevices devices = LoadDiagnosticDevices();
        QVERIFY(devices.Installed());
        QCOMPARE(devices.ECG->StartECG(), 12);
        // The script says nothing about this call, so it gives the default of 0, just as
        // ReviewConfirmed below gives false.
        QCOMPARE(devices.ECG->SetBloodPressure(120, 80), 0);
        const QString file = dir.filePath(QStringLiteral("out.dat"));
        QCOMPARE(devices.ECG->WriteECG(file), 0);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("\x01\x02\x00\x03", 4));
        QCOMPARE(devices.Reviewer->ECGInterpretation(), QStringLiteral("Normal sinus rhythm"));
        QVERIFY(!devices.Reviewer->ReviewConfirmed());
        QCOMPARE(simulator.Calls.first(), QStringLiteral("ECG.StartECG()"));
        bool raised = false;
        devices.ECG->OnECGReportReady = [&] { raised = true; };
        simulator.ECGReportReady();
        // Checked without running an event loop, so the simulator has to call the handler
        // directly.
        QVERIFY(raised);
        SetDiagnosticDevicesFactory({});
    }
};

// No windows are needed, but an application object is: applicationFilePath above depends on it.
QTEST_GUILESS_MAIN(TstDiagnosticDevices)

#include "tst_diagnosticdevices.moc"
