#pragma once

#include <QString>

#include <functional>
#include <memory>

// The ECG and spirometry equipment of a workstation, as the EMR screen drives it: an ECG
// recorder, a spirometer and a reviewer that reviews and interprets both kinds of recording.
// The program ships no device; a practice's device comes in through an implementation of
// these three classes installed with SetDiagnosticDevicesFactory. Every operation that
// answers an int answers an error code, 0 for success. Recordings pass between the program
// and a device as files whose format is the device's own.

class TECGRecorder
{
public:
    virtual ~TECGRecorder() = default;
    // The window the recorder's own windows belong to.
    virtual void SetOwnerWindow(quintptr window) = 0;
    // sex: 1 male, 2 female, 0 otherwise; birthDate in the short date format.
    virtual int SetPatientData(const QString &lastName, const QString &firstName,
                               const QString &middleInitial, const QString &patientCode,
                               const QString &birthDate, int sex) = 0;
    virtual void SetPracticeName(const QString &name) = 0;
    virtual void SetOperatorName(const QString &name) = 0;
    virtual int SetBodySize(double weightKg, double heightCm) = 0;
    virtual int SetBloodPressure(int systolic, int diastolic) = 0;
    virtual int StartECG() = 0;
    // Writes the ECG just recorded into the file.
    virtual int WriteECG(const QString &fileName) = 0;
    // The recording has been stored.
    virtual void ECGStored() = 0;

    // Raised by the device when a recording is ready to be stored.
    std::function<void()> OnECGReportReady;
};

class TSpirometer
{
public:
    virtual ~TSpirometer() = default;
    virtual void SetOwnerWindow(quintptr window) = 0;
    virtual void SetPractice(const QString &name, const QString &address) = 0;
    virtual void SetOperatorName(const QString &name) = 0;
    // race: the patient's race digit, 0 when unknown; the last argument is always 0.
    virtual int SetPatientData(const QString &lastName, const QString &firstName,
                               const QString &middleInitial, const QString &patientCode,
                               const QString &birthDate, int sex, double weightKg,
                               double heightCm, int race, int reserved) = 0;
    virtual int StartSpirometer() = 0;
    virtual int WriteTest(const QString &fileName) = 0;
    // Loads a stored test, to go on with it.
    virtual int LoadTest(const QString &fileName) = 0;
    // Called before a stored test is loaded to return to the test.
    virtual void PrepareReturnToTest() = 0;

    std::function<void()> OnSpiroReportReady;
};

class TRecordingReviewer
{
public:
    virtual ~TRecordingReviewer() = default;
    virtual int LoadRecording(const QString &fileName) = 0;
    virtual int StartReview() = 0;
    // The review hands back to the spirometry test.
    virtual void HandBackToSpirometry() = 0;
    // True when the review ended is to be recorded as done.
    virtual bool ReviewConfirmed() = 0;
    virtual QString ECGInterpretation() = 0;
    virtual QString SpirometryInterpretation() = 0;

    std::function<void()> OnReviewEnding;
    // The review asks to post the spirometry test, or to return to it.
    std::function<void()> OnDoSpiroPost;
    std::function<void()> OnReturnToSpiroTest;
};

// The devices of the workstation; all three null when none is installed.
struct TDiagnosticDevices
{
    std::unique_ptr<TECGRecorder> ECG;
    std::unique_ptr<TSpirometer> Spirometer;
    std::unique_ptr<TRecordingReviewer> Reviewer;

    bool Installed() const { return ECG && Spirometer && Reviewer; }
};

using TDiagnosticDevicesFactory = std::function<TDiagnosticDevices()>;

// Installs the workstation's devices; an empty factory removes them.
void SetDiagnosticDevicesFactory(TDiagnosticDevicesFactory factory);
// The devices for one window; none installed unless a factory was set.
TDiagnosticDevices LoadDiagnosticDevices();
// What a caller says when the workstation has no device.
QString NoDiagnosticDeviceMessage();

// A file for one exchange of a recording with a device: unique to the exchange, made in the
// workstation's private temporary folder, and deleted when the object goes.
class TDeviceExchangeFile
{
public:
    TDeviceExchangeFile();
    ~TDeviceExchangeFile();
    TDeviceExchangeFile(const TDeviceExchangeFile &) = delete;
    TDeviceExchangeFile &operator=(const TDeviceExchangeFile &) = delete;

    // Empty when no file could be made.
    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
};
