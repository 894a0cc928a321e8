#pragma once

#include "data/engine/decimal.h"

#include <QString>

class TTable;

// Moving a patient's account to another responsible party: the patient's appointments,
// tasks, reminders, bills, lines and visits take the new CLIENTTYPE and CLIENT, and the
// charges and payments of the patient's bills leave the old party's family totals for the
// new party's. All of it is one transaction: a row another workstation holds stops the
// move and nothing of it stays.
class TAccountMove
{
public:
    // The patient record the party was chosen on, its CLIENTTYPE and CLIENT already the
    // new party's; oldType and oldCode are the party it had. Not owned.
    TAccountMove(TTable &patient, const QString &oldType, const QString &oldCode);

    // Moves the account. A patient that is not in edit (a new one) moves nothing. Throws
    // the engine's error after the rollback; the patient record is then back in edit with
    // the chosen party in its buffer.
    void Run();

    // The sums of the moved bills.
    TMoney Charges() const { return m_charges; }
    TMoney Payments() const { return m_payments; }
    int RowsMoved() const { return m_rows; }

    // The party a patient record names: S is the patient himself.
    static QString NewPartyCode(TTable &patient);
    // "Invalid patient entered." or "Invalid guarantor code selected." for a P or G code
    // that is not on file, else empty.
    static QString CheckParty(const QString &type, const QString &code);

private:
    void MoveRows(TTable &table, const QVariantList &low, const QVariantList &high,
                  bool bills);
    void MoveFamilyTotals(const QString &type, const QString &code, int sign);

    TTable &m_patient;
    QString m_oldType, m_oldCode, m_newType, m_newCode;
    TMoney m_charges, m_payments;
    int m_rows = 0;
};
