#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

} // namespace Guidance
