#pragma once

#include <QString>

// Carries a medication code from one code to another through the tables that cite it: the
// patients' medication rows (which need the medication table to themselves), the billing
// codes and the formulations, and last the medication's own lookup row. Each row is moved
// on its own, so a stop part-way (a row held elsewhere) leaves every row on one code or the
// other; the lookup row keeps the old code until everything else has moved, so the same
// rename run again finishes the job.
class TMedicationRename
{
public:
    enum class TOutcome { Renamed, NewCodeInUse, NotExclusive, Stopped };

    struct TMedicationRow
    {
        qint64 LookupRecNo = 0; // the medication's row in FileForm.Lookup
        QString Description;    // DESC1
        QString BillingCode;    // DESC2
        bool ShowNotRecorded = false;
    };

    TOutcome Run(const QString &oldCode, const QString &newCode, const TMedicationRow &row);
    // With NotExclusive, the medication table's name; with Stopped, the engine's error.
    const QString &Detail() const { return m_detail; }

private:
    QString m_detail;
};
