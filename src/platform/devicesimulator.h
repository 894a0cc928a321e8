#pragma once

#include "platform/diagnosticdevices.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <memory>

// Stand-in ECG and spirometry devices for tests and demonstrations, answering from a script
// file. Each line of the script is a name and a value separated by the first blank:
//   ECG.SetPatientData 5          an operation's error code (unlisted operations answer 0)
//   Recording /path/to/file       the bytes the devices write as their recording
//   Review.Confirmed 1            what the reviewer answers when asked to record the review
//   Review.ECGInterpretation text
//   Review.SpirometryInterpretation text
// Every operation called is logged by name with its arguments, and every file a device
// wrote or read is remembered with the bytes read from it.
class TDeviceSimulator
{
public:
    TDeviceSimulator();
    ~TDeviceSimulator();

    // Reads the script file again; false when it cannot be read.
    bool LoadScript(const QString &fileName);
    // The factory to install with SetDiagnosticDevicesFactory; the devices it makes answer
    // from this simulator, which must outlive them.
    TDiagnosticDevicesFactory Factory();

    // The calls in order, as "ECG.SetPatientData(SMITH|JOHN|Q|1042|03/05/2005|1)".
    QStringList Calls;
    // The exchange files the devices were given, in order.
    QStringList Files;
    // The bytes the reviewer or the spirometer last loaded.
    QByteArray LoadedBytes;

    // The devices raise their events.
    void ECGReportReady();
    void SpiroReportReady();
    void ReviewEnding();
    void DoSpiroPost();
    void ReturnToSpiroTest();

    struct TState;

private:
    std::shared_ptr<TState> m_state;
};
