#include "reports/pagetables.h"

#include "data/engine/table.h"
#include "data/tableservices.h"

#include <QSet>

namespace {

// The page tables held by report forms of this program, by connection. Table locks count
// per connection, so two forms on one connection cannot tell each other's names by the
// lock alone.
QSet<QPair<const TDatabase *, QString>> &HeldNames()
{
    static QSet<QPair<const TDatabase *, QString>> names;
    return names;
}

QString PageTableName(int number)
{
    return QStringLiteral("report%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

TFieldDefs PageTableFields()
{
    const auto integer = [](const char *name) {
        return TFieldDef{QLatin1String(name), TFieldKind::Integer, 0, 0};
    };
    const auto floating = [](const char *name) {
        return TFieldDef{QLatin1String(name), TFieldKind::Numeric, 15, 4};
    };
    return {
        integer("PAGE"),
        integer("CODE"),
        integer("ITEM"),
        integer("TYPE"),
        integer("COL"),
        integer("ROW"),
        integer("WIDTH"),
        integer("HEIGHT"),
        integer("STYLE"),
        integer("FONT"),
        {QStringLiteral("TEXT"), TFieldKind::Char, PageTableTextLength, 0},
        {QStringLiteral("PASSWORD"), TFieldKind::Char, 20, 0},
        {QStringLiteral("RICHTEXT"), TFieldKind::Memo, 0, 0},
        integer("JUSTIFY"),
        integer("PRN_COLOR"),
        integer("PRE_COLOR"),
        floating("PIX_COL"),
        floating("PIX_ROW"),
        floating("PIX_WIDTH"),
        {QStringLiteral("PICTURE"), TFieldKind::Image, 0, 0},
    };
}

void CreatePageTable(TTable &table)
{
    RemovePageTable(table);
    TDatabase *db = table.Database();
    const QString name = CreateNumberedWorkTable(
        table, PageTableName, PageTableFields(),
        TIndexDef{QStringLiteral("PAGE"), QStringLiteral("PAGE;ITEM")},
        QStringLiteral("All page tables report00 to report99 are in use"),
        [db](const QString &name) { return HeldNames().contains({db, name}); });
    HeldNames().insert({db, name});
}

void RemovePageTable(TTable &table)
{
    TDatabase *db = table.Database();
    const QString name = table.SqlName();
    if (!db || name.isEmpty() || !HeldNames().contains({db, name}))
        return;
    DropNumberedWorkTable(table);
    HeldNames().remove({db, name});
    // The name may go to another form next; this component must not drop that one's table
    // when it is removed again (a closed form is removed once more when it is deleted).
    table.SetTableName(QString());
}
