/*
 * Runs a month calendar in which SelectedDate, a yyyymmdd number, is the one record of the chosen
 * day and the grid is drawn from it. DrawMonth writes the day numbers and makes the chosen day the
 * current cell. Clicks and arrow keys go the other way: ChooseCell and MoveDays read a cell's
 * number back, and CellMonth works out from its position which month it belongs to. The cell texts
 * must therefore match the month of SelectedDate whenever a cell is read. Each showing starts in
 * showEvent, which repairs the date and draws, and ends in done with ResultCode already set.
 */
#include "framework/selectdateform.h"

#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/stringgrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TSelectDateForm *SelectDateForm = nullptr;

namespace {

constexpr int SelectDateFormNumber = 38;
// One heading row and six weeks. Six always suffice: at most 6 leading days and 31 days of the
// month take 37 of the 42 cells.
constexpr int GridRows = 7;
constexpr int GridColumns = 7;
constexpr int CellWidth = 30;
constexpr int CellHeight = 20;
constexpr int TextOffset = 2;

// The calendar names its months in English whatever the interface language.
const char *const MonthNames[] = {"January", "February", "March",     "April",
                                  "May",     "June",     "July",      "August",
                                  "September", "October", "November", "December"};
// Sunday stands first, as in the column arithmetic of DrawMonth and CellMonth.
const char *const DayHeadings[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Headings on the button face; days as two blanks and the number, the current day in the
// highlight colours, days of other months in their grey.
class TCalendarCellDelegate : public QStyledItemDelegate
{
public:
    TCalendarCellDelegate(QTableWidget *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QPalette &palette = option.palette;
        const QRect textRect = option.rect.adjusted(TextOffset, TextOffset, 0, 0);
        const QString text = index.data().toString();
        // The pen set below must not carry over into the next cell drawn with the same painter.
        painter->save();
        if (index.row() == 0) {
            painter->fillRect(option.rect, palette.button());
            painter->setPen(palette.color(QPalette::ButtonText));
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
        } else if (index == m_grid->currentIndex()
                   || option.state.testFlag(QStyle::State_Selected)) {
            // The current cell counts as well as the selected one, so the chosen day stays marked
            // when it is current without being selected.
            painter->fillRect(option.rect, palette.highlight());
            painter->setPen(palette.color(QPalette::HighlightedText));
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("  ") + text);
        } else {
            painter->fillRect(option.rect, palette.base());
            // The brush is the one DrawMonth stored on the item, which is how days of another
            // month come out grey.
            painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("  ") + text);
        }
        painter->restore();
    }

private:
    QTableWidget *m_grid; // not owned: the grid owns this delegate
};

QToolButton *ArrowButton(QWidget *parent, const char *name, Qt::ArrowType arrow)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setArrowType(arrow);
    // Without focus of its own the button leaves the grid focused, so the arrow keys still move
    // the day after a click on it.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding the button down repeats clicked, and so steps through months or years.
    button->setAutoRepeat(true);
    return button;
}

// Stacks two arrow buttons in one holder; the buttons come back through up and down so that the
// constructor can connect them.
QWidget *SpinButton(QWidget *parent, const char *name, QToolButton *&up, QToolButton *&down,
                    const char *upName, const char *downName)
{
    auto *spin = new QWidget(parent);
    spin->setObjectName(QLatin1String(name));
    up = ArrowButton(spin, upName, Qt::UpArrow);
    down = ArrowButton(spin, downName, Qt::DownArrow);
    auto *layout = new QVBoxLayout(spin);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up);
    layout->addWidget(down);
    return spin;
}

QLineEdit *ReadOnlyEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

} // namespace

TSelectDateForm::TSelectDateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectDateForm"));
    setWindowTitle(QStringLiteral("Select Date"));

    Edit1 = ReadOnlyEdit(this, "Edit1");
    Edit2 = ReadOnlyEdit(this, "Edit2");
    SpinButtonMonth = SpinButton(this, "SpinButtonMonth", SpinButtonMonthUp, SpinButtonMonthDown,
                                 "SpinButtonMonthUp", "SpinButtonMonthDown");
    SpinButtonYear = SpinButton(this, "SpinButtonYear", SpinButtonYearUp, SpinButtonYearDown,
                                "SpinButtonYearUp", "SpinButtonYearDown");

    StringGrid1 = new TStringGrid(GridRows, GridColumns, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(CellHeight);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setItemDelegate(new TCalendarCellDelegate(StringGrid1));
    // The frame lies inside the widget's size, so both sides are added to leave exactly 7 * 30 by
    // 7 * 20 pixels for the cells.
    const int frame = 2 * StringGrid1->frameWidth();
    StringGrid1->setFixedSize(GridColumns * CellWidth + frame, GridRows * CellHeight + frame);
    // Every cell gets its item here, because DrawMonth, ChooseCell, MoveDays and showEvent use
    // item() without testing for null.
    for (int row = 0; row < GridRows; ++row) {
        for (int column = 0; column < GridColumns; ++column)
            StringGrid1->setItem(row, column, new QTableWidgetItem);
    }
    // The filter sees the grid's keys before the table does, so the arrows can change SelectedDate
    // instead of only the current cell.
    StringGrid1->installEventFilter(this);

    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *top = new QHBoxLayout;
    top->addWidget(Edit1, 2);
    top->addWidget(SpinButtonMonth);
    top->addWidget(Edit2, 1);
    top->addWidget(SpinButtonYear);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(StringGrid1);
    layout->addLayout(buttons);
    // Ties the dialog to its layout's size, so the user cannot stretch it around the fixed grid.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(SpinButtonMonthUp, &QToolButton::clicked, this, &TSelectDateForm::MonthUp);
    connect(SpinButtonMonthDown, &QToolButton::clicked, this, &TSelectDateForm::MonthDown);
    connect(SpinButtonYearUp, &QToolButton::clicked, this, &TSelectDateForm::YearUp);
    connect(SpinButtonYearDown, &QToolButton::clicked, this, &TSelectDateForm::YearDown);
    connect(StringGrid1, &QTableWidget::cellClicked, this, &TSelectDateForm::ClickCell);
    // The cell's position is dropped, since Accept reads the current cell itself.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Accept(); });
    connect(BitBtnOK, &QPushButton::clicked, this, &TSelectDateForm::Accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TSelectDateForm::reject);
}

// Sets the column widths and starts on today. With a client width of 210, width is 30 - 1 = 29 for
// six columns and the last gets 210 - 6 * 29 - 7 = 29.
void TSelectDateForm::FormCreate()
{
    const int clientWidth = StringGrid1->width() - 2 * StringGrid1->frameWidth();
    const int width = qRound(clientWidth / double(GridColumns)) - 1;
    for (int column = 0; column < GridColumns - 1; ++column)
        StringGrid1->setColumnWidth(column, width);
    StringGrid1->setColumnWidth(GridColumns - 1,
                                clientWidth - (GridColumns - 1) * width - GridColumns);
    SelectedDate = DateToYMD(Today());
}

// Tells the month from position alone, without knowing where the month starts. A day of the month
// shown is never above its cell's count from the first cell, 7 * row + column - 6, nor below 7 *
// row - 12. So 30 in row 1, column 2 exceeds 3 and belongs to the month before, while 5 in row 6
// is below 28 and belongs to the month after. Row 0 has no meaning here.
int TSelectDateForm::CellMonth(int row, int column, int n)
{
    if (n > 7 * row + column - 6)
        return -1;
    if (n < 7 * row - 14)
        return 1;
    return 0;
}

// Expects SelectedDate to be a valid date, which showEvent ensures before the first drawing.
void TSelectDateForm::DrawMonth()
{
    const QDate date = YMDToDate(SelectedDate);
    const QDate first(date.year(), date.month(), 1);
    const QDate before = first.addMonths(-1);
    // Qt numbers Monday 1 to Sunday 7, so the remainder turns Sunday into 0 and gives the count of
    // cells before the 1st. August 2026 starts on a Saturday, so lead is 6.
    const int lead = first.dayOfWeek() % 7; // Sunday first
    const int length = MonthLength(date.year(), date.month());
    const int lengthBefore = MonthLength(before.year(), before.month());
    const QBrush shown = palette().brush(QPalette::Text);
    const QBrush other = palette().brush(QPalette::Disabled, QPalette::Text);
    for (int cell = 0; cell < (GridRows - 1) * GridColumns; ++cell) {
        int n = cell - lead + 1;
        bool inMonth = true;
        if (cell < lead) {
            // Counts back from the end of the month before: with lead 6 and 31 days, cell 0 shows
            // 31 - 5 = 26 and cell 5 shows 31.
            n = lengthBefore - (lead - 1 - cell);
            inMonth = false;
        } else if (n > length) {
            n -= length;
            inMonth = false;
        }
        QTableWidgetItem *item = StringGrid1->item(1 + cell / GridColumns, cell % GridColumns);
        item->setText(QString::number(n));
        item->setForeground(inMonth ? shown : other);
    }
    // The inverse of the numbering above: with lead 6 the 31st is cell 36, which is row 6, column
    // 1. MoveDays and Accept start from this current cell.
    const int cell = lead + date.day() - 1;
    StringGrid1->setCurrentCell(1 + cell / GridColumns, cell % GridColumns);
    Edit1->setText(QLatin1String(MonthNames[date.month() - 1]));
    Edit2->setText(QString::number(date.year()));
    StringGrid1->viewport()->update();
}

void TSelectDateForm::ChooseCell(int row, int column)
{
    // Accept passes the table's current cell unchecked, which may be -1 or a heading; SelectedDate
    // then stays as it is.
    if (row < 1 || row >= GridRows || column < 0 || column >= GridColumns)
        return;
    const int n = StringGrid1->item(row, column)->text().toInt();
    const int month = CellMonth(row, column, n);
    const QDate shown = YMDToDate(SelectedDate);
    // Months are added to the 1st, a day every month has, and n is put in afterwards. With August
    // 2026 shown, the 26 in row 1 gives 1 July and then 26 July.
    const QDate target = QDate(shown.year(), shown.month(), 1).addMonths(month);
    SelectedDate = DateToYMD(QDate(target.year(), target.month(), n));
    // SelectedDate now lies in another month, so the whole grid is stale; DrawMonth also sets the
    // current cell, at the day's new place.
    if (month != 0) {
        DrawMonth();
        return;
    }
    StringGrid1->setCurrentCell(row, column);
    StringGrid1->viewport()->update();
}

// A step that stays inside the grid goes through ChooseCell, which redraws only if the day reached
// is a grey one. A step that would leave the grid is worked out as a date and the month is drawn
// anew.
void TSelectDateForm::MoveDays(int days)
{
    const int row = StringGrid1->currentRow();
    const int column = StringGrid1->currentColumn();
    // A click on a heading can leave row 0 current, and with no current cell the row is -1.
    // Neither holds a day, so the step is counted from SelectedDate.
    if (row < 1) {
        SelectedDate = DateToYMD(YMDToDate(SelectedDate).addDays(days));
        DrawMonth();
        return;
    }
    const int n = StringGrid1->item(row, column)->text().toInt();
    const QDate shown = YMDToDate(SelectedDate);
    const QDate monthStart = QDate(shown.year(), shown.month(), 1);
    const QDate cellMonth = monthStart.addMonths(CellMonth(row, column, n));
    const QDate cellDate(cellMonth.year(), cellMonth.month(), n);
    switch (days) {
    case -1:
        if (column > 0) {
            ChooseCell(row, column - 1);
        } else if (row > 1) {
            ChooseCell(row - 1, GridColumns - 1);
        } else {
            // No cell lies to the left, so the last day of the month before is taken: from Sunday
            // 1 February 2026 to 31 January.
            SelectedDate = DateToYMD(monthStart.addDays(-1));
            DrawMonth();
        }
        return;
    case 1:
        if (column < GridColumns - 1) {
            ChooseCell(row, column + 1);
        } else if (row < GridRows - 1) {
            ChooseCell(row + 1, 0);
        } else {
            SelectedDate = DateToYMD(cellDate.addDays(1));
            DrawMonth();
        }
        return;
    case -7:
        if (row > 1) {
            ChooseCell(row - 1, column);
        } else {
            // Row 1 has no week above it: from 1 August 2026 the date becomes 25 July, and July is
            // drawn.
            SelectedDate = DateToYMD(cellDate.addDays(-7));
            DrawMonth();
        }
        return;
    case 7:
        if (row < GridRows - 1) {
            ChooseCell(row + 1, column);
        } else {
            // Row 6 is the last week: 31 August 2026 stands there, and Down gives 7 September.
            SelectedDate = DateToYMD(cellDate.addDays(7));
            DrawMonth();
        }
        return;
    default:
        SelectedDate = DateToYMD(cellDate.addDays(days));
        DrawMonth();
    }
}

// Steps from SelectedDate and not from the current cell, unlike MoveDays. The year buttons use it
// too, with 12 months.
void TSelectDateForm::MoveMonths(int months)
{
    SelectedDate = DateToYMD(AddMonths(months, YMDToDate(SelectedDate)));
    DrawMonth();
}

void TSelectDateForm::MonthUp()
{
    MoveMonths(1);
}

void TSelectDateForm::MonthDown()
{
    MoveMonths(-1);
}

void TSelectDateForm::YearUp()
{
    MoveMonths(12);
}

void TSelectDateForm::YearDown()
{
    MoveMonths(-12);
}

void TSelectDateForm::SelectToday()
{
    SelectedDate = DateToYMD(Today());
    DrawMonth();
}

// Only mouse clicks come here, so moving the day with the keys or the spin buttons does not move
// the week view.
void TSelectDateForm::ClickCell(int row, int column)
{
    if (row < 1)
        return;
    ChooseCell(row, column);
    // Called after ChooseCell so that the week view receives the new date; the callback may be
    // unset, hence the second test.
    if (CalendarDrivesWeekView && CalendarMovesWeekView)
        CalendarMovesWeekView(YMDToDate(SelectedDate));
}

// Takes the current cell once more, so a day reached by a key that eventFilter left to the table
// counts too. OK and a double click both end here.
void TSelectDateForm::Accept()
{
    ChooseCell(StringGrid1->currentRow(), StringGrid1->currentColumn());
    ResultCode = ResultChosen;
    done(ResultCode);
}

// Ends with ResultOpen rather than QDialog's own Rejected. SelectedDate keeps the last day moved
// to, so a caller must look at ResultCode before using it.
void TSelectDateForm::reject()
{
    ResultCode = ResultOpen;
    done(ResultCode);
}

// Accept and reject both pass through here, so the week view link is dropped however the calendar
// closes.
void TSelectDateForm::done(int result)
{
    CalendarDrivesWeekView = false;
    QDialog::done(result);
}

void TSelectDateForm::showEvent(QShowEvent *event)
{
    // The zero date (a day of 1899) and a number that is no date at all show today.
    const int year = SelectedDate / 10000;
    // Splits the number by its digits: 20260831 gives 2026, 831 / 100 = 8 and 31.
    const QDate date(year, SelectedDate % 10000 / 100, SelectedDate % 100);
    if (SelectedDate == 0 || year == 1899 || year < 1 || !date.isValid())
        SelectedDate = DateToYMD(Today());
    // Clears the outcome of an earlier showing of the same form.
    ResultCode = ResultOpen;
    for (int column = 0; column < GridColumns; ++column)
        StringGrid1->item(0, column)->setText(QLatin1String(DayHeadings[column]));
    DrawMonth();
    StringGrid1->setFocus();
    QDialog::showEvent(event);
}

// Serves Home when the focus is on a button; with the focus in the grid, eventFilter has already
// taken the key.
void TSelectDateForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        SelectToday();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true keeps a key from the table, whose own handling would move the current cell and
// leave SelectedDate behind.
bool TSelectDateForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != StringGrid1 || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Left:
        MoveDays(-1);
        return true;
    case Qt::Key_Right:
        MoveDays(1);
        return true;
    case Qt::Key_Up:
        MoveDays(-7);
        return true;
    case Qt::Key_Down:
        MoveDays(7);
        return true;
    // Swallowed without effect, so the table does not jump along the row.
    case Qt::Key_End:
        return true;
    case Qt::Key_Home:
        if (key->modifiers() != Qt::NoModifier)
            return QDialog::eventFilter(watched, event);
        SelectToday();
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// The main window is looked up when the factory runs, not at registration.
void RegisterSelectDateForm()
{
    RegisterFormFactory(SelectDateFormNumber, [] {
        return CreateLocalisedForm(SelectDateForm, MainWindowServices().MainWindow.data());
    });
}
