#include "emr/emrforms.h"
#include "emr/visionrxform.h"

#include "billing/billingform.h"
#include "billing/lookupform.h"
#include "clinical/drugform.h"
#include "data/engine/table.h"
#include "emr/dictationform.h"
#include "emr/emform.h"
#include "emr/emrform.h"
#include "emr/diagstudiespanel.h"
#include "emr/emrsystemsform.h"
#include "emr/growthpercentiles.h"
#include "emr/notedetailform.h"
#include "emr/patientcheckinpage.h"
#include "emr/patienttabpages.h"
#include "emr/patientvisitspage.h"
#include "emr/printvisitform.h"
#include "emr/signencounter.h"
#include "emr/templateline.h"
#include "emr/unbilledvisitsform.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "patients/patientform.h"
#include "patients/patientimagepage.h"
#include "patients/recordsrequestform.h"
#include "reports/customprintrun.h"
#include "shell/maincommands.h"

#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

void OpenMedicalRecords()
{
    EnsureRegisteredForm(97);
    if (!EMRForm)
        return;
    EMRForm->ReleaseOnClose = false;
    EMRForm->FormSetup();
}

void LockIfAged(TEMRForm *form)
{
    const TField out = form->TableVisit->FieldByName(QStringLiteral("DATE_OUT"));
    if (!out.IsNull())
        LockAgedVisit(form, QDateTime(out.AsDate(), QTime(0, 0)));
}

} // namespace

void RegisterEMRForms()
{
    RegisterFormFactory(97, [] { return CreateLocalisedForm(EMRForm); });
    RegisterCommandAction(QStringLiteral("MenuMedicalRecords"), [] { OpenMedicalRecords(); });
    // Exam templates: the list of exam codes, then the systems maintenance window.
    RegisterCommandAction(QStringLiteral("MenuExamWordLists"), [] { OpenExamWordLists(); });
    // The encounter dialog in archive mode: visit records of a range written to a file.
    RegisterCommandAction(QStringLiteral("MenuExportEncounters"), [] { OpenArchiveVisitForm(); });
    // The visits waiting for a bill, and those waiting for the doctor's approval.
    RegisterCommandAction(QStringLiteral("MenuUnbilledVisits"),
                          [] { OpenUnbilledVisits(TUnbilledVisitsForm::UnbilledMode); });
    RegisterCommandAction(QStringLiteral("MenuApproveVisits"),
                          [] { OpenUnbilledVisits(TUnbilledVisitsForm::ApprovalMode); });
    // The dialog's signed print, with its signature check.
    TPrintVisitForm::PrintArchivedEncounterHook = [](TPrintVisitForm &form, bool preview) {
        PrintArchivedEncounter(form, preview);
    };
    // Made whether or not the interaction tables are installed: a missing table is reported
    // by the check itself, never by the screen's opening.
    TEMRForm::CreateDrugCheckForm = [](TEMRForm &form) -> QWidget * {
        return new TDrugForm(&form);
    };
    TDiagStudiesPanel::OpenLabDetail = &TDiagStudiesPanel::RunLabDetail;
    SetOpenBillVisitHook(
        [](qint64 visit, const QString &patient) { OpenEMRForBillVisit(visit, patient); });
    // A print form hands the measure before the age; the lookups take the age first.
    TCustomPrintRun::SetGrowthPercentiles(
        [](TTable &chart, const QString &sex, double cm, double months) {
            return int(StatureForAgePercentile(chart, sex, months, cm));
        },
        [](TTable &chart, const QString &sex, double kg, double months) {
            return int(WeightForAgePercentile(chart, sex, months, kg));
        });
    // The note, dictation and E/M windows for the other subsystems.
    RegisterDictationForm();
    RegisterNoteDetailForm();
    // The patient file's notes, appointments and vision prescription tabs.
    RegisterPatientTabPages();
    RegisterVisionRxWindows();
    PickEMCodeHook = [](QWidget *parent) { return PickEMCode(parent); };
    // A new exam system's code and description come from the lookup code editor.
    TEMRSystemsForm::EditSystemCode = [](QWidget *parent, QString &code, QString &description) {
        TLookupForm *dialog = nullptr;
        CreateLocalisedForm(dialog, parent);
        std::unique_ptr<TLookupForm> owner(dialog);
        dialog->MaskEditCode->setText(code);
        dialog->MaskEditDesc->setText(description);
        const int result = dialog->NewCode(QString());
        if (result == 13) {
            code = dialog->MaskEditCode->text().trimmed();
            description = dialog->MaskEditDesc->text().trimmed();
        }
        return result;
    };
    // The patient file's check-in and visits tabs.
    RegisterPatientPage(QStringLiteral("TabSheetCheckIn"),
                        [](TPatientForm *form) { return new TPatientCheckInPage(form); });
    RegisterPatientPage(QStringLiteral("TabSheetEMR"),
                        [](TPatientForm *form) { return new TPatientVisitsPage(form); });
    // The images tab's dictation and "Template..." (the patients library cannot reach these).
    TPatientImagePage::DictateHook = [](QWidget *owner,
                                        const QString &status) -> std::optional<QString> {
        QString dictated;
        if (!TakeDictation(owner, dictated, status))
            return std::nullopt;
        return dictated;
    };
    TPatientImagePage::TemplateHook = [](QWidget *owner, QPlainTextEdit *memo, TTable &patient) {
        return InsertTemplate(owner, memo, patient, [] { return true; });
    };
    // A records release: every visit of the patient unless the dates are narrowed.
    TRecordsRequestForm::PrintRecordsHook = [](const QString &patient) {
        OpenPrintVisitForm(0, patient, DateToShortText(QDate()));
    };
}

TEMRForm *OpenEMRForVisitRecord(qint64 recordNumber)
{
    if (recordNumber < 1)
        return nullptr;
    TEMRForm *form = nullptr;
    CreateLocalisedForm(form);
    form->VisitRecNo = recordNumber;
    form->FormSetup();
    LockIfAged(form);
    return form;
}

TEMRForm *OpenEMRForPatient(const QString &patient, qint64 visitRecordNumber)
{
    TEMRForm *form = nullptr;
    CreateLocalisedForm(form);
    form->SelectedPatient = patient.trimmed();
    form->PatientMode = true;
    form->VisitRecNo = std::max<qint64>(visitRecordNumber, 0);
    form->FormSetup();
    form->EnableNavButton(13, false);
    form->EnableNavButton(3, false);
    return form;
}

TEMRForm *OpenEMRForLabs(const QString &patient, qint64 visitRecordNumber)
{
    TEMRForm *form = OpenEMRForPatient(patient, visitRecordNumber);
    form->PanelDiagStudies->PageControlDStudies->setTabVisible(
        form->PanelDiagStudies->PageControlDStudies->indexOf(
            form->PanelDiagStudies->TabSheetVisionHearing),
        false);
    return form;
}

TEMRForm *OpenEMRForBillVisit(qint64 visit, const QString &patient)
{
    const QString missing = QStringLiteral("No visit on file for this billing.");
    if (visit <= 0) {
        TranslatedMessageDlg(missing, mtError, mbOK);
        return nullptr;
    }
    TEMRForm *form = nullptr;
    CreateLocalisedForm(form);
    form->FormSetup();
    TTable &visits = *form->TableVisit;
    visits.SetFiltered(false);
    visits.CancelRange();
    visits.Refresh();
    visits.SetIndexName(QStringLiteral("VISIT"));
    if (!visits.FindKey({visit, patient})) {
        TranslatedMessageDlg(missing, mtError, mbOK);
        form->close();
        return nullptr;
    }
    form->EnableNavButton(0, false);
    form->ButtonSelectClick(nullptr);
    form->SpeedButtonHistoryClick();
    LockIfAged(form);
    return form;
}
