/*
 * Shows one month as a grid of six weeks and lets the mouse, arrow keys, page keys and spin
 * buttons move the selected day. Input is first turned into a target date by static functions that
 * know nothing of the widgets, then handed to ChangeMonth, which redraws through DrawMonth and
 * tells OnDateChanged, if set, when the day differs. The selected day in m_date is the state
 * behind the display. Until a valid date has been drawn, m_date is null and clicks, keys and spin
 * buttons have no effect.
 */
#include "schedule/monthcalendar.h"

#include "framework/messagedlg.h"
#include "framework/stringgrid.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

namespace {

const char *const MonthNames[] = {"January", "February", "March",     "April",
                                  "May",     "June",     "July",      "August",
                                  "September", "October", "November", "December"};
const char *const DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

QToolButton *Spin(QWidget *parent, const char *name, const QString &text, const char *hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(QString::fromLatin1(hint));
    return button;
}

} // namespace

TMonthCalendar::TMonthCalendar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MonthCalendar"));
    StringGrid1 = new TStringGrid(7, 7, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The weekday headings are ordinary cells in row 0, since the grid's own headers are hidden,
    // and the days therefore start at row 1. The flags leave out "selectable", so a heading cannot
    // be picked.
    for (int c = 0; c < 7; ++c) {
        auto *item = new QTableWidgetItem(TranslateText(QString::fromLatin1(DayNames[c])));
        item->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(0, c, item);
    }
    // Key presses go to the focused grid, not to this widget, so they are caught before the
    // table's own cursor handling sees them.
    StringGrid1->installEventFilter(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    SpinMonthPrev = Spin(this, "SpinMonthPrev", QStringLiteral("<"),
                         "Select previous/next month [Ctrl+PgUp/Ctrl+PgDn]");
    SpinMonthNext = Spin(this, "SpinMonthNext", QStringLiteral(">"),
                         "Select previous/next month [Ctrl+PgUp/Ctrl+PgDn]");
    SpinYearPrev = Spin(this, "SpinYearPrev", QStringLiteral("<"),
                        "Select previous/next year [Shift+Ctrl+PgUp/Shift+Ctrl+PgDn]");
    SpinYearNext = Spin(this, "SpinYearNext", QStringLiteral(">"),
                        "Select previous/next year [Shift+Ctrl+PgUp/Shift+Ctrl+PgDn]");
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SpinMonthPrev, 0, 0);
    layout->addWidget(Edit1, 0, 1);
    layout->addWidget(SpinMonthNext, 0, 2);
    layout->addWidget(SpinYearPrev, 0, 3);
    layout->addWidget(Edit2, 0, 4);
    layout->addWidget(SpinYearNext, 0, 5);
    layout->addWidget(StringGrid1, 1, 0, 1, 6);

    // cellClicked comes from the mouse; the setCurrentCell in DrawMonth does not raise it, so a
    // redraw cannot loop back into this handler.
    connect(StringGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int column) { StringGrid1MouseUp(row, column); });
    // A day shortened by SpinMonth becomes the new m_date: going from the 31st of January one
    // month forward and one back ends on the 28th or 29th, not the 31st.
    connect(SpinMonthPrev, &QToolButton::clicked, this,
            [this] { ChangeMonth(SpinMonth(m_date, -1)); });
    connect(SpinMonthNext, &QToolButton::clicked, this,
            [this] { ChangeMonth(SpinMonth(m_date, 1)); });
    connect(SpinYearPrev, &QToolButton::clicked, this,
            [this] { ChangeMonth(SpinYear(m_date, -1)); });
    connect(SpinYearNext, &QToolButton::clicked, this,
            [this] { ChangeMonth(SpinYear(m_date, 1)); });
}

// Counts on from the Sunday on or before day 1 in real date steps, so month lengths and leap years
// need no handling of their own. In a month that starts on Wednesday the offset is 3: row 0 begins
// three days before day 1, and day 1 lands in column 3.
TMonthCalendar::TMonthDays TMonthCalendar::MonthDays(const QDate &date)
{
    TMonthDays days{};
    const QDate first(date.year(), date.month(), 1);
    const int offset = first.dayOfWeek() % 7; // Sunday 0
    const QDate start = first.addDays(-offset);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            days[size_t(r)][size_t(c)] = start.addDays(r * 7 + c).day();
    return days;
}

// Works from number and position alone. A cell holds its latest possible day when day 1 is in
// column 0, which gives row x 7 + column - 6; a larger number is left over from the previous
// month. In row 5 the month's own days are 23 or more and the next month's 7 or less, so the limit
// of 21 parts them; in row 6 the limit is 28.
bool TMonthCalendar::IsNeighbourDay(int number, int row, int column)
{
    return number > row * 7 + column - 6 || number < row * 7 - 14;
}

QString TMonthCalendar::MonthName(int month)
{
    // The month indexes the table directly, so it must be 1 to 12; DrawMonth passes the month of a
    // date it has already checked.
    return TranslateText(QString::fromLatin1(MonthNames[month - 1]));
}

// Reverses the layout of MonthDays with rows counted from 1. In a month starting on Wednesday, row
// 1, column 0 is 3 days before day 1, and row 5, column 5 is -3 + 28 + 5 = 30 days after it, the
// 31st. A cell outside the six weeks returns current, which ChangeMonth does not report.
QDate TMonthCalendar::CellDate(const QDate &current, int row, int column)
{
    if (!current.isValid() || row < 1 || row > 6 || column < 0 || column > 6)
        return current;
    const QDate first(current.year(), current.month(), 1);
    return first.addDays(-(first.dayOfWeek() % 7) + (row - 1) * 7 + column);
}

QDate TMonthCalendar::KeyMove(const QDate &current, int key)
{
    // Every move is a step of days: across the week rows and into the neighbouring months;
    // Right on the last cell therefore reaches the first day of the following month.
    switch (key) {
    case Qt::Key_Left:
        return current.addDays(-1);
    case Qt::Key_Right:
        return current.addDays(1);
    case Qt::Key_Up:
        return current.addDays(-7);
    case Qt::Key_Down:
        return current.addDays(7);
    default:
        return current;
    }
}

void TMonthCalendar::DrawMonth(const QDate &date)
{
    if (!date.isValid())
        return;
    m_date = date;
    const TMonthDays days = MonthDays(date);
    const QPalette palette = StringGrid1->palette();
    for (int r = 1; r <= 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            const int number = days[size_t(r - 1)][size_t(c)];
            auto *item = StringGrid1->item(r, c);
            // Items are created on the first draw and reused afterwards; the table owns them.
            if (!item) {
                item = new QTableWidgetItem;
                StringGrid1->setItem(r, c, item);
            }
            item->setText(QStringLiteral("  ") + QString::number(number));
            item->setData(Qt::UserRole, number);
            item->setForeground(IsNeighbourDay(number, r, c)
                                    ? palette.color(QPalette::Disabled, QPalette::Text)
                                    : palette.color(QPalette::Active, QPalette::Text));
        }
    }
    // Position counted from the grid's first Sunday: the 15th of a month starting on Wednesday is
    // 3 + 15 - 1 = 17, so week 2, column 3, which is table row 3 once the heading row is added.
    const QDate first(date.year(), date.month(), 1);
    const int cell = first.dayOfWeek() % 7 + date.day() - 1;
    StringGrid1->setCurrentCell(1 + cell / 7, cell % 7);
    Edit1->setText(MonthName(date.month()));
    Edit2->setText(QString::number(date.year()));
}

void TMonthCalendar::ChangeMonth(const QDate &date)
{
    if (!date.isValid())
        return;
    // Must be compared before DrawMonth overwrites m_date. The callback runs last, so CurrentDate
    // already gives the new day inside it.
    const bool changed = date != m_date;
    DrawMonth(date);
    if (changed && OnDateChanged)
        OnDateChanged(date);
}

void TMonthCalendar::StringGrid1MouseUp(int row, int column)
{
    if (row < 1)
        return;
    ChangeMonth(CellDate(m_date, row, column));
}

void TMonthCalendar::StringGrid1KeyDown(int key)
{
    ChangeMonth(KeyMove(m_date, key));
}

bool TMonthCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        // Page keys are consumed whatever the modifiers, and without Ctrl they move nothing. Ctrl
        // with Shift is tested first because the plain Ctrl test would match it too.
        if (code == Qt::Key_PageUp || code == Qt::Key_PageDown) {
            const int step = code == Qt::Key_PageUp ? -1 : 1;
            if ((key->modifiers() & Qt::ControlModifier) && (key->modifiers() & Qt::ShiftModifier))
                ChangeMonth(SpinYear(m_date, step));
            else if (key->modifiers() & Qt::ControlModifier)
                ChangeMonth(SpinMonth(m_date, step));
            return true;
        }
        // Every key is the calendar's own but Tab, which goes on to the next control.
        if ((code == Qt::Key_Tab || code == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // Keys that stand for no move, Ctrl+Tab among them, come back from KeyMove as the same day
        // and so end here without a report.
        StringGrid1KeyDown(code);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
