#pragma once

#include "framework/dbgrid.h"

#include <functional>

class TDataGridModel;
class TTable;

// How a grid's cell editor opens for the keyboard: typing opens it and the key goes in,
// F2 and a double click open it. Never a click on the cell that is already current: the
// view opens that editor only once the double-click time has passed, and every key typed
// meanwhile is dropped (a code typed right after the click lost its first digits).
constexpr QAbstractItemView::EditTriggers TypingEditTriggers =
    QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
    | QAbstractItemView::EditKeyPressed;
// As TypingEditTriggers, and the editor opens as soon as a cell becomes current (a grid
// whose cells are all typed into, like a spreadsheet).
constexpr QAbstractItemView::EditTriggers ArrivalEditTriggers =
    TypingEditTriggers | QAbstractItemView::CurrentChanged;

// The data-aware grid: a TDBGrid over a TDataGridModel that edits its table a row at a
// time, as the user moves through it.
// - Leaving a row (Up, Down, PgUp, PgDn, a click on another row, Enter past the last
//   column) posts the row in edit or insert through the table's rules; the row then
//   shows what the rules computed. A post the rules refuse leaves the row in edit where
//   it was (the rule has said why; any other error is said through ShowError).
// - Down on the last row and Insert append a new row; a new row nobody changed is
//   dropped (cancelled) instead of posted when it is left.
// - Esc cancels the row's edit: the row shows its stored values again (after ConfirmEscape,
//   when the window set it and something was typed into the row).
// - Enter moves to the next column (Shift+Enter to the previous one), past the last to the
//   next row's first. Tab and Shift+Tab walk the row's typed cells as in every grid
//   (TGridKeys); when they, or Ctrl+Tab, leave the grid, the cell's text is taken and its
//   column left, and the row stays in edit, as when the grid is left by a click.
// - A cell's text the model refuses is said through ShowError, and stays in its editor.
// The grid follows the table's cursor when something else moves it.
class TDataGrid : public TDBGrid
{
    Q_OBJECT

public:
    explicit TDataGrid(QWidget *parent = nullptr);

    // The model must be a TDataGridModel to be edited; others are only shown.
    void setModel(QAbstractItemModel *model) override;
    TDataGridModel *DataModel() const;
    TTable *Table() const;

    // Whether Down on the last row and Insert may add a row.
    bool AllowAppend = true;

    // Posts the row in edit or insert (the cell being typed first); a new row nobody changed
    // is cancelled. False when the row stays in edit (refused, or a cell's text refused).
    bool PostRow();
    // Cancels the row in edit or insert: the values it had come back, a new row goes.
    void CancelRow();
    // Posts the row in edit, then appends a new row and stands on it; false when the row
    // could not be left or the table refused the new row.
    bool AppendRow();
    // Stands on the row of the table's current record (the column kept).
    void FollowCursor();
    // Takes the text of the cell being typed into the row; false when it was refused (its
    // editor stays open).
    bool FinishCellEdit() override;

    // Hooks for the window.
    // The post of a row in edit or insert; true when posted. Unset, the table posts.
    std::function<bool()> OnPostRow;
    // Whether the new row in insert was never changed; unset, no cell was typed into.
    std::function<bool()> IsNewRowBlank;
    // After the grid appended a row (the table's own new-record rule has run).
    std::function<void()> OnNewRow;
    // The user left a column of a row (before the row itself is left).
    std::function<void(int column)> OnColExit;
    // The user moved the grid onto another row (the table's cursor is on it).
    std::function<void()> AfterScroll;
    // Asked before Esc throws away what was typed into the row; false keeps it (a cell being
    // typed into keeps its text in the row). Unset, Esc cancels at once.
    std::function<bool()> ConfirmEscape;
    // Where the grid's errors go (a cell's text the model refused, a rule's error when the
    // row is posted); unset, an error box.
    std::function<void(const QString &message)> OnError;
    void ShowError(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void focusOutEvent(QFocusEvent *event) override;
    void WalkTo(const QModelIndex &cell) override;

private:
    bool Editing() const;
    bool RowIsBlankInsert() const;
    // Esc: the row's edit cancelled, unless ConfirmEscape keeps what was typed (the open
    // editor's text taken into the row); true when the row was cancelled.
    bool EscapeRow(QWidget *editor);
    // The user leaves the current cell for the given row and column: its text is taken,
    // the column is left, and the row posted when it is another.
    bool LeaveCell(int row, int column);
    // Posts the row through OnPostRow, or the table's own post.
    bool StoreRow();
    // Runs a step that moves or writes the cursor; an abort or a refused write (shown)
    // gives false.
    bool OnCursor(const std::function<bool()> &work);
    // Down (+1) or Up (-1) from the current row; Down past the last appends.
    void MoveRow(int step, int column);
    // Enter (+1) or Shift+Enter (-1); past the last column to the next row's first.
    void MoveColumn(int step);
    void StandOn(int row, int column, bool byUser);
    int VisibleColumn(int from, int step) const;
    void ColumnExit(int column);

    bool m_syncing = false;
    int m_userMove = 0;
    int m_inCurrentChanged = 0;
    bool m_closingQuietly = false;
};
