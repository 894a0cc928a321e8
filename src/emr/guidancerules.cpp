/*
 * Keeps the guidance rules apart from the widgets: an age picks a list position, the position
 * gives a code, and the code is part of the key under which a visit's marks are found. Topics are
 * laid out two to a row, and a mark is stored as a row's presence, not as a value in it.
 */
#include "emr/guidancerules.h"

#include "data/engine/table.h"
#include "framework/messagedlg.h"

namespace Guidance {

namespace {

struct TAgeGroup
{
    const char *Text;
    quint16 Code;
    int FromMonths;
};

// AgeGroupItem relies on FromMonths rising from entry to entry.
const TAgeGroup AgeGroups[] = {
    {"0  to 1 Month", 1, 0},       {"2 Months", 2, 2},         {"4 Months", 4, 4},
    {"6 Months", 6, 6},            {"9 Months", 9, 9},         {"12 Months", 12, 12},
    {"15 Months", 15, 15},         {"18 Months", 18, 18},      {"24 Months", 24, 24},
    {"36 to 48 Months", 36, 36},   {"5 to 10 Years", 60, 60},  {"11 to 13 Years", 132, 132},
    {"14 to 18 Years", 168, 168},
};
constexpr int AgeGroupCount = int(std::size(AgeGroups));

} // namespace

QStringList AgeGroupTexts()
{
    QStringList texts;
    for (const TAgeGroup &group : AgeGroups)
        texts.append(QLatin1String(group.Text));
    return texts;
}

quint16 AgeGroupCode(int item)
{
    // The last item also leaves here, with the same 168 the table gives it; a list with nothing
    // chosen passes -1.
    if (item < 0 || item >= AgeGroupCount - 1)
        return 168;
    return AgeGroups[item].Code;
}

// The last group whose start is reached wins: 50 months passes 36 but not 60 and gives item 9. A
// negative age stays at item 0.
int AgeGroupItem(int months)
{
    int item = 0;
    for (int i = 0; i < AgeGroupCount; ++i)
        if (months >= AgeGroups[i].FromMonths)
            item = i;
    return item;
}

QString CategoryHeading(const QString &type)
{
    static const std::pair<const char *, const char *> named[] = {
        {"DIET", "Diet:"},
        {"DEV", "Development:"},
        {"SAFETY", "Safety:"},
        {"MEDED", "Medical Education:"},
    };
    const QString trimmed = type.trimmed();
    for (const auto &[code, word] : named)
        if (trimmed == QLatin1String(code))
            return QStringLiteral("    ") + TranslateText(QLatin1String(word));
    return trimmed + u':';
}

// secondBlock is true while the last row's second place is free. Types A, A, A, B give A with A,
// then A alone without a heading, then B on a new row.
QList<TRow> GridRows(const QList<TItem> &items)
{
    QList<TRow> rows;
    QString category;
    bool secondBlock = false;
    for (const TItem &item : items) {
        const QString type = item.Type.trimmed();
        if (rows.isEmpty() || type != category) {
            TRow row;
            row.Category = CategoryHeading(type);
            row.First = item;
            rows.append(row);
            category = type;
            secondBlock = true;
        } else if (secondBlock) {
            rows.last().Second = item;
            secondBlock = false;
        } else {
            TRow row;
            row.First = item;
            rows.append(row);
            secondBlock = true;
        }
    }
    return rows;
}

bool IsReviewed(TTable &guidance, qint64 visit, quint16 age, qint64 sequence)
{
    return guidance.Active() && guidance.FindKey({visit, age, sequence});
}

// A reviewed topic already on file is passed over, so its row keeps its first date. Delete acts on
// the row FindKey has just found.
void StoreMarks(TTable &guidance, const TVisitMarks &visit, const QList<TMark> &marks)
{
    for (const TMark &mark : marks) {
        if (mark.Sequence <= 0)
            continue;
        const bool found = guidance.FindKey({visit.Visit, visit.Age, mark.Sequence});
        if (mark.Reviewed) {
            if (found)
                continue;
            guidance.Append();
            guidance.FieldByName(QStringLiteral("VISIT")).SetAsInteger(visit.Visit);
            guidance.FieldByName(QStringLiteral("PATIENT")).SetAsString(visit.Patient);
            guidance.FieldByName(QStringLiteral("DATE")).SetAsDate(visit.Date);
            guidance.FieldByName(QStringLiteral("AGE")).SetAsInteger(visit.Age);
            guidance.FieldByName(QStringLiteral("SEQUENCE")).SetAsInteger(mark.Sequence);
            guidance.Post();
        } else if (found) {
            guidance.Delete();
        }
    }
}

} // namespace Guidance
