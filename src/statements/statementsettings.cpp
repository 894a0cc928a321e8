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

struct TFlagField
{
    const char *Name;
    bool TStatementSettings::*Member;
};

// The plain yes/no choices and their fields, read and written alike. The billing log and
// the notes are handled apart: estimates leave the log alone, and an empty notes field
// counts as on.
constexpr TFlagField kStatementFlags[] = {
    {"STMT_BAL", &TStatementSettings::BalanceForward},
    {"STMT_MSG", &TStatementSettings::Dunning},
    {"STMT_APPT", &TStatementSettings::Appointments},
    {"STMT_ITEM", &TStatementSettings::CombineSplitPayments},
    {"STMT_FAM", &TStatementSettings::Family},
    {"STMT_PPMT", &TStatementSettings::PatientPayments},
    {"STMT_RESP", &TStatementSettings::Responsibility},
    {"STMT_IPMT", &TStatementSettings::InsurancePayments},
};

constexpr TFlagField kLedgerFlags[] = {
    {"LEDGR_FAM", &TStatementSettings::LedgerFamily},
    {"LEDGR_PAGE", &TStatementSettings::LedgerPageBreak},
    {"LEDGR_RESP", &TStatementSettings::LedgerResponsibility},
    {"LEDGR_PAID", &TStatementSettings::LedgerPaid},
    {"LEDGR_NOTE", &TStatementSettings::LedgerNotes},
};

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
    for (const TFlagField &flag : kStatementFlags)
        s.*flag.Member = Flag(flag.Name);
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
    for (const TFlagField &flag : kLedgerFlags)
        s.*flag.Member = Flag(flag.Name);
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
            for (const TFlagField &flag : kLedgerFlags)
                SetFlag(flag.Name, s.*flag.Member);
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
            for (const TFlagField &flag : kStatementFlags)
                SetFlag(flag.Name, s.*flag.Member);
            SetFlag("STMT_NOTES", s.Notes);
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
