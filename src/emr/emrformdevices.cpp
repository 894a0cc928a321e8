/*
 * Runs the ECG and spirometry devices and keeps each recording as bytes in the RECORD field of a
 * TableLabs row. A record button hands the device its patient, practice and operator and starts
 * it; the recording comes back later through a report callback into StoreRecording(). A review
 * button passes the stored bytes to the reviewer in an exchange file, and the reviewer's callbacks
 * either save the interpretation or hand the test back to the spirometer. Those callbacks rely on
 * members set beforehand: m_reviewedLab names the row under review, and NewSpirometryRecording
 * chooses between a new row and that one.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/diagnosticsrules.h"
#include "emr/emrclock.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

#include <QFile>
#include <QLineEdit>

// ECG and spirometry: recording and reviewing through the workstation's devices, each
// recording stored whole in a lab row of its own.

namespace {

using namespace EMRFormDetail;

// Puts the device's code in place of %d, so code 5 with "Error %d starting ECG." reads "Error 5
// starting ECG."
void ShowDeviceError(const char *text, int code)
{
    // The number goes in before the text is translated.
    TranslatedMessageDlg(QString::fromLatin1(text).replace(QStringLiteral("%d"),
                                                           QString::number(code)),
                         mtError, mbOK);
}

} // namespace

// Must return true before anything else here dereferences Devices. While no device is installed,
// each call loads again, so one that becomes available later is picked up by the next click.
bool TEMRForm::EnsureDevices()
{
    if (!Devices || !Devices->Installed()) {
        Devices = std::make_unique<TDiagnosticDevices>(LoadDiagnosticDevices());
        if (Devices->Installed()) {
            // The callbacks are attached right after a load that found devices. Later calls skip
            // this block, so the same device objects keep them.
            Devices->ECG->OnECGReportReady = [this] { ECGActiveX1ECGReportReady(); };
            Devices->Spirometer->OnSpiroReportReady = [this] { SpiroActiveX1SpiroReportReady(); };
            Devices->Reviewer->OnReviewEnding = [this] { ERCActiveX1ReviewEnding(); };
            Devices->Reviewer->OnDoSpiroPost = [this] { ERCActiveX1DoSpiroPost(); };
            Devices->Reviewer->OnReturnToSpiroTest = [this] { ERCActiveX1ReturnToSpiroTest(); };
        }
    }
    if (Devices->Installed())
        return true;
    TranslatedMessageDlg(NoDiagnosticDeviceMessage(), mtError, mbOK);
    return false;
}

// Reads the current rows of TablePatient and TableVisit, so both must already stand on the patient
// and visit being recorded. Body measurements come from the visit and are converted to kilograms
// and centimetres by the Device helpers.
TDevicePatientData TEMRForm::DevicePatient()
{
    TDevicePatientData data;
    TTable &patient = *TablePatient;
    TTable &visit = *TableVisit;
    data.LastName = Text(patient, "LASTNAME");
    data.FirstName = Text(patient, "FIRSTNAME");
    data.MiddleInitial = Text(patient, "MIDDLE");
    data.Code = Text(patient, "CODE");
    data.BirthDate = DateToShortText(Field(patient, "BIRTHDATE").AsDate());
    data.Sex = DeviceSex(Text(patient, "SEX"));
    data.Race = DeviceRace(Text(patient, "RACE"));
    data.WeightKg = DeviceWeightKg(double(Field(visit, "WT_LBS").AsInteger()),
                                   double(Field(visit, "WT_OZS").AsInteger()));
    data.HeightCm = DeviceHeightCm(Field(visit, "HT_IN").AsFloat());
    data.Systolic = int(Field(visit, "BP_SYST").AsInteger());
    data.Diastolic = int(Field(visit, "BP_DIAS").AsInteger());
    return data;
}

void TEMRForm::ButtonEKGRecordClick()
{
    if (!EnsureDevices())
        return;
    // Clears the visit status before the device is given any data, so the status is cleared even
    // when a later step fails.
    Button16Click();
    TECGRecorder &ecg = *Devices->ECG;
    ecg.SetOwnerWindow(quintptr(window()->effectiveWinId()));
    const TDevicePatientData data = DevicePatient();
    const int result = ecg.SetPatientData(data.LastName, data.FirstName, data.MiddleInitial,
                                          data.Code, data.BirthDate, data.Sex);
    // Zero means success. Any other code ends the attempt before the recorder is started.
    if (result != 0) {
        ShowDeviceError("Error %d setting EKG patient data.", result);
        return;
    }
    TTable &firm = *PracticeData().Firm;
    ecg.SetPracticeName(Text(firm, "NAME"));
    const QString employee = EmployeeName(CurrentEmployee, false);
    ecg.SetOperatorName(employee);
    ecg.SetBodySize(data.WeightKg, data.HeightCm);
    ecg.SetBloodPressure(data.Systolic, data.Diastolic);
    if (const int started = ecg.StartECG(); started != 0)
        ShowDeviceError("Error %d starting ECG.", started);
}

void TEMRForm::ECGActiveX1ECGReportReady()
{
    StoreRecording(QStringLiteral("E"));
    Devices->ECG->ECGStored();
}

// Reports a refusal by setting m_spiroPatientFailed and never resets it, so a caller that tests
// the flag has to clear it first, as ButtonSpiroRecordClick() does.
void TEMRForm::SetSpirometryPatient()
{
    TSpirometer &spiro = *Devices->Spirometer;
    spiro.SetOwnerWindow(quintptr(window()->effectiveWinId()));
    TTable &firm = *PracticeData().Firm;
    spiro.SetPractice(Text(firm, "NAME"),
                      DevicePracticeAddress(Text(firm, "ADDRESS1"), Text(firm, "ADDRESS2"),
                                            Text(firm, "CITY"), Text(firm, "STATE"),
                                            Text(firm, "ZIP")));
    spiro.SetOperatorName(EmployeeName(CurrentEmployee, false));
    const TDevicePatientData data = DevicePatient();
    const int result = spiro.SetPatientData(data.LastName, data.FirstName, data.MiddleInitial,
                                            data.Code, data.BirthDate, data.Sex, data.WeightKg,
                                            data.HeightCm, data.Race, 0);
    if (result != 0) {
        ShowDeviceError("Error %d setting patient data.", result);
        m_spiroPatientFailed = true;
    }
}

void TEMRForm::ButtonSpiroRecordClick()
{
    if (!EnsureDevices())
        return;
    // Makes StoreRecording() append a row when the report arrives. The two callbacks that resume a
    // test from its review set it to false instead.
    NewSpirometryRecording = true;
    Button16Click();
    m_spiroPatientFailed = false;
    SetSpirometryPatient();
    if (m_spiroPatientFailed)
        return;
    if (const int started = Devices->Spirometer->StartSpirometer(); started != 0)
        ShowDeviceError("Error %d starting spirometer.", started);
}

void TEMRForm::SpiroActiveX1SpiroReportReady()
{
    StoreRecording(QStringLiteral("S"));
}

// Has the device write its recording to an exchange file, reads the file back whole and stores the
// bytes. A nonzero device code is returned at once, with no row touched.
int TEMRForm::StoreRecording(const QString &kind)
{
    const TDeviceExchangeFile exchange;
    const int result = kind == u"E" ? Devices->ECG->WriteECG(exchange.FileName())
                                    : Devices->Spirometer->WriteTest(exchange.FileName());
    if (result != 0)
        return result;
    QFile file(exchange.FileName());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    file.close();
    // An ECG gets a new row each time; a spirometry test gets one only when it was started by the
    // record button.
    if (kind == u"E" || NewSpirometryRecording) {
        TableLabs->Append();
        Field(*TableLabs, "PATIENT").SetAsString(SelectedPatient);
        // Taken from the recording and not from CurrentLabType, so the row is filed correctly even
        // if another tab was opened while the device was running.
        Field(*TableLabs, "TYPE").SetAsString(kind);
        Field(*TableLabs, "DATE").SetAsDate(EMRNow().date());
        Field(*TableLabs, "RECORDED").SetAsString(CurrentEmployee);
        Field(*TableLabs, "VISIT").SetAsInteger(Field(*TableVisit, "VISIT").AsInteger());
        Field(*TableLabs, "RECORD").SetValue(bytes);
        TableLabs->Post();
    } else {
        // A test resumed from its review goes back into the row it came from.
        TTable resumed;
        // The edit goes through a second table opened on the same data, so TableLabs itself is not
        // put into edit mode. It has to be refreshed afterwards to show the new bytes.
        if (!OpenReviewedLab(resumed))
            return result;
        resumed.Edit();
        Field(resumed, "RECORD").SetValue(bytes);
        resumed.Post();
        TableLabs->Refresh();
        TableLabs->GotoRecord(m_reviewedLab);
    }
    // LoadLabGrid() moves TableLabs to the row selected in the grid, so the stored record's number
    // is kept and the cursor put back afterwards.
    const qint64 stored = TableLabs->RecNo();
    LoadLabGrid();
    TableLabs->GotoRecord(stored);
    return result;
}

bool TEMRForm::OpenReviewedLab(TTable &row)
{
    CloneTableSettings(row, *TableLabs);
    row.Open();
    // A record number of zero or less means that no review has been started. The result is then
    // false although the table has been opened.
    return m_reviewedLab > 0 && row.GotoRecord(m_reviewedLab);
}

int TEMRForm::LoadRecordingForReview(bool toReviewer)
{
    const TDeviceExchangeFile exchange;
    TTable row;
    QFile file(exchange.FileName());
    if (OpenReviewedLab(row) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(Field(row, "RECORD").AsBytes());
        // Closing flushes the buffered bytes, so the device finds the complete recording when it
        // opens the file by name.
        file.close();
    }
    return toReviewer ? Devices->Reviewer->LoadRecording(exchange.FileName())
                      : Devices->Spirometer->LoadTest(exchange.FileName());
}

bool TEMRForm::HasLabRow() const
{
    // Active() is asked first, so the other two tests are made only on an open table.
    return TableLabs->Active() && TableLabs->HasRecord() && !TableLabs->IsEmpty();
}

// Both review buttons hand the recording to the same reviewer.
void TEMRForm::ReviewLabRecording(bool available, const QString &missing)
{
    if (!available) {
        TranslatedMessageDlg(missing, mtError, mbOK);
        return;
    }
    // The reviewer answers through callbacks, by which time the cursor may stand elsewhere. They
    // find the row by this number instead of using the current one.
    m_reviewedLab = TableLabs->RecNo();
    if (const int loaded = LoadRecordingForReview(true); loaded > 0) {
        ShowDeviceError("Error %d reading ECG data.", loaded);
        return;
    }
    if (const int reviewed = Devices->Reviewer->StartReview(); reviewed > 0)
        ShowDeviceError("Error %d reviewing ECG.", reviewed);
}

void TEMRForm::ButtonEKGReviewClick()
{
    if (!EnsureDevices())
        return;
    ReviewLabRecording(HasLabRow() && Text(*TableLabs, "TYPE") == u"E",
                       QStringLiteral("No ECG data available."));
}

void TEMRForm::ButtonSpiroReviewClick()
{
    if (!EnsureDevices())
        return;
    ReviewLabRecording(HasLabRow() && CurrentLabType == u"S",
                       QStringLiteral("No Spirometry data available."));
}

void TEMRForm::ERCActiveX1ReviewEnding()
{
    TRecordingReviewer &reviewer = *Devices->Reviewer;
    TTable reviewed;
    // A review that was not confirmed leaves the row as it was.
    if (!reviewer.ReviewConfirmed() || !OpenReviewedLab(reviewed))
        return;
    const bool ecg = Text(reviewed, "TYPE") == u"E";
    const QString notes = ecg ? reviewer.ECGInterpretation() : reviewer.SpirometryInterpretation();
    reviewed.Edit();
    Field(reviewed, "REVIEWED").SetAsBoolean(true);
    Field(reviewed, "REV_DR").SetAsString(CurrentEmployee);
    Field(reviewed, "REV_DATE").SetAsDate(EMRNow().date());
    // The interpretation replaces whatever notes the row held before.
    Field(reviewed, "NOTES").SetAsString(notes);
    reviewed.Post();
    TableLabs->Refresh();
    LoadLabGrid();
    // Needed after LoadLabGrid(), which leaves the cursor on the grid's selected row and not
    // necessarily on the reviewed one.
    TableLabs->GotoRecord(m_reviewedLab);
}

// Order matters: the patient is set first, the optional preparation follows, and the stored test
// is loaded before the spirometer starts.
void TEMRForm::ResumeSpirometry(bool reset)
{
    SetSpirometryPatient();
    if (reset)
        Devices->Spirometer->PrepareReturnToTest();
    LoadRecordingForReview(false);
    Devices->Spirometer->StartSpirometer();
}

void TEMRForm::ERCActiveX1DoSpiroPost()
{
    // Set before the spirometer starts, because StoreRecording() reads it when the report arrives
    // and must then write back to the m_reviewedLab row.
    NewSpirometryRecording = false;
    Devices->Reviewer->HandBackToSpirometry();
    ResumeSpirometry(false);
}

void TEMRForm::ERCActiveX1ReturnToSpiroTest()
{
    NewSpirometryRecording = false;
    Devices->Reviewer->HandBackToSpirometry();
    ResumeSpirometry(true);
}

QString TEMRForm::DeviceClipboardText()
{
    TTable &patient = *TablePatient;
    TTable &visit = *TableVisit;
    QString last;
    QString first;
    QString middle;
    // When there is no lookup or no matching employee, the three names stay empty but keep their
    // places in the line. A successful search moves the shared lookup's cursor.
    if (m_employeeLookup && m_employeeLookup->FindKey({CurrentEmployee.trimmed()})) {
        last = Text(*m_employeeLookup, "LASTNAME");
        first = Text(*m_employeeLookup, "FIRSTNAME");
        middle = Text(*m_employeeLookup, "MIDDLE");
    }
    return DeviceClipboardLine(
        {Text(visit, "VISIT"), Text(patient, "CODE"), Text(patient, "LASTNAME"),
         Text(patient, "FIRSTNAME"), Text(patient, "MIDDLE"),
         DateToShortText(Field(patient, "BIRTHDATE").AsDate()), Text(patient, "SEX"),
         Text(visit, "WT_LBS"), Text(visit, "HT_IN"), Text(visit, "BP_SYST"),
         Text(visit, "BP_DIAS"), last, first, middle});
}

void TEMRForm::ButtonEKGCopyClick()
{
    EditECG->setText(DeviceClipboardText());
    EditECG->selectAll();
    // Cutting the selection puts the text on the clipboard and leaves the field empty, so no
    // patient data stays behind in it.
    EditECG->cut();
}
