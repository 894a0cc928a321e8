/*
 * Plays the parts of an ECG recorder, a spirometer and a recording reviewer without any hardware.
 * LoadScript reads the answers, Factory makes the three devices, and their calls are logged in the
 * simulator's Calls and answered from the script. Simulator and devices share one TState, through
 * which the simulator also finds the device whose event it is to raise. The simulator has to exist
 * for as long as its devices are called, since the log belongs to it.
 */
#include "platform/devicesimulator.h"

#include <QFile>

// The device pointers are not owned: a device enters itself when constructed and takes itself out
// when destroyed, so null means there is none to receive events.
struct TDeviceSimulator::TState
{
    TDeviceSimulator *Owner = nullptr;
    // Operation name to answer, plus the entry "Recording", which names the file that Write
    // copies.
    QHash<QString, QString> Script;
    TECGRecorder *ECG = nullptr;
    TSpirometer *Spirometer = nullptr;
    TRecordingReviewer *Reviewer = nullptr;

    // Logs the call and returns its scripted number. A blood pressure of 120 over 80 is logged as
    // "ECG.SetBloodPressure(120|80)". An operation missing from the script, or one whose answer is
    // not a number, gives 0.
    int Call(const QString &operation, const QStringList &arguments = {})
    {
        Owner->Calls << operation + u'(' + arguments.join(u'|') + u')';
        return Script.value(operation, QStringLiteral("0")).toInt();
    }

    // Pretends to save a recording by copying the script's "Recording" file. A scripted result
    // other than 0 is returned at once and no file is written; without a usable source or target
    // the result is 1.
    int Write(const QString &operation, const QString &fileName)
    {
        Owner->Files << fileName;
        const int result = Call(operation, {fileName});
        if (result != 0)
            return result;
        QFile source(Script.value(QStringLiteral("Recording")));
        QFile target(fileName);
        // The source is opened first, so a missing recording does not create or empty the target.
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
            return 1;
        target.write(source.readAll());
        return 0;
    }

    // Keeps the bytes of the loaded file in LoadedBytes so that they can be compared. They change
    // only when the scripted result is 0 and the file opens; a file that cannot be read does not
    // alter the result.
    int Read(const QString &operation, const QString &fileName)
    {
        Owner->Files << fileName;
        const int result = Call(operation, {fileName});
        QFile file(fileName);
        if (result == 0 && file.open(QIODevice::ReadOnly))
            Owner->LoadedBytes = file.readAll();
        return result;
    }
};

namespace {

// Three fixed decimals keep the logged text predictable: 70.5 becomes "70.500".
QString Number(double value)
{
    return QString::number(value, 'f', 3);
}

class TSimulatedECG : public TECGRecorder
{
public:
    explicit TSimulatedECG(std::shared_ptr<TDeviceSimulator::TState> state) : m_state(state)
    {
        m_state->ECG = this;
    }
    ~TSimulatedECG() override
    {
        // A later device of the same kind may have taken the place by now; its entry must survive
        // the end of this one. The other two devices follow the same rule.
        if (m_state->ECG == this)
            m_state->ECG = nullptr;
    }
    // The log leaves out the window handle, which would differ from run to run.
    void SetOwnerWindow(quintptr) override { m_state->Call(QStringLiteral("ECG.SetOwnerWindow")); }
    int SetPatientData(const QString &lastName, const QString &firstName,
                       const QString &middleInitial, const QString &patientCode,
                       const QString &birthDate, int sex) override
    {
        return m_state->Call(QStringLiteral("ECG.SetPatientData"),
                             {lastName, firstName, middleInitial, patientCode, birthDate,
                              QString::number(sex)});
    }
    void SetPracticeName(const QString &name) override
    {
        m_state->Call(QStringLiteral("ECG.SetPracticeName"), {name});
    }
    void SetOperatorName(const QString &name) override
    {
        m_state->Call(QStringLiteral("ECG.SetOperatorName"), {name});
    }
    int SetBodySize(double weightKg, double heightCm) override
    {
        return m_state->Call(QStringLiteral("ECG.SetBodySize"),
                             {Number(weightKg), Number(heightCm)});
    }
    int SetBloodPressure(int systolic, int diastolic) override
    {
        return m_state->Call(QStringLiteral("ECG.SetBloodPressure"),
                             {QString::number(systolic), QString::number(diastolic)});
    }
    int StartECG() override { return m_state->Call(QStringLiteral("ECG.StartECG")); }
    int WriteECG(const QString &fileName) override
    {
        return m_state->Write(QStringLiteral("ECG.WriteECG"), fileName);
    }
    void ECGStored() override { m_state->Call(QStringLiteral("ECG.ECGStored")); }

private:
    std::shared_ptr<TDeviceSimulator::TState> m_state;
};

class TSimulatedSpirometer : public TSpirometer
{
public:
    explicit TSimulatedSpirometer(std::shared_ptr<TDeviceSimulator::TState> state)
        : m_state(state)
    {
        m_state->Spirometer = this;
    }
    ~TSimulatedSpirometer() override
    {
        if (m_state->Spirometer == this)
            m_state->Spirometer = nullptr;
    }
    void SetOwnerWindow(quintptr) override
    {
        m_state->Call(QStringLiteral("Spiro.SetOwnerWindow"));
    }
    void SetPractice(const QString &name, const QString &address) override
    {
        m_state->Call(QStringLiteral("Spiro.SetPractice"), {name, address});
    }
    void SetOperatorName(const QString &name) override
    {
        m_state->Call(QStringLiteral("Spiro.SetOperatorName"), {name});
    }
    // All ten values are logged in parameter order, so a change of the order here changes the text
    // that a comparison of the log expects.
    int SetPatientData(const QString &lastName, const QString &firstName,
                       const QString &middleInitial, const QString &patientCode,
                       const QString &birthDate, int sex, double weightKg, double heightCm,
                       int race, int reserved) override
    {
        return m_state->Call(QStringLiteral("Spiro.SetPatientData"),
                             {lastName, firstName, middleInitial, patientCode, birthDate,
                              QString::number(sex), Number(weightKg), Number(heightCm),
                              QString::number(race), QString::number(reserved)});
    }
    int StartSpirometer() override
    {
        return m_state->Call(QStringLiteral("Spiro.StartSpirometer"));
    }
    int WriteTest(const QString &fileName) override
    {
        return m_state->Write(QStringLiteral("Spiro.WriteTest"), fileName);
    }
    int LoadTest(const QString &fileName) override
    {
        return m_state->Read(QStringLiteral("Spiro.LoadTest"), fileName);
    }
    void PrepareReturnToTest() override
    {
        m_state->Call(QStringLiteral("Spiro.PrepareReturnToTest"));
    }

private:
    std::shared_ptr<TDeviceSimulator::TState> m_state;
};

class TSimulatedReviewer : public TRecordingReviewer
{
public:
    explicit TSimulatedReviewer(std::shared_ptr<TDeviceSimulator::TState> state)
        : m_state(state)
    {
        m_state->Reviewer = this;
    }
    ~TSimulatedReviewer() override
    {
        if (m_state->Reviewer == this)
            m_state->Reviewer = nullptr;
    }
    int LoadRecording(const QString &fileName) override
    {
        return m_state->Read(QStringLiteral("Review.LoadRecording"), fileName);
    }
    int StartReview() override { return m_state->Call(QStringLiteral("Review.StartReview")); }
    void HandBackToSpirometry() override
    {
        m_state->Call(QStringLiteral("Review.HandBackToSpirometry"));
    }
    // False unless the script gives "Review.Confirmed" a number other than 0.
    bool ReviewConfirmed() override
    {
        return m_state->Call(QStringLiteral("Review.Confirmed")) != 0;
    }
    // The answer is a text, so Call serves only to log here and its number is ignored. Without a
    // script entry the text is empty.
    QString ECGInterpretation() override
    {
        m_state->Call(QStringLiteral("Review.ECGInterpretation"));
        return m_state->Script.value(QStringLiteral("Review.ECGInterpretation"));
    }
    QString SpirometryInterpretation() override
    {
        m_state->Call(QStringLiteral("Review.SpirometryInterpretation"));
        return m_state->Script.value(QStringLiteral("Review.SpirometryInterpretation"));
    }

private:
    std::shared_ptr<TDeviceSimulator::TState> m_state;
};

// An event that nobody has connected is an empty function, and calling that would throw.
void Raise(const std::function<void()> &event)
{
    if (event)
        event();
}

} // namespace

TDeviceSimulator::TDeviceSimulator() : m_state(std::make_shared<TState>())
{
    m_state->Owner = this;
}

TDeviceSimulator::~TDeviceSimulator()
{
    // Devices may live longer than the simulator, as they hold the state through a shared pointer;
    // clearing Owner keeps them from pointing at a destroyed object.
    m_state->Owner = nullptr;
}

// One answer per line, name first. A file that cannot be opened returns false and leaves the
// former script in force; otherwise the new script replaces it completely.
bool TDeviceSimulator::LoadScript(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    m_state->Script.clear();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Only the first blank separates, so "Review.ECGInterpretation Normal sinus rhythm" keeps
        // its whole text as the answer. A name alone gets an empty answer, which counts as 0 where
        // a number is wanted. When a name occurs twice, the later line wins.
        const qsizetype blank = trimmed.indexOf(u' ');
        if (blank < 0)
            m_state->Script.insert(trimmed, QString());
        else
            m_state->Script.insert(trimmed.left(blank), trimmed.mid(blank + 1));
    }
    return true;
}

// The function captures the shared state and not the simulator. Each call makes a new set of
// devices, and the set made last receives the events raised below.
TDiagnosticDevicesFactory TDeviceSimulator::Factory()
{
    std::shared_ptr<TState> state = m_state;
    return [state] {
        TDiagnosticDevices devices;
        devices.ECG = std::make_unique<TSimulatedECG>(state);
        devices.Spirometer = std::make_unique<TSimulatedSpirometer>(state);
        devices.Reviewer = std::make_unique<TSimulatedReviewer>(state);
        return devices;
    };
}

// Does what the hardware would do when a report is finished: calls the handler set on the current
// recorder. Without a recorder nothing happens.
void TDeviceSimulator::ECGReportReady()
{
    if (m_state->ECG)
        Raise(m_state->ECG->OnECGReportReady);
}

void TDeviceSimulator::SpiroReportReady()
{
    if (m_state->Spirometer)
        Raise(m_state->Spirometer->OnSpiroReportReady);
}

// This event and the two after it go to the current reviewer and are likewise dropped when there
// is none.
void TDeviceSimulator::ReviewEnding()
{
    if (m_state->Reviewer)
        Raise(m_state->Reviewer->OnReviewEnding);
}

void TDeviceSimulator::DoSpiroPost()
{
    if (m_state->Reviewer)
        Raise(m_state->Reviewer->OnDoSpiroPost);
}

void TDeviceSimulator::ReturnToSpiroTest()
{
    if (m_state->Reviewer)
        Raise(m_state->Reviewer->OnReturnToSpiroTest);
}
