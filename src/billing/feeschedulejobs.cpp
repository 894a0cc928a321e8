#include "billing/feeschedulejobs.h"

#include "billing/tablefields.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/filterexpression.h"
#include "data/engine/query.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/textroutines.h"

#include <QHash>
#include <QSet>

#include <cmath>

using billing::Field;
using billing::Text;

namespace {

const QString InvalidSchedule = QStringLiteral("Invalid fee schedule specified.");

// The rows of one schedule on a FEE_CODE-ordered cursor. The range ends on the billing code,
// so the schedule code is matched whole: "1" never takes the rows of "10".
void RangeOnSchedule(TTable &fees, const QString &code)
{
    fees.SetRange({code, QString()}, {code, QStringLiteral("zzz")});
}

QSet<QString> BillingCodesOf(TTable &fees, const QString &code)
{
    QSet<QString> codes;
    RangeOnSchedule(fees, code);
    for (fees.First(); !fees.Eof(); fees.Next())
        if (Text(fees, "FEE_CODE") == code)
            codes.insert(Text(fees, "BILL_CODE"));
    fees.CancelRange();
    return codes;
}

// Runs the writes through table in transactions of at most chunk rows each: write(n) writes
// item n. An error takes back the chunk it stopped and lets go of the row it left in edit.
void InChunks(TTable &table, int count, int chunk, const std::function<void(int)> &write)
{
    chunk = qMax(1, chunk);
    for (int start = 0; start < count; start += chunk) {
        TTransaction transaction(*table.Database());
        try {
            for (int n = start; n < qMin(count, start + chunk); ++n)
                write(n);
        } catch (...) {
            if (billing::Editing(table))
                table.Cancel();
            throw;
        }
        transaction.Commit();
    }
}

// Edits the records through table in transactions of at most chunk records each, the
// records of a transaction locked, read and written together: edit changes the row in edit.
void EditInChunks(TTable &table, const QList<qint64> &recnos, int chunk,
                  const std::function<void()> &edit)
{
    chunk = qMax(1, chunk);
    for (qsizetype start = 0; start < recnos.size(); start += chunk) {
        TTransaction transaction(*table.Database());
        table.EditRecords(recnos.mid(start, chunk), edit);
        transaction.Commit();
    }
}

// The condition of the table's standing filter (what its cursors show), its values added to
// params; a table without one shows every row.
QString StandingFilterSql(const TTable &table, const TTableInfo &info, TSqlParams &params)
{
    if (!table.Filtered() || table.Filter().trimmed().isEmpty())
        return QStringLiteral("1 = 1");
    const TFilterExpression filter(table.Filter(), info.Fields);
    return u'('
           + filter.ToSql([](const QString &name) { return TSqlDriver::QuoteIdentifier(name); },
                          params)
           + u')';
}

// The record numbers of the rows the shared table shows (its standing filter applies) whose
// field holds the value; the value is bound, never part of the statement's text.
QList<qint64> RecordsWith(TTable &shared, const QString &field, const QString &value)
{
    TDatabase &db = *shared.Database();
    const auto info = db.TableInfo(shared.TableName());
    const int index = info->FieldIndex(field);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("%1 has no field %2").arg(shared.TableName(), field));
    TSqlParams params{{value, info->Fields[index]}};
    const QString where = QStringLiteral("TRIM(%1) = ? AND ").arg(TSqlDriver::QuoteIdentifier(field))
                          + StandingFilterSql(shared, *info, params);
    TStatementLease statement(db.Driver(),
                              QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1")
                                  .arg(TSqlDriver::QuoteIdentifier(RecnoColumn),
                                       TSqlDriver::QuoteIdentifier(info->Name), where));
    statement->Bind(params);
    statement->Exec();
    QList<qint64> recnos;
    while (statement->Next())
        recnos << statement->Int64(0);
    return recnos;
}

// Whether a code is a charge, found on the code cursor.
bool IsChargeOnFile(TTable &codes, const QString &code)
{
    return codes.FindKey({code}) && Text(codes, "CODE_TYPE").toUpper() == LineType::Charge;
}

// Whether billing codes are charges, for a job over a whole schedule: the types of the codes
// the cursor shows read in one statement, where a search a row costs a statement (a schedule
// prices every code). A code the statement did not answer once (not on file, or held twice)
// is searched on the cursor as before, so the answer is the search's.
class TChargeCodes
{
public:
    explicit TChargeCodes(TTable &codes) : m_codes(codes)
    {
        TDatabase &db = *codes.Database();
        const auto info = db.TableInfo(codes.TableName());
        const int code = info->FieldIndex(QStringLiteral("CODE"));
        const int type = info->FieldIndex(QStringLiteral("CODE_TYPE"));
        if (code < 0 || type < 0)
            return;
        TSqlParams params;
        TStatementLease statement(
            db.Driver(), QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                             .arg(TSqlDriver::QuoteIdentifier(QStringLiteral("CODE")),
                                  TSqlDriver::QuoteIdentifier(QStringLiteral("CODE_TYPE")),
                                  TSqlDriver::QuoteIdentifier(info->Name),
                                  StandingFilterSql(codes, *info, params)));
        statement->Bind(params);
        statement->Exec();
        QSet<QString> twice;
        while (statement->Next()) {
            const QString key = statement->Value(0, info->Fields[code]).toString().trimmed();
            if (key.isEmpty() || twice.contains(key))
                continue;
            if (m_charge.contains(key)) {
                m_charge.remove(key);
                twice.insert(key);
                continue;
            }
            m_charge.insert(key, statement->Value(1, info->Fields[type]).toString().trimmed()
                                         .toUpper()
                                     == LineType::Charge);
        }
    }

    bool IsCharge(const QString &code)
    {
        const auto known = m_charge.constFind(code);
        if (known != m_charge.constEnd())
            return *known;
        return IsChargeOnFile(m_codes, code);
    }

private:
    TTable &m_codes; // not owned
    QHash<QString, bool> m_charge;
};

// The new fee of the current fee row: 0 unless its code is a charge on file.
TMoney NewFeeOf(TTable &row, TChargeCodes &codes, const TFeeAdjustment &adjustment)
{
    if (!codes.IsCharge(Text(row, "BILL_CODE")))
        return {};
    return adjustment.NewFee(Field(row, "AMOUNT").AsMoney());
}

} // namespace

QString StandardScheduleDeleteRefusal(const QString &code)
{
    return code.trimmed() == StandardFeeSchedule ? StandardScheduleRefusal : QString();
}

bool TFeeScheduleJobs::ScheduleExists(const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return false;
    billing::RefreshShared(*m_files.FeeSchedule);
    return billing::OwnCursor(*m_files.FeeSchedule, QStringLiteral("CODE"))->FindKey({key});
}

TFeeJobRefusal TFeeScheduleJobs::CreateFeeSchedule(const QString &code,
                                                   const QString &description,
                                                   const QString &copyFrom)
{
    const QString key = code.trimmed();
    const QString source = copyFrom.trimmed();
    if (key.isEmpty())
        return {QStringLiteral("Fee schedule code cannot be blank."), TFeeJobRefusal::CodeEdit};
    if (ScheduleExists(key))
        return {QStringLiteral("Fee schedule already exists."), TFeeJobRefusal::CodeEdit};
    if (!source.isEmpty() && !ScheduleExists(source))
        return {QStringLiteral("Fee schedule to copy from does not exist."),
                TFeeJobRefusal::SecondEdit};

    if (source.isEmpty())
        AddCodeRows(key);
    else
        CopyRows(key, source);

    // The header last: until it is there the schedule can be created again, and the rows
    // written so far are kept.
    {
        auto schedules = billing::OwnCursor(*m_files.FeeSchedule, QStringLiteral("CODE"));
        TTransaction transaction(*schedules->Database());
        schedules->Append();
        Field(*schedules, "FEE_CODE").SetAsString(key);
        Field(*schedules, "DESC").SetAsString(description.trimmed());
        schedules->Post();
        transaction.Commit();
    }
    billing::RefreshShared(*m_files.FeeSchedule);
    billing::RefreshShared(*m_files.FeeDetail);
    return {};
}

void TFeeScheduleJobs::AddCodeRows(const QString &code)
{
    auto fees = billing::OwnPostingCursor(*m_files.FeeDetail, QStringLiteral("FEE_CODE"));
    const QSet<QString> done = BillingCodesOf(*fees, code);
    auto codes = billing::OwnCursor(*m_files.Code, QString());
    codes->Last();
    const int last = int(codes->RecNo());

    // Read first, then write: the codes of a practice fit in memory, and the walk is not
    // held open across the transactions.
    struct TCodeRow
    {
        QString Code, Cpt, Tos, Type;
        TMoney Fee;
    };
    QList<TCodeRow> missing;
    for (codes->First(); !codes->Eof(); codes->Next()) {
        if (Progress)
            Progress(int(codes->RecNo()), last);
        const QString billCode = Text(*codes, "CODE");
        if (done.contains(billCode))
            continue;
        missing.append({billCode, Text(*codes, "CPT_CODE"), Text(*codes, "MED_TOS"),
                        Text(*codes, "CODE_TYPE").toUpper(), Field(*codes, "FEE").AsMoney()});
    }
    InChunks(*fees, int(missing.size()), ChunkRows, [&](int n) {
        const TCodeRow &row = missing[n];
        fees->Append();
        Field(*fees, "FEE_CODE").SetAsString(code);
        Field(*fees, "BILL_CODE").SetAsString(row.Code);
        Field(*fees, "CPT_CODE").SetAsString(row.Cpt);
        Field(*fees, "MED_TOS").SetAsString(row.Tos);
        Field(*fees, "AMOUNT").SetAsMoney(row.Fee);
        Field(*fees, "DEDUCT").SetAsBoolean(row.Type == LineType::Charge);
        fees->Post();
    });
}

void TFeeScheduleJobs::CopyRows(const QString &code, const QString &copyFrom)
{
    auto fees = billing::OwnPostingCursor(*m_files.FeeDetail, QStringLiteral("FEE_CODE"));
    const QSet<QString> done = BillingCodesOf(*fees, code);
    const int feeCode = fees->FieldIndex(QStringLiteral("FEE_CODE"));
    QList<QVariantList> rows;
    RangeOnSchedule(*fees, copyFrom);
    for (fees->First(); !fees->Eof(); fees->Next()) {
        if (Text(*fees, "FEE_CODE") != copyFrom || done.contains(Text(*fees, "BILL_CODE")))
            continue;
        QVariantList values;
        for (int i = 0; i < fees->FieldCount(); ++i)
            values << fees->Fields(i).Value();
        values[feeCode] = code;
        rows << values;
    }
    fees->CancelRange();
    InChunks(*fees, int(rows.size()), ChunkRows, [&](int n) {
        fees->Append();
        for (int i = 0; i < rows[n].size(); ++i)
            fees->Fields(i).SetValue(rows[n][i]);
        fees->Post();
    });
}

TFeeJobRefusal TFeeScheduleJobs::DeleteFeeSchedule(const QString &code, const QString &reassignTo)
{
    const QString key = code.trimmed();
    const QString target = reassignTo.trimmed();
    if (!ScheduleExists(key))
        return {InvalidSchedule, TFeeJobRefusal::CodeEdit};
    // Moving the patients onto the schedule being deleted would leave them on none.
    if (!target.isEmpty() && (target == key || !ScheduleExists(target)))
        return {InvalidSchedule, TFeeJobRefusal::SecondEdit};

    Reassign(*m_files.Contact, key, target);
    Reassign(*m_files.Patient, key, target);
    DeleteRows(key);
    // The header last: while it is there the same deletion can be run again.
    {
        auto schedules = billing::OwnCursor(*m_files.FeeSchedule, QStringLiteral("CODE"));
        if (schedules->FindKey({key})) {
            TTransaction transaction(*schedules->Database());
            schedules->Delete();
            transaction.Commit();
        }
    }
    billing::RefreshShared(*m_files.FeeSchedule);
    billing::RefreshShared(*m_files.FeeDetail);
    billing::RefreshShared(*m_files.Contact);
    billing::RefreshShared(*m_files.Patient);
    return {};
}

void TFeeScheduleJobs::Reassign(TTable &shared, const QString &code, const QString &reassignTo)
{
    const QList<qint64> recnos = RecordsWith(shared, QStringLiteral("FEE_CODE"), code);
    auto rows = billing::OwnCursor(shared, QString());
    InChunks(*rows, int(recnos.size()), ChunkRows, [&](int n) {
        if (!rows->GotoRecord(recnos[n]) || Text(*rows, "FEE_CODE") != code)
            return;
        rows->Edit();
        if (reassignTo.isEmpty())
            Field(*rows, "FEE_CODE").Clear();
        else
            Field(*rows, "FEE_CODE").SetAsString(reassignTo);
        rows->Post();
    });
}

void TFeeScheduleJobs::DeleteRows(const QString &code)
{
    auto fees = billing::OwnCursor(*m_files.FeeDetail, QStringLiteral("FEE_CODE"));
    QList<qint64> recnos;
    RangeOnSchedule(*fees, code);
    for (fees->First(); !fees->Eof(); fees->Next())
        if (Text(*fees, "FEE_CODE") == code)
            recnos << fees->RecNo();
    fees->CancelRange();
    InChunks(*fees, int(recnos.size()), ChunkRows, [&](int n) {
        if (fees->GotoRecord(recnos[n]))
            fees->Delete();
    });
}

// ---------------------------------------------------------------------------------------
// Adjusting a schedule

TFeeAdjustment TFeeAdjustment::FromTexts(const QString &amount, const QString &percent,
                                         int rounding, const QString &unit)
{
    TFeeAdjustment adjustment;
    adjustment.Amount = TMoney::FromDecimal(TDecimal::FromDouble(TextToFloat(amount), 4));
    adjustment.Percent = TDecimal::FromDouble(TextToFloat(percent), 6);
    adjustment.Rounding = TFeeRounding(qBound(0, rounding, 2));
    adjustment.Unit = TMoney::FromDecimal(TDecimal::FromDouble(TextToFloat(unit), 4));
    return adjustment;
}

TMoney TFeeAdjustment::NewFee(TMoney fee) const
{
    const qint64 tenthOfACent = TMoney::UnitsPerCent / 10;
    TMoney increment = Amount;
    if (std::llabs(Amount.Units()) <= tenthOfACent) {
        // Round(percent × fee) / 100: the percent of the fee in whole cents, half to even.
        const TDecimal percent = Percent.Rescaled(6);
        const qint64 cents = DivRoundHalfEven(percent.Units() * fee.Cents(), Pow10(8));
        increment = TMoney::FromCents(cents);
    }
    const TMoney value = fee + increment;
    const qint64 unit = Unit.Units();
    if (std::llabs(unit) <= tenthOfACent)
        return value;
    const qint64 v = value.Units();
    const qint64 whole = v / unit; // toward zero
    switch (Rounding) {
    case TFeeRounding::Nearest:
        return TMoney::FromUnits(DivRoundHalfEven(v, unit) * unit);
    case TFeeRounding::Up: {
        // A quotient within 0.0001 of a whole number counts as whole.
        const qint64 rest = std::llabs(v - whole * unit);
        return TMoney::FromUnits((rest * 10000 <= std::llabs(unit) ? whole : whole + 1) * unit);
    }
    case TFeeRounding::Down:
        return TMoney::FromUnits(whole * unit);
    }
    return value;
}

TMoney TFeeAdjustJob::NewFee(const TFeeAdjustment &adjustment)
{
    auto codes = billing::OwnCursor(*m_files.Code, QStringLiteral("CODE"));
    if (!IsChargeOnFile(*codes, Text(m_rows, "BILL_CODE")))
        return {};
    return adjustment.NewFee(Field(m_rows, "AMOUNT").AsMoney());
}

void TFeeAdjustJob::Calculate(const TFeeAdjustment &adjustment)
{
    auto codeCursor = billing::OwnCursor(*m_files.Code, QStringLiteral("CODE"));
    TChargeCodes codes(*codeCursor);
    QList<qint64> recnos;
    for (m_rows.First(); !m_rows.Eof(); m_rows.Next())
        recnos << m_rows.RecNo();
    EditInChunks(m_rows, recnos, ChunkRows, [&] {
        Field(m_rows, "SAVE_FEE").SetAsMoney(NewFeeOf(m_rows, codes, adjustment));
        Field(m_rows, "SAVE_WO").SetAsMoney(Field(m_rows, "WO_AMOUNT").AsMoney());
    });
    m_rows.First();
}

void TFeeAdjustJob::Save()
{
    QList<qint64> recnos;
    for (m_rows.First(); !m_rows.Eof(); m_rows.Next())
        if (!Field(m_rows, "SAVE_FEE").IsNull() || !Field(m_rows, "SAVE_WO").IsNull())
            recnos << m_rows.RecNo();
    EditInChunks(m_rows, recnos, ChunkRows, [&] {
        Field(m_rows, "AMOUNT").SetValue(Field(m_rows, "SAVE_FEE").Value());
        Field(m_rows, "WO_AMOUNT").SetValue(Field(m_rows, "SAVE_WO").Value());
        Field(m_rows, "SAVE_FEE").Clear();
        Field(m_rows, "SAVE_WO").Clear();
    });
    m_rows.First();
}
