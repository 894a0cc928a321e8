// The aging report run of the statement window, on its run state, template reader and
// report form.

#include "statements/printcustomstatementform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/formglobals.h"
#include "framework/messagedlg.h"
#include "statements/agingform.h"
#include "statements/agingrun.h"
#include "statements/statement.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>


// Checks the aging form's input, opens report and template, and lets TAgingRun print between the
// shared PrintWithProgress and EndRun. The sender decides only between preview and print.
void TPrintCustomStatementForm::PrintAging(QObject *sender)
{
    TAgingForm *aging = AgingForm;
    if (!aging || !FileForm)
        return;
    TFileForm &data = *FileForm;
    // The edit's parent is its tab page, which has to be in front before the edit can take the
    // focus.
    const auto refuse = [aging](const QString &message, QLineEdit *edit) {
        TranslatedMessageDlg(message, mtError, mbOK);
        aging->activateWindow();
        aging->PageControl1->setCurrentWidget(edit->parentWidget());
        edit->setFocus();
    };

    // Dates first: nothing is started or opened on a date that is not one.
    QDate effective;
    // ReadDateEdit accepts a blank edit and leaves the date null, so the isValid test is what
    // refuses a missing effective date.
    if (!ReadDateEdit(aging->MaskEditEffectiveDate, effective) || !effective.isValid()) {
        refuse(QStringLiteral("Invalid effective date entered."), aging->MaskEditEffectiveDate);
        return;
    }
    TAgingOptions options = aging->GatherOptions();
    // A blank edit passes here and leaves its option a null date.
    for (auto [edit, date] : {std::pair{aging->MaskEditDate1, &options.ServiceFrom},
                              std::pair{aging->MaskEditDate2, &options.ServiceTo},
                              std::pair{aging->MaskEditBillDate1, &options.BillDateFrom},
                              std::pair{aging->MaskEditBillDate2, &options.BillDateTo}}) {
        if (!ReadDateEdit(edit, *date)) {
            refuse(QStringLiteral("Invalid date entered."), edit);
            return;
        }
    }

    const QString formCode = aging->MaskEditForm->text().trimmed().toUpper();
    TTable header;
    if (!FindStatementForm(header, formCode)) {
        refuse(QStringLiteral("Invalid report form."), aging->MaskEditForm);
        return;
    }

    BucketBalance = true;
    // Fresh options, so that nothing from an earlier statement or ledger run carries over.
    Run.Options = TStatementOptions();
    Run.Options.FormCode = formCode;
    TStatement *report = CreateReport(sender == aging->BitBtnPreview);
    Interpreter.SetLedgerFooter();
    const TTemplateStart start = StartTemplate(header);
    if (start != TTemplateStart::Started) {
        // StartTemplate has discarded the report by now. This window closes when the form options
        // ended the run, but stays open when the report did not start.
        if (start == TTemplateStart::OptionsEnded)
            close();
        return;
    }
    // Blank or unreadable text becomes a default TMoney.
    Run.MinimumBalance = TMoney::Parse(aging->MaskEditBalance->text().trimmed()).value_or(TMoney());
    Run.AccountPage = 0;
    Run.NotesPending = false;
    data.Code->SetIndexName(QStringLiteral("CODE"));

    TAgingRun run(Run, Interpreter);
    run.Options = options;
    run.OpenRunTables();
    Run.EffectiveDate = QDateTime(effective, QTime());
    LoadAgingFilters();

    // Standard exceptions from Print are caught inside and come back as false, so the tables are
    // closed after a failed run too.
    const bool failed = !PrintWithProgress(options.PatientAging ? QStringLiteral("Patient Aging")
                                                                : QStringLiteral("Insurance Aging"),
                                           run.Cancelled, [&run] { run.Print(); });
    run.CloseRunTables();
    EndRun(report, failed);
    aging->close();
}

void TPrintCustomStatementForm::LoadAgingFilters()
{
    if (AgingForm)
        LoadFilterRows(AgingForm->FilterControls(), Run.Filters);
}
