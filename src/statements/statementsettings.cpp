#include "statements/statementsettings.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/optionset.h"

#include <exception>

namespace {

TField Field(const char *name)
{
    return FileForm->Firm->FieldByName(QLatin1String(name));
}

bool Flag(const char *name)
{
    return Field(name).AsBoolean();
}

void SetFlag(const char *name, bool on)
{
    Field(name).SetValue(on);
}

} // namespace

TStatementSettings LoadStatementSettings()
{
    TStatementSettings s;
    if (!FileForm)
        return s;
    s.StatementForm = Field("STMT_FORM1").AsString().trimmed();
    s.EstimateForm = Field("STMT_FORM2").AsString().trimmed();
    s.MinimumBalance = Field("STMT_MIN").AsMoney();
    s.MinimumPatientOwed = Field("STMT_PMIN").AsMoney();
    s.Subtotal = int(Field("STMT_SUB").AsInteger());
    s.Log = Flag("STMT_LOG");
    s.BalanceForward = Flag("STMT_BAL");
    s.Dunning = Flag("STMT_MSG");
    s.Appointments = Flag("STMT_APPT");
    s.CombineSplitPayments = Flag("STMT_ITEM");
    s.Family = Flag("STMT_FAM");
    s.PatientPayments = Flag("STMT_PPMT");
    s.Responsibility = Flag("STMT_RESP");
    s.InsurancePayments = Flag("STMT_IPMT");
    s.Notes = Field("STMT_NOTES").IsNull() || Flag("STMT_NOTES");
    TPracticeOptionSet options;
    options.Load();
    // A practice that never printed statements starts from its default form code.
    if (s.StatementForm.isEmpty())
        s.StatementForm = options.Options().mid(4, 10).trimmed();
    s.GroupItems = options.GetFlag(StatementGroupItemsPosition);
    s.EmailPreview = !options.GetFlag(EmailPreviewOffPosition);
    s.LedgerForm = Field("LEDGR_FORM").AsString().trimmed();
    s.LedgerAging = int(Field("LEDGR_AGE").AsInteger());
    s.LedgerSubtotal = int(Field("LEDGR_SUB").AsInteger());
    s.LedgerFamily = Flag("LEDGR_FAM");
    s.LedgerPageBreak = Flag("LEDGR_PAGE");
    s.LedgerResponsibility = Flag("LEDGR_RESP");
    s.LedgerPaid = Flag("LEDGR_PAID");
    s.LedgerNotes = Flag("LEDGR_NOTE");
    s.LedgerGroupItems = options.GetFlag(LedgerGroupItemsPosition);
    return s;
}

void SaveStatementSettings(const TStatementSettings &s, bool ledger, bool estimate)
{
    if (!FileForm)
        return;
    TTable &firm = *FileForm->Firm;
    try {
        firm.Edit();
        TPracticeOptionSet options;
        options.Load(); // padded to its 250 positions before any is set
        if (ledger) {
            Field("LEDGR_FORM").SetAsString(s.LedgerForm);
            Field("LEDGR_SUB").SetValue(s.LedgerSubtotal);
            Field("LEDGR_AGE").SetValue(s.LedgerAging);
            SetFlag("LEDGR_FAM", s.LedgerFamily);
            SetFlag("LEDGR_NOTE", s.LedgerNotes);
            SetFlag("LEDGR_RESP", s.LedgerResponsibility);
            SetFlag("LEDGR_PAGE", s.LedgerPageBreak);
            SetFlag("LEDGR_PAID", s.LedgerPaid);
            options.SetFlag(LedgerGroupItemsPosition, s.LedgerGroupItems);
        } else {
            if (estimate) {
                Field("STMT_FORM2").SetAsString(s.EstimateForm);
            } else {
                Field("STMT_FORM1").SetAsString(s.StatementForm);
                Field("STMT_MIN").SetAsMoney(s.MinimumBalance);
                Field("STMT_PMIN").SetAsMoney(s.MinimumPatientOwed);
            }
            Field("STMT_SUB").SetValue(s.Subtotal);
            // The box is hidden and off for estimates: the practice's choice stays.
            if (!estimate)
                SetFlag("STMT_LOG", s.Log);
            SetFlag("STMT_BAL", s.BalanceForward);
            SetFlag("STMT_MSG", s.Dunning);
            SetFlag("STMT_FAM", s.Family);
            SetFlag("STMT_ITEM", s.CombineSplitPayments);
            SetFlag("STMT_PPMT", s.PatientPayments);
            SetFlag("STMT_IPMT", s.InsurancePayments);
            SetFlag("STMT_NOTES", s.Notes);
            SetFlag("STMT_RESP", s.Responsibility);
            SetFlag("STMT_APPT", s.Appointments);
            options.SetFlag(StatementGroupItemsPosition, s.GroupItems);
            options.SetFlag(EmailPreviewOffPosition, !s.EmailPreview);
        }
        options.Save(); // posts the record, with every field set above
    } catch (const std::exception &) {
        // The choices still hold for this run.
        try {
            firm.Cancel();
        } catch (const std::exception &) {
        }
    }
}
