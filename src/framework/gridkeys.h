#pragma once

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QTableView>

#include <type_traits>

// Whether the cell is one staff type into or tick: the grid opens cell editors at all, and
// the cell takes text or shows a tick box it lets them tick. A grid without such cells is a
// list that is only read.
bool IsTypedCell(const QAbstractItemView &grid, const QModelIndex &cell);

// The typed cell of the current row that Tab (step 1) or Shift+Tab (step -1) goes to, in
// the order the columns are shown; none past the row's last (or before its first) typed
// cell, and none in a list that is only read: there the key leaves the grid.
QModelIndex TabCell(const QTableView &grid, int step);

// The typed cell Enter (step 1) or Shift+Enter (step -1) goes to: as Tab within the row,
// and past its last typed cell the next row's first (going back, the previous row's last);
// none past the grid's last typed cell, and none in a list that is only read.
QModelIndex EnterCell(const QTableView &grid, int step);

// Tab (1) and Shift+Tab (-1) without Ctrl or Alt; 0 for any other key.
int TabKeyStep(const QKeyEvent &key);
// Ctrl+Tab (1) and Ctrl+Shift+Tab (-1), which leave a grid whatever cell is current; 0 for
// any other key.
int LeaveKeyStep(const QKeyEvent &key);

// The keys of a grid (a table view or a table widget), the same in every grid of the system:
// - In a grid whose rows are typed, Tab goes to the row's next typed cell and opens its
//   editor, so the keys typed next land there; past the row's last typed cell it leaves the
//   grid for the next control. Shift+Tab goes back the same way. From a cell being typed
//   into, its text is taken first. Enter walks the typed cells, past a row's last to the
//   next row's first.
// - In a list that is only read, Tab and Shift+Tab leave the grid.
// - Ctrl+Tab and Ctrl+Shift+Tab leave any grid at once, from a cell being typed into too.
// A grid never keeps the keyboard; the arrows move between cells.
template <class TView>
class TGridKeys : public TView
{
public:
    explicit TGridKeys(QWidget *parent = nullptr) : TView(parent) { MakeLeaveKeys(); }
    TGridKeys(int rows, int columns, QWidget *parent = nullptr)
        requires std::is_constructible_v<TView, int, int, QWidget *>
        : TView(rows, columns, parent)
    {
        MakeLeaveKeys();
    }

    using TView::edit;

    // Takes the text of the cell being typed into and closes its editor; false when the
    // text was refused and the editor stays open for the user to put right.
    virtual bool FinishCellEdit()
    {
        QWidget *editor = OpenEditor();
        if (!editor)
            return true;
        this->commitData(editor);
        this->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }

protected:
    // Ctrl+Tab and Ctrl+Shift+Tab as shortcuts, so they come before a window's own use of the
    // keys (the main window's area of windows takes Ctrl+Tab to its next window).
    void MakeLeaveKeys()
    {
        for (const int step : {1, -1}) {
            auto *leave = new QShortcut(this);
            leave->setKeys(step > 0 ? QList<QKeySequence>{Qt::CTRL | Qt::Key_Tab}
                                    : QList<QKeySequence>{Qt::CTRL | Qt::SHIFT | Qt::Key_Tab,
                                                          Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab});
            leave->setContext(Qt::WidgetWithChildrenShortcut);
            QObject::connect(leave, &QShortcut::activated, this,
                             [this, step] { LeaveGrid(step); });
        }
    }

    // The editor of the cell being typed into; none while no cell is.
    QWidget *OpenEditor() const
    {
        return this->state() == QAbstractItemView::EditingState
                   ? this->indexWidget(this->currentIndex())
                   : nullptr;
    }

    // Enter in a cell editor comes twice: as the grid's own key, which the editor lets
    // through, and later as the delegate's queued commit and close of that editor. The key
    // walks on (walk); the editor it closed is noted, and what the delegate sends for it is
    // let go.
    template <class TWalk>
    void EnterWalk(TWalk walk)
    {
        QWidget *open = OpenEditor();
        walk();
        m_closedByEnter = open && open != OpenEditor() ? open : nullptr;
    }
    bool ClosedByEnter(const QWidget *editor) const
    {
        return editor && editor == m_closedByEnter.data();
    }

    // Stands on the cell a key walked to, as the user's own move, the text of the cell being
    // typed into taken first (a refused text keeps its cell).
    virtual void WalkTo(const QModelIndex &cell)
    {
        if (FinishCellEdit())
            this->setCurrentIndex(cell);
    }

    // Tab (1) or Shift+Tab (-1) from the current cell.
    void TabKey(int step)
    {
        const QModelIndex cell = TabCell(*this, step);
        if (!cell.isValid()) {
            LeaveGrid(step);
            return;
        }
        WalkTo(cell);
        const QModelIndex current = this->currentIndex();
        // A tick box has no editor: the grid keeps the keys, and Space ticks it.
        if (current == cell && this->state() != QAbstractItemView::EditingState
            && (current.flags() & Qt::ItemIsEditable))
            this->edit(current);
    }

    // A cell editor closing because Tab or Shift+Tab was pressed in it: its text is in (the
    // delegate committed it before asking to close), and the key goes on from the cell.
    // False for any other close, which stays the caller's to handle.
    bool TabOutOfCell(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
    {
        if (hint != QAbstractItemDelegate::EditNextItem
            && hint != QAbstractItemDelegate::EditPreviousItem)
            return false;
        this->closeEditor(editor, QAbstractItemDelegate::NoHint);
        this->setFocus();
        TabKey(hint == QAbstractItemDelegate::EditNextItem ? 1 : -1);
        return true;
    }

    // Leaves the grid for the next (1) or previous (-1) control of the window, the text of
    // the cell being typed into taken first.
    void LeaveGrid(int step)
    {
        if (!FinishCellEdit())
            return;
        this->setFocus();
        TView::focusNextPrevChild(step > 0);
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto &key = *static_cast<QKeyEvent *>(event);
            if (const int step = LeaveKeyStep(key)) {
                LeaveGrid(step);
                return true;
            }
            if (const int step = TabKeyStep(key)) {
                TabKey(step);
                return true;
            }
        }
        return TView::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QModelIndex cell =
                EnterCell(*this, event->modifiers() & Qt::ShiftModifier ? -1 : 1);
            if (cell.isValid()) {
                EnterWalk([this, &cell] { WalkTo(cell); });
                event->accept();
                return;
            }
        }
        TView::keyPressEvent(event);
    }

    bool edit(const QModelIndex &index, QAbstractItemView::EditTrigger trigger,
              QEvent *event) override
    {
        if (!TView::edit(index, trigger, event))
            return false;
        // Installed after the delegate's filter, so it sees the editor's keys first.
        if (QWidget *editor = this->indexWidget(index))
            editor->installEventFilter(this);
        return true;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched == OpenEditor()) {
            if (const int step = LeaveKeyStep(*static_cast<QKeyEvent *>(event))) {
                LeaveGrid(step);
                return true;
            }
        }
        return TView::eventFilter(watched, event);
    }

    void commitData(QWidget *editor) override
    {
        if (!ClosedByEnter(editor))
            TView::commitData(editor);
    }

    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (ClosedByEnter(editor)) {
            m_closedByEnter = nullptr;
            return;
        }
        if (TabOutOfCell(editor, hint))
            return;
        // Enter in an editor that kept the key to itself: its text is in, and the grid walks
        // on as for the key (a cell left for another row closes with the same hint).
        const QModelIndex next = hint == QAbstractItemDelegate::SubmitModelCache
                                         && editor == OpenEditor()
                                     ? EnterCell(*this, 1)
                                     : QModelIndex();
        TView::closeEditor(editor, hint);
        if (next.isValid()) {
            this->setFocus();
            WalkTo(next);
        }
    }

private:
    QPointer<QWidget> m_closedByEnter; // not owned
};
