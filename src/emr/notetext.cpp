#include "emr/notetext.h"
#include "data/engine/table.h"

QString NoteTimeText(int hhmm)
{
    int hour = hhmm / 100;
    if (hour > 12)
        hour -= 12;
    return QString::asprintf("%2.2d:%2.2d %s", hour, hhmm % 100, hhmm > 1199 ? "PM" : "AM");
}

QString NoteProviderName(TTable &employee, const QString &code)
{
    if (code.trimmed().isEmpty() || !employee.FindKey({code}))
        return code;
    const QString first = employee.FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed();
    QString name = employee.FieldByName(QStringLiteral("LASTNAME")).AsString().trimmed();
    if (!first.isEmpty())
        name += QStringLiteral(", ") + first.left(1);
    return name.trimmed().isEmpty() ? code : name;
}
