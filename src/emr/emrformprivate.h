#pragma once

#include "data/engine/table.h"
#include "data/tableservices.h"
#include "emr/growthpercentiles.h"
#include "framework/dateroutines.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/stringgrid.h"

#include <QString>
#include <QStringList>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

class QEvent;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFieldBinder;

#include <functional>
#include <memory>

#include <optional>

// What the EMR screen's source files share.
namespace EMRFormDetail {

// The check-in list is read again this often (milliseconds); a task created less than
// this long ago is new.
constexpr int TimerInterval = 20000;

inline TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

inline QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// The row is being edited or inserted.
inline bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

// A cursor of the screen's own over a practice table, in the order of index: made at the
// first use, and opened again after the screen closed its cursors.
inline TTable &OwnCursor(std::unique_ptr<TTable> &cursor, const TTable &shared,
                         const QString &index)
{
    if (!cursor)
        cursor = std::make_unique<TTable>();
    if (!cursor->Active()) {
        CloneTableSettings(*cursor, shared);
        cursor->SetIndexName(index);
        cursor->Open();
    }
    return *cursor;
}

// A table of the window or of one of its panels, found by its name.
inline TTable *OwnTable(QObject *owner, const char *name)
{
    auto *table = new TTable(nullptr, owner);
    table->setObjectName(QLatin1String(name));
    return table;
}

// A cursor over a practice table for a new use of the window: closed, set up like source
// and opened again on the index.
inline void ReopenCursor(TTable &table, TTable &source, const char *index)
{
    table.Close();
    CloneTableSettings(table, source);
    table.SetIndexName(QLatin1String(index));
    table.Open();
}

// A grid cell of a date field: the short date, blank for none.
inline QString DateCell(TTable &table, const char *field)
{
    const QDate date = Field(table, field).AsDate();
    return date.isValid() ? DateToShortText(date) : QString();
}

inline QString InUseMessage()
{
    return QStringLiteral("Patient already in use on another station.");
}

// The lookup list of one type for one pick: the chosen code, or none. A pick-only list lets
// nothing be added, changed or deleted from it.
std::optional<QString> PickLookupCode(const QString &type, bool pickOnly = false);
// The employee list for one pick: the chosen employee's code, or none.
std::optional<QString> PickEmployee();

// Fills a grid with a row per record of the table, from its first, and puts the table
// back on the record it stood on; recnos receives the record number of each row.
inline void LoadTableRows(QTableWidget *grid, TTable &table, QList<qint64> &recnos,
                          const std::function<QStringList(TTable &)> &row)
{
    // A row in edit keeps the grid as it is: reading the table would move it.
    if (table.Active() && table.State() != TDataSetState::Browse)
        return;
    const QSignalBlocker blocker(grid);
    grid->setRowCount(0);
    recnos.clear();
    if (!table.Active())
        return;
    const qint64 recno = table.RecNo();
    int selected = -1;
    for (table.First(); !table.Eof(); table.Next()) {
        const QStringList texts = row(table);
        const int r = grid->rowCount();
        grid->insertRow(r);
        for (int c = 0; c < texts.size() && c < grid->columnCount(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(texts.at(c)));
        recnos.append(table.RecNo());
        if (table.RecNo() == recno)
            selected = r;
    }
    if (recno > 0)
        table.GotoRecord(recno);
    else
        table.First();
    if (selected >= 0)
        grid->selectRow(selected);
}

// The common date keys in a date edit bound through binder: Shift+Up and Shift+Down, F5,
// "+" and "-". prepare puts the row into edit first. True when the key was one of them.
bool HandleDateKey(QLineEdit *edit, QEvent *event, TFieldBinder &binder,
                   const std::function<void()> &prepare);

// The calendar and the two spin buttons beside a date edit bound through binder, named
// "SpeedButton" + name, "SpinButton" + name + "Up" and ... "Down". prepare puts the row into
// edit and answers whether it may change; the date then moves a day or takes the pick.
struct TDateButtons
{
    QWidget *Box = nullptr;
    QToolButton *Calendar = nullptr;
    QToolButton *Up = nullptr;
    QToolButton *Down = nullptr;
};
TDateButtons MakeDateButtons(QWidget *parent, const QString &name, QLineEdit *edit,
                             TFieldBinder &binder, const std::function<bool()> &prepare);

// A row of push buttons, each named, captioned and connected to its action.
struct TPanelButton
{
    QPushButton **Button;
    const char *Name;
    const char *Caption;
    std::function<void()> Click;
};
QHBoxLayout *PanelButtonRow(QWidget *panel, const QList<TPanelButton> &buttons);

// Shows in the label the patient's percentile for a measure, or nothing when not shown.
// Closing the window empties the controls after the patient row has closed: nothing then.
inline void ShowPercentile(QLabel *label, bool shown, TGrowthLookup lookup, TTable &chart,
                           TTable &patient, double ageMonths, double value)
{
    const bool known = shown && patient.Active();
    label->setText(known ? PercentilePlaceText(lookup, chart, Text(patient, "SEX"), ageMonths,
                                               value)
                         : QString());
}

// A form of captioned lines: the caption, then up to three controls, one line each.
class TCaptionedLines
{
public:
    explicit TCaptionedLines(QGridLayout *grid) : m_grid(grid) {}
    void Add(const QString &caption, QWidget *a, QWidget *b = nullptr, QWidget *c = nullptr);
    int &Row() { return m_row; }

private:
    QGridLayout *m_grid;
    int m_row = 0;
};

// A read-only grid of whole rows with the column titles.
inline QTableWidget *RowGrid(QWidget *parent, const char *name, const QStringList &titles)
{
    auto *grid = new TStringGrid(0, int(titles.size()), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(20);
    return grid;
}

// The list grid's columns.
enum { ColDateTime, ColName, ColProvider, ColVisitType, ColRoom, ColStatus, ColumnCount };

} // namespace EMRFormDetail
