#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TTable;

// The anticipatory-guidance panel's rules: the age groups and the layout of the items.
namespace Guidance {

// The age-group texts of the panel's list and the AGE code of each; an item outside the
// list selects the oldest group.
QStringList AgeGroupTexts();
quint16 AgeGroupCode(int item);
// The group a patient of that age (whole months) opens on.
int AgeGroupItem(int months);

struct TItem
{
    QString Type;
    QString Desc;
    qint64 Sequence = 0;
};

// One row of the grid: a category heading on a category's first row, and one or two items.
struct TRow
{
    QString Category;
    TItem First;
    TItem Second; // Sequence 0: none
};

// The heading of a category: the four named ones indented, with their translated words;
// any other type as it stands followed by a colon.
QString CategoryHeading(const QString &type);
// Items in their order, two to a row, each category starting a row of its own.
QList<TRow> GridRows(const QList<TItem> &items);

// The visit whose marks are kept, as its Guidance rows record it.
struct TVisitMarks
{
    qint64 Visit = 0;
    QString Patient;
    QDate Date;
    quint16 Age = 0;
};

// One topic of the grid and whether it was reviewed at the visit.
struct TMark
{
    qint64 Sequence = 0;
    bool Reviewed = false;
};

// A topic of the age group reviewed at the visit: its Guidance row is on file (guidance on
// its VISIT index).
bool IsReviewed(TTable &guidance, qint64 visit, quint16 age, qint64 sequence);
// Brings the visit's Guidance rows of the age group in line with the marks, in their order:
// a reviewed topic gets its row, one not reviewed loses it; topics not marked are left.
void StoreMarks(TTable &guidance, const TVisitMarks &visit, const QList<TMark> &marks);

} // namespace Guidance
