#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TDatabase;
class TTable;

// Which groups of tables a synchronisation takes, as the practice record keeps them.
struct TSyncGroups
{
    bool Patients = false;
    bool Address = false;
    bool Notes = false;
    bool Billing = false;
    bool Appointments = false;
    bool Tasks = false;
    bool Reminders = false;
    bool Images = false;
    bool MedicalRecords = false;

    // The table numbers merged by key, group by group in the order they run.
    QList<QList<int>> Tables() const;
};

// The laptop synchronisation without its window: merges the laptop's new and changed rows
// into the desktop by (SYNC_ID, SYNC_REC), clears the desktop's change marks and gives the
// laptop a copy of each merged table. Each table's merge is one transaction on the desktop
// and its copy back one on the laptop; a table whose merge fails is not copied back, so its
// laptop rows keep their marks for the next run.
class TSyncRun
{
public:
    TSyncRun(TDatabase &desktop, TDatabase &laptop, const QString &practice);
    ~TSyncRun();

    // Runs the ticked groups in order; cancelled is asked before each group.
    void Run(const TSyncGroups &groups, const std::function<bool()> &cancelled = {});
    // Merges one table and copies it (and its companions) back to the laptop.
    void SyncFile(int tag);

    // Bills merged without a totals or code adjustment because a row it needs is missing
    // on both sides (the patient, the guarantor, a line's billing code).
    const QList<qint64> &UnadjustedBills() const { return m_unadjusted; }

private:
    struct TBillingTables;
    struct TVisitTables;

    QString Name(int tag) const;
    std::unique_ptr<TTable> Open(TDatabase &db, int tag, const QString &index,
                                 bool exclusive = false);
    void ProcessBillingTables(qint64 bill, TTable &laptopBill, const QVariant &charges,
                              const QVariant &payments);
    void ProcessVisitTables(qint64 visit);
    void LinePosted(TTable &line, bool isNew, qint64 bill);
    void LineDeleted(TTable &line);
    void Unadjusted(qint64 bill);
    void CopyBack(const QList<int> &tags);

    TDatabase &m_desktop;
    TDatabase &m_laptop;
    QString m_practice;
    std::unique_ptr<TBillingTables> m_billing;
    std::unique_ptr<TVisitTables> m_visits;
    QList<qint64> m_unadjusted;
};
