/*
 * Runs the window for one employee's day: the grid paints the slots held by Book, and edits go
 * back through Book to the tables. The usual cycle is to commit the open cell editor, write the
 * day, read it again and repaint; leaving the grid, changing employee and opening the detail
 * window all go through it. Slots count from 1 while grid rows count from 0, so the two are always
 * one apart. m_filling silences grid and filter signals while code changes the controls, and
 * m_inExit stops a save from starting itself again.
 */
#include "schedule/scheduleform.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "framework/tableviews.h"
#include "patients/patientledger.h"
#include "schedule/apptdetailform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/daygrid.h"
#include "shell/employeelist.h"
#include "shell/employeelogonform.h"
#include "shell/iconset.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TScheduleForm *ScheduleForm = nullptr;

const char *TScheduleForm::NotAllShownText = "Not all appointments of this day can be shown.";

namespace {

constexpr int AuditFeature = 131;
const QString LockedPrompt =
    QStringLiteral("  Press F2 to add/edit appointment.   Press F3 to zoom appointment detail.");
const QString OpenPrompt = QStringLiteral("  Press F3 to add/edit appointments");
const QString TaskPrompt = QStringLiteral("  Press F2 to edit tasks");

// Two marker values follow the palette, so they change with the theme. Others hold red in the low
// byte: 0x99FFFF gives red 255, green 255 and blue 153, a light yellow.
QColor ColorOf(int color, const QPalette &palette)
{
    if (color == DayGrid::WindowColor)
        return palette.color(QPalette::Base);
    if (color == DayGrid::ButtonFaceColor)
        return palette.color(QPalette::Button);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

} // namespace

// The in-place editor of the appointment column: it edits the slot's description, not
// the text shown with its status word, and hands what was typed to the book.
class TDayGridDelegate : public QStyledItemDelegate
{
public:
    TDayGridDelegate(TScheduleForm *form, QObject *parent)
        : QStyledItemDelegate(parent), m_form(form)
    {
        // The view closes the editor itself when the focus leaves it.
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this] { m_editor = nullptr; });
    }

    // Remembers the editor and its index so that Commit can find them later, which the view itself
    // would not tell it. The members are mutable because this override is const.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        auto *editor = qobject_cast<QLineEdit *>(
            QStyledItemDelegate::createEditor(parent, option, index));
        if (!editor)
            editor = new QLineEdit(parent);
        editor->setMaxLength(40);
        m_editor = editor;
        m_index = index;
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Model rows start at 0 and DaySlots at 1. The bound guards against a row the book no
        // longer has.
        const int row = index.row() + 1;
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && row <= m_form->Book.SlotCount)
            line->setText(m_form->Book.DaySlots[size_t(row)].Desc);
    }
    // Writes to the book and ignores the model, which is why Commit can pass a null one. The cell
    // gets its new text from the repaint, and only if the book reports true.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            if (m_form->Book.SetSlotText(index.row() + 1, line->text()))
                m_form->DrawGrid();
    }
    // Takes what the open editor holds and closes it.
    void Commit()
    {
        // With no editor open there is nothing to take, so the read and write paths can call this
        // unconditionally.
        if (!m_editor)
            return;
        // A copy of its own, because closing the editor clears m_editor through the closeEditor
        // handler. As a QPointer it also turns null if the editor is deleted while its text is
        // being taken.
        QPointer<QLineEdit> editor = m_editor;
        setModelData(editor, nullptr, m_index);
        emit closeEditor(editor, NoHint);
    }

private:
    TScheduleForm *m_form; // not owned: the window of the grid
    // The view owns the editor and may delete it; this pointer then turns null instead of
    // dangling.
    mutable QPointer<QLineEdit> m_editor;
    // Persistent, so it keeps to its cell when rows are inserted or removed while the editor is
    // open.
    mutable QPersistentModelIndex m_index;
};

// Builds the controls and connects them; FormCreate and FormSetup open the book and choose what to
// show.
TScheduleForm::TScheduleForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("ScheduleForm"));
    setWindowTitle(QStringLiteral("Daily Appointments & Tasks"));
    // The clipboard's refusals and the task pane's question are the window's to show.
    Clip.Prompts = &ApptViewCommands::MessagePrompts();
    Tasks.Prompts = &ApptViewCommands::MessagePrompts();

    EditEmployee = new QLineEdit(this);
    EditEmployee->setObjectName(QStringLiteral("EditEmployee"));
    EditEmployee->setReadOnly(true);
    SpeedButtonEmployee = new QToolButton(this);
    SpeedButtonEmployee->setObjectName(QStringLiteral("SpeedButtonEmployee"));
    SpeedButtonEmployee->setToolTip(QStringLiteral("List all employees [F5]"));
    SpeedButtonEmployee->setText(QStringLiteral("..."));
    SpeedButtonInsert = new QToolButton(this);
    SpeedButtonInsert->setObjectName(QStringLiteral("SpeedButtonInsert"));
    SpeedButtonInsert->setToolTip(QStringLiteral("Insert appointment"));
    SpeedButtonInsert->setText(QStringLiteral("+"));
    SpeedButtonEdit = new QToolButton(this);
    SpeedButtonEdit->setObjectName(QStringLiteral("SpeedButtonEdit"));
    SpeedButtonEdit->setToolTip(QStringLiteral("Edit appointment detail"));
    SpeedButtonEdit->setText(QStringLiteral("Edit"));
    // Never shown: it carries the code picked in another window to SpeedButtonEditClick, which
    // reads it and then clears it.
    EditCallBackCode = new QLineEdit(this);
    EditCallBackCode->setObjectName(QStringLiteral("EditCallBackCode"));
    EditCallBackCode->hide();
    SpeedButtonBell = new QToolButton(this);
    SpeedButtonBell->setObjectName(QStringLiteral("SpeedButtonBell"));
    // The hidden button lends this icon to DrawGrid, which puts it in the time column of slots
    // with an alarm.
    SpeedButtonBell->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    SpeedButtonBell->hide();
    ComboBoxStatus = new QComboBox(this);
    ComboBoxStatus->setObjectName(QStringLiteral("ComboBoxStatus"));
    ComboBoxStatus->addItems(DayGrid::StatusFilterEntries());

    DrawGrid1 = new TStringGrid(0, DayGrid::Columns, this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Appointment"),
                                          QStringLiteral("Reason"), QStringLiteral("Work Phone"),
                                          QStringLiteral("Home Phone"),
                                          QStringLiteral("Mobile Phone")});
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->verticalHeader()->setDefaultSectionSize(18);
    DrawGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-click is left out of the triggers because it has a handler of its own,
    // DrawGrid1DblClick.
    DrawGrid1->setEditTriggers(QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    m_delegate = new TDayGridDelegate(this, DrawGrid1);
    DrawGrid1->setItemDelegateForColumn(1, m_delegate);
    // Gives the book a way to collect text still sitting in the open cell editor, which it would
    // otherwise not know about.
    Book.BeforeWriteBack = [this] { m_delegate->Commit(); };
    const int widths[] = {80, 200, 200, 100, 100, 100};
    for (int c = 0; c < DayGrid::Columns; ++c)
        DrawGrid1->setColumnWidth(c, widths[c]);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(EditEmployee, 1);
    bar->addWidget(SpeedButtonEmployee);
    bar->addWidget(SpeedButtonInsert);
    bar->addWidget(SpeedButtonEdit);
    bar->addWidget(ComboBoxStatus);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    m_body = new QHBoxLayout;
    m_body->addWidget(DrawGrid1, 1);
    layout->addLayout(m_body, 1);
    layout->addWidget(Memo1);
    layout->addWidget(StatusBar1);

    // The handlers run inside Guarded so that a database error ends in a message instead of
    // escaping from a Qt signal handler.
    connect(SpeedButtonInsert, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButtonInsertClick(); }); });
    connect(SpeedButtonEdit, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButtonEditClick(); }); });
    connect(DrawGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { Guarded([this] { DrawGrid1DblClick(); }); });
    MenuEditDetail = new QAction(QStringLiteral("&Edit Appointment Detail"), this);
    MenuEditDetail->setObjectName(QStringLiteral("MenuEditDetail"));
    MenuEditDetail->setShortcut(Qt::Key_F3);
    // Limits the shortcut to the time the grid itself has the focus; keyPressEvent covers F3 for
    // key presses that reach the window.
    MenuEditDetail->setShortcutContext(Qt::WidgetShortcut);
    connect(MenuEditDetail, &QAction::triggered, this,
            [this] { Guarded([this] { SpeedButtonEditClick(); }); });
    MenuEditTemplate = new QAction(QStringLiteral("Edit Appointment Template"), this);
    MenuEditTemplate->setObjectName(QStringLiteral("MenuEditTemplate"));
    connect(MenuEditTemplate, &QAction::triggered, this,
            [this] { Guarded([this] { MenuEditTemplateClick(); }); });
    DrawGrid1->addAction(MenuEditDetail);
    DrawGrid1->addAction(MenuEditTemplate);
    DrawGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(SpeedButtonEmployee, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButtonEmployeeClick(); }); });
    connect(ComboBoxStatus, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { ComboBoxStatusChange(); }); });
    connect(DrawGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // Only the appointment column is selected; a click elsewhere selects its row.
        if (!m_filling && column != 1 && row >= 0)
            DrawGrid1->setCurrentCell(row, 1);
        ShowNotes();
    });
    // The application-wide signal is needed because the focus may sit in a child of the grid, such
    // as the cell editor. FocusChanged sorts out which moves matter.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *old, QWidget *now) { FocusChanged(old, now); });
    BuildCompanions();
}

TScheduleForm::~TScheduleForm()
{
    if (ScheduleForm == this)
        ScheduleForm = nullptr;
    // Deleting the children moves the focus: the window must not follow it while it goes.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// Prepares the book without showing the window: it picks the default provider if that code is on
// file, otherwise the first resource row, and reads today for them.
void TScheduleForm::FormCreate()
{
    EmptyClipboard();
    Book.Open();
    if (!DefaultProvider.isEmpty() && Book.Resource.FindKey({DefaultProvider}))
        CurrentEmployee = DefaultProvider;
    else {
        Book.Resource.First();
        CurrentEmployee = Book.Resource.FieldByName(QStringLiteral("EMPLOYEE")).AsString();
    }
    // Loaded before the day is read, here and elsewhere, because slots refer to repeat rules by
    // their index in the book's cache.
    Book.LoadRepeatAppts();
    CurrentDate = DateToYMD(Today());
    StoredDate = CurrentDate;
    Book.ReadAppts();
    // Gives up any hold on the day that the read took; FormSetup reads the day again when the
    // window is to be shown.
    Book.ReleaseDay();
    LoadAlarms();
    Book.AuditAppointments = HasClearance(AuditFeature);
    StartTimer();
}

// Brings the window up for the current employee and date, and may run many times on the same
// window. The status filter goes back to its first entry, and the first slot is selected if the
// day has any.
void TScheduleForm::FormSetup()
{
    ApplyIconSet(this);
    Book.Open();
    // Keeps the filter's change signal from reading the day before the employee and lock mode are
    // set.
    m_filling = true;
    ComboBoxStatus->setCurrentIndex(0);
    m_filling = false;
    Book.StatusFilter = 0;
    // Must be settled before ReadAppts below, since the read is what takes hold of the day in this
    // mode.
    Book.DayLockMode = TDayBook::PracticeLocksDays();
    SetEmployee();
    // Lends out a table that lives inside this window's book, so the pointer is good only as long
    // as the window is.
    PracticeData().ResourceTable = &Book.Resource;
    Tasks.Open();
    Book.LoadRepeatAppts();
    DrawMonth();
    ReadAppts();
    LoadAlarms();
    ShowMDIChild(this);
    if (DrawGrid1->rowCount() > 0)
        SetCurrentSlot(1);
    DrawGrid1->setFocus();
}

// Shows the employee's name and, depending on their setting, the notes pane. A middle name adds
// itself with a point: "Ann", "B" and "Lee" give "Ann B. Lee", while a blank one gives "Ann Lee".
void TScheduleForm::SetEmployee()
{
    // isHidden reports the pane's own state even while the window is off screen, where isVisible
    // would be false regardless.
    const bool notesShown = !Memo1->isHidden();
    if (!Book.SetEmployee()) {
        EditEmployee->clear();
        return;
    }
    TTable &resource = Book.Resource;
    const QString first = resource.FieldByName(QStringLiteral("FIRSTNAME")).AsString();
    const QString middle = resource.FieldByName(QStringLiteral("MIDDLE")).AsString().trimmed();
    const QString last = resource.FieldByName(QStringLiteral("LASTNAME")).AsString();
    EditEmployee->setText(middle.isEmpty() ? first + u' ' + last
                                           : first + u' ' + middle + QStringLiteral(". ") + last);
    const bool notes = resource.FieldByName(QStringLiteral("APPT_NOTES")).AsBoolean();
    Memo1->setVisible(notes);
    // A null event asks resizeEvent for the column widths alone, without a real resize.
    if (notes != notesShown)
        resizeEvent(nullptr);
}

void TScheduleForm::ShowResource(const QString &code)
{
    // Has to come before CurrentEmployee changes, so the day on screen is saved while its own
    // employee is still the current one.
    SaveData();
    CurrentEmployee = code;
    SetEmployee();
    Book.LoadRepeatAppts();
    ReadAppts();
    TEmployeeLogonForm::CheckTaskReminders(code);
}

// Reads the day into the book and, unless RepaintAfterRead is off, repaints the grid and keeps the
// selection. The editor is committed first because the read replaces the slots its text belongs
// to.
void TScheduleForm::ReadAppts()
{
    m_delegate->Commit();
    SetTaskRange();
    const int row = CurrentSlot();
    Book.ReadAppts();
    if (!RepaintAfterRead)
        return;
    DrawGrid();
    // The day may have become shorter: with slot 30 selected and 24 slots left, the selection goes
    // to 24. An empty day selects nothing, as SetCurrentSlot ignores 0.
    if (row > 0)
        SetCurrentSlot(std::min(row, Book.SlotCount));
    ShowReadState();
}

// The warning that slots were cut takes the place of the read-only text, since the status bar
// shows one message.
void TScheduleForm::ShowReadState()
{
    if (Book.SlotsCut)
        StatusBar1->showMessage(QString::fromLatin1(NotAllShownText));
    else
        StatusBar1->showMessage(Book.ReadOnlyText);
}

void TScheduleForm::WriteAppts()
{
    m_delegate->Commit();
    Book.WriteAppts();
}

void TScheduleForm::CommitEditor()
{
    m_delegate->Commit();
}

// Saves if the grid has the focus or the day is held. Going through DrawGrid1Exit means the day is
// also read again, so a day lock may be taken anew.
void TScheduleForm::SaveData()
{
    if (InGrid(QApplication::focusWidget()) || Book.DayHeld())
        DrawGrid1Exit();
}

// Repaints every slot from the book, reusing existing cell items. m_filling stays set throughout
// so that changes to the current cell are not taken for clicks.
void TScheduleForm::DrawGrid()
{
    m_filling = true;
    // Typing straight into the grid needs day locks switched on and this day's lock held;
    // otherwise no cell is editable and changes go through the detail window.
    const bool editable = Book.DayLockMode && Book.DayHeld();
    const int count = Book.SlotCount;
    if (DrawGrid1->rowCount() != count)
        DrawGrid1->setRowCount(count);
    const QPalette palette = DrawGrid1->palette();
    for (int r = 1; r <= count; ++r) {
        QString time;
        QString suffix;
        DayGrid::TimeTexts(Book, r, time, suffix);
        const QString texts[] = {suffix.isEmpty() ? time : time + u' ' + suffix,
                                 QStringLiteral(" ") + DayGrid::AppointmentText(Book, r),
                                 DayGrid::ReasonText(Book, r),
                                 DayGrid::PhoneText(Book, r, 3),
                                 DayGrid::PhoneText(Book, r, 4),
                                 DayGrid::PhoneText(Book, r, 5)};
        for (int c = 0; c < DayGrid::Columns; ++c) {
            QTableWidgetItem *item = DrawGrid1->item(r - 1, c);
            if (!item) {
                item = new QTableWidgetItem;
                DrawGrid1->setItem(r - 1, c, item);
            }
            item->setText(texts[c]);
            item->setBackground(ColorOf(DayGrid::CellColor(Book, r, c), palette));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Column 1 is the one with the book-writing delegate, so it alone may open an editor.
            if (c == 1 && editable)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            if (c == 0) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                item->setIcon(Book.DaySlots[size_t(r)].Alarm ? SpeedButtonBell->icon() : QIcon());
            }
        }
    }
    // The table stands on the selected appointment after painting.
    const int current = CurrentSlot();
    // A RecNo of 0 marks a slot without a table row, and the table is then left where it was.
    if (current > 0 && Book.DaySlots[size_t(current)].RecNo > 0)
        GotoRecordNumber(Book.TableAppt, Book.DaySlots[size_t(current)].RecNo);
    m_filling = false;
}

// The selected slot counted from 1, or 0 when nothing is selected or the row lies beyond the
// book's slots. Callers must test for 0 before indexing DaySlots.
int TScheduleForm::CurrentSlot() const
{
    const int row = DrawGrid1->currentRow();
    return row >= 0 && row < Book.SlotCount ? row + 1 : 0;
}

void TScheduleForm::SetCurrentSlot(int row)
{
    if (row >= 1 && row <= Book.SlotCount)
        DrawGrid1->setCurrentCell(row - 1, 1);
}

void TScheduleForm::ShowNotes()
{
    Memo1->setPlainText(DayGrid::NotesText(Book, CurrentSlot()));
}

bool TScheduleForm::InGrid(const QWidget *widget) const
{
    return widget && (widget == DrawGrid1 || DrawGrid1->isAncestorOf(widget));
}

bool TScheduleForm::InTaskGrid(const QWidget *widget) const
{
    return widget && (widget == DBGrid1 || DBGrid1->isAncestorOf(widget));
}

// Saves the day when the focus leaves the grid and keeps the status bar's prompts in step. A null
// now means that no widget here has the focus, as when the user switches to another program; that
// does not count as leaving.
void TScheduleForm::FocusChanged(QWidget *old, QWidget *now)
{
    // A row held by another workstation must not end the program from a focus change.
    try {
        const bool inTasks = InTaskGrid(now);
        const bool wasInTasks = InTaskGrid(old);
        // Done before the grid's own prompt, so that moving straight from tasks to grid ends with
        // the grid's text on show.
        if (wasInTasks && !inTasks && now)
            StatusBar1->showMessage(Book.ReadOnlyText);
        if (InGrid(now) && !InGrid(old))
            DrawGrid1Enter();
        else if (InGrid(old) && !InGrid(now) && now)
            DrawGrid1Exit();
        if (inTasks && !wasInTasks)
            StatusBar1->showMessage(Book.ReadOnlyText + TaskPrompt);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Handles database errors only; other exceptions pass through to the caller.
void TScheduleForm::Guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// With day locks on and the day not held, the message already on show stays, as neither prompt
// would apply.
void TScheduleForm::DrawGrid1Enter()
{
    if (!Book.DayLockMode)
        StatusBar1->showMessage(Book.ReadOnlyText + OpenPrompt);
    else if (Book.DayHeld())
        StatusBar1->showMessage(Book.ReadOnlyText + LockedPrompt);
}

void TScheduleForm::DrawGrid1Exit()
{
    // Writing and reading can move the focus, for instance by a message box or the editor closing,
    // and FocusChanged would then call this again halfway through.
    if (m_inExit)
        return;
    m_inExit = true;
    try {
        WriteAppts();
        ReadAppts();
    } catch (...) {
        // The flag is cleared before the error goes on; left set, it would block every later save.
        m_inExit = false;
        throw;
    }
    m_inExit = false;
}

// Adds an empty slot at the selected one. Blocked times and days held elsewhere are refused before
// anything is written.
void TScheduleForm::SpeedButtonInsertClick()
{
    const int row = CurrentSlot();
    if (row > 0 && Book.DaySlots[size_t(row)].Block) {
        TranslatedMessageDlg(QStringLiteral("This time has been blocked."), mtError, {mbOK}, 0);
        return;
    }
    if (Book.DayLockMode && !Book.DayHeld()) {
        TranslatedMessageDlg(QStringLiteral("This appointment day is in use on another "
                                            "workstation."),
                             mtError, {mbOK}, 0);
        return;
    }
    // The grid's heading row counts among its 400 rows.
    if (row > 0 && Book.SlotCount + 1 < TDayBook::MaxDaySlots) {
        // Taking the focus away closes the cell editor. The explicit call after it saves the day
        // even if the grid did not have the focus, so the insert works on freshly read slots.
        EditEmployee->setFocus();
        DrawGrid1Exit();
        if (Book.InsertSlot(row)) {
            DrawGrid();
            SetCurrentSlot(row);
        }
        DrawGrid1->setFocus();
    }
    // Without day locks the grid cannot be typed into, so the detail window opens for the slot
    // instead.
    if (!Book.DayLockMode)
        SpeedButtonEditClick();
}

// Opens the detail window on the selected slot, then reloads the day if something changed. The
// sender tells what started it: a template edit, a status mark, or a return from another window
// with a picked code. The day is written before the window opens, so it works on stored rows.
void TScheduleForm::SpeedButtonEditClick(TDetailSender sender)
{
    const int row = CurrentSlot();
    if (row == 0)
        return;
    // A template edit may open a blocked slot; other senders may not.
    if (sender != TDetailSender::Template && Book.DaySlots[size_t(row)].Block) {
        TranslatedMessageDlg(QStringLiteral("This time has been blocked."), mtError, {mbOK}, 0);
        return;
    }
    // The book stays open for the whole run: day locks switched on or off since it opened
    // count from the next detail, which must not edit a day another station holds.
    if (const bool lockMode = TDayBook::PracticeLocksDays(); lockMode != Book.DayLockMode) {
        // The write still runs under the old lock mode and the read under the new one, so the
        // check below sees whether the day could be held.
        WriteAppts();
        Book.DayLockMode = lockMode;
        ReadAppts();
    }
    if (Book.DayLockMode && !Book.DayHeld()) {
        TranslatedMessageDlg(QStringLiteral("This schedule day is in use on another workstation."),
                             mtError, {mbOK}, 0);
        return;
    }
    WriteAppts();
    // Taken after the write-back, which gives typed slots their rows.
    const TDaySlot slot = Book.DaySlots[size_t(row)];
    TApptDetailForm *created = nullptr;
    CreateLocalisedForm(created);
    // Takes ownership at once, so the window is deleted on every way out, exceptions included.
    const std::unique_ptr<TApptDetailForm> detail(created);
    detail->DayBook = this;
    detail->ApptDate = CurrentDate;
    detail->PresetDesc = slot.Desc;
    detail->ApptTime = slot.Time;
    detail->ApptColor = slot.Color;
    detail->PresetVisitType = slot.VisitType;
    detail->RecordNo = slot.RecNo;
    // Repeat rules count from 1. An index outside the cache leaves the window's own RepeatRule
    // untouched.
    if (slot.IsRepeat && slot.RepeatIndex >= 1 && slot.RepeatIndex <= Book.RepeatCount)
        detail->RepeatRule = Book.RepeatApptCache[slot.RepeatIndex];
    // A template's slot books a new appointment in the template's time.
    if (slot.Desc == u"^" && sender != TDetailSender::Template) {
        // A template without a colour gets light yellow. The rule, text and record number are
        // cleared next, so saving does not overwrite the template's own row.
        if (detail->ApptColor == 0)
            detail->ApptColor = 0x99FFFF;
        detail->RepeatRule = TRepeatAppt();
        detail->PresetDesc.clear();
        detail->RecordNo = 0;
    }

    // From here on the copied slot must be used, since this read replaces the book's slots.
    ReadAppts();
    // Stopped while the modal window is open and started again as soon as it closes.
    StopTimer();
    if (sender == TDetailSender::StatusMark)
        detail->PresetStatus = PendingStatus;
    // Cleared whoever the sender was, so a status mark counts for one opening of the window.
    PendingStatus = 0;
    detail->FormSetup();
    const QString code = EditCallBackCode->text().trimmed();
    const bool callBack = sender == TDetailSender::PatientCallback
                          || sender == TDetailSender::CodeCallback
                          || sender == TDetailSender::LocationCallback;
    // The "*" only kept the description from being empty while the other window had it.
    if (callBack && detail->EditDesc->text() == u"*")
        detail->EditDesc->clear();
    // The picked code is put in after FormSetup has run, into the field that matches the sender.
    switch (sender) {
    case TDetailSender::PatientCallback:
        // The flag holds the automatic fill back while the code is set, and FillPatientName then
        // does it once explicitly.
        detail->SuppressAutoFill = true;
        detail->MaskEditPatient->setText(code);
        detail->SuppressAutoFill = false;
        detail->FillPatientName(code);
        break;
    case TDetailSender::CodeCallback:
        detail->MaskEditProcedure->setText(code);
        break;
    case TDetailSender::LocationCallback:
        detail->MaskEditLocation->setText(code);
        detail->KeepLocation = true;
        break;
    default:
        break;
    }
    // Emptied so that the next opening does not pick up the same code.
    EditCallBackCode->clear();

    const int result = detail->ShowModal();
    StartTimer();
    // A record that has gone also forces a reload, even if the user cancelled, because the grid
    // would still show it.
    if (result == TApptDetailForm::ResultSaved || result == TApptDetailForm::ResultBilling
        || detail->RecordGone) {
        // The book follows the appointment: if it was moved to another date, that day is shown
        // next.
        CurrentDate = detail->ApptDate;
        Book.LoadRepeatAppts();
        DrawMonth();
        ReadAppts();
        LoadAlarms();
    }
    if (result == TApptDetailForm::ResultBilling) {
        TBillRequest request;
        request.PatientCode = detail->MaskEditPatient->text().trimmed();
        // Billing gets the system date, not the appointment's date.
        request.DateText = DateToShortText(SystemDate.date());
        if (OpenBillingWindow)
            OpenBillingWindow(request);
    }
    // Puts the prompt back after a cancel as well as a save.
    DrawGrid1Enter();
}

// Returns to the appointment the user left to pick a code. Its row supplies the date and employee,
// FormSetup rebuilds the day, and the slot with the same record number is selected. If the row
// cannot be found, the current day and selection are kept, and the detail window opens on those.
void TScheduleForm::ReturnFromCallBack(TDetailSender sender)
{
    Book.Open();
    if (CallBackRecNo > 0 && GotoRecordNumber(Book.TableAppt, CallBackRecNo)) {
        const QDate date = Book.TableAppt.FieldByName(QStringLiteral("DATE")).AsDate();
        if (date.isValid())
            CurrentDate = DateToYMD(date);
        CurrentEmployee = Book.TableAppt.FieldByName(QStringLiteral("EMPLOYEE")).AsString();
        FormSetup();
        for (int i = 1; i <= Book.SlotCount; ++i) {
            if (Book.DaySlots[size_t(i)].RecNo == CallBackRecNo) {
                SetCurrentSlot(i);
                break;
            }
        }
    }
    ShowMDIChild(this);
    raise();
    Guarded([this, sender] { SpeedButtonEditClick(sender); });
}

void TScheduleForm::PatientCallback()
{
    ReturnFromCallBack(TDetailSender::PatientCallback);
}

void TScheduleForm::CodeCallback()
{
    ReturnFromCallBack(TDetailSender::CodeCallback);
}

void TScheduleForm::LocationCallback()
{
    ReturnFromCallBack(TDetailSender::LocationCallback);
}

// Lets the user choose from the scheduled employees. The filter belongs to the shared practice
// data, so it is switched on for the list and put back afterwards. picked is filled even on a
// cancel; the return value tells whether to use it.
bool TScheduleForm::PickScheduledEmployee(QString &picked)
{
    TFileForm &data = PracticeData();
    data.ScheduledEmployeesOnly = true;
    data.SetEmployeeFilter();
    auto list = FreshLocalisedWindow<TEmployeeList>();
    list->HideEditButtons();
    data.Employee->First();
    const int result = list->ShowModal();
    // Read before the filter is reset, which could move the table to another row.
    picked = data.Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString();
    list.Reset();
    data.ScheduledEmployeesOnly = false;
    data.SetEmployeeFilter();
    return result == TEmployeeList::ResultPicked;
}

void TScheduleForm::SpeedButtonEmployeeClick()
{
    SaveData();
    QString picked;
    if (PickScheduledEmployee(picked))
        ShowResource(picked);
}

void TScheduleForm::ComboBoxStatusChange()
{
    // FormSetup also changes the list, and reading the day at that point would be too early.
    if (m_filling)
        return;
    Book.StatusFilter = ComboBoxStatus->currentIndex();
    ReadAppts();
}

// Saves and parks the window. SaveData reads the day again and may take its lock, so ReleaseDay
// has to come after it.
void TScheduleForm::closeEvent(QCloseEvent *event)
{
    EmptyClipboard();
    SaveData();
    Tasks.Close();
    // The last day shown must not stay locked while the book is parked.
    Book.ReleaseDay();
    HideMDIChild(this, event);
    RefreshTableViews(PracticeData().Appt->TableName());
}

// Gives the appointment column what the others leave, but at least 100. On a 1920-wide screen with
// a 1200 viewport that is 1200 - 90 - 300 - 300 - 6 = 504; on an 800-wide screen with 700 it is
// 700 - 90 - 100 - 200 - 4 = 306, with room for two phone columns instead of three.
void TScheduleForm::resizeEvent(QResizeEvent *event)
{
    if (event)
        TMdiChildForm::resizeEvent(event);
    // The screen's width picks the layout, not the window's; 1024 stands in when there is no
    // screen.
    const int width = QWidget::screen() ? QWidget::screen()->size().width() : 1024;
    const int reason = width < 900 ? 100 : width < 1100 ? 200 : 300;
    DrawGrid1->setColumnWidth(0, 90);
    DrawGrid1->setColumnWidth(2, reason);
    const int client = DrawGrid1->viewport()->width();
    int appointment = client - 90;
    if (width >= 900)
        appointment = client - 90 - reason - 300 - 6;
    else if (width >= 700)
        appointment = client - 90 - reason - 200 - 4;
    DrawGrid1->setColumnWidth(1, std::max(appointment, 100));
}

void TScheduleForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F3) {
        Guarded([this] { SpeedButtonEditClick(); });
        return;
    }
    // F5 opens the employee list only from the name field; elsewhere it goes on to the base class.
    if (event->key() == Qt::Key_F5 && EditEmployee->hasFocus()) {
        Guarded([this] { SpeedButtonEmployeeClick(); });
        return;
    }
    TMdiChildForm::keyPressEvent(event);
}
