/*
 * Edits a table through a grid, a row at a time: cell editors hand their text to the model, and
 * leaving a row posts it or drops it when blank. Key, mouse and editor-close handlers lead to
 * FinishCellEdit and PostRow, and a false from either stops the move. Grid and cursor drive each
 * other, so m_syncing marks moves that only bring the grid to the table's record, while m_userMove
 * counts the user's own; currentChanged moves the cursor for the latter alone. m_closingQuietly
 * and m_inCurrentChanged keep closeEditor from taking a close as a key that walks on.
 */
#include "framework/datagrid.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/datagridmodel.h"
#include "framework/messagedlg.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <memory>

TDataGrid::TDataGrid(QWidget *parent) : TDBGrid(parent)
{
    setEditTriggers(TypingEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TDataGrid::setModel(QAbstractItemModel *model)
{
    TDBGrid::setModel(model);
    TDataGridModel *data = DataModel();
    if (!data || !data->Table())
        return;
    // Whatever moves the cursor (a rule, a command of the window), the grid stands on it.
    connect(data->Table(), &TTable::RecordChanged, this, [this] { FollowCursor(); });
    // State changes and resets are followed like cursor moves. FollowCursor returns at once while
    // m_syncing is set, so signals raised inside an OnCursor step do not move the grid halfway
    // through it.
    connect(data->Table(), &TTable::StateChanged, this, [this] { FollowCursor(); });
    connect(data, &QAbstractItemModel::modelReset, this, [this] { FollowCursor(); });
    // A window that shows its models by turns connects each once.
    connect(data, &TDataGridModel::Refused, this, &TDataGrid::ShowError, Qt::UniqueConnection);
    // Rows the model showed at an estimated place move to their counted place while the
    // program is idle: a grid that showed the cursor's row keeps it on the screen.
    auto currentShown = std::make_shared<bool>(false);
    // Visibility has to be read before the rows move and the scroll done after, so the two
    // handlers share one flag.
    connect(data, &QAbstractItemModel::rowsAboutToBeMoved, this, [this, currentShown] {
        const QModelIndex current = currentIndex();
        *currentShown = current.isValid() && viewport()->rect().intersects(visualRect(current));
    });
    connect(data, &QAbstractItemModel::rowsMoved, this, [this, currentShown] {
        if (*currentShown && currentIndex().isValid())
            scrollTo(currentIndex());
        *currentShown = false;
    });
}

TDataGridModel *TDataGrid::DataModel() const
{
    return qobject_cast<TDataGridModel *>(model());
}

TTable *TDataGrid::Table() const
{
    TDataGridModel *data = DataModel();
    return data ? data->Table() : nullptr;
}

// A closed table counts as not editing, so after a true the callers can post or cancel without
// checking the table again.
bool TDataGrid::Editing() const
{
    const TTable *table = Table();
    return table && table->Active()
           && (table->State() == TDataSetState::Edit || table->State() == TDataSetState::Insert);
}

bool TDataGrid::RowIsBlankInsert() const
{
    const TTable *table = Table();
    if (!table || !table->Active() || table->State() != TDataSetState::Insert)
        return false;
    // IsNewRowBlank, when set, decides alone and RowChanged is not asked. By RowChanged, text
    // still in an open editor does not count until FinishCellEdit has stored it.
    return IsNewRowBlank ? IsNewRowBlank() : !DataModel()->RowChanged();
}

void TDataGrid::FollowCursor()
{
    TDataGridModel *data = DataModel();
    if (m_syncing || !data || !data->Enabled() || !data->Table() || !data->Table()->Active())
        return;
    const int row = data->CurrentRow();
    if (row < 0 || row >= data->rowCount())
        return;
    // Without a current cell the first visible column is taken; if every column is hidden, the
    // grid stays where it is.
    const int column = currentIndex().isValid() ? currentIndex().column() : VisibleColumn(-1, 1);
    if (column >= 0)
        StandOn(row, column, false);
}

// Makes a cell current and marks who moved it. With byUser, currentChanged takes the table's
// cursor along; without it, m_syncing makes currentChanged leave the table alone, since the table
// already stands on that record.
void TDataGrid::StandOn(int row, int column, bool byUser)
{
    const QModelIndex target = model()->index(row, column);
    if (!target.isValid())
        return;
    if (byUser) {
        const QScopedValueRollback user(m_userMove, m_userMove + 1);
        setCurrentIndex(target);
    } else {
        const QScopedValueRollback sync(m_syncing, true);
        setCurrentIndex(target);
    }
    scrollTo(target);
}

// The search begins one step beyond from, so -1 going up finds the first visible column and
// columnCount() going down the last. With column 1 of four hidden, from 0 by 1 gives 2; -1 means
// none is left.
int TDataGrid::VisibleColumn(int from, int step) const
{
    if (!model())
        return -1;
    for (int column = from + step; column >= 0 && column < model()->columnCount();
         column += step) {
        if (!isColumnHidden(column))
            return column;
    }
    return -1;
}

bool TDataGrid::FinishCellEdit()
{
    QWidget *editor = OpenEditor();
    TDataGridModel *data = DataModel();
    if (!editor || !data)
        return true;
    // commitData runs the model's setData before it returns, so StoreRefused then tells how this
    // cell's text fared.
    commitData(editor);
    // A refused text stays in its editor for the user to put right.
    if (data->StoreRefused())
        return false;
    const QScopedValueRollback quiet(m_closingQuietly, true);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// The typed cell goes in first, because storing it can put the row into edit and mark it changed.
// Asking RowIsBlankInsert before that would cancel a new row whose first value is still in its
// editor. A row that is not in edit counts as posted.
bool TDataGrid::PostRow()
{
    if (!FinishCellEdit())
        return false;
    if (!Editing())
        return true;
    if (RowIsBlankInsert()) {
        CancelRow();
        return true;
    }
    const bool posted = OnCursor([this] { return StoreRow(); });
    // OnCursor held the grid still during the post, so it catches up here: on the record's new
    // place after a success, or back on the row in edit after a refusal.
    FollowCursor();
    return posted;
}

bool TDataGrid::StoreRow()
{
    if (OnPostRow)
        return OnPostRow();
    Table()->Post();
    return true;
}

bool TDataGrid::OnCursor(const std::function<bool()> &work)
{
    // The grid follows the cursor once the step is over, not at each move inside it.
    const QScopedValueRollback sync(m_syncing, true);
    // An EAbort gives false without a message, while a database error is shown, with m_syncing
    // still set so that the grid stays put behind the message. Other exceptions pass through to
    // the caller.
    try {
        return work();
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    return false;
}

void TDataGrid::ShowError(const QString &message)
{
    if (OnError)
        OnError(message);
    else
        TranslatedMessageDlg(message, mtError, mbOK);
}

void TDataGrid::CancelRow()
{
    // The editor closes without commitData, so its text is dropped, where FinishCellEdit would
    // store it.
    if (QWidget *editor = OpenEditor()) {
        const QScopedValueRollback quiet(m_closingQuietly, true);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (!Editing())
        return;
    OnCursor([this] {
        Table()->Cancel();
        return true;
    });
    FollowCursor();
}

bool TDataGrid::EscapeRow(QWidget *editor)
{
    TDataGridModel *data = DataModel();
    const QModelIndex cell = currentIndex();
    // Compares the editor's text with what the cell showed: "125" typed over "12" counts as typed,
    // while an editor merely opened does not and so asks nothing.
    const bool typedInCell =
        editor && data && cell.isValid()
        && data->data(cell, Qt::EditRole).toString()
               != editor->metaObject()->userProperty().read(editor).toString();
    const bool typed = typedInCell || (Editing() && !RowIsBlankInsert() && data
                                       && data->RowChanged());
    if (!typed || !ConfirmEscape || ConfirmEscape()) {
        CancelRow();
        return true;
    }
    // Kept: a refused text stays in its editor for the user to put right.
    if (typedInCell)
        FinishCellEdit();
    return false;
}

bool TDataGrid::AppendRow()
{
    TTable *table = Table();
    if (!table || !table->Active() || !AllowAppend)
        return false;
    // A blank new row already waiting counts as success, so pressing Insert twice gives one new
    // row.
    if (RowIsBlankInsert())
        return true;
    if (!PostRow())
        return false;
    const bool appended = OnCursor([table] {
        table->Append();
        return true;
    });
    if (!appended)
        return false;
    FollowCursor();
    // The hook runs when the grid already stands on the new row and outside this method's OnCursor
    // step, so an exception it throws is not caught here.
    if (OnNewRow)
        OnNewRow();
    return true;
}

void TDataGrid::ColumnExit(int column)
{
    if (OnColExit && Table() && Table()->Active())
        OnColExit(column);
}

// Leaves in a fixed order: cell text, column, row. OnColExit has therefore already run when
// PostRow refuses. Going straight down from row 2 to row 3 posts without a column exit.
bool TDataGrid::LeaveCell(int row, int column)
{
    if (!FinishCellEdit())
        return false;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return true;
    if (column != current.column())
        ColumnExit(current.column());
    if (row != current.row())
        return PostRow();
    return true;
}

void TDataGrid::MoveRow(int step, int column)
{
    TDataGridModel *data = DataModel();
    const QModelIndex current = currentIndex();
    const int from = current.isValid() ? current.row() : 0;
    if (!FinishCellEdit())
        return;
    // currentChanged reports a column exit only for a move within one row, so a move that changes
    // the row as well reports it here.
    if (column != current.column() && current.isValid())
        ColumnExit(current.column());
    int target = from + step;
    if (RowIsBlankInsert()) {
        // Down stays on a new row nobody has typed into; any other way out drops it.
        if (step > 0 && from >= data->rowCount() - 1)
            return;
        CancelRow();
        // Once the blank row is gone, the row below it has its number. Leaving blank row 4, Down
        // therefore stands on 4 and Up on 3.
        target = step > 0 ? from : from - 1;
    } else if (Editing()) {
        if (!PostRow())
            return;
        // Counted from where the record stands after the post: if posting moved it from row 2 to
        // row 6, Down goes to 7, not 3.
        target = data->CurrentRow() + step;
    }
    if (target >= data->rowCount()) {
        // AppendRow has already put the table on the new row, so this move only syncs the grid. It
        // keeps the column the grid has by then, which OnNewRow may have chosen; the column
        // argument serves only when there is no current cell.
        if (step > 0 && AllowAppend && AppendRow())
            StandOn(data->CurrentRow(), currentIndex().isValid() ? currentIndex().column()
                                                                 : column,
                    false);
        return;
    }
    // Up from row 0 gives -1, which is raised to 0.
    StandOn(std::max(target, 0), column, true);
}

// Only the cell's text is taken here. The move counts as the user's, so when it reaches another
// row currentChanged posts the row being left.
void TDataGrid::WalkTo(const QModelIndex &cell)
{
    if (FinishCellEdit())
        StandOn(cell.row(), cell.column(), true);
}

void TDataGrid::MoveColumn(int step)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int next = VisibleColumn(current.column(), step);
    if (next >= 0) {
        if (!FinishCellEdit())
            return;
        // A step within the row posts nothing; currentChanged reports the column exit.
        StandOn(current.row(), next, true);
        return;
    }
    // Past the last column: the next row's first (the previous row's last going back).
    const int wrap = step > 0 ? VisibleColumn(-1, 1) : VisibleColumn(model()->columnCount(), -1);
    // With visible columns 0 to 2, Enter on column 2 of row 5 asks for row 6, column 0, and
    // Shift+Enter on column 0 asks for row 4, column 2. MoveRow posts the row on the way.
    if (wrap >= 0)
        MoveRow(step, wrap);
}

void TDataGrid::keyPressEvent(QKeyEvent *event)
{
    TTable *table = Table();
    if (!table || !table->Active()) {
        TDBGrid::keyPressEvent(event);
        return;
    }
    const QModelIndex current = currentIndex();
    // Shift is left out of this test because Shift+Enter walks back; Up and Down check for it
    // themselves.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (plain && !(event->modifiers() & Qt::ShiftModifier)) {
            MoveRow(event->key() == Qt::Key_Down ? 1 : -1,
                    current.isValid() ? current.column() : VisibleColumn(-1, 1));
            event->accept();
            return;
        }
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        // The base class makes the page move, so the row has to be settled first; a refusal
        // returns before anything moves.
        if (!FinishCellEdit())
            return;
        if (RowIsBlankInsert())
            CancelRow();
        else if (Editing() && !PostRow())
            return;
        break;
    case Qt::Key_Insert:
        if (plain) {
            AppendRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (Editing()) {
            // With no editor passed, only changes already stored in the row count as typed.
            EscapeRow(nullptr);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (plain) {
            EnterWalk([this, event] {
                MoveColumn(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
            });
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // Keys left to the base class, such as PgDn, change the current cell within this scope, so
    // currentChanged takes the table's cursor along.
    const QScopedValueRollback user(m_userMove, m_userMove + 1);
    TDBGrid::keyPressEvent(event);
}

void TDataGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    const QModelIndex current = currentIndex();
    if (target.isValid() && current.isValid() && Table() && Table()->Active()
        && (target.row() != current.row() || target.column() != current.column())) {
        // The row is posted before the click lands, so a refusal keeps the grid on it; the
        // rows may have moved by then, and the click goes to the row under it now.
        if (!LeaveCell(target.row(), target.column())) {
            event->accept();
            return;
        }
        if (RowIsBlankInsert() && target.row() != current.row())
            CancelRow();
    }
    const QScopedValueRollback user(m_userMove, m_userMove + 1);
    TDBGrid::mousePressEvent(event);
}

void TDataGrid::focusOutEvent(QFocusEvent *event)
{
    TDBGrid::focusOutEvent(event);
    // Tab leaves the column as well as the grid; a cell editor taking the focus does not.
    const bool byTab = event->reason() == Qt::TabFocusReason
                       || event->reason() == Qt::BacktabFocusReason;
    if (byTab && currentIndex().isValid() && !m_syncing)
        ColumnExit(currentIndex().column());
}

void TDataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    {
        // The base view commits and closes an open editor when the current cell changes, across
        // rows with the SubmitModelCache hint. The counter makes closeEditor drop that hint;
        // otherwise the close would walk on one more cell.
        const QScopedValueRollback inside(m_inCurrentChanged, m_inCurrentChanged + 1);
        TDBGrid::currentChanged(current, previous);
    }
    TDataGridModel *data = DataModel();
    if (m_syncing || m_userMove == 0 || !data || !current.isValid() || !Table()
        || !Table()->Active())
        return;
    const bool newRow = !previous.isValid() || previous.row() != current.row();
    if (!newRow) {
        if (previous.column() != current.column())
            ColumnExit(previous.column());
        return;
    }
    // The table is already on this record, so there is nothing to post and AfterScroll is not
    // called.
    if (data->CurrentRow() == current.row())
        return;
    const bool moved = OnCursor([&] {
        // A move the key and mouse handlers did not see first (a drag) still posts.
        bool posted = true;
        if (RowIsBlankInsert())
            Table()->Cancel();
        else if (Editing())
            posted = StoreRow();
        // The row number was taken before the post or cancel. If dropping a blank row leaves five
        // rows, a move to row 5 is cut to 4.
        return posted && data->MoveCursorTo(std::min(current.row(), data->rowCount() - 1));
    });
    if (!moved) {
        // After a refusal the table is still on its old record, so the grid goes back there.
        FollowCursor();
        return;
    }
    if (AfterScroll)
        AfterScroll();
}

void TDataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // These closes only shut the editor. The submit and revert hints are removed because the base
    // class would pass them on to the model.
    if (m_closingQuietly || m_inCurrentChanged > 0) {
        TDBGrid::closeEditor(editor, hint == QAbstractItemDelegate::RevertModelCache
                                         ? QAbstractItemDelegate::NoHint
                                         : hint == QAbstractItemDelegate::SubmitModelCache
                                               ? QAbstractItemDelegate::NoHint
                                               : hint);
        return;
    }
    switch (hint) {
    case QAbstractItemDelegate::EditNextItem:
    case QAbstractItemDelegate::EditPreviousItem:
    case QAbstractItemDelegate::SubmitModelCache: {
        // Tab, Backtab and Enter in a cell: its text is in, and the key goes on from the
        // cell. A refused text stays in the open editor for the user to put right.
        if (DataModel() && DataModel()->StoreRefused()) {
            editor->setFocus();
            return;
        }
        if (TabOutOfCell(editor, hint))
            return;
        // Enter walks on from the key itself; this close comes first only from an editor
        // that kept the key.
        const bool walk = editor == OpenEditor();
        {
            const QScopedValueRollback quiet(m_closingQuietly, true);
            TDBGrid::closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        if (walk) {
            setFocus();
            MoveColumn(1);
        }
        return;
    }
    case QAbstractItemDelegate::RevertModelCache: {
        // Esc in a cell cancels the row's edit, as it does outside the cell.
        if (!EscapeRow(editor) && OpenEditor() == editor) {
            editor->setFocus();
            return;
        }
        if (OpenEditor() == editor) {
            const QScopedValueRollback quiet(m_closingQuietly, true);
            TDBGrid::closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        setFocus();
        return;
    }
    default:
        TDBGrid::closeEditor(editor, hint);
        return;
    }
}
