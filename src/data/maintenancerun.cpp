#include "data/maintenancerun.h"

#include "data/balancereset.h"
#include "data/datakey.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/maintenancehooks.h"
#include "data/schemawriter.h"
#include "data/tableservices.h"

#include <QCoreApplication>

#include <cmath>
#include <memory>
#include <optional>

std::function<void(const QString &, qint64)> TMaintenanceRun::ReadFault;
int TMaintenanceRun::ChunkSize = 500;

namespace {

constexpr int FirmTag = 1;
constexpr int EmployeeTag = 2;
constexpr int PatientTag = 4;
constexpr int ApptTag = 7;
constexpr int ScheduleLockTag = 8;
constexpr int InvoiceTag = 11;
constexpr int TranTag = 12;
constexpr int RecallTag = 17;
constexpr int RxTag = 26;

// Fractional values beyond these cannot be stored by the old layouts' numeric fields.
constexpr double LargestFraction = 9999999999999.0;
constexpr double SmallestFraction = 1e-10;

QString Lf(int n)
{
    return QString(n, u'\n');
}

QString UnreadableText(const QString &title)
{
    return QStringLiteral("** DATA CORRUPTION ENCOUNTERED **.\n\nFile: ") + title + Lf(2)
           + QStringLiteral("You may wish to restore from an earlier backup if available.") + Lf(1)
           + QStringLiteral("If no earlier backup is available, you can select [OK] to have")
           + Lf(1)
           + QStringLiteral("the system attempt to repair your data files.  If you proceed,")
           + Lf(1) + QStringLiteral("some records may be lost.") + Lf(2)
           + QStringLiteral("** MAKE SURE YOU HAVE A CURRENT BACKUP BEFORE PROCEEDING **");
}

QString RecordFailureText(const QString &title, qint64 recno, const QString &field)
{
    return QStringLiteral("** DATA CORRUPTION ENCOUNTERED **.\n\nFile:   ") + title + Lf(2)
           + QStringLiteral("Record: %1").arg(recno) + Lf(2) + QStringLiteral("Field:  ") + field
           + Lf(2) + QStringLiteral("You may wish to restore from an earlier backup if available.");
}

bool Blank(const TField &field)
{
    return !field.IsValid() || field.AsString().trimmed().isEmpty();
}

void SetIfPresent(TTable &table, const char *name, const QVariant &value)
{
    const TField field = table.FindField(QLatin1String(name));
    if (field.IsValid())
        field.SetValue(value);
}

// A flag false, in a logical field or a one-character "Y"/"N" field.
void ClearFlag(TTable &table, const char *name)
{
    const TField field = table.FindField(QLatin1String(name));
    if (!field.IsValid())
        return;
    if (field.Def().Kind == TFieldKind::Logical)
        field.SetAsBoolean(false);
    else
        field.SetAsString(QStringLiteral("N"));
}

// The three insurance rules of a bill or patient: the assignment defaults to the
// practice's acceptance, an unknown guarantor type means the insured is the patient
// himself, who is then the guarantor.
void RepairInsurance(TTable &row, const QString &insured)
{
    for (int n = 1; n <= 3; ++n) {
        const QString prefix = QStringLiteral("INS%1_").arg(n);
        const TField assign = row.FindField(prefix + QStringLiteral("ASSGN"));
        const TField accept = row.FindField(QStringLiteral("ACCEPT"));
        if (assign.IsValid() && assign.IsNull() && accept.IsValid())
            assign.SetValue(accept.Value());
        const TField type = row.FindField(prefix + QStringLiteral("GTYPE"));
        if (!type.IsValid())
            continue;
        const QString kind = type.AsString().trimmed();
        if (kind != u"S" && kind != u"G" && kind != u"P")
            type.SetAsString(QStringLiteral("S"));
        const TField guarantor = row.FindField(prefix + QStringLiteral("GUAR"));
        if (type.AsString() == u"S" && guarantor.IsValid())
            guarantor.SetAsString(insured);
    }
}

// Cursors of the rebuild's own on tables its repairs look up, opened on first use.
class TLookupCursors
{
public:
    explicit TLookupCursors(TFileForm &data) : m_data(data) {}

    TTable &Get(int tag, const char *index)
    {
        std::unique_ptr<TTable> &slot = m_cursors[tag];
        if (!slot) {
            slot = std::make_unique<TTable>(m_data.Database());
            slot->SetTableName(m_data.TableByTag(tag)->TableName());
            slot->SetIndexName(QLatin1String(index));
            slot->Open();
        }
        return *slot;
    }
    bool Find(int tag, const char *index, const QVariant &key)
    {
        if (!key.isValid()
            || (key.typeId() == QMetaType::QString && key.toString().trimmed().isEmpty()))
            return false;
        return Get(tag, index).FindKey({key});
    }

private:
    TFileForm &m_data;
    std::map<int, std::unique_ptr<TTable>> m_cursors;
};

// The copy of one old record into the new table's row in insert.
class TRecordCopy
{
public:
    // Both tables open; their fields are paired by name once for all rows.
    TRecordCopy(TTable &from, TTable &to, bool tran, bool resetPalm)
        : m_tran(tran)
    {
        for (int i = 0; i < to.FieldCount(); ++i) {
            const TField target = to.Fields(i);
            const QString name = target.FieldName();
            if (resetPalm && (name == u"PILOT_ID" || name == u"PILOT_STAT"))
                continue;
            const TField source = from.FindField(name);
            if (source.IsValid())
                m_pairs.append({source, target});
        }
    }

    // The field that could not be copied into the row in insert, or nothing.
    std::optional<QString> Copy()
    {
        for (const auto &[from, to] : std::as_const(m_pairs)) {
            try {
                if (!CopyField(from, to))
                    return to.FieldName();
            } catch (const EDatabaseError &) {
                return to.FieldName();
            }
        }
        return std::nullopt;
    }

private:
    bool CopyField(const TField &from, const TField &to)
    {
        const TFieldDef &source = from.Def();
        const TFieldDef &target = to.Def();
        const QVariant value = from.Value();
        if (!value.isValid()) {
            if (source.Kind == TFieldKind::Logical && target.Kind == TFieldKind::Logical)
                to.SetAsBoolean(false);
            return true;
        }
        const bool numericSource =
            source.Kind == TFieldKind::Numeric || source.Kind == TFieldKind::Integer;
        const bool wholeTarget = target.Kind == TFieldKind::Integer
                                 || (target.Kind == TFieldKind::Numeric && target.Decimals == 0);
        if (wholeTarget && source.Kind == TFieldKind::Numeric) {
            to.SetAsInteger(from.AsDecimal().ToInteger());
            return true;
        }
        if (target.Kind == TFieldKind::Numeric && numericSource) {
            const TDecimal number = source.Kind == TFieldKind::Numeric
                                        ? from.AsDecimal()
                                        : TDecimal::FromInteger(from.AsInteger());
            const double size = std::abs(number.ToDouble());
            if (size > LargestFraction)
                return !m_tran; // left empty, except that a line's amount is damage
            if (size < SmallestFraction && size != 0)
                return true;
            to.SetAsDecimal(number);
            return true;
        }
        if (target.Kind == TFieldKind::Char && target.Length == 1
            && source.Kind == TFieldKind::Logical) {
            to.SetAsString(from.AsBoolean() ? QStringLiteral("Y") : QStringLiteral("N"));
            return true;
        }
        to.SetValue(value);
        return true;
    }

    QList<std::pair<TField, TField>> m_pairs; // old field, new field
    bool m_tran;
};

// The repairs of a rebuilt row before it is posted; answers the field that makes the row
// worthless (it is dropped), or nothing.
class TRowRepair
{
public:
    TRowRepair(TFileForm &data, bool resetBalancesAfter)
        : m_cursors(data), m_resetBalancesAfter(resetBalancesAfter)
    {}

    std::optional<QString> Repair(int tag, TTable &old, TTable &row)
    {
        switch (tag) {
        case ApptTag:
            RepairAppt(row);
            break;
        case TranTag:
            if (row.FieldByName(QStringLiteral("DATE")).IsNull())
                return QStringLiteral("DATE");
            RepairTran(old, row);
            break;
        case EmployeeTag:
            // The copy makes an empty flag false; the old record tells that it was empty.
            if (old.FieldByName(QStringLiteral("SCHEDULE")).IsNull())
                row.FieldByName(QStringLiteral("SCHEDULE")).SetAsBoolean(true);
            break;
        case RxTag:
            if (Blank(row.FieldByName(QStringLiteral("TYPE"))))
                row.FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("L"));
            break;
        case RecallTag:
            if (m_resetBalancesAfter)
                TakeClient(row);
            break;
        case InvoiceTag:
            row.FieldByName(QStringLiteral("PRINT_FLAG")).SetAsString(QStringLiteral("N"));
            if (Blank(row.FieldByName(QStringLiteral("CLIENT"))))
                TakeClient(row);
            RepairInsurance(row, row.FieldByName(QStringLiteral("PATIENT")).AsString());
            break;
        case PatientTag:
            if (Blank(row.FieldByName(QStringLiteral("CODE"))))
                return QStringLiteral("CODE");
            RepairInsurance(row, row.FieldByName(QStringLiteral("CODE")).AsString());
            break;
        default:
            break;
        }
        return std::nullopt;
    }

private:
    bool FindPatient(TTable &row)
    {
        return m_cursors.Find(PatientTag, "CODE", row.FieldByName(QStringLiteral("PATIENT")).Value());
    }

    void TakeClient(TTable &row)
    {
        if (!FindPatient(row))
            return;
        TTable &patient = m_cursors.Get(PatientTag, "CODE");
        for (const char *name : {"CLIENT", "CLIENTTYPE"})
            SetIfPresent(row, name, patient.FieldByName(QLatin1String(name)).Value());
    }

    void RepairAppt(TTable &row)
    {
        if (FindPatient(row)) {
            TTable &patient = m_cursors.Get(PatientTag, "CODE");
            const TField desc = row.FieldByName(QStringLiteral("DESC"));
            const QString last =
                patient.FieldByName(QStringLiteral("LASTNAME")).AsString().trimmed().toUpper();
            if (desc.IsNull() || !desc.AsString().toUpper().contains(last))
                desc.SetValue(patient.FieldByName(QStringLiteral("FULLNAME")).Value());
        }
        const TField repeat = row.FieldByName(QStringLiteral("REPEAT"));
        if (repeat.IsNull())
            repeat.SetAsInteger(0);
    }

    void RepairTran(TTable &old, TTable &row)
    {
        const QVariant bill = row.FieldByName(QStringLiteral("INVOICE")).Value();
        // The line's bill is looked up only when something needs it: a seek for every line
        // of the ledger is a round trip each on a database server.
        std::optional<bool> billFound;
        const auto findBill = [&] {
            if (!billFound)
                billFound = m_cursors.Find(InvoiceTag, "INVOICE", bill);
            return *billFound;
        };
        if (m_resetBalancesAfter) {
            const bool patientFound = FindPatient(row);
            if (patientFound && bill.isValid() && !findBill()) {
                CreateBill(old);
                billFound = m_cursors.Get(InvoiceTag, "INVOICE").FindKey({bill});
            }
            // A code that no longer exists leaves the line's own type and description.
            if (m_cursors.Find(10, "CODE", row.FieldByName(QStringLiteral("CODE")).Value())) {
                TTable &code = m_cursors.Get(10, "CODE");
                for (const char *name : {"CODE_TYPE", "DESC"})
                    SetIfPresent(row, name, code.FieldByName(QLatin1String(name)).Value());
            }
            if (Blank(row.FieldByName(QStringLiteral("CLIENT"))) && patientFound) {
                TakeClient(row);
                for (const char *name :
                     {"BILL_INS", "BILL_PAT", "TAXFLAG", "EST_DONE", "EST_BILLED", "INV_POSTED"})
                    ClearFlag(row, name);
            }
        }
        const QVariant date = row.FieldByName(QStringLiteral("DATE")).Value();
        const TField userDate = row.FindField(QStringLiteral("USER_DATE"));
        if (userDate.IsValid() && userDate.IsNull())
            userDate.SetValue(date);
        // The aging date comes from the line's own bill, never from whatever bill is current.
        const TField ageDate = row.FindField(QStringLiteral("AGE_DATE"));
        if (ageDate.IsValid() && ageDate.IsNull() && findBill())
            ageDate.SetValue(
                m_cursors.Get(InvoiceTag, "INVOICE").FieldByName(QStringLiteral("DATE")).Value());
    }

    void CreateBill(TTable &old)
    {
        TTable &bills = m_cursors.Get(InvoiceTag, "INVOICE");
        TTable &patient = m_cursors.Get(PatientTag, "CODE");
        bills.Append();
        RunCopyBillingFieldsRule(bills, patient);
        for (const char *name : {"INVOICE", "PATIENT", "CLIENT", "CLIENTTYPE", "DATE"}) {
            const TField from = old.FindField(QLatin1String(name));
            if (from.IsValid())
                SetIfPresent(bills, name, from.Value());
        }
        SetIfPresent(bills, "PENDING", QStringLiteral("N"));
        SetIfPresent(bills, "BILL_PAT", true);
        for (const char *name : {"INS1_BILL", "INS2_BILL", "INS3_BILL", "INS1_PAID", "INS2_PAID",
                                 "INS3_PAID", "INS1_RESUB", "INS2_RESUB", "INS3_RESUB"})
            ClearFlag(bills, name);
        bills.Post();
    }

    TLookupCursors m_cursors;
    bool m_resetBalancesAfter;
};

// The first free name of the form base + suffix + n.
QString FreeTableName(TDatabase &db, const QString &base, const QString &suffix)
{
    for (int n = 1;; ++n) {
        const QString name = base + suffix + QString::number(n);
        if (!db.TableExists(name))
            return name;
    }
}

} // namespace

void DeleteTableInChunks(TDatabase &db, const QString &name)
{
    constexpr qint64 ChunkRows = 20000;
    if (!db.IsPostgres()) {
        // Each index on its own first: its pages go in a transaction of their own, where
        // emptied along with the rows every row would seek into every one of them.
        db.DeleteAllIndexes(name);
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 <= ?")
                                .arg(TSqlDriver::QuoteIdentifier(name),
                                     TSqlDriver::QuoteIdentifier(RecnoColumn));
        const TFieldDef recno{RecnoColumn, TFieldKind::Integer};
        const qint64 high = db.Driver().RecnoHighWater(name);
        for (qint64 last = ChunkRows;; last += ChunkRows) {
            TTransaction chunk(db);
            db.Driver().Execute(sql, {{last, recno}});
            chunk.Commit();
            if (last >= high)
                break;
        }
    }
    db.DeleteTable(name);
}

TMaintenanceRun::TMaintenanceRun(TFileForm &data, TMaintenanceProgress *progress)
    : m_data(data), m_progress(progress)
{}

int TMaintenanceRun::Say(const QString &text, THostMessageKind kind, THostButtons buttons)
{
    return m_data.Host()->ShowMessage(text, kind, buttons);
}

QString TMaintenanceRun::Title(int tag) const
{
    return m_data.Host()->Translate(TableTitles.value(tag));
}

TProgressCallback TMaintenanceRun::Callback()
{
    return [this](int percent) {
        if (m_progress)
            m_progress->SetPercent(percent);
    };
}

QString TMaintenanceRun::ReportText() const
{
    QStringList lines;
    if (!m_dropped.isEmpty()) {
        lines << QStringLiteral("Records not carried over:") << m_dropped;
        lines << QStringLiteral("The original tables are kept as: ") + m_kept.join(u", ");
    }
    if (!m_carryOver.isEmpty())
        lines << QStringLiteral("Values not carried over whole:") << m_carryOver;
    return lines.join(u'\n');
}

bool TMaintenanceRun::Process(TMaintenanceMode mode, const TMaintenanceOptions &options)
{
    m_options = options;
    m_dropped.clear();
    m_kept.clear();
    m_carryOver.clear();
    m_balancesReset = false;
    m_encryptionDone = false;
    m_firmExclusive = false;
    if (!m_data.Database())
        throw EDatabaseError(QStringLiteral("No practice is open."));

    const TDayBookResume resumeBook = PauseDayBook();
    const bool resetWanted =
        Ticked(InvoiceTag) && Ticked(TranTag) && m_options.ResetBalancesAfter;
    bool completed = false;
    try {
        completed = ProcessTables(mode);
    } catch (...) {
        try {
            TTable &firm = *m_data.Firm;
            firm.Close();
            firm.SetExclusive(false);
            firm.Open();
        } catch (const EDatabaseError &) {
        }
        resumeBook();
        throw;
    }
    resumeBook();

    // Billing installs the recompute when its windows are registered.
    if (mode == TMaintenanceMode::Rebuild && completed && resetWanted
        && ResetBalancesAvailable()) {
        ResetBalances(m_options.Sender);
        m_balancesReset = true;
    }

    TTable &firm = *m_data.Firm;
    firm.Close();
    firm.SetExclusive(false);
    firm.Open();
    return completed;
}

bool TMaintenanceRun::OpenFirmExclusively()
{
    TTable &firm = *m_data.Firm;
    firm.Close();
    firm.SetExclusive(true);
    try {
        firm.Open();
    } catch (const EDatabaseError &) {
        firm.SetExclusive(false);
        firm.Open();
        Say(QStringLiteral("Could not open ") + TableCaption(firm)
                + QStringLiteral(" exclusively."),
            THostMessageKind::Error, THostButton::OK);
        return false;
    }
    m_firmExclusive = true;
    return true;
}

bool TMaintenanceRun::ProcessTables(TMaintenanceMode mode)
{
    TDatabase &db = *m_data.Database();
    for (TTable *table : m_data.Tables()) {
        const int tag = table->Tag();
        if (tag != FirmTag && !m_firmExclusive && !OpenFirmExclusively())
            return false;
        if (!Ticked(tag) || !db.TableExists(table->SqlName()))
            continue;

        const QString filter = table->Filter();
        const bool filtered = table->Filtered();
        const QString index = table->IndexName();
        const bool wasOpen = table->Active();
        table->SetFiltered(false);
        table->SetFilter(QString());
        if (m_progress)
            m_progress->ShowTable(table->TableName(), Title(tag));
        QCoreApplication::processEvents();
        table->Close();
        const auto restore = [&] {
            table->Close();
            table->SetExclusive(false);
            table->SetReadOnly(false);
            table->SetIndexName(index);
            table->SetFilter(filter);
            table->SetFiltered(filtered);
            if (wasOpen)
                table->Open();
            if (tag == FirmTag)
                m_firmExclusive = false;
        };
        table->SetReadOnly(mode == TMaintenanceMode::Rebuild);
        table->SetIndexName(QString());
        table->SetExclusive(true);
        try {
            table->Open();
        } catch (const EDatabaseError &) {
            table->SetExclusive(false);
            restore();
            Say(QStringLiteral("Could not open ") + TableCaption(*table)
                    + QStringLiteral(" exclusively."),
                THostMessageKind::Error, THostButton::OK);
            return false;
        }
        table->Refresh();

        bool goOn = false;
        try {
            goOn = RunTable(mode, *table);
        } catch (...) {
            restore();
            throw;
        }
        restore();
        if (!goOn)
            return false;
    }
    return true;
}

bool TMaintenanceRun::RunTable(TMaintenanceMode mode, TTable &table)
{
    TDatabase &db = *m_data.Database();
    const QString name = table.SqlName();
    switch (mode) {
    case TMaintenanceMode::Reindex:
        db.DeleteAllIndexes(name);
        CreateTableIndexes(db, name, table.Tag(), false);
        return true;
    case TMaintenanceMode::Pack:
        db.PackTable(name, Callback());
        db.ReindexTable(name, Callback());
        return true;
    case TMaintenanceMode::Encrypt:
        if (!m_encryptionDone) {
            // The embedded engine keeps every table in one data file: it is re-keyed once.
            table.Close();
            RunEncryption();
            m_encryptionDone = true;
        }
        return true;
    case TMaintenanceMode::Restructure:
        Restructure(table);
        return true;
    case TMaintenanceMode::Rebuild:
        return RebuildTable(table);
    }
    return true;
}

void TMaintenanceRun::RunEncryption()
{
    TDatabase &db = *m_data.Database();
    if (!db.SupportsEncryption()) {
        Say(QStringLiteral("The data of a client/server practice is encrypted at rest by its "
                           "database server; nothing was changed."),
            THostMessageKind::Information, THostButton::OK);
        return;
    }
    if (!m_options.Encrypt) {
        if (db.IsEncrypted())
            db.ChangeKey(QByteArray());
        return;
    }
    if (db.IsEncrypted())
        return;
    // Data encrypted under a key every installation shares is not protected at all.
    if (DataKeyIsBuiltIn())
        throw EDatabaseError(QStringLiteral("Set a data file key of this practice before "
                                            "encrypting its data files."));
    db.ChangeKey(DataTablePassword());
}

void TMaintenanceRun::Restructure(TTable &table)
{
    TDatabase &db = *m_data.Database();
    const QString name = table.SqlName();
    table.Close();
    db.DeleteAllIndexes(name);
    const TCarryOverReport report =
        db.RestructureTable(name, TableFieldDefs(table.Tag()), Callback());
    CreateTableIndexes(db, name, table.Tag(), false);
    if (!report.IsComplete())
        m_carryOver << table.TableName() + QStringLiteral(": ") + report.Text();
}

bool TMaintenanceRun::RebuildTable(TTable &table)
{
    TDatabase &db = *m_data.Database();
    const int tag = table.Tag();
    const QString name = table.SqlName();
    const QString title = Title(tag).toUpper();

    int total = 0;
    {
        TTable probe(&db);
        probe.SetTableName(name);
        try {
            if (ReadFault)
                ReadFault(name, 0);
            probe.Open();
            total = probe.RecordCount();
            probe.First();
        } catch (const EDatabaseError &) {
            if (Say(UnreadableText(title), THostMessageKind::Warning,
                    THostButton::OK | THostButton::Cancel)
                != HostResultOk)
                return false;
            total = 0;
        }
    }
    if (m_progress)
        m_progress->StartProgress(0, total);

    // Rows keep their record numbers, and the numbers of rows deleted before stay given:
    // the new table goes on from the original's high-water mark.
    qint64 highWater = 0;
    try {
        highWater = db.Driver().RecnoHighWater(name);
    } catch (const EDatabaseError &) {
        // A table too damaged to say: the copied rows' own numbers are all there is.
    }
    // The new table is written beside the original; one left by a run that died goes. It is
    // made with its tags, so each row's keys go in with the row; their indexes are built in
    // one pass each once it is full.
    const QString work = QStringLiteral("rebuild") + name;
    if (db.TableExists(work))
        db.DeleteTable(work);
    // The original a run replaced, left by one stopped while it was emptied, goes too.
    const QString replaced = QStringLiteral("replaced") + name;
    if (db.TableExists(replaced))
        DeleteTableInChunks(db, replaced);
    CreateTableIndexes(db, work, tag, true, nullptr, TTagIndexes::AtRename);

    QStringList dropped;
    try {
        if (m_options.PlainCopy) {
            const TCarryOverReport report =
                db.CopyTableContents(name, work, Callback(), true);
            if (!report.IsComplete())
                m_carryOver << table.TableName() + QStringLiteral(": ") + report.Text();
        } else if (tag != ScheduleLockTag) {
            // Day locks are never carried over: the new table stays empty.
            TTable from(&db);
            from.SetTableName(name);
            TTable to(&db);
            to.SetTableName(work);
            to.SetExclusive(true);
            to.Open();
            TRowRepair repair(m_data, m_options.ResetBalancesAfter);
            bool warned = false;
            int inChunk = 0;
            std::optional<TTransaction> chunk;
            try {
                from.Open();
                from.First();
            } catch (const EDatabaseError &) {
                // Nothing can be read: the table is rebuilt empty.
                from.Close();
            }
            std::optional<TRecordCopy> copy;
            if (from.Active())
                copy.emplace(from, to, tag == TranTag, m_options.ResetPalm);
            while (from.Active() && !from.Eof()) {
                const qint64 recno = from.RecNo();
                try {
                    if (ReadFault)
                        ReadFault(name, recno);
                } catch (const EDatabaseError &) {
                    break;
                }
                if (m_progress)
                    m_progress->StepProgress();
                const bool skipAppt =
                    tag == ApptTag && Blank(from.FieldByName(QStringLiteral("DESC")))
                    && Blank(from.FieldByName(QStringLiteral("PATIENT")))
                    && from.FieldByName(QStringLiteral("COLOR")).AsInteger() == 0;
                if (!skipAppt) {
                    if (!chunk)
                        chunk.emplace(db);
                    to.Append();
                    to.SetInsertRecNo(recno);
                    std::optional<QString> failed = copy->Copy();
                    if (failed) {
                        to.Cancel();
                        if (!warned) {
                            warned = true;
                            Say(RecordFailureText(title, recno, *failed),
                                THostMessageKind::Warning, THostButton::OK);
                        }
                    } else if ((failed = repair.Repair(tag, from, to))) {
                        to.Cancel();
                    } else {
                        to.PostBatched();
                    }
                    if (failed)
                        dropped << QStringLiteral("%1 record %2, field %3")
                                       .arg(table.TableName())
                                       .arg(recno)
                                       .arg(*failed);
                    if (++inChunk >= ChunkSize) {
                        to.FlushBatch();
                        chunk->Commit();
                        chunk.reset();
                        inChunk = 0;
                    }
                }
                try {
                    from.Next();
                } catch (const EDatabaseError &) {
                    break;
                }
            }
            to.FlushBatch();
            if (chunk)
                chunk->Commit();
        }

        // The embedded engine builds them here, one a statement outside any transaction,
        // none held in memory. A server builds them as the table takes the original's
        // place, each with its own workers (on connections of their own the builds took
        // twice as long).
        if (!db.IsPostgres())
            db.BuildTagIndexesAside(work);

        // The rebuilt table takes the original's place in one step. The original is only
        // put aside there and emptied after: dropped whole in the step it would be held in
        // memory until the step commits. A server's indexes are renamed with their tables,
        // and the original's go in the step, as their names go to the rebuilt table's; the
        // embedded engine's keep their names and go with their table.
        table.Close();
        TTransaction swap(db);
        if (dropped.isEmpty()) {
            if (db.IsPostgres())
                db.DeleteAllIndexes(name);
            db.RenameTable(name, replaced);
        } else {
            const QString kept = FreeTableName(db, name, QStringLiteral("kept"));
            RenameTableFiles(db, name, kept);
            m_kept << kept;
        }
        // A real rename: plans prepared on the original's layout must not serve the new one.
        db.RenameTable(work, name);
        db.Driver().ResetRecnoSequence(name, highWater);
        db.TableInfo(name, true);
        CreateTableIndexes(db, name, tag, true);
        swap.Commit();
        try {
            if (dropped.isEmpty())
                DeleteTableInChunks(db, replaced);
        } catch (const EDatabaseError &) {
            // The practice is whole; the next rebuild of this table finishes it off.
        }
    } catch (...) {
        try {
            if (db.TableExists(work))
                db.DeleteTable(work);
        } catch (const EDatabaseError &) {
        }
        throw;
    }
    m_dropped << dropped;
    return true;
}
