/*
 * Prints visits in the built-in encounter layout. The dialog's check boxes become one set of
 * sections, which goes with the print order, patient, visit and providers to a printer that writes
 * into a prepared report. The checked handouts and HIPAA documents are then added to that same
 * report before it is ended. Notices gathered during the run are shown once the report is ended or
 * discarded, and the dialog is accepted.
 */
#include "emr/printvisitform.h"

#include "emr/encounterformprinter.h"
#include "emr/guidancerules.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/localisedform.h"
#include "framework/runnotice.h"
#include "reports/documenttree.h"
#include "reports/reportform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <utility>

TEncounterFormSections TPrintVisitForm::FormSections() const
{
    TEncounterFormSections s;
    // Assigning through a base reference replaces just the flags that RecordSections supplies; the
    // ones the derived type adds are set one by one below.
    static_cast<TVisitRecordSections &>(s) = RecordSections();
    s.AllNotes = CheckBoxAllNotes->isChecked();
    s.Imm = CheckBoxImm->isChecked();
    s.Images = CheckBoxImages->isChecked();
    s.CMeds = CheckBoxCMeds->isChecked();
    s.Meds = CheckBoxMeds->isChecked();
    s.ShowConfMeds = CheckBoxShowConfMeds->isChecked();
    s.Logo = CheckBoxLogo->isChecked();
    s.Sig = CheckBoxSig->isChecked();
    return s;
}

void TPrintVisitForm::PrintBuiltInForm(QObject *sender)
{
    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    TEncounterFormPrinter::PrepareReport(*report, sender == BitBtnPreview);
    if (PrepareReport)
        PrepareReport(*report);
    TRunNotices notices;
    try {
        if (!report->StartReport()) {
            DiscardWindow(std::exchange(report, nullptr));
            accept();
            return;
        }
        TEncounterFormPrinter printer(*report);
        printer.Sections = FormSections();
        printer.PrintOrder = PrintOrder();
        printer.PatientCode = PatientCode;
        printer.VisitNumber = VisitNumber;
        printer.GuidanceAge = Guidance::AgeGroupCode(ComboBoxAGAge->currentIndex());
        printer.Provider1 = MaskEditProvider1->text();
        printer.Provider2 = MaskEditProvider2->text();
        printer.Ranged = PageControl1->isTabVisible(PageControl1->indexOf(TabSheetRanges));
        printer.PrintVisits(*TableVisit);
        VisitNumber = printer.VisitNumber;
        notices = printer.Notices;

        // The documents' patient fields read the shared patient row.
        if (AnyDocumentChecked(JvgCheckTreeHandouts) || AnyDocumentChecked(JvgCheckTreeHipaa))
            FileForm->Patient->Locate(QStringLiteral("CODE"), {PatientCode});
        PrintCheckedDocuments(JvgCheckTreeHandouts, *report);
        PrintCheckedDocuments(JvgCheckTreeHipaa, *report);
        // The pointer is cleared before EndReport runs. If ending the report throws a database
        // error, the handler finds null and does not discard a report that is already being ended.
        std::exchange(report, nullptr)->EndReport();
    } catch (const EDatabaseError &error) {
        if (report)
            DiscardWindow(report);
        notices << TRunNotice{error.Message()};
    }
    ShowRunNotices(notices);
    accept();
}
