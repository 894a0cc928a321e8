/*
 * Draws the cells of data and string grids and shares out column widths. A paint starts in the
 * delegate, which runs the cell drawing it holds: that brings the grid's row lines in step with
 * GridLines, fills the background and writes the text, and the delegate then rules the lines on
 * top. The line switches live on each grid as dynamic properties, while GridLines and the
 * alternate colour are globals read again at each paint. The width functions stand apart from
 * painting and set the widths once per call.
 */
#include "framework/gridpainter.h"

#include "data/engine/decimal.h"
#include "data/engine/fielddef.h"
#include "data/engine/table.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/defaultform.h"
#include "framework/formglobals.h"
#include "framework/moneytext.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <stdexcept>

namespace {

const char *const RowLinesProperty = "RowLines";
const char *const ColLinesProperty = "ColLines";
constexpr int DefaultAltColor = 0xFFF0E0; // $00BBGGRR: a light blue
constexpr int TextOffset = 2;

// An unset property reads as an invalid QVariant and counts as on, so a grid nobody has switched
// shows its lines.
bool LineOption(const QTableView *grid, const char *name)
{
    const QVariant value = grid->property(name);
    return !value.isValid() || value.toBool();
}

// The screen row of a cell counted from the grid's top, the title row being row 0 when the
// grid has one; cells of rows scrolled half out count as the row they start in.
int ScreenRow(const QTableView &grid, const QRect &rect, int row, bool titleRow)
{
    // A row without height would divide by zero. With rows of 20 pixels, a cell at top 40 is
    // screen row 2, or 3 below a title row.
    const int pitch = qMax(1, grid.rowHeight(row));
    return rect.top() / pitch + (titleRow ? 1 : 0);
}

QColor RowBackground(const QTableView &grid, int screenRow)
{
    // Below a heading at 0 the first row is 1 and stays plain, and the second takes the alternate
    // colour. The stripes go by place on the screen, so they stand still while the records scroll.
    if (GridAltColorOn && screenRow % 2 == 0)
        return AlternateRowColor();
    return grid.palette().color(QPalette::Base);
}

bool SelectedOrFocused(QStyle::State state)
{
    return state.testFlag(QStyle::State_Selected) || state.testFlag(QStyle::State_HasFocus);
}

bool IsNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        // TDecimal gets its type id at run time, so it cannot be a case label above.
        return value.typeId() == qMetaTypeId<TDecimal>();
    }
}

// Takes only values that IsNumberValue accepts. The last line reads whole numbers, so a text such
// as "25.00" would come out as 0 there.
TMoney MoneyOf(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<TDecimal>())
        return TMoney::FromDecimal(value.value<TDecimal>());
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return TMoney::FromDecimal(TDecimal::FromDouble(value.toDouble(), 4));
    return TMoney::FromDecimal(TDecimal::FromInteger(value.toLongLong()));
}

// The client width as the grid's columns and row indicator share it: inside the frame and
// the vertical scroll bar.
int ClientWidth(const TDBGrid &grid)
{
    const QHeaderView *indicator = grid.verticalHeader();
    return grid.viewport()->width() + (indicator->isHidden() ? 0 : indicator->width());
}

} // namespace

QColor AlternateRowColor()
{
    const int stored = GridAltColor > 0 ? GridAltColor : DefaultAltColor;
    // The lowest byte is red, unlike Qt's own RGB order: 0xFFF0E0 gives red 224, green 240, blue
    // 255.
    return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
}

bool GridRowLines(const QTableView *grid)
{
    return LineOption(grid, RowLinesProperty);
}

void SetGridRowLines(QTableView *grid, bool on)
{
    grid->setProperty(RowLinesProperty, on);
    // Setting a dynamic property repaints nothing by itself, and the cells are drawn on the
    // viewport, not on the grid widget.
    grid->viewport()->update();
}

bool GridColLines(const QTableView *grid)
{
    return LineOption(grid, ColLinesProperty);
}

void SetGridColLines(QTableView *grid, bool on)
{
    grid->setProperty(ColLinesProperty, on);
    grid->viewport()->update();
}

void ApplyGridLines(QTableView *grid)
{
    // This runs inside cell painting. Without the comparison each paint would ask for another, and
    // the grid would repaint without end.
    if (GridRowLines(grid) != GridLines)
        SetGridRowLines(grid, GridLines);
}

TGridCellText DBGridCellText(const TDBGrid &grid, const QModelIndex &index)
{
    // The edit value keeps its type, which tells a number from text; the display value may already
    // be formatted.
    const QVariant value = index.data(Qt::EditRole);
    if (!value.isValid())
        return {};
    bool number = IsNumberValue(value);
    if (const TTableModel *model = grid.TableModel()) {
        const int field = model->FieldIndexOfColumn(index.column());
        const TTable *table = model->Table();
        if (!table)
            return {};
        // A column of no stored field is one the model works out: its value says what it is.
        if (field >= 0) {
            // The stored field's kind overrules the value's type both ways, so a numeric field
            // whose value arrives as text still counts as a number.
            const TFieldKind kind = table->FieldDefs().at(field).Kind;
            number = kind == TFieldKind::Integer || kind == TFieldKind::Numeric;
        }
    }
    if (number && grid.ColumnCurrency(index.column())) {
        // A grid typed into gives the text shown as its edit value: read as money, never as
        // a whole number ("25.00" is no integer).
        if (value.typeId() == QMetaType::QString) {
            const std::optional<TMoney> amount = ParseMoneyText(value.toString());
            // Text that does not parse as money is shown as it stands, still right-aligned.
            return {amount ? MoneyText(*amount) : value.toString(), true};
        }
        return {MoneyText(MoneyOf(value)), true};
    }
    return {index.data(Qt::DisplayRole).toString(), number};
}

void DrawDBGridCell(TDBGrid &grid, QPainter &painter, const QRect &rect, QStyle::State state,
                    const QModelIndex &index)
{
    // Comes before the drawing, and the delegate reads the switch only after it, so a changed
    // GridLines already holds for this cell.
    ApplyGridLines(&grid);
    const QPalette &palette = grid.palette();
    QColor background;
    QColor foreground;
    if (SelectedOrFocused(state)) {
        background = palette.color(QPalette::Highlight);
        foreground = palette.color(QPalette::HighlightedText);
    } else {
        const bool titleRow = !grid.horizontalHeader()->isHidden();
        background = RowBackground(grid, ScreenRow(grid, rect, index.row(), titleRow));
        foreground = palette.color(QPalette::Text);
    }
    // Filled before the test for empty text, so that empty cells still get their stripe or
    // highlight.
    painter.fillRect(rect, background);
    const TGridCellText cell = DBGridCellText(grid, index);
    if (cell.Text.isEmpty())
        return;
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(foreground);
    if (cell.RightAligned)
        painter.drawText(rect.adjusted(0, TextOffset, -TextOffset, 0),
                         Qt::AlignRight | Qt::AlignTop, cell.Text);
    else
        painter.drawText(rect.adjusted(TextOffset, TextOffset, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop, cell.Text);
    painter.restore();
}

void DrawStringGridCell(QTableView &grid, QPainter &painter, const QRect &rect,
                        QStyle::State state, int row, int column)
{
    ApplyGridLines(&grid);
    const QPalette &palette = grid.palette();
    QColor background;
    QColor foreground = palette.color(QPalette::Text);
    // Selection is tested before the heading row, so a selected cell in row 0 shows the highlight
    // and not the button face.
    if (SelectedOrFocused(state)) {
        background = palette.color(QPalette::Highlight);
        foreground = palette.color(QPalette::HighlightedText);
    } else if (row == 0) {
        background = palette.color(QPalette::Button);
        foreground = palette.color(QPalette::ButtonText);
    } else {
        // The heading is itself row 0 of this grid and already counted in the cell's position, so
        // no title row is added.
        background = RowBackground(grid, ScreenRow(grid, rect, row, false));
    }
    painter.fillRect(rect, background);
    // A negative column leaves just the background, for a caller that writes the cell itself.
    if (column < 0 || !grid.model())
        return;
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(foreground);
    painter.drawText(rect.adjusted(TextOffset, TextOffset, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     grid.model()->index(row, column).data().toString());
    painter.restore();
}

// The grid becomes the QObject parent and deletes the delegate with itself, so m_grid stays valid
// as long as the delegate lives.
TGridCellDelegate::TGridCellDelegate(QTableView *grid, TDrawCell drawCell)
    : QStyledItemDelegate(grid), m_grid(grid), m_drawCell(std::move(drawCell))
{}

void TGridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // Whatever pen or clip the cell drawing leaves behind is undone before the lines are drawn.
    painter->save();
    m_drawCell(*painter, option, index);
    painter->restore();
    const bool rowLines = GridRowLines(m_grid);
    const bool colLines = GridColLines(m_grid);
    if (!rowLines && !colLines)
        return;
    painter->save();
    // The style hint returns an ARGB colour packed in an int, hence the cast back to QRgb.
    const int lineColor = m_grid->style()->styleHint(QStyle::SH_Table_GridLineColor, &option,
                                                     m_grid);
    painter->setPen(QColor::fromRgba(static_cast<QRgb>(lineColor)));
    // QRect's bottom and right are its last pixels inside, so the lines cover the cell's own edge
    // and not its neighbour's.
    const QRect &rect = option.rect;
    if (rowLines)
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (colLines)
        painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->restore();
}

void UseStringGridPainter(QTableView *grid)
{
    // The view's own lines would come in both directions at once and show even where a switch is
    // off.
    grid->setShowGrid(false);
    // setItemDelegate does not take ownership; the parent passed to the constructor does. The
    // captured grid pointer is good for the same reason: the delegate goes when the grid goes.
    grid->setItemDelegate(new TGridCellDelegate(
        grid, [grid](QPainter &painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index) {
            DrawStringGridCell(*grid, painter, option.rect, option.state, index.row(),
                               index.column());
        }));
}

int ScrollBarWidth()
{
    // Without the reference window or its scroll bar, the application style's own measure serves.
    if (DefaultForm && DefaultForm->ScrollBar1)
        return DefaultForm->ScrollBar1->width();
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void SizeGridColumns(TDBGrid &grid, int column, double factor)
{
    const int count = grid.model() ? grid.model()->columnCount() : 0;
    if (column < 1 || column > count)
        throw std::invalid_argument("SizeGridColumns: the grid has no such column");
    // The wide column counts as factor shares and the others as one each: 4 columns with factor 2
    // make 5 shares. A single column with factor 0 would make none and divide by zero.
    const double shares = count + factor - 1;
    if (shares <= 0)
        throw std::invalid_argument("SizeGridColumns: the factor leaves no width to share");
    const int usable = grid.width() - (grid.RowIndicator() ? TDBGrid::IndicatorWidth : 0)
        - ScrollBarWidth() - 8;
    const int each = qRound(usable / shares) - 1;
    int others = 0;
    for (int i = 0; i < count; ++i) {
        if (i == column - 1)
            continue;
        grid.setColumnWidth(i, each);
        others += each;
    }
    // The chosen column takes what the others leave, rounding included. With 500 usable pixels, 4
    // columns and factor 2, the others get 99 each and this one 500 - 297 - 4 + 1 = 200.
    grid.setColumnWidth(column - 1, usable - others - count + 1);
}

void SetGridColumnWidths(TDBGrid &grid, const QList<double> &fractions)
{
    const int count = grid.model() ? grid.model()->columnCount() : 0;
    // Without columns the last index below would be -1.
    if (count == 0)
        return;
    const TTableModel *model = grid.TableModel();
    const bool sourceOff = !model || !model->Enabled() || !model->Table()
        || !model->Table()->Active();
    // The viewport's width already leaves out a scroll bar that is showing. A closed or
    // switched-off table has no rows to bring one up, so its room is set aside here.
    const int reserved = (grid.RowIndicator() ? TDBGrid::IndicatorWidth : 0)
        + (sourceOff ? ScrollBarWidth() : 0);
    const auto given = [&](int i) { return i < fractions.size() && fractions.at(i) >= 0; };
    double sum = 0;
    int shared = 0;
    for (int i = 0; i < count; ++i) {
        if (given(i))
            sum += fractions.at(i);
        else
            ++shared;
    }
    // Example: fractions 0.5, -1, 0.2 for 4 columns leave 0.3 to two columns, 0.15 each. Of 400
    // pixels the columns get 200, 60, 80 and 60.
    const double share = shared > 0 ? (1 - sum) / shared : 0;
    const int available = ClientWidth(grid) - reserved;
    int widths = 0;
    for (int i = 0; i < count; ++i) {
        const int width = qRound(available * (given(i) ? fractions.at(i) : share));
        grid.setColumnWidth(i, width);
        widths += width;
    }
    // Makes the widths add up to one pixel less than the available width; in the example above the
    // last column goes from 60 to 59.
    grid.setColumnWidth(count - 1, grid.columnWidth(count - 1) + available - widths - 1);
}

// Only ever widens, so it belongs after a call that shares out the widths, which would set them
// anew.
void WidenColumnsToTitles(QTableView &grid)
{
    const QHeaderView *header = grid.horizontalHeader();
    const int count = grid.model() ? grid.model()->columnCount() : 0;
    for (int column = 0; column < count; ++column) {
        // A hidden column reports width 0 and would look too narrow for its title.
        if (grid.isColumnHidden(column))
            continue;
        const int title = header->sectionSizeHint(column);
        if (grid.columnWidth(column) < title)
            grid.setColumnWidth(column, title);
    }
}
