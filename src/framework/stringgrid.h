#pragma once

#include <QAbstractItemDelegate>
#include <QTableWidget>

// A grid of texts the window fills cell by cell. Tab and Shift+Tab go on to the next or
// previous control of the window, from a cell being typed into too (its text taken first):
// a grid never keeps the keyboard. The arrows move between cells.
class TStringGrid : public QTableWidget
{
    Q_OBJECT

public:
    explicit TStringGrid(QWidget *parent = nullptr);
    TStringGrid(int rows, int columns, QWidget *parent = nullptr);

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};

// Whether a cell editor closes because Tab or Shift+Tab was pressed in it.
inline bool IsTabHint(QAbstractItemDelegate::EndEditHint hint)
{
    return hint == QAbstractItemDelegate::EditNextItem
           || hint == QAbstractItemDelegate::EditPreviousItem;
}
