#pragma once

#include "billing/ledgerbatch.h"
#include "data/engine/decimal.h"

#include <QDate>
#include <QString>

#include <functional>

class TFileForm;
class TRunProgress;

// What the finance-charge window holds.
struct TFinanceChargeInput
{
    QString Code;
    QDate Effective;       // invalid: 9999-12-31
    QDate ChargesThrough;  // invalid: 9999-12-31
    TPatientSelection Selection;
    TDecimal RatePercent;  // periodic rate in percent
    TMoney MinimumBalance;
    TMoney MinimumCharge;
};

// Adds one interest charge to each selected patient whose overdue sum exceeds the minimum
// balance: open charges up to ChargesThrough and credits up to Effective, on the bills that
// have a balance, charged on the highest-numbered of them.
//
// Each patient is one transaction (line, bill, patient, family). The new line (the run's
// code, dated Effective) marks the patient as charged, and a patient who has one already is
// passed over, so a run stopped part-way and started again charges each patient once.
class TFinanceCharges
{
public:
    // NotAChargeCode: the code is a payment or adjustment code; nothing is written.
    enum class TResult { Done, NoRate, InvalidCode, NotAChargeCode, TablesBusy };

    explicit TFinanceCharges(TFileForm &files) : m_files(files) {}

    // progress may be null. Engine errors pass to the caller; what was written stays.
    TResult Run(const TFinanceChargeInput &input, TRunProgress *progress = nullptr);
    int Charged() const { return m_charged; }
    // The sum of the charges written.
    TMoney Total() const { return m_total; }

    // Called with each patient's code before its charge is written (tests stop a run here).
    std::function<void(const QString &patient)> BeforeWrite;

private:
    TFileForm &m_files;
    int m_charged = 0;
    TMoney m_total;
};
