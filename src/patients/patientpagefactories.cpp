/*
 * Builds the insurance and family pages of the patient file, each as a child of its tab sheet,
 * which therefore owns it. The family page gets callbacks that act on the form, so it can post,
 * switch or add patients through them.
 */
#include "data/engine/table.h"
#include "patients/patientfamilypage.h"
#include "patients/patientform.h"
#include "patients/patientinsurancepage.h"

#include <QLineEdit>
#include <QTabWidget>

namespace {

void ShowFirstPage(TPatientForm *form)
{
    form->SetCurrentPage(form->TabSheetPage1);
    form->PageControl1->setCurrentWidget(form->TabSheetPage1);
}

} // namespace

TPatientPage *CreatePatientInsurancePage(TPatientForm *form)
{
    auto *page = new TPatientInsurancePage(form->TabSheetBilling);
    return page;
}

TPatientPage *CreatePatientFamilyPage(TPatientForm *form)
{
    auto *page = new TPatientFamilyPage(form->TabSheetFamily);
    page->PostPatient = [form] { return form->PostPatient(); };
    // FindKey searches the current index, so CODE is selected before the lookup.
    page->ShowPatient = [form](const QString &code) {
        form->TablePatient->SetIndexName(QStringLiteral("CODE"));
        form->TablePatient->FindKey({code.trimmed()});
        ShowFirstPage(form);
    };
    // The member's record number is stored first, so it is already set when the New handler runs.
    page->NewPatient = [form](qint64 memberRecordNumber) {
        form->ReturnRecordNumber = memberRecordNumber;
        ShowFirstPage(form);
        form->BitBtnNewClick();
    };
    page->PatientChanged = [form] { form->TablePatientAfterScroll(); };
    return page;
}
