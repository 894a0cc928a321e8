#pragma once

#include "data/views/tablemodel.h"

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

// The line grid's model: the window's line table, editable in place. A cell typed into puts
// the current line into edit first (a line with nothing posted yet is inserted); amounts
// are read with thousand separators dropped and "(" as a minus. Errors of the line table
// pass to OnError.
class TLineGridModel : public TTableModel
{
    Q_OBJECT

public:
    TLineGridModel(TTable *table, QObject *parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Called before a cell of a line not in edit or insert takes a value.
    std::function<void()> BeforeCellEdit;
    std::function<void(const QString &message)> OnError;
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
