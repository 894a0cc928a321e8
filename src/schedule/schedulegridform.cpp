/*
 * Builds and runs the window around a schedule grid, with the view's own parts filled in by
 * virtual methods. A view calls CreatePanel, adds its buttons, then calls CreateBody, which makes
 * the remaining controls and asks the view for its menus. Buttons, menu items and the double click
 * end in the same command methods, which read the selected cell, run the command on the model
 * m_grid and then redraw the grid and the details memo. The timer reads the appointments again
 * while the window is open and active. The delegate paints the cells from what the view answers,
 * not from table items.
 */
#include "schedule/schedulegridform.h"

#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "reports/colorwords.h"
#include "reports/reportform.h"
#include "schedule/monthcalendar.h"
#include "schedule/scheduleform.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using ApptViewCommands::Guarded;

// Row 0 and column 0 are painted as headings and leave early; the remaining cells get a background
// and then their text. The painter's state is saved once, so each way out after that must restore
// it.
void TScheduleGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const int row = index.row();
    const int column = index.column();
    const QRect rect = option.rect;
    const QPalette &palette = option.palette;
    if (!Draws(column, row, rect))
        return;
    painter->save();
    // Text longer than the cell is cut off at its edge instead of running into the next cell.
    painter->setClipRect(rect);
    const QRect inner = rect.adjusted(2, 2, -2, 0);
    if (row == 0 || column == 0) {
        painter->fillRect(rect, palette.color(QPalette::Button));
        painter->setPen(palette.color(QPalette::ButtonText));
        // The corner cell, row 0 and column 0, takes this branch, so Heading is also asked for
        // column 0.
        if (row == 0) {
            const QString heading = Heading(column);
            if (!heading.isEmpty())
                painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop, heading);
        } else {
            QString text;
            QString suffix;
            TimeTexts(row, text, suffix);
            const QFontMetrics metrics(option.font);
            // The time is right-aligned in a box five digits wide plus 10 pixels, and the suffix
            // starts at six digits plus 10. With digits 7 pixels wide the time ends at 45 and the
            // suffix starts at 52, which leaves a gap of one digit and lines both up from row to
            // row.
            const int right = metrics.horizontalAdvance(QStringLiteral("99999")) + 10;
            painter->drawText(QRect(rect.left(), rect.top() + 2, right, rect.height()),
                              Qt::AlignRight | Qt::AlignTop, text);
            if (!suffix.isEmpty()) {
                const int at = metrics.horizontalAdvance(QStringLiteral("999999")) + 10;
                painter->drawText(
                    QRect(rect.left() + at, rect.top() + 2, rect.width(), rect.height()),
                    Qt::AlignLeft | Qt::AlignTop, suffix);
            }
        }
        painter->restore();
        return;
    }
    QColor text;
    // Selection wins over the view's background and over Covered, so a selected cell uses the
    // highlight colours alone.
    if (LooksSelected(option.state)) {
        painter->fillRect(rect, palette.color(QPalette::Highlight));
        text = palette.color(QPalette::HighlightedText);
    } else {
        const int background = Background(column, row);
        // WindowColor is a marker and must not be converted as a colour: it stands for the
        // palette's base. Other values are taken as a TColor.
        painter->fillRect(rect, background == WindowColor ? palette.color(QPalette::Base)
                                                          : ToQColor(TColor(background)));
        text = Covered(column, row) ? QColor(Qt::black) : palette.color(QPalette::Text);
    }
    painter->setPen(text);
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop, CellText(column, row));
    painter->restore();
}

TScheduleGridForm::TScheduleGridForm(TScheduleGrid &grid, QWidget *parent)
    : TMdiChildForm(parent), m_grid(grid)
{}

// ---------------------------------------------------------------------------
// Building the window

void TScheduleGridForm::CreatePanel()
{
    // The model keeps a plain pointer and does not own the prompts.
    m_grid.Prompts = &ApptViewCommands::MessagePrompts();
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The layout belongs to Panel1 and is not kept in a member; ToolButton and CreateBody fetch it
    // again through Panel1->layout(). CreatePanel must therefore run before either of them.
    auto *tools = new QHBoxLayout(Panel1);
    tools->setContentsMargins(2, 2, 2, 2);
}

QToolButton *TScheduleGridForm::ToolButton(const char *name, const QString &text,
                                           const char *hint, std::function<void()> handler)
{
    auto *button = new QToolButton(Panel1);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(QString::fromLatin1(hint));
    Panel1->layout()->addWidget(button);
    // The lambda holds its own copy of the handler, which outlives this call. The window is the
    // context object, so the connection ends with it.
    connect(button, &QToolButton::clicked, this, [handler] { Guarded(handler); });
    return button;
}

void TScheduleGridForm::AddClipboardButtons()
{
    SpeedButtonCut = ToolButton("SpeedButtonCut", QStringLiteral("Cut"), "Cut appointment",
                                [this] { MenuCutAppointmentClick(); });
    SpeedButtonCopy = ToolButton("SpeedButtonCopy", QStringLiteral("Copy"), "Copy appointment",
                                 [this] { MenuCopyAppointmentClick(); });
    SpeedButtonPaste = ToolButton("SpeedButtonPaste", QStringLiteral("Paste"),
                                  "Paste appointment", [this] { MenuPasteAppointmentClick(); });
    SpeedButtonPrint = ToolButton("SpeedButtonPrint", QStringLiteral("Print"),
                                  "Print appointments & tasks", [this] { MenuPrintClick(false); });
}

void TScheduleGridForm::AddDetailButtons()
{
    SpeedButtonPatient = ToolButton("SpeedButtonPatient", QStringLiteral("Patient"),
                                    "Go to Patient", [this] { MenuGotoPatientClick(); });
    SpeedButtonEdit = ToolButton("SpeedButtonEdit", QStringLiteral("Edit"),
                                 "Edit appointment detail",
                                 [this] { MenuEditAppointmentDetailClick(); });
}

// Needs the panel with its buttons already in place. It must be called from the view's constructor
// or later, because it calls BuildMenus, which has no body while this base class is still being
// constructed.
void TScheduleGridForm::CreateBody(QStyledItemDelegate *delegate)
{
    // The stretch takes up the spare width and keeps the buttons at the left. A button added after
    // this call would land at the right edge. The cast is needed because QLayout itself has no
    // addStretch.
    static_cast<QHBoxLayout *>(Panel1->layout())->addStretch();

    DrawGrid1 = new TStringGrid(this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    // Qt's own headers are hidden because row 0 and column 0 of the table serve as heading and
    // time column. That is why cells for commands start at 1.
    DrawGrid1->horizontalHeader()->hide();
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DrawGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // setItemDelegate does not take ownership, so the grid becomes the delegate's parent and
    // deletes it. The delegate must be created with new and not shared with another grid.
    delegate->setParent(DrawGrid1);
    DrawGrid1->setItemDelegate(delegate);
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    Calendar = new TMonthCalendar(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Only the interval is set here; the timer is not started, so no refresh runs until something
    // starts it.
    Timer1->setInterval(RefreshMilliseconds);

    auto *side = new QVBoxLayout;
    side->addWidget(Calendar);
    side->addWidget(Memo1, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(DrawGrid1, 1);
    body->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(Panel1);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);
    // Comes after the controls are made, since the menu methods add to MainMenu.
    BuildMenus();

    // Both functions are set here, so a test must replace them after CreateBody has run or its own
    // will be overwritten.
    IsActive = [this] { return isActiveWindow(); };
    Clock = [] { return QTime::currentTime(); };
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    connect(DrawGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { Guarded([this] { MenuEditAppointmentDetailClick(); }); });
    // The position arrives in viewport coordinates, hence the mapping through the viewport and not
    // the grid. PopupMenu1 is read only when the click comes, but the view must have made it with
    // AddPopupCommands by then.
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(DrawGrid1->viewport()->mapToGlobal(at));
    });
}

QAction *TScheduleGridForm::AddCommand(QMenu *menu, const char *name, const QString &caption,
                                       std::function<void()> handler)
{
    // The menu owns the action. Its caption may carry an & for the shortcut key, while the object
    // name stays fixed for finding it.
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [handler] { Guarded(handler); });
    return action;
}

void TScheduleGridForm::AddFileMenu()
{
    QMenu *file = MainMenu->addMenu(QStringLiteral("&File"));
    AddCommand(file, "MenuPrint", QStringLiteral("&Print..."), [this] { MenuPrintClick(false); });
    AddCommand(file, "MenuPrintPreview", QStringLiteral("Print Pre&view"),
               [this] { MenuPrintClick(true); });
    file->addSeparator();
    // Closing goes through closeEvent, so Exit does the same work as the window's close button.
    AddCommand(file, "MenuExit", QStringLiteral("E&xit"), [this] { close(); });
}

void TScheduleGridForm::AddEditMenu(const QString &insertCaption)
{
    QMenu *edit = MainMenu->addMenu(QStringLiteral("&Edit"));
    AddCommand(edit, "MenuEditAppointmentDetail", QStringLiteral("&Edit Appointment Detail"),
               [this] { MenuEditAppointmentDetailClick(); });
    AddCommand(edit, "MenuInsertAppointment", insertCaption,
               [this] { MenuInsertAppointmentClick(); });
    AddCommand(edit, "MenuEditTemplate", QStringLiteral("Edit Appointment Template"),
               [this] { MenuEditTemplateClick(); });
    edit->addSeparator();
    AddCommand(edit, "MenuCutAppointment", QStringLiteral("Cu&t Appointment"),
               [this] { MenuCutAppointmentClick(); });
    AddCommand(edit, "MenuCopyAppointment", QStringLiteral("&Copy  Appointment"),
               [this] { MenuCopyAppointmentClick(); });
    AddCommand(edit, "MenuPasteAppointment", QStringLiteral("&Paste  Appointment"),
               [this] { MenuPasteAppointmentClick(); });
    AddCommand(edit, "MenuDeleteAppointment", QStringLiteral("&Delete  Appointment"),
               [this] { MenuDeleteAppointmentClick(); });
    edit->addSeparator();
    AddCommand(edit, "MenuGotoPatient", QStringLiteral("&Go to Patient"),
               [this] { MenuGotoPatientClick(); });
}

void TScheduleGridForm::AddHelpMenu()
{
    QMenu *help = MainMenu->addMenu(QStringLiteral("&Help"));
    AddCommand(help, "MenuHelp", QStringLiteral("&Help"), [] { ShowNoHelpFile(); });
}

void TScheduleGridForm::AddPopupCommands(const QString &editCaption)
{
    // Creates the menu that AddPopupStatuses and AddPatientCheckin add to, so it must run before
    // them.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddCommand(PopupMenu1, "PopupEdit", editCaption, [this] { MenuEditAppointmentDetailClick(); });
    AddCommand(PopupMenu1, "PopupInsert", QStringLiteral("&Insert new appointment"),
               [this] { MenuInsertAppointmentClick(); });
    AddCommand(PopupMenu1, "PopupCut", QStringLiteral("Cu&t appointment"),
               [this] { MenuCutAppointmentClick(); });
    AddCommand(PopupMenu1, "PopupCopy", QStringLiteral("&Copy appointment"),
               [this] { MenuCopyAppointmentClick(); });
    AddCommand(PopupMenu1, "PopupPaste", QStringLiteral("&Paste appointment"),
               [this] { MenuPasteAppointmentClick(); });
    AddCommand(PopupMenu1, "PopupDelete", QStringLiteral("&Delete appointment"),
               [this] { MenuDeleteAppointmentClick(); });
}

void TScheduleGridForm::AddPopupStatuses(const std::array<const char *, 7> &captions)
{
    PopupMenu1->addSeparator();
    // The statuses in the order of the captions: the first caption, Confirmed, stores 7, the
    // second, Signed In, stores 1, and the last, Missed, stores 6. This list and the captions must
    // keep the same length and order.
    const int statuses[] = {7, 1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < captions.size(); ++i) {
        const int n = statuses[i];
        // The name is built in a temporary that lives until AddCommand returns, which is long
        // enough because AddCommand copies it into a QString. Status 7 gives PopupStatus7.
        AddCommand(PopupMenu1,
                   QByteArray("PopupStatus").append(QByteArray::number(n)).constData(),
                   QString::fromLatin1(captions[i]), [this, n] { SetStatus(n); });
    }
}

void TScheduleGridForm::AddPatientCheckin()
{
    // The member doubles as the mark that the item exists, so calling again adds nothing.
    if (PopupPatientCheckin)
        return;
    // The item at position 10 and its separator at 11.
    PopupPatientCheckin = new QAction(QStringLiteral("Patient Check In"), PopupMenu1);
    PopupPatientCheckin->setObjectName(QStringLiteral("PopupPatientCheckin"));
    auto *separator = new QAction(PopupMenu1);
    separator->setSeparator(true);
    const QList<QAction *> actions = PopupMenu1->actions();
    // Found before anything is inserted, since an insertion shifts the positions. With ten actions
    // or fewer this is null, and insertAction then appends.
    QAction *before = actions.size() > 10 ? actions.at(10) : nullptr;
    // Both go before the same action, so the one inserted first stays on top: the item, then its
    // separator.
    PopupMenu1->insertAction(before, PopupPatientCheckin);
    PopupMenu1->insertAction(before, separator);
    connect(PopupPatientCheckin, &QAction::triggered, this,
            [this] { Guarded([this] { PopupPatientCheckinClick(); }); });
}

// ---------------------------------------------------------------------------
// Reading and drawing

void TScheduleGridForm::ReadAppts()
{
    // The selection is noted before ResetGrid, which may change the table's size and with it the
    // current cell.
    const int column = SelectedColumn();
    const int row = SelectedRow();
    m_grid.ReadAppts();
    ResetGrid();
    // The old selection is held within the new bounds: row 40 becomes row 32 when RowCount is now
    // 33, because row 0 counts too. With nothing selected, or a heading selected, no cell is
    // chosen again.
    if (column >= 1 && row >= 1)
        SelectCell(std::min(column, m_grid.ColumnBound()),
                   std::min(row, m_grid.RowCount() - 1));
    Repaint();
}

void TScheduleGridForm::Repaint()
{
    // The delegate draws from the model, so the table does not notice a change by itself and must
    // be told to paint. The memo follows, so that both show the same state.
    DrawGrid1->viewport()->update();
    ShowDetails();
}

void TScheduleGridForm::ShowDetails()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    // The bounds are tested before CellFacts, which may only be asked about an existing cell.
    // Cells the view shows no details for clear the memo, so it never keeps the text of an earlier
    // selection.
    if (!m_grid.TakesCommands(column, row) || row >= m_grid.RowCount()
        || !ShowsDetailsOf(m_grid.CellFacts(column, row))) {
        Memo1->clear();
        return;
    }
    Memo1->setPlainText(m_grid.DetailsText(column, row));
}

int TScheduleGridForm::SelectedColumn() const
{
    // Gives -1 when no cell is current; TakesCommands turns that away.
    return DrawGrid1->currentColumn();
}

int TScheduleGridForm::SelectedRow() const
{
    return DrawGrid1->currentRow();
}

void TScheduleGridForm::SelectCell(int column, int row)
{
    // Qt takes the row first, while this class passes the column first.
    DrawGrid1->setCurrentCell(row, column);
}

bool TScheduleGridForm::TimerRunning() const
{
    return Timer1->isActive();
}

void TScheduleGridForm::Timer1Timer()
{
    // IsActive is tested for being set before it is called, since calling an empty std::function
    // throws. A skipped tick loses nothing: the timer goes on and the next tick tries again.
    if (!m_open || !m_grid.IsOpen() || !IsActive || !IsActive())
        return;
    // The repeating masters come first, as after an edit. ReadAppts is the window's own, which
    // also keeps the selection and redraws.
    m_grid.LoadRepeatAppts();
    ReadAppts();
}

// ---------------------------------------------------------------------------
// Closing and layout

void TScheduleGridForm::FormClose()
{
    if (!m_open)
        return;
    // Cleared before the rest, so that a second close, a late timer tick or a resize during the
    // closing finds the window already closed.
    m_open = false;
    Timer1->stop();
    SaveViewChoices();
    m_grid.Close();
    // The main schedule window may not exist, so its pointer is checked before it is set up again.
    if (ScheduleForm)
        Guarded([] { ScheduleForm->FormSetup(); });
}

void TScheduleGridForm::closeEvent(QCloseEvent *event)
{
    // FormClose returns at once when the window is not open, so a repeated close event only goes
    // on to HideMDIChild.
    FormClose();
    HideMDIChild(this, event);
}

void TScheduleGridForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    // Resize events can arrive while the window is still being built or after it has closed; the
    // columns are fitted only in between.
    if (m_open)
        FitColumns();
}

// ---------------------------------------------------------------------------
// Commands on a cell

void TScheduleGridForm::MenuEditAppointmentDetailClick(TEditSender sender)
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    if (!m_grid.TakesCommands(column, row) || row >= m_grid.RowCount())
        return;
    // When the day is in use elsewhere, DayLocked has already told the user, so nothing is shown
    // here. From here on the lock may be held, and each way out has to see to its release.
    if (DetailTakesDayLock() && m_grid.DayLocked(column))
        return;
    const TGridCellFacts cell = m_grid.CellFacts(column, row);
    // A blocked cell refuses an edit, an insert and a status, but its template can still be
    // opened.
    if (sender != TEditSender::Template && cell.Blocked) {
        // Released before the message box, which would otherwise hold the day for as long as it
        // stays open.
        m_grid.ReleaseDayLock();
        TranslatedMessageDlg(QString::fromLatin1(BlockedText), mtError, mbOK);
        return;
    }
    ApptViewCommands::TDetailCell detail;
    detail.Employee = m_grid.EmployeeOfColumn(column);
    detail.Date = m_grid.DayOfColumn(column);
    detail.Time = m_grid.RowTime(row);
    detail.NewAppt = sender == TEditSender::Insert;
    detail.Desc = cell.Desc;
    detail.RecNo = cell.RecNo;
    // Only an occurrence has an entry; for other cells detail.Repeat keeps its default.
    if (const TRepeatApptEntry *entry = m_grid.RepeatEntryOf(column, row))
        detail.Repeat = *entry;
    // The pending status counts only when the call came from SetStatus. It is cleared right after,
    // so it cannot reach a later edit.
    detail.PresetStatus = sender == TEditSender::Status ? PendingStatus : 0;
    PendingStatus = 0;
    // The detail is handed two callbacks: one gives back the day lock, the other loads the masters
    // and reads the appointments again. Both use this window, so it must still exist when they
    // run.
    ApptViewCommands::EditDetail(detail, *Timer1, [this] { m_grid.ReleaseDayLock(); },
                                 [this] {
                                     m_grid.LoadRepeatAppts();
                                     ReadAppts();
                                 });
}

void TScheduleGridForm::MenuCopyAppointmentClick()
{
    m_grid.Copy(SelectedColumn(), SelectedRow());
}

void TScheduleGridForm::MenuCutAppointmentClick()
{
    // The result is not needed: once past its first check, the model's Cut reads the cells again
    // whether or not the delete went through.
    m_grid.Cut(SelectedColumn(), SelectedRow());
    ResetGrid();
    Repaint();
}

void TScheduleGridForm::MenuPasteAppointmentClick()
{
    // The paste posts through the day book's own cursor; when there is none, the command does
    // nothing.
    TTable *dayBookAppt = ApptViewCommands::DayBookAppt();
    if (!dayBookAppt)
        return;
    // After a refused or failed paste the model's cells have not been read again, so the table
    // keeps its layout and is only repainted.
    if (m_grid.Paste(SelectedColumn(), SelectedRow(), *dayBookAppt))
        ResetGrid();
    Repaint();
}

void TScheduleGridForm::MenuDeleteAppointmentClick()
{
    if (m_grid.Delete(SelectedColumn(), SelectedRow(), false)) {
        // Only a real change reloads the alarms and reads the cells again. A declined question or
        // a locked day goes straight to the repaint.
        ApptViewCommands::ReloadAlarms();
        ReadAppts();
    }
    Repaint();
}

void TScheduleGridForm::SetStatus(int status)
{
    bool repeating = false;
    if (m_grid.SetStatus(SelectedColumn(), SelectedRow(), status, repeating)) {
        Repaint();
        return;
    }
    // A repeating appointment's status is set in its detail.
    if (repeating) {
        // Must be set before the call, which reads it and then sets it back to 0.
        PendingStatus = status;
        MenuEditAppointmentDetailClick(TEditSender::Status);
    }
}

QString TScheduleGridForm::SelectedPatient()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    QString code;
    // HasAppt does not test the last row, so the row is checked against RowCount before it.
    if (m_grid.TakesCommands(column, row) && row < m_grid.RowCount()
        && m_grid.HasAppt(column, row))
        code = m_grid.CellFacts(column, row).Patient;
    // Also called with an empty code when the cell has no appointment, so that the user gets a
    // message instead of silence.
    return ApptViewCommands::PatientOnFile(code);
}

void TScheduleGridForm::MenuGotoPatientClick()
{
    // SelectedPatient does more than answer: it leaves the patient file on the patient, and
    // GotoPatient, which takes no code, depends on that.
    if (!SelectedPatient().isEmpty())
        ApptViewCommands::GotoPatient();
}

// ---------------------------------------------------------------------------
// Printing

void TScheduleGridForm::PrintView(bool preview, const std::function<void(TReportForm &)> &prepare,
                                  const std::function<void(TReportForm &)> &prepareReport,
                                  const std::function<void(TReportForm &, const QString &)> &print)
{
    QString practiceName;
    // Must come first: it makes the report and is given practiceName, which print needs later.
    // From here on the report has to end in either DiscardWindow or EndReport.
    TReportForm *report = ApptViewCommands::NewReport(preview, practiceName);
    try {
        prepare(*report);
        // This step is optional; an empty function is skipped, since calling it would throw.
        if (prepareReport)
            prepareReport(*report);
        // A report that does not start is discarded without printing, and the caller gets no
        // exception.
        if (!report->StartReport()) {
            DiscardWindow(report);
            return;
        }
        print(*report, practiceName);
    } catch (...) {
        // A failure while preparing, starting or printing removes the half-made report, and the
        // exception goes on to the caller.
        DiscardWindow(report);
        throw;
    }
    // Reached only after print has returned normally, so a discarded report is never ended.
    report->EndReport();
}
