/*
 * Hooks three pages into the patient file by tab name, each through a factory that builds the page
 * for the form it is handed. It also opens a separate patient file window that starts on the
 * vision prescription tab.
 */
#include "emr/patienttabpages.h"

#include "framework/clearance.h"
#include "framework/localisedform.h"
#include "emr/patientapptspage.h"
#include "emr/patientnotespage.h"
#include "emr/patientvisionrxpage.h"
#include "patients/patientform.h"

#include <QTabWidget>

namespace {

constexpr int PatientFileFeature = 6;

} // namespace

void RegisterPatientTabPages()
{
    RegisterPatientPage(QStringLiteral("TabSheetNotes"),
                        [](TPatientForm *form) { return new TPatientNotesPage(form); });
    RegisterPatientPage(QStringLiteral("TabSheetAppts"),
                        [](TPatientForm *form) { return new TPatientApptsPage(form); });
    RegisterPatientPage(QStringLiteral("TabSheetOptoRx"),
                        [](TPatientForm *form) { return new TPatientVisionRxPage(form); });
}

TPatientForm *TPatientVisionRxPage::OpenPatientFile(qint64 patientRecordNumber)
{
    // Checked before the window is created, so a refusal leaves nothing to clean up; callers must
    // expect null.
    if (!CheckClearance(PatientFileFeature))
        return nullptr;
    // A window apart from the registered patient file, which may be open on another patient.
    TPatientForm *form = nullptr;
    CreateLocalisedForm(form);
    form->SavedRecordNumber = patientRecordNumber;
    form->FormSetup();
    form->PageControl1->setTabVisible(form->PageControl1->indexOf(form->TabSheetEMR), false);
    form->SetCurrentPage(form->TabSheetOptoRx);
    {
        // The blocker keeps the tab switch from emitting currentChanged, so its slots do not run
        // here; UpdatePage is called explicitly afterwards.
        const QSignalBlocker blocker(form->PageControl1);
        form->PageControl1->setCurrentWidget(form->TabSheetOptoRx);
    }
    form->UpdatePage();
    form->ReleaseOnClose = true;
    form->CancelCloses = true;
    return form;
}
