#include "schedule/apptrows.h"

#include "data/fileform.h"
#include "data/tableservices.h"

namespace {

// More than a busy day's appointments or a practice's masters: one statement each.
constexpr int ReadAhead = 4096;
// The largest rule kind a REPEAT of four digits can hold.
constexpr int LastRepeatKind = 9999;

} // namespace

namespace ApptRows {

void Open(TTable &rows)
{
    if (rows.Active())
        return;
    CloneTableSettings(rows, *PracticeData().Appt);
    rows.SetIndexName(QStringLiteral("DATE"));
    rows.SetFilter(QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)"));
    rows.SetFiltered(true);
    rows.Open();
    // After the open, whose first window is all it needs of the whole table.
    rows.SetReadAhead(ReadAhead);
}

void Days(TTable &rows, const QDate &from, const QDate &to)
{
    rows.SetRange({0, from}, {0, to});
}

void Masters(TTable &rows)
{
    rows.SetRange({1}, {LastRepeatKind});
}

} // namespace ApptRows
