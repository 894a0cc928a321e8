#include "framework/stringgrid.h"

TStringGrid::TStringGrid(QWidget *parent) : TStringGrid(0, 0, parent) {}

TStringGrid::TStringGrid(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
{
    setTabKeyNavigation(false);
}

void TStringGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (!IsTabHint(hint)) {
        QTableWidget::closeEditor(editor, hint);
        return;
    }
    // The cell's text is in (the delegate committed it before asking to close).
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus();
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}
