#include "framework/stringgrid.h"

TStringGrid::TStringGrid(QWidget *parent) : TStringGrid(0, 0, parent) {}

TStringGrid::TStringGrid(int rows, int columns, QWidget *parent)
    : TGridKeys<QTableWidget>(rows, columns, parent)
{
    // Tab is the grid's own (TGridKeys), never the view's walk through every cell.
    setTabKeyNavigation(false);
}
