/*
 * Moves one patient's rows and money from an old responsible party to the new one chosen on the
 * patient record. Run reads the new party from that record, then in one transaction sends each
 * table of the patient's rows through MoveRows, which stamps the new party and, for bills, adds up
 * charges and payments. Those sums then drive MoveFamilyTotals twice, out of the old party and
 * into the new, so the bills must be walked before the totals. A database error leaves the
 * transaction uncommitted, puts the patient record back in edit with the choice in it, and is
 * passed on.
 */
#include "billing/accountmove.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

#include <QDate>

#include <functional>
#include <vector>

namespace {

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// A shared table the move walks on its PATIENT tag, put back on its own index without a
// range afterwards, whatever happened.
class TSharedWalk
{
public:
    // The index name is taken here because MoveRows switches the table to PATIENT; the destructor
    // needs the earlier name to put back.
    explicit TSharedWalk(TTable &table) : m_table(table), m_index(table.IndexName()) {}
    ~TSharedWalk()
    {
        try {
            // A failed Post in MoveRows leaves the row in edit, so that is dropped before the
            // range and index change.
            if (m_table.State() == TDataSetState::Edit)
                m_table.Cancel();
            m_table.CancelRange();
            m_table.SetIndexName(m_index);
        } catch (...) {
            // The table is left where it is; its next use repositions it.
        }
    }
    TTable &Table() { return m_table; }

private:
    TTable &m_table;
    QString m_index;
};

} // namespace

TAccountMove::TAccountMove(TTable &patient, const QString &oldType, const QString &oldCode)
    : m_patient(patient), m_oldType(oldType.trimmed()), m_oldCode(oldCode.trimmed())
{}

// For S the patient is his own party and CODE is the answer; for other types it is CLIENT.
QString TAccountMove::NewPartyCode(TTable &patient)
{
    return Text(patient, "CLIENTTYPE").trimmed() == u"S" ? Text(patient, "CODE").trimmed()
                                                           : Text(patient, "CLIENT").trimmed();
}

// Looks the code up through a cursor of its own, so the shared table keeps its position. Types
// other than P and G pass unchecked, while a blank P or G code counts as not on file.
QString TAccountMove::CheckParty(const QString &type, const QString &code)
{
    const QString kind = type.trimmed();
    if (kind != u"P" && kind != u"G")
        return {};
    TTable cursor;
    CloneTableSettings(cursor, kind == u"G" ? *PracticeData().Contact : *PracticeData().Patient);
    cursor.SetIndexName(QStringLiteral("CODE"));
    cursor.Open();
    if (!code.trimmed().isEmpty() && cursor.FindKey({code.trimmed()}))
        return {};
    return kind == u"G" ? QStringLiteral("Invalid guarantor code selected.")
                        : QStringLiteral("Invalid patient entered.");
}

void TAccountMove::MoveRows(TTable &table, const QVariantList &low, const QVariantList &high,
                            bool bills)
{
    table.SetIndexName(QStringLiteral("PATIENT"));
    table.SetRange(low, high);
    // Rows that take the new party leave nothing of the range's order to lose, but a row
    // may be moved by the walk itself; the record numbers are taken first.
    std::vector<qint64> recnos;
    // Record numbers are collected in full before the first edit, so a row that changes place in
    // the index is neither skipped nor met twice.
    for (table.First(); !table.Eof(); table.Next())
        recnos.push_back(table.RecNo());
    for (const qint64 recno : recnos) {
        if (!table.GotoRecord(recno))
            continue;
        table.Edit();
        table.FieldByName(QStringLiteral("CLIENTTYPE")).SetAsString(m_newType);
        table.FieldByName(QStringLiteral("CLIENT")).SetAsString(m_newCode);
        table.Post();
        ++m_rows;
        if (bills) {
            m_charges += table.FieldByName(QStringLiteral("CHARGES")).AsMoney();
            m_payments += table.FieldByName(QStringLiteral("PAYMENTS")).AsMoney();
        }
    }
}

void TAccountMove::MoveFamilyTotals(const QString &type, const QString &code, int sign)
{
    TTable party;
    CloneTableSettings(party, type == u"G" ? *PracticeData().Contact : *PracticeData().Patient);
    party.SetIndexName(QStringLiteral("CODE"));
    party.Open();
    if (code.isEmpty() || !party.FindKey({code}))
        return;
    party.Edit();
    const TField fee = party.FieldByName(QStringLiteral("FAMILY_FEE"));
    const TField pay = party.FieldByName(QStringLiteral("FAMILY_PAY"));
    // The balance is fee plus pay, so payments carry a minus sign. With charges 300.00 and
    // payments -200.00, sign -1 takes 300.00 off FAMILY_FEE and adds 200.00 to FAMILY_PAY,
    // lowering FAMILY_BAL by 100.00.
    const TMoney charges = sign > 0 ? m_charges : -m_charges;
    const TMoney payments = sign > 0 ? m_payments : -m_payments;
    fee.SetAsMoney(fee.AsMoney() + charges);
    pay.SetAsMoney(pay.AsMoney() + payments);
    party.FieldByName(QStringLiteral("FAMILY_BAL")).SetAsMoney(fee.AsMoney() + pay.AsMoney());
    party.Post();
}

void TAccountMove::Run()
{
    m_charges = {};
    m_payments = {};
    m_rows = 0;
    m_newType = Text(m_patient, "CLIENTTYPE").trimmed();
    m_newCode = NewPartyCode(m_patient);
    // A new patient has no rows yet.
    if (m_patient.State() != TDataSetState::Edit)
        return;
    // Position and choice are noted before anything is posted, since the error path needs them
    // after the buffer has been lost.
    const QString patientCode = Text(m_patient, "CODE").trimmed();
    const qint64 patientRecNo = m_patient.RecNo();
    const QString chosenType = Text(m_patient, "CLIENTTYPE");
    const QString chosenCode = Text(m_patient, "CLIENT");
    TFileForm &files = PracticeData();
    const QDate lastDate(9999, 12, 31);
    try {
        TTransaction transaction(*files.Invoice->Database());
        TTable bills, lines;
        CloneTableSettings(bills, *files.Invoice);
        CloneTableSettings(lines, *files.Tran);
        bills.Open();
        lines.Open();
        // The shared tables keep their rules; one not open is walked through a cursor.
        const auto walkShared = [this](TTable &shared, const QVariantList &low,
                                       const QVariantList &high) {
            if (shared.Active()) {
                TSharedWalk walk(shared);
                MoveRows(shared, low, high, false);
                return;
            }
            TTable cursor;
            CloneTableSettings(cursor, shared);
            cursor.Open();
            MoveRows(cursor, low, high, false);
        };
        // The low bound is the code alone and the high bound adds the last date, so the range
        // spans the patient's rows of every date.
        walkShared(*files.Appt, {patientCode}, {patientCode, lastDate});
        walkShared(*files.Task, {patientCode}, {patientCode, lastDate});
        walkShared(*files.Recall, {patientCode}, {patientCode, lastDate});
        MoveRows(bills, {patientCode}, {patientCode, qint64(999999999)}, true);
        MoveRows(lines, {patientCode}, {patientCode, lastDate}, false);
        walkShared(*files.Visit, {patientCode}, {patientCode});
        // Either sum alone is money of the family: 300.00 charged and 300.00 paid still
        // leave both family totals of the old party.
        if (!m_charges.IsZero() || !m_payments.IsZero()) {
            // The patient may himself be the old or new party. Posting first finishes this
            // record's edit before MoveFamilyTotals edits the same row through another cursor.
            m_patient.Post();
            MoveFamilyTotals(m_oldType, m_oldCode, -1);
            MoveFamilyTotals(m_newType, m_newCode, +1);
        }
        transaction.Commit();
    } catch (const EDatabaseError &) {
        for (TTable *shared : {files.Appt, files.Task, files.Recall, files.Visit})
            if (shared->Active())
                shared->Refresh();
        // The patient's own post went with the rollback: its record shows the choice again.
        if (m_patient.State() != TDataSetState::Edit) {
            m_patient.Refresh();
            if (patientRecNo > 0)
                m_patient.GotoRecord(patientRecNo);
            m_patient.Edit();
            m_patient.FieldByName(QStringLiteral("CLIENTTYPE")).SetAsString(chosenType);
            m_patient.FieldByName(QStringLiteral("CLIENT")).SetAsString(chosenCode);
        }
        throw;
    }
    if (m_patient.State() == TDataSetState::Browse)
        m_patient.Refresh();
}
