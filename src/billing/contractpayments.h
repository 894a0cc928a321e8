#pragma once

#include "billing/ledgerbatch.h"

#include <QDate>
#include <QString>

#include <functional>

class TFileForm;
class TRunProgress;

// What the contract-payment window holds.
struct TContractInput
{
    QString Code;
    QDate Effective;        // invalid: today
    QDate LastChargeBefore; // patients whose CONT_LDATE is later are passed over
    TPatientSelection Selection;
};

// Bills the next instalment of each selected patient's payment contract on a new bill,
// numbered in this station's range under the billing lock. Each patient is one transaction
// (bill, line, contract fields, family), and CONT_LDATE takes the effective date. A patient
// whose CONT_LDATE is later than LastChargeBefore is passed over, so a run started again
// bills nobody twice only while its effective date is later than LastChargeBefore (as the
// window proposes them: today and yesterday).
class TContractPayments
{
public:
    // NotAChargeCode: the code is a payment or adjustment code; nothing is written.
    enum class TResult { Done, InvalidCode, NotAChargeCode, TablesBusy, NoNumberLock };

    explicit TContractPayments(TFileForm &files) : m_files(files) {}

    // progress may be null. Engine errors pass to the caller; what was written stays.
    TResult Run(const TContractInput &input, TRunProgress *progress = nullptr);
    int Billed() const { return m_billed; }
    // After NoNumberLock: the lock's refusal, naming who holds it.
    const QString &NumberLockRefusal() const { return m_numberLockRefusal; }

private:
    TFileForm &m_files;
    int m_billed = 0;
    QString m_numberLockRefusal;
};
