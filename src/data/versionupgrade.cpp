/*
 * Brings a practice's data set up to the version the program works with. UpgradeDataVersion reads
 * VERSION from the Firm row, asks the user, rebuilds the tables UpgradeTables picks for that
 * version and then runs the data fixes whose thresholds lie above it. VERSION is written after all
 * of these, so an upgrade that stops part way starts again from the old number. The question and
 * the progress window come through one shared set of hooks, which SetUpgradeHooks has to fill
 * before the upgrade starts.
 */
#include "data/versionupgrade.h"

#include "data/defaultdatafile.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/maintenancerun.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <utility>

namespace {

// One set of hooks for the whole program, made on the first call. It is handed out by reference,
// so what SetUpgradeHooks assigns is what AskDataUpdate and UpgradeDataVersion find later.
TUpgradeHooks &Hooks()
{
    static TUpgradeHooks hooks;
    return hooks;
}

// Below is exclusive: a data set already at that number skips the row. An entry in Tables is a key
// of TagsByName, or "*" for the full range of tags; a name the hash lacks would come out as tag 0.
struct TThreshold
{
    int Below;
    QList<const char *> Tables;
};

// Each row applies when the data version is below its threshold; all rows that apply are
// combined.
const QList<TThreshold> &Thresholds()
{
    // The order of the rows carries no meaning, since UpgradeTables tests each of them and gathers
    // the tags in a set. The catch-all row for 6000 can therefore stand last.
    static const QList<TThreshold> rows{
        // A deposit's check number holds a remittance's trace number whole (50 characters).
        {80004, {"Deposit"}},
        {80003, {"Patient", "Employee", "Contact", "Code", "Invoice", "Tran", "Diagnosis",
                 "Estimate", "EstimateDetail", "ArchiveInvoice", "ArchiveTran", "Firm", "Appt"}},
        {80002, {"Deposit", "Firm"}},
        {80001, {"Rx", "Contact"}},
        {80000, {"Lookup"}},
        {70100, {"Patient", "Invoice", "Code"}},
        {70099, {"Patient", "Invoice", "Tran", "Estimate", "EstimateDetail", "Code", "FeeDetail"}},
        {70098, {"MedicalRecord"}},
        {70097, {"Contact"}},
        {70096, {"Immunization", "Tran", "Invoice", "WaitList", "Firm", "Appt", "Code", "Lookup"}},
        {70095, {"Immunization", "Tran", "Invoice"}},
        {70093, {"Code", "Visit", "Firm"}},
        {70092, {"Employee", "Invoice", "Tran", "Document", "Labs"}},
        {6013, {"Patient", "Tran", "Invoice", "Contact"}},
        {6012, {"Patient", "Tran", "Invoice"}},
        {6011, {"Estimate", "ArchiveInvoice"}},
        {6010, {"Employee"}},
        {6009, {"Rx"}},
        {6008, {"Invoice"}},
        {6007, {"Medication"}},
        {6006, {"Invoice"}},
        {6004, {"Labs"}},
        {6003, {"Labs", "LabConnection", "Code"}},
        {6002, {"Firm", "Employee", "Labs", "LabConnection", "Code"}},
        {6001, {"Firm", "Labs", "Appt", "LabConnection"}},
        {5014, {"Firm", "Contact"}},
        {5013, {"Patient", "Lookup", "Firm", "Invoice", "Tran"}},
        {5012, {"Firm", "Document"}},
        {6000, {"*"}},
    };
    return rows;
}

// The practice tables by component name, as the data module names them.
const QHash<QString, int> &TagsByName()
{
    // A table's tag is its place in this list, counted from 1: Firm is 1, Rx 26 and CCTran 60. A
    // name put in the middle would shift the tags after it, and with them the fixed numbers in
    // UpgradeTables and UpgradeDataVersion, so the order has to stay.
    static const QHash<QString, int> tags = [] {
        QHash<QString, int> map;
        const char *const names[] = {
            "Firm", "Employee", "InsuranceID", "Patient", "FeeSchedule", "FeeDetail", "Appt",
            "ScheduleLock", "Task", "Code", "Invoice", "Tran", "ReportHeader", "ReportColumn",
            "CustomFields", "Contact", "Recall", "PilotMemos", "Estimate", "EstimateDetail",
            "Diagnosis", "Product", "Images", "BillHistory", "Audit", "Rx", "Mail",
            "Authorization", "NotesHistory", "Lookup", "UB92", "MedicalRecord", "Problem",
            "Visit", "Guidance", "System", "Immunization", "Medication", "MultiUserLocks",
            "Relation", "Labs", "Archive", "LabConnection", "ArchiveInvoice", "ArchiveTran",
            "Deposit", "Document", "Batch", "RegisteredModules", "ReportProfile", "ReportGroup",
            "LabPanel", "EMRButton", "WaitList", "ImmLookup", "ImmSchedule", "SystemLookup",
            "ExamLookup", "AdjustmentLookup", "CCTran"};
        int tag = 0;
        for (const char *name : names)
            map.insert(QLatin1String(name), ++tag);
        return map;
    }();
    return tags;
}

// Appends "a", "b", ... to the code of the second and later rows of every run of rows
// (in the cursor's order) that sameRun joins; only the rows kept by take count.
void NumberRuns(TTable &table, const std::function<bool(TTable &)> &take,
                const std::function<QStringList(TTable &)> &runKey)
{
    // New codes wait here under their record numbers until the read is over. Three neighbouring
    // rows with code X and equal keys end as X, Xa and Xb: inRun is 0, 1 and 2 for them, and the
    // letter is 'a' + inRun - 1.
    QList<std::pair<qint64, QString>> renames;
    QStringList previous;
    bool havePrevious = false;
    int inRun = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        if (!take(table)) {
            // A row that take refuses also ends the run, so equal rows on either side of it are
            // not joined.
            havePrevious = false;
            continue;
        }
        // Only neighbours are compared. The caller has to choose an index that brings rows with
        // equal keys together, or repeats go unnoticed.
        const QStringList key = runKey(table);
        if (havePrevious && key == previous) {
            ++inRun;
            renames.append({table.RecNo(), table.FieldByName(QStringLiteral("CODE")).AsString()
                                               + QChar(u'a' + inRun - 1)});
        } else {
            inRun = 0;
        }
        previous = key;
        havePrevious = true;
    }
    // A changed code moves its row within the order: the rows are changed after the read.
    for (const auto &[recno, code] : renames) {
        if (!table.GotoRecord(recno))
            continue;
        table.Edit();
        table.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        table.Post();
    }
}

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

} // namespace

// Replaces both hooks at once; an empty TUpgradeHooks brings back the host's message and an
// upgrade without progress.
void SetUpgradeHooks(TUpgradeHooks hooks)
{
    Hooks() = std::move(hooks);
}

// The hook's result is passed on as it is. The host's message result is translated: OK becomes
// HostModalOk, another answer 0.
int AskDataUpdate(TFileFormHost &host)
{
    if (Hooks().AskUpdate)
        return Hooks().AskUpdate();
    return host.ShowMessage(QStringLiteral("Quillomar 8.00 Update\n\nYOU ARE ABOUT TO REBUILD YOUR "
                                           "DATA FILES.\n\n** MAKE SURE YOU HAVE A BACKUP BEFORE "
                                           "PROCEEDING **"),
                            THostMessageKind::Warning, THostButton::OK | THostButton::Cancel)
                   == HostResultOk
               ? HostModalOk
               : 0;
}

// Joins the rows whose threshold lies above version. Version 80003 matches just the 80004 row and
// gives {46}, the tag of Deposit; 80004 gives an empty list; a version below 6000 gives 1 to 60.
QList<int> UpgradeTables(int version)
{
    QSet<int> tags;
    for (const TThreshold &row : Thresholds()) {
        if (version >= row.Below)
            continue;
        for (const char *name : row.Tables) {
            if (QLatin1String(name) == u"*") {
                // The upper bound is the number of names in TagsByName and has to change with it.
                for (int tag = 1; tag <= 60; ++tag)
                    tags.insert(tag);
            } else {
                tags.insert(TagsByName().value(QLatin1String(name)));
            }
        }
    }
    // A QSet has no order of its own, so the tags are sorted to make the passes run in the same
    // order each time.
    QList<int> sorted(tags.begin(), tags.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Works in two halves: it first reads insurers, deposits and remittance marks into memory and
// settles a payer for each open line, then writes the payers in batches. Lines that already have a
// PAYOR_CODE are passed over, so a second run goes on with what the first left.
void GiveLedgerLinesTheirPayer(TFileForm &data)
{
    TDatabase &db = *data.Database();
    // Opens a separate cursor on the same table, so that the scans do not move the data module's
    // own cursors.
    const auto open = [&db](TTable &table, const TTable &shared) {
        table.SetDatabase(&db);
        table.SetTableName(shared.TableName());
        table.Open();
    };
    // The insurers on file, and the deposits that name one.
    QSet<QString> insurers;
    {
        TTable contacts;
        open(contacts, *data.Contact);
        for (contacts.First(); !contacts.Eof(); contacts.Next())
            if (Text(contacts, "TYPE").trimmed().toUpper() == u"I")
                insurers.insert(Text(contacts, "CODE"));
    }
    // Record number of a deposit to its payer. A deposit counts when it is electronic or when its
    // PAYOR is an insurer's CODE, letter for letter; a deposit from anyone else gives no payer.
    QHash<qint64, QString> depositPayers;
    {
        TTable deposits;
        open(deposits, *data.Deposit);
        for (deposits.First(); !deposits.Eof(); deposits.Next()) {
            const QString payer = Text(deposits, "PAYOR");
            if (deposits.FieldByName(QStringLiteral("ELECTRONIC")).AsBoolean()
                || insurers.contains(payer))
                depositPayers.insert(deposits.RecNo(), payer);
        }
    }
    // The payers whose remittance runs marked a bill on a date (a claim's lines carry the
    // run's date, as its mark does).
    QHash<std::pair<qint64, QDate>, QSet<QString>> marked;
    {
        TTable history;
        open(history, *data.BillHistory);
        for (history.First(); !history.Eof(); history.Next()) {
            const qint64 bill = history.FieldByName(QStringLiteral("INVOICE")).AsInteger();
            if (bill > 0 && Text(history, "METHOD") == u"R")
                marked[{bill, history.FieldByName(QStringLiteral("DATE")).AsDate()}].insert(
                    Text(history, "BILL_CODE"));
        }
    }
    TTable lines;
    open(lines, *data.Tran);
    lines.SetReadAhead(2000);
    // Record number of a line to the payer it will get. Nothing is written during the scan.
    QHash<qint64, QString> payers;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        if (!Text(lines, "PAYOR_CODE").isEmpty())
            continue;
        const QString type = Text(lines, "CODE_TYPE").trimmed().toUpper();
        const bool payment = type == LineType::InsurancePayment;
        if (!payment && type != LineType::WriteOff && type != LineType::CreditAdjustment
            && type != LineType::Deductible)
            continue;
        const qint64 deposit = lines.FieldByName(QStringLiteral("PMT_REC_NO")).AsInteger();
        // The deposit is the stronger evidence and settles a payment by itself. Write-offs, credit
        // adjustments and deductibles go by the marks alone, as does a payment whose deposit names
        // no insurer.
        if (payment && depositPayers.contains(deposit)) {
            payers.insert(lines.RecNo(), depositPayers.value(deposit));
            continue;
        }
        // A bill and date without a mark give an empty set, and the line then stays as it is. One
        // mark from payer A gives {A}, which is taken.
        const QSet<QString> named =
            marked.value({lines.FieldByName(QStringLiteral("INVOICE")).AsInteger(),
                          lines.FieldByName(QStringLiteral("DATE")).AsDate()});
        // Two payers' runs the same day: the line could be either's.
        if (named.size() == 1)
            payers.insert(lines.RecNo(), *named.begin());
    }
    lines.SetReadAhead(0);
    // In steps a transaction each, so no workstation waits long behind the upgrade.
    QList<qint64> recnos = payers.keys();
    std::sort(recnos.begin(), recnos.end());
    constexpr qsizetype Step = 500;
    // With 1200 lines the steps hold 500, 500 and 200, as mid() stops at the end of the list.
    // Steps already committed stay if a later one fails.
    for (qsizetype start = 0; start < recnos.size(); start += Step) {
        TTransaction transaction(db);
        // The callback finds the payer by lines.RecNo(), so it depends on the cursor standing on
        // the record being changed.
        lines.EditRecords(recnos.mid(start, Step), [&lines, &payers] {
            lines.FieldByName(QStringLiteral("PAYOR_TYPE")).SetAsString(QStringLiteral("I"));
            lines.FieldByName(QStringLiteral("PAYOR_CODE")).SetAsString(payers.value(lines.RecNo()));
        });
        transaction.Commit();
    }
}

// Numbers repeats in two tables under one transaction, so both are committed together. Each table
// has a block of its own, which closes its cursor's scope before the next step.
void MakeExamCodesUnique(TFileForm &data)
{
    TTransaction transaction(*data.Database());
    {
        TTable lookup(data.Database());
        lookup.SetTableName(data.Lookup->TableName());
        lookup.SetIndexName(QStringLiteral("DESC2"));
        lookup.Open();
        // Limits the cursor to the index entries for "12"; other Lookup rows are neither read nor
        // renamed.
        lookup.SetRange({QStringLiteral("12")}, {QStringLiteral("12")});
        NumberRuns(
            lookup, [](TTable &) { return true; },
            [](TTable &t) { return QStringList{Text(t, "DESC2"), Text(t, "CODE")}; });
    }
    {
        TTable system(data.Database());
        system.SetTableName(data.System->TableName());
        system.SetIndexName(QStringLiteral("VISIT"));
        system.Open();
        NumberRuns(
            system,
            [](TTable &t) {
                // Keeps rows that belong to no visit and no patient but have a description; the
                // rest keep their codes even when these repeat.
                return t.FieldByName(QStringLiteral("VISIT")).AsInteger() == 0
                       && Text(t, "PATIENT").trimmed().isEmpty()
                       && !Text(t, "DESC").trimmed().isEmpty();
            },
            [](TTable &t) {
                return QStringList{Text(t, "DESC"), Text(t, "CODE"), Text(t, "EXAM_TYPE")};
            });
    }
    transaction.Commit();
}

// Works on the visit row the cursor stands on and needs both tables open. A null or empty field
// adds no Labs row, so a visit whose recording has already moved is left alone.
void MoveVisitRecording(TTable &visit, TTable &labs, const QString &field)
{
    const TField blob = visit.FieldByName(field);
    if (blob.IsNull() || blob.AsBytes().isEmpty())
        return;
    labs.Append();
    labs.FieldByName(QStringLiteral("PATIENT")).SetValue(visit.FieldByName(QStringLiteral("PATIENT")).Value());
    labs.FieldByName(QStringLiteral("DATE")).SetValue(visit.FieldByName(QStringLiteral("DATE_IN")).Value());
    // The field's first letter becomes the type: "SPIRO" gives S and "ECG" gives E.
    labs.FieldByName(QStringLiteral("TYPE")).SetAsString(field.left(1));
    labs.FieldByName(QStringLiteral("RECORDED"))
        .SetValue(visit.FieldByName(QStringLiteral("EMPLOYEE")).Value());
    labs.FieldByName(QStringLiteral("RECORD")).SetValue(blob.AsBytes());
    labs.Post();
    // The field is cleared after the Labs row has been posted, so the recording is stored in its
    // new place before it leaves the old one.
    visit.Edit();
    visit.FieldByName(field).Clear();
    visit.Post();
}

// The version read at the start decides every step below. For 5007, for example, the rebuild, the
// reindex, the exam codes and the ledger payers run, but the visit recordings are not moved.
bool UpgradeDataVersion(TFileForm &data)
{
    TFileFormHost &host = *data.Host();
    TTable &firm = *data.Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    const int version = int(firm.FieldByName(QStringLiteral("VERSION")).AsInteger());

    if (AskDataUpdate(host) != HostModalOk)
        return false;

    // Fetched after the user has agreed, so declining opens no progress window. It may be null,
    // and each use below has to allow for that.
    TMaintenanceProgress *progress = Hooks().Progress ? Hooks().Progress() : nullptr;
    TMaintenanceRun run(data, progress);
    TMaintenanceOptions options;
    options.ResetBalancesAfter = false;
    // Version 5006 skips the rebuild and the reindex together, yet still goes through the data
    // fixes below.
    if (version != 5006) {
        options.Tags = UpgradeTables(version);
        if (!run.Process(TMaintenanceMode::Rebuild, options))
            return false;
        if (version < 6004) {
            // Rx, Tran and Invoice by their tags in TagsByName.
            options.Tags = {26, 12, 11};
            if (!run.Process(TMaintenanceMode::Reindex, options))
                return false;
        }
    }
    if (version < 5008)
        MakeExamCodesUnique(data);
    if (version < 80005)
        GiveLedgerLinesTheirPayer(data);
    if (version < 5005) {
        TTable visit(data.Database());
        visit.SetTableName(data.Visit->TableName());
        TTable labs(data.Database());
        labs.SetTableName(data.Labs->TableName());
        visit.Open();
        labs.Open();
        if (progress) {
            progress->ShowTable(QStringLiteral("Moving Videravuv Data"), visit.TableName());
            // The record number of the last row serves as the end of the progress range; First()
            // in the loop then goes back to the start.
            visit.Last();
            progress->StartProgress(0, int(visit.RecNo()));
        }
        // One transaction spans all visits, so the new Labs rows and the cleared fields are
        // committed together.
        TTransaction transaction(*data.Database());
        for (visit.First(); !visit.Eof(); visit.Next()) {
            MoveVisitRecording(visit, labs, QStringLiteral("SPIRO"));
            MoveVisitRecording(visit, labs, QStringLiteral("ECG"));
            if (progress)
                progress->StepProgress();
        }
        transaction.Commit();
    }

    // The steps above ran since VERSION was read, so the cursor is opened if need be and put on
    // the first row again before the edit.
    if (!firm.Active())
        firm.Open();
    firm.First();
    firm.Edit();
    // Applies to versions 3001 to 3009. ADMIN has to be copied before it is cleared, and both
    // changes are posted together with the new VERSION.
    if (version > 3000 && version < 3010) {
        firm.FieldByName(QStringLiteral("BILL_SERV"))
            .SetValue(firm.FieldByName(QStringLiteral("ADMIN")).Value());
        firm.FieldByName(QStringLiteral("ADMIN")).Clear();
    }
    firm.FieldByName(QStringLiteral("VERSION")).SetAsInteger(TFileForm::DataVersion);
    firm.Post();

    for (void (TFileForm::*load)() : {&TFileForm::LoadDefaultReports,
                                      &TFileForm::LoadDefaultImages,
                                      &TFileForm::LoadDefaultImmunizations}) {
        // Each loader has its own try, so one that cannot open its file costs a message and the
        // next still runs. VERSION is already posted by now, and the upgrade counts as done.
        try {
            (data.*load)();
        } catch (const EDefaultDataError &error) {
            host.ShowMessage(QStringLiteral("There was a problem opening ") + error.FileName()
                                 + QStringLiteral(". \r\nSome default information may not be "
                                                  "available."),
                             THostMessageKind::Error, THostButton::OK);
        }
    }
    return true;
}
