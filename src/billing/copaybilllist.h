#pragma once

#include "billing/patientnames.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <memory>

class TTable;
class TTableModel;

// The bills a co-pay can be applied to: every bill of the practice, the patient's own first
// (the highest number first), then the other bills of the patient's account (the family's,
// by number), then every other bill by patient. Columns: "Invoice", "Date", "Patient" (whose
// bill it is, by name) and "Balance". Each part is a model over a cursor of its own, so the
// practice's bills are read a screen at a time.
class TCoPayBillList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum { InvoiceColumn, DateColumn, PatientColumn, BalanceColumn, ColumnCount };

    explicit TCoPayBillList(QObject *parent = nullptr);
    ~TCoPayBillList() override;

    // Lists the bills for the patient of that code (blank or unknown: none of them comes
    // first). Throws EDatabaseError as a cursor's opening does.
    void SetPatient(const QString &code);
    // Off, the list shows no row (until "Apply to existing bill" is chosen).
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }

    // The bill of a row and its record number; 0 for none.
    qint64 BillAt(int row) const;
    qint64 RecnoAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    enum { Own, Family, Others, PartCount };
    struct TPart
    {
        std::unique_ptr<TTable> Bills;
        TTableModel *Rows = nullptr; // owned by this model
        bool Used = false; // a part with nothing to list (no patient, no account) is left out
    };
    void OpenPart(TPart &part, const QString &tag);
    void SetPart(int part, bool used, const QString &filter);
    void Follow(int part);
    // The rows before the part's first.
    int Offset(int part) const;
    // The part a row falls in and the row within it; -1 when none.
    int PartOf(int row, int &inner) const;

    std::array<TPart, PartCount> m_parts;
    mutable TPatientNames m_names;
    bool m_enabled = true;
    bool m_resetting = false; // the parts reset within this model's own reset
};
