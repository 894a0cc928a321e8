/*
 * Applies the save rules of billing codes and their fee rows as table event handlers, and deletes
 * codes that nothing cites. The handlers work on the two tables given to the constructor, while
 * lookups go through cursors of their own on the shared tables from PracticeData(). A refusal
 * leaves the handler by an exception, so later steps can rely on earlier checks. After a post the
 * matching shared table is refreshed, since the write was made through another table object.
 * EnsureTaxCode puts the same handlers on private clones, so the tax code is saved under the same
 * rules as a typed one.
 */
#include "billing/coderules.h"

#include "billing/tablefields.h"
#include "data/datasetrules.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "shell/maincommands.h"

using billing::Editing;
using billing::Field;
using billing::Text;

namespace {

// CODE_CAT1, the co-pay class of a dental category.
QVariant CoPayClass(qint64 category)
{
    // Indexed by category less one: category 3 gives class 2, category 11 gives 4 and category 12
    // gives 5. The range test below must change with the length of this table.
    static const int classes[] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 5};
    if (category < 1 || category > 12)
        return {};
    return classes[category - 1];
}

// Strict on both sides, so a whole cent of either sign counts as a real amount. FeeBeforePost uses
// it to tell a fee that was left at nothing from one that was entered.
bool UnderACent(TMoney amount)
{
    return amount.Units() < TMoney::UnitsPerCent && amount.Units() > -TMoney::UnitsPerCent;
}

// Whether a row of the shared table's stored rows has the code in its field, sought on
// the tag (whose first field it is) through a cursor of our own, so no range or index left
// on the shared table hides one.
bool Cites(TTable &shared, const QString &tag, const char *field, const QString &code)
{
    auto rows = billing::OwnCursor(shared, tag);
    // FindNearest can stop on the next higher code when there is no exact match, or run off the
    // end, so the row it lands on is compared with the code before it counts as a citation.
    rows->FindNearest({code});
    return !rows->Eof() && rows->HasRecord() && Text(*rows, field) == code;
}

} // namespace

TCodeRules::TCodeRules(TTable &code, TTable &fee) : m_code(code), m_fee(fee) {}

// The handlers capture this, so the rules object must stay alive and in place for as long as
// either table can still post or append.
void TCodeRules::Install()
{
    m_code.OnNewRecord = [this](TTable &t) { CodeNewRecord(t); };
    m_code.BeforePost = [this](TTable &t) { CodeBeforePost(t); };
    m_code.AfterPost = [this](TTable &t) { CodeAfterPost(t); };
    m_fee.BeforePost = [this](TTable &t) { FeeBeforePost(t); };
    m_fee.AfterPost = [this](TTable &t) { FeeAfterPost(t); };
}

void TCodeRules::Refuse(const QString &message, const QString &control)
{
    Notices << TRunNotice{message};
    if (Refused)
        Refused(control);
    // Abort throws, so control does not return to the handler that refused. The notice is stored
    // and the callback run before this, because nothing after it would be reached.
    Abort();
}

void TCodeRules::CodeNewRecord(TTable &code)
{
    Field(code, "CODE_TYPE").SetAsString(LineType::Charge.toString());
    // Each flag is written as false so that a new record starts with a definite value in it and
    // not a blank.
    for (const char *flag : {"TAXABLE", "INVENTORY", "RECALL", "BILL_INS", "BILL_PAT",
                             "BILL_NEVER", "COMPOUND", "INS1_PMT", "INS2_PMT", "INS3_PMT",
                             "PAT_STMT"})
        Field(code, flag).SetAsBoolean(false);
}

// Settles the derived fields in place before the record is written. The order matters: the key is
// checked first, the TAX rule may change the type, and the CPT default then depends on that type.
void TCodeRules::CodeBeforePost(TTable &code)
{
    TFileForm &files = PracticeData();
    QString type = Text(code, "CODE_TYPE").toUpper();
    Field(code, "PMT_TYPE")
        .SetAsString(IsChargeType(type) ? QStringLiteral("N") : QStringLiteral("Y"));

    // Only an insert is checked for a duplicate; an edited record is already on file and would
    // find itself.
    if (code.State() == TDataSetState::Insert) {
        const QString key = Text(code, "CODE");
        // The key is written back as Text returned it, so the record stores the same text that the
        // duplicate search looks for.
        Field(code, "CODE").SetAsString(key);
        if (key.isEmpty())
            Refuse(QStringLiteral("Missing code."), QStringLiteral("EditCode"));
        billing::RefreshShared(*files.Code);
        if (billing::OwnCursor(*files.Code, QStringLiteral("CODE"))->FindKey({key}))
            Refuse(QStringLiteral("Billing code already on file."), QStringLiteral("EditCode"));
    }

    const qint64 graphics = Field(code, "GRAPH_CAT").AsInteger();
    // The limits themselves are kept: 1 and 20 stay, while 0 and 21 are cleared.
    if (graphics < 1 || graphics > 20)
        Field(code, "GRAPH_CAT").Clear();

    // TAX is forced to a patient charge with these three flags off, whatever was entered. The
    // local type is changed along with the field because the CPT default below tests the local.
    if (Text(code, "CODE") == u"TAX") {
        type = LineType::PatientCharge.toString();
        Field(code, "CODE_TYPE").SetAsString(type);
        for (const char *flag : {"TAXABLE", "INVENTORY", "RECALL"})
            Field(code, flag).SetAsBoolean(false);
    }

    if (type == LineType::Charge && Text(code, "CPT_CODE").isEmpty())
        Field(code, "CPT_CODE").SetAsString(Text(code, "CODE"));
    // Runs after the default above, so a copied code is raised as well: code "d12" with no CPT
    // code gives "D12".
    Field(code, "CPT_CODE").SetAsString(Field(code, "CPT_CODE").AsString().toUpper());

    {
        // The block ends the life of both cursors before the shared fee table is refreshed.
        auto schedules = billing::OwnCursor(*files.FeeSchedule, QStringLiteral("CODE"));
        auto fees = billing::OwnCursor(*files.FeeDetail, QStringLiteral("BILL_CODE"));
        FillCodeFeeRows(code, *schedules, *fees);
    }
    billing::RefreshShared(*files.FeeDetail);

    Field(code, "SHORT_LIST")
        .SetAsString(Field(code, "SHORT_FLAG").AsBoolean() ? QStringLiteral("Y")
                                                           : QStringLiteral("N"));
    // BILL_NEVER overrides the other two billing flags, so a record cannot be saved with both
    // "never" and "bill" set.
    if (Field(code, "BILL_NEVER").AsBoolean()) {
        Field(code, "BILL_INS").SetAsBoolean(false);
        Field(code, "BILL_PAT").SetAsBoolean(false);
    }
    // Recomputed on every save, so CODE_CAT1 follows CODE_CAT and a value set by hand is replaced.
    // A category outside 1 to 12 gives an empty value.
    Field(code, "CODE_CAT1").SetValue(CoPayClass(Field(code, "CODE_CAT").AsInteger()));
    // 2 marks a deleted code and must survive a save, since DeleteBillingCode sets it by an
    // ordinary post. Any other value becomes 1.
    if (Field(code, "PILOT_STAT").AsInteger() != 2)
        Field(code, "PILOT_STAT").SetAsInteger(1);
}

void TCodeRules::CodeAfterPost(TTable &)
{
    billing::RefreshShared(*PracticeData().Code);
}

void TCodeRules::FeeBeforePost(TTable &fee)
{
    TFileForm &files = PracticeData();
    auto codes = billing::OwnCursor(*files.Code, QStringLiteral("CODE"));
    const QString writeOff = Text(fee, "WO_CODE");
    // A blank write-off code is allowed; only one that was entered has to exist in the code file.
    if (!writeOff.isEmpty() && !codes->FindKey({writeOff}))
        Refuse(QStringLiteral("Invalid write-off code entered."), QStringLiteral("EditWOCode"));
    // Only a row with FEE_CODE "0" takes defaults from its billing code. The search moves the
    // cursor off the write-off code, so the reads below come from the billing code's record.
    if (Text(fee, "FEE_CODE") == u"0" && codes->FindKey({Text(fee, "BILL_CODE")})) {
        if (Text(fee, "CPT_CODE").isEmpty())
            Field(fee, "CPT_CODE").SetAsString(Text(*codes, "CPT_CODE"));
        // An amount of 0.00 takes the code's own FEE, while 0.01 is kept as entered.
        if (UnderACent(Field(fee, "AMOUNT").AsMoney()))
            Field(fee, "AMOUNT").SetAsMoney(Field(*codes, "FEE").AsMoney());
        if (Text(fee, "MED_TOS").isEmpty())
            Field(fee, "MED_TOS").SetAsString(Text(*codes, "MED_TOS"));
    }
    Field(fee, "CPT_CODE").SetAsString(Field(fee, "CPT_CODE").AsString().toUpper());
}

void TCodeRules::FeeAfterPost(TTable &)
{
    billing::RefreshShared(*PracticeData().FeeDetail);
}

// Works in three stages: look for citations, remove or mark in one transaction, then refresh. An
// empty key returns false without a notice.
bool DeleteBillingCode(TTable &code, TRunNotices &notices)
{
    TFileForm &files = PracticeData();
    const QString key = Text(code, "CODE");
    if (key.isEmpty())
        return false;
    struct TGuard
    {
        TTable *Table;
        const char *Tag;
        const char *Field;
        const char *Message;
    };
    const TGuard guards[] = {
        {files.Tran, "CODE", "CODE",
         "This billing code has already been used in a transaction and cannot be deteted."},
        {files.EstimateDetail, "CODE", "CODE",
         "This billing code has already been used in an estimate and cannot be deteted."},
        {files.Recall, "PROCEDURE", "PROCEDURE",
         "This billing code has already been used in a reminder and cannot be deteted."},
        {files.Appt, "PROCEDURE", "PROCEDURE",
         "This billing code has already been used in an appointment and cannot be deteted."},
    };
    // The first citation found ends the search, so a code used in several places reports just one
    // reason.
    for (const TGuard &guard : guards) {
        if (Cites(*guard.Table, QLatin1String(guard.Tag), guard.Field, key)) {
            notices << TRunNotice{QLatin1String(guard.Message)};
            return false;
        }
    }

    {
        // The fee rows and the code change together: Commit is reached only after both steps have
        // gone through.
        TTransaction transaction(*code.Database());
        auto fees = billing::OwnCursor(*files.FeeDetail, QStringLiteral("BILL_CODE"));
        // The code's own rows only: a range on the code alone would take every code
        // that starts with it ("99" would take the fees of "991").
        fees->SetRange({key, QString()}, {key, QStringLiteral("zzz")});
        while (!fees->IsEmpty()) {
            // Each delete shrinks the range, so the loop returns to the first remaining row until
            // none is left.
            fees->First();
            fees->Delete();
        }
        // A code with a PILOT_ID stays on file as a marked record; one without it is removed
        // outright.
        if (Field(code, "PILOT_ID").AsInteger() != 0) {
            code.Edit();
            Field(code, "PILOT_STAT").SetAsInteger(2);
            code.Post();
        } else {
            code.Delete();
        }
        transaction.Commit();
    }
    code.Refresh();
    billing::RefreshShared(*files.Code);
    billing::RefreshShared(*files.FeeDetail);
    return true;
}

bool EnsureTaxCode()
{
    TFileForm &files = PracticeData();
    if (billing::OwnCursor(*files.Code, QStringLiteral("CODE"))->FindKey({QStringLiteral("TAX")}))
        return true;
    TTable code(files.Code->Database());
    TTable fee(files.FeeDetail->Database());
    CloneTableSettings(code, *files.Code);
    CloneTableSettings(fee, *files.FeeDetail);
    TCodeRules rules(code, fee);
    // Must come before Append, which triggers CodeNewRecord for the starting type and flags. The
    // post then runs CodeBeforePost, which makes TAX a patient charge.
    rules.Install();
    code.SetIndexName(QStringLiteral("CODE"));
    code.Open();
    fee.Open();
    code.Append();
    Field(code, "CODE").SetAsString(QStringLiteral("TAX"));
    Field(code, "DESC").SetAsString(QStringLiteral("Sales Tax"));
    code.Post();
    // The answer comes from a new search of the file and not from the post having returned. A
    // refused save leaves by the exception from Refuse, not as false.
    return billing::OwnCursor(*files.Code, QStringLiteral("CODE"))
        ->FindKey({QStringLiteral("TAX")});
}

void InstallBillingCodeFile()
{
    // Neither this lambda nor the command's captures anything, so both can be called for as long
    // as the program runs.
    DeleteBillingCodeHook = [](TTable &code, TRunNotices &notices) {
        return DeleteBillingCode(code, notices);
    };
    RegisterCommandAction(QStringLiteral("MenuBillingCodes"), [] {
        auto list = FreshLocalisedWindow<TCodeList>();
        list->PickCode(QString(), TCodeList::FlagEditOnOK);
    });
}
