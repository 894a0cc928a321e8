/*
 * Connects the windows of the patient records to the program: RegisterPatientForms hands out
 * functions that other modules call later. Forms are registered under numbers, patient pages under
 * tab names and menu actions under command names, and a few hooks let printing, autofill and the
 * chart page call into this code. A command that needs a shared window first ensures it by number,
 * then works through its global pointer. Other commands create a window of their own.
 */
#include "patients/patientsforms.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/autofill.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "patients/addressform.h"
#include "patients/alertform.h"
#include "patients/dentalchartpage.h"
#include "patients/guarantorform.h"
#include "patients/hipaaform.h"
#include "patients/imageoverlay.h"
#include "patients/imagerules.h"
#include "patients/patientdocumentpage.h"
#include "patients/patientfamilypage.h"
#include "patients/patientform.h"
#include "patients/patientimagepage.h"
#include "patients/patientinsurancepage.h"
#include "patients/patientledgerpage.h"
#include "patients/patientlist.h"
#include "patients/patientrecallpage.h"
#include "patients/recallform.h"
#include "patients/recalllist.h"
#include "patients/recordsrequestform.h"
#include "patients/restrictform.h"
#include "reports/customprintform.h"
#include "reports/customprintrun.h"
#include "shell/maincommands.h"
#include "shell/standingforms.h"

#include <QLineEdit>

namespace {

void RegisterPatientPages()
{
    RegisterPatientPage(QStringLiteral("TabSheetBilling"), CreatePatientInsurancePage);
    RegisterPatientPage(QStringLiteral("TabSheetFamily"), CreatePatientFamilyPage);
    // The ledger page receives a callback that posts the patient through the form that hosts it.
    // It captures the bare form pointer, so the page may call it only while that form exists. The
    // chart page below is wired the same way.
    RegisterPatientPage(QStringLiteral("TabSheetHistory"), [](TPatientForm *form) {
        auto *page = new TPatientLedgerPage;
        page->PostPatient = [form] { return form->PostPatient(); };
        return page;
    });
    RegisterPatientPage(QStringLiteral("TabSheetRecall"),
                        [](TPatientForm *) { return new TPatientRecallPage; });
    RegisterPatientPage(QStringLiteral("TabSheetChart"), [](TPatientForm *form) {
        auto *page = new TDentalChartPage;
        page->PostPatient = [form] { return form->PostPatient(); };
        return page;
    });
    RegisterPatientPage(QStringLiteral("TabSheetImages"),
                        [](TPatientForm *) { return new TPatientImagePage; });
    RegisterPatientPage(QStringLiteral("TabSheetDocuments"),
                        [](TPatientForm *) { return new TPatientDocumentPage; });
    TCustomPrintRun::SetChartDrawer(DrawPatientChart);
    // Stores a chart picture as an image of the patient. It opens a second table with the settings
    // of the shared Images table, so adding the row does not move the shared table off its current
    // record.
    TDentalChartPage::SaveImageHook = [](TTable &patient, const QImage &picture,
                                         const QString &notes) {
        TTable images;
        CloneTableSettings(images, *PracticeData().Images);
        images.Open();
        // The notes go in through a callback that receives the image row. It holds them by
        // reference, so it must run before this call returns.
        AddPatientImage(images, patient.FieldByName(QStringLiteral("CODE")).AsString(),
                        JpegBytes(picture), [&notes](TTable &image) {
                            image.FieldByName(QStringLiteral("NOTES")).SetAsString(notes);
                        });
        return true;
    };
}

// Opens the contact list on one of its views; the menu entries pass 1, 4 or -1. The list is
// ensured first, and the pointer is tested because creation may leave it null.
void PickContactFromMenu(int viewIndex)
{
    EnsureRegisteredForm(8);
    if (ContactList)
        ContactList->PickContact(QString(), viewIndex, 1);
}

void RegisterPatientCommands()
{
    RegisterCommandAction(QStringLiteral("MenuDefaultPatient"), [] {
        // A window of its own: the registered patient file may be open on a patient.
        TPatientForm *defaults = nullptr;
        CreateLocalisedForm(defaults);
        // Must come before FormSetup, so that the setup already runs in this mode.
        defaults->SetDefaultSettingsMode(true);
        defaults->FormSetup();
        // The only pointer here is a local one that ends with this lambda, so the window has to
        // release itself when closed.
        defaults->ReleaseOnClose = true;
    });
    RegisterCommandAction(QStringLiteral("MenuPatients"), [] {
        auto list = FreshLocalisedWindow<TPatientList>();
        // EAbort is the silent exception that breaks off an action, so it ends the command without
        // a message. Other exceptions pass on.
        try {
            ShowPatientList(list.get(), QString(), 1);
        } catch (const EAbort &) {
        }
    });
    RegisterCommandAction(QStringLiteral("MenuGuarantors"), [] { PickContactFromMenu(1); });
    RegisterCommandAction(QStringLiteral("MenuInsuranceCompanies"),
                          [] { PickContactFromMenu(4); });
    RegisterCommandAction(QStringLiteral("MenuAddresses"), [] { PickContactFromMenu(-1); });
    RegisterCommandAction(QStringLiteral("MenuMedications"), [] {
        auto list = FreshLocalisedWindow<TLookupList>();
        list->LookupType = QStringLiteral("14");
        list->ShowModal();
    });
    // Both reminder entries of the menu share this action: it sets up the single reminder window
    // and shows its first row.
    const auto reminders = [] {
        EnsureRegisteredForm(72);
        if (!RecallForm)
            return;
        RecallForm->FormSetup();
        RecallForm->TableRecall->First();
        RecallForm->TableRecallAfterScroll();
    };
    RegisterCommandAction(QStringLiteral("MenuAccessLog"), [] {
        // Only the result 13 goes on to the print window, whose first edit is then filled with the
        // code of the row on which the shared patient table stands. With another result nothing is
        // printed.
        if (ShowPatientList(QString(), 9) == 13) {
            TCustomPrintForm *print = OpenCustomPrint(QStringLiteral("ACCESS"));
            print->EditData[0]->setText(
                FileForm->Patient->FieldByName(QStringLiteral("CODE")).AsString());
        }
    });
    RegisterCommandAction(QStringLiteral("MenuReminders"), reminders);
    RegisterCommandAction(QStringLiteral("MenuReminderFile"), reminders);
    RegisterCommandAction(QStringLiteral("MenuRestrictedAccess"), [] { OpenRestrictForm(false); });
    RegisterCommandAction(QStringLiteral("MenuAmendment"), [] { OpenRestrictForm(true); });
    RegisterCommandAction(QStringLiteral("MenuRecordRequest"), [] { OpenRecordsRequestForm(); });
    RegisterCommandAction(QStringLiteral("MenuHipaaForms"), [] { OpenHipaaForm(); });
}

} // namespace

void RegisterPatientForms()
{
    // These numbers are the keys that callers pass to EnsureRegisteredForm and
    // PickFromRegisteredList, such as 72 for the reminder window, so a change here must be made
    // there too.
    RegisterFormFactory(69, [] { return CreateLocalisedForm(PatientForm); });
    RegisterFormFactory(70, [] { return CreateLocalisedForm(PatientList); });
    RegisterFormFactory(72, [] { return CreateLocalisedForm(RecallForm); });
    // Unlike the three above, this factory fills a local pointer that starts as null, so no global
    // refers to the window it makes.
    RegisterFormFactory(73, [] {
        TRecallList *list = nullptr;
        return CreateLocalisedForm(list);
    });
    RegisterAddressForm();
    RegisterGuarantorForm();
    AutoFillRecallCheck = &TAlertForm::CheckRecall;
    CreateAlertFormHook = [] { return static_cast<QWidget *>(EnsureAlertForm()); };
    RegisterPatientPages();
    RegisterPatientCommands();
    // Draws the overlay of an image record into the picture itself. When no overlay can be loaded,
    // the picture is left as it came.
    TCustomPrintRun::SetImageOverlayLoader([](QImage &picture, TTable &record) {
        QImage overlay;
        if (LoadImageOverlay(overlay,
                             record.FieldByName(QStringLiteral("OVERLAY")).AsBytes()))
            CombineImageOverlay(picture, overlay);
    });
}
