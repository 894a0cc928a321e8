#pragma once

#include "framework/datagridmodel.h"

#include <QStyledItemDelegate>

#include <functional>

// The columns of the transaction entry line grid, in the order its column indexes count
// them; NOTES is a hidden last column that marks the date of a line with notes.
namespace linegrid {
enum Column {
    Date = 0,
    EndDate = 1,
    Done = 2,
    Item = 3,
    Provider = 4,
    Code = 5,
    Tooth = 6,
    Surface = 7,
    Mod1 = 8,
    Mod4 = 11,
    Pos = 12,
    Diagnosis = 13,
    Amount = 14,
    Units = 15,
    Extended = 16,
    ItemBalance = 17,
    Billed = 18,
    Notes = 19,
};
QStringList Fields();
// Only the digits 1 to 4 point at the bill's diagnoses.
QString DiagnosisDigits(const QString &typed);
} // namespace linegrid

// The line grid's model: the window's line table, typed into through the data grid. The
// done column reads "Yes"/"No", the diagnosis column keeps the digits 1 to 4, provider and
// code are upper-cased; the amount is money.
class TLineGridModel : public TDataGridModel
{
    Q_OBJECT

public:
    TLineGridModel(TTable *table, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    void StoreText(int column, const QString &text) override;
};

// The in-place editors of the line grid: the diagnosis column takes the digits 1 to 4
// only; typing in the provider, code and POS columns is handed to OnTyping for the
// type-ahead.
class TLineGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    std::function<void(QLineEdit *editor, int column, const QString &text)> OnTyping;
};
