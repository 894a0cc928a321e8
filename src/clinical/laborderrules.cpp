/*
 * Holds the rules behind lab orders: collection times, code and employee lookups, the review check
 * and the task posted for an order. The lookups work on cursors the caller passes in; they set the
 * index they need and leave the cursor moved. Times are whole numbers in 24-hour form, hour times
 * 100 plus minutes, and the task takes its dates from LabNow, whose clock can be replaced.
 */
#include "clinical/laborderrules.h"

#include "data/datasetrules.h"

namespace {

TLabClock &Clock()
{
    // Being local, the clock exists from its first use, whatever order static objects are set up
    // in.
    static TLabClock clock;
    return clock;
}

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

} // namespace

void SetLabClock(TLabClock clock)
{
    Clock() = std::move(clock);
}

QDateTime LabNow()
{
    // An empty clock means the system time, so setting an empty one restores it.
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

int TLabOrderRules::ReadCollectionTime(const QString &digits, const QString &amPm)
{
    bool ok = false;
    int value = digits.trimmed().toInt(&ok);
    if (!ok)
        value = 0;
    // 1230 AM becomes 30, 0130 PM becomes 1330, and 1230 PM stays. Unreadable digits count as 0,
    // which PM turns into 1200.
    if (amPm == u"AM" && value >= 1200)
        value -= 1200;
    else if (amPm == u"PM" && value < 1200)
        value += 1200;
    return value;
}

int TLabOrderRules::StepCollectionTime(int hhmm, int minutes)
{
    // Counts in minutes so that hours carry: 950 plus 15 gives 605 minutes, or 1005. The result
    // stops at the ends of the day: 2350 plus 15 gives 2359.
    const int total = std::clamp((hhmm / 100) * 60 + hhmm % 100 + minutes, 0, 23 * 60 + 59);
    return (total / 60) * 100 + total % 60;
}

TCollectionTime TLabOrderRules::ShowCollectionTime(int hhmm)
{
    TCollectionTime shown;
    // Decided before hhmm changes: 30 is shown as 1230, which would otherwise read as PM.
    shown.AmPm = hhmm >= 1200 ? QStringLiteral("PM") : QStringLiteral("AM");
    if (hhmm < 100)
        hhmm += 1200;
    else if (hhmm >= 1300)
        hhmm -= 1200;
    shown.Digits = QStringLiteral("%1").arg(hhmm, 4, 10, QLatin1Char('0'));
    return shown;
}

QStringList TLabOrderRules::ProcedureAlternatives(TTable &code, const QString &procedure)
{
    // The procedure itself comes first and is returned even when it is empty or not on file.
    QStringList list{procedure};
    code.SetIndexName(QStringLiteral("CODE"));
    if (procedure.isEmpty() || !code.FindKey({procedure}))
        return list;
    for (const char *name : {"ORD_ALT1", "ORD_ALT2", "ORD_ALT3", "ORD_ALT4"}) {
        const QString alternative = Text(code, name);
        if (!alternative.isEmpty())
            list << alternative;
    }
    return list;
}

QString TLabOrderRules::CodeField(TTable &code, const QString &procedure, const QString &field)
{
    code.SetIndexName(QStringLiteral("CODE"));
    // An unknown code and a blank field both give an empty text.
    if (procedure.isEmpty() || !code.FindKey({procedure}))
        return QString();
    return code.FieldByName(field).AsString().trimmed();
}

QString TLabOrderRules::ConnectionOfLab(TTable &connections, const QString &facility)
{
    connections.SetIndexName(QStringLiteral("FACILITY"));
    if (facility.isEmpty() || !connections.FindKey({facility}))
        return QString();
    return Text(connections, "CODE");
}

QString TLabOrderRules::ReviewerName(TTable &employee, const QString &code)
{
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    if (code.isEmpty() || !employee.FindKey({code}))
        return QString();
    QString name = Text(employee, "FIRSTNAME");
    const QString middle = Text(employee, "MIDDLE");
    // A blank middle name adds no second space.
    if (!middle.isEmpty())
        name += u' ' + middle;
    return name + u' ' + Text(employee, "LASTNAME");
}

QString TLabOrderRules::EmployeeTitle(TTable &employee, const QString &code)
{
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    if (code.isEmpty() || !employee.FindKey({code}))
        return QString();
    return Text(employee, "TITLE");
}

bool TLabOrderRules::ReviewedByOther(bool reviewed, const QString &reviewer,
                                     const QString &signedOn)
{
    // Codes differing only in case or outer blanks count as the same person; a blank reviewer
    // gives false.
    return reviewed && !reviewer.trimmed().isEmpty()
           && reviewer.trimmed().compare(signedOn.trimmed(), Qt::CaseInsensitive) != 0;
}

QString TLabOrderRules::OrderTaskText(const QString &description, const QString &procedure)
{
    // The cut covers the whole text, so a long description can push out the procedure.
    return (description + QStringLiteral(" (") + procedure + u')').left(40);
}

void TLabOrderRules::PostOrderTask(TTable &task, const TOrderTask &order)
{
    // Read once, so that the dates and the time agree even around midnight.
    const QDateTime now = LabNow();
    task.Append();
    try {
        Field(task, "EMPLOYEE").SetAsString(order.Admin);
        Field(task, "AUTHOR").SetAsString(order.Author);
        Field(task, "TASK").SetAsString(OrderTaskText(order.Description, order.Procedure));
        Field(task, "PRT_KEY").SetAsString(QStringLiteral("B"));
        Field(task, "PRIORITY").SetAsString(QStringLiteral("High"));
        Field(task, "NOTES").SetAsString(order.Instructions);
        Field(task, "PATIENT").SetAsString(order.Patient);
        Field(task, "REFTYPE").SetAsString(QStringLiteral("O"));
        Field(task, "REF").SetAsString(QString::number(order.Lab));
        Field(task, "DONE").SetAsString(QStringLiteral("N"));
        Field(task, "REMINDER").SetAsString(QStringLiteral("N"));
        Field(task, "DATE").SetAsDate(now.date());
        Field(task, "ASSIGNED").SetAsDate(now.date());
        // Milliseconds since midnight: 08:00 is stored as 28800000.
        Field(task, "CREATED").SetAsInteger(now.time().msecsSinceStartOfDay());
        AssignSyncKey(task, task);
        task.Post();
    } catch (...) {
        // Takes the table out of insert before the caller sees the error.
        task.Cancel();
        throw;
    }
}
