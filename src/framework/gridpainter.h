#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStyle>
#include <QStyledItemDelegate>

#include <functional>

class QModelIndex;
class QPainter;
class QRect;
class QTableView;
class TDBGrid;

// The look every grid of the system shares: horizontal row lines as the signed-on employee
// chose (GridLines), rows alternately in the window colour and GridAltColor (GridAltColorOn),
// the selection highlighted, numbers right-aligned with money in the currency format. A
// grid's own cell drawing calls the shared painter first and adds what is particular to it.
// Row and column lines are drawn by the grid's cell delegate, not by the view, so that row
// lines can go without column lines.

// The alternate row colour: GridAltColor, or a light blue when none is chosen (0 or less).
QColor AlternateRowColor();

// Whether a grid draws row lines (horizontal) and column lines (vertical); both are on
// unless a window switched them off.
bool GridRowLines(const QTableView *grid);
void SetGridRowLines(QTableView *grid, bool on);
bool GridColLines(const QTableView *grid);
void SetGridColLines(QTableView *grid, bool on);

// Row lines follow GridLines (changed, and the grid repainted, only when they differ).
void ApplyGridLines(QTableView *grid);

// What a data grid cell shows: empty for an empty field or a column without a field;
// integers and numbers right-aligned, as money in the currency format in a column marked as
// currency; anything else left-aligned.
struct TGridCellText
{
    QString Text;
    bool RightAligned = false;
};
TGridCellText DBGridCellText(const TDBGrid &grid, const QModelIndex &index);

// The shared cell drawing of data grids: background (highlight for a selected or focused
// cell, else the window colour or, with alternate colours, GridAltColor on the even screen
// rows counting the title row as 0) and the cell's text 2 pixels in from the top and from
// the left, or from the right for numbers, clipped to the cell.
void DrawDBGridCell(TDBGrid &grid, QPainter &painter, const QRect &rect, QStyle::State state,
                    const QModelIndex &index);
// The same for string grids, whose row 0 is their heading row (button face). The cell's
// text is drawn when a column (0 or more) is given.
void DrawStringGridCell(QTableView &grid, QPainter &painter, const QRect &rect,
                        QStyle::State state, int row, int column);

// The cell delegate of the system's grids: runs the cell drawing it is given, then draws the
// grid's row and column lines over the cell's bottom and right edges.
class TGridCellDelegate : public QStyledItemDelegate
{
public:
    using TDrawCell = std::function<void(QPainter &painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)>;

    TGridCellDelegate(QTableView *grid, TDrawCell drawCell); // owned by grid

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QTableView *m_grid; // not owned: the grid owns this delegate
    TDrawCell m_drawCell;
};

// Makes a table view (a QTableWidget, say) a string grid: the shared string grid painting
// and lines.
void UseStringGridPainter(QTableView *grid);

// The width of a vertical scroll bar, as the reference window's scroll bar has it.
int ScrollBarWidth();

// All columns equally wide and the column (1-based) factor times as wide, filling the
// grid's width less the row indicator, a scroll bar and 8 pixels. Throws
// std::invalid_argument for a column the grid does not have.
void SizeGridColumns(TDBGrid &grid, int column, double factor);
// Column widths as fractions of the grid's client width less the row indicator (and less a
// scroll bar while the grid's table is closed or its model switched off). Columns without
// a fraction, or with a negative one, share what the others leave; the last column takes
// the rounding remainder. For a grid that has been laid out.
void SetGridColumnWidths(TDBGrid &grid, const QList<double> &fractions);
// Widens every shown column narrower than its title to the title's width: a grid shared
// out over a small window scrolls sideways rather than showing a cut title.
void WidenColumnsToTitles(QTableView &grid);
