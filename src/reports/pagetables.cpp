#include "reports/pagetables.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"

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
    TDatabase *db = table.Database();
    if (!db)
        throw EDatabaseError(QStringLiteral("The page table has no database"));
    RemovePageTable(table);
    TSqlDriver &driver = db->Driver();
    QString lastError;
    for (int number = 0; number <= 99; ++number) {
        const QString name = PageTableName(number);
        if (HeldNames().contains({db, name}))
            continue;
        if (!driver.TryLockTable(name, true))
            continue; // another workstation's report form has it open
        try {
            if (db->TableExists(name))
                db->DeleteTable(name); // left behind by a program that stopped
            db->CreateTable(name, PageTableFields(),
                            {TIndexDef{QStringLiteral("PAGE"), QStringLiteral("PAGE;ITEM")}});
            table.SetTableName(name);
            table.SetExclusive(true);
            table.SetIndexName(QStringLiteral("PAGE"));
            table.Open();
        } catch (const EDatabaseError &error) {
            // A program that does not take the name's lock may have made it meanwhile.
            lastError = error.Message();
            driver.UnlockTable(name, true);
            continue;
        }
        // The open table holds its own exclusive lock now.
        driver.UnlockTable(name, true);
        HeldNames().insert({db, name});
        return;
    }
    throw EDatabaseError(lastError.isEmpty()
                             ? QStringLiteral("All page tables report00 to report99 are in use")
                             : lastError);
}

void RemovePageTable(TTable &table)
{
    TDatabase *db = table.Database();
    const QString name = table.SqlName();
    if (!db || name.isEmpty() || !HeldNames().contains({db, name}))
        return;
    // The name stays locked from the close to the delete, so another workstation cannot
    // take it and have its new table deleted by this one.
    const bool locked = db->Driver().TryLockTable(name, true);
    table.Close();
    try {
        if (locked && db->TableExists(name))
            db->DeleteTable(name);
    } catch (const EDatabaseError &) {
        // Left for the next report form that takes the name: it deletes it first.
    }
    if (locked)
        db->Driver().UnlockTable(name, true);
    HeldNames().remove({db, name});
}
