#include "emr/notetext.h"
#include "data/engine/table.h"
#include "emr/recordtext.h"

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

QString NoteListText(const QString &notes)
{
    const QStringList lines = WrapMemoLines(notes, 90);
    if (lines.isEmpty())
        return QString();
    QString text = lines.first().left(200);
    // Line breaks and blanks after the last word are no more text: a note that fits on
    // its first line shows whole, without dots.
    QString whole = notes;
    while (!whole.isEmpty() && whole.back().isSpace())
        whole.chop(1);
    if (text.size() < whole.size())
        text += QStringLiteral("...");
    return text.left(200);
}
