// The aging report run of the statement window, on its run state, template reader and
// report form.

#include "statements/printcustomstatementform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "reports/textfilewriter.h"
#include "statements/agingform.h"
#include "statements/agingrun.h"
#include "statements/statement.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>


void TPrintCustomStatementForm::PrintAging(QObject *sender)
{
    TAgingForm *aging = AgingForm;
    if (!aging || !FileForm)
        return;
    TFileForm &data = *FileForm;
    const auto refuse = [aging](const QString &message, QLineEdit *edit) {
        TranslatedMessageDlg(message, mtError, mbOK);
        aging->activateWindow();
        aging->PageControl1->setCurrentWidget(edit->parentWidget());
        edit->setFocus();
    };

    // Dates first: nothing is started or opened on a date that is not one.
    QDate effective;
    if (!ReadDateEdit(aging->MaskEditEffectiveDate, effective) || !effective.isValid()) {
        refuse(QStringLiteral("Invalid effective date entered."), aging->MaskEditEffectiveDate);
        return;
    }
    TAgingOptions options = aging->GatherOptions();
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
    CloneTableSettings(header, *data.ReportHeader);
    header.SetIndexName(QStringLiteral("CODE"));
    header.Open();
    if (formCode.isEmpty() || !header.FindKey({formCode})
        || header.FieldByName(QStringLiteral("TYPE")).AsString().trimmed().toUpper() != u"S") {
        refuse(QStringLiteral("Invalid report form."), aging->MaskEditForm);
        return;
    }

    BucketBalance = true;
    Run.Options = TStatementOptions();
    Run.Options.FormCode = formCode;
    TStatement *report = nullptr;
    CreateLocalisedForm(report);
    Report = report;
    ReportForm = report;
    report->Interpreter = &Interpreter;
    report->InitReport();
    report->FontScale = 0.9;
    report->Preview = sender == aging->BitBtnPreview;
    Run.Report = report;
    Interpreter.SetLedgerFooter();
    const auto discard = [this] {
        if (Report)
            Report->close();
        Report = nullptr;
        Run.Report = nullptr;
    };
    Run.SetTemplate(header.FieldByName(QStringLiteral("FORMDATA")).AsString());
    Interpreter.AttachTemplate();
    Interpreter.CheckTextFileOption();
    Interpreter.ReadMargins();
    Interpreter.ReadFonts();
    if (!Interpreter.ReadFormOptions()) {
        discard();
        close();
        return;
    }
    if (!report->StartReport()) {
        discard();
        return;
    }
    Run.MinimumBalance = TMoney::Parse(aging->MaskEditBalance->text().trimmed()).value_or(TMoney());
    Run.AccountPage = 0;
    Run.NotesPending = false;
    data.Code->SetIndexName(QStringLiteral("CODE"));

    TAgingRun run(Run, Interpreter);
    run.Options = options;
    run.OpenRunTables();
    Run.EffectiveDate = QDateTime(effective, QTime());
    report->ColumnCount = 1;
    report->ColumnWidth[0] = report->RightLimit - report->LeftOrigin;
    report->Title = header.FieldByName(QStringLiteral("DESC")).AsString().trimmed();
    LoadAgingFilters();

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
