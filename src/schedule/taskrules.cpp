/*
 * Keeps task rows consistent before they are posted and decides when a reminder is due. Apply
 * first rewrites the derived fields and then checks the codes, so a refused row has already been
 * changed in its edit buffer. Each code lookup opens a cursor for that call alone. Nothing here
 * posts: the caller puts the row in edit beforehand and posts or cancels it afterwards.
 */
#include "schedule/taskrules.h"

#include "data/engine/table.h"
#include "data/fileform.h"

#include <QTime>

namespace {

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

} // namespace

// The caller owns the cursor, and it closes with the pointer. The tag is set before opening, so
// FindKey searches by that tag's key.
std::unique_ptr<TTable> OwnCursor(const TTable &shared, const QString &tag)
{
    auto cursor = std::make_unique<TTable>(shared.Database());
    cursor->SetTableName(shared.TableName());
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

QString TTaskRules::PriorityWord(const QString &text)
{
    const QString first = text.trimmed().left(1).toUpper();
    if (first == u"C")
        return QStringLiteral("Critical");
    if (first == u"H")
        return QStringLiteral("High");
    if (first == u"M")
        return QStringLiteral("Medium");
    if (first == u"L")
        return QStringLiteral("Low");
    return {};
}

// Goes through PriorityWord, so "h" and "High" both give "B". Never feed the key back in as text:
// "C" stands for Medium here, but PriorityWord reads it as Critical.
QString TTaskRules::PriorityKey(const QString &text)
{
    const QString word = PriorityWord(text);
    if (word == u"Critical")
        return QStringLiteral("A");
    if (word == u"High")
        return QStringLiteral("B");
    if (word == u"Medium")
        return QStringLiteral("C");
    if (word == u"Low")
        return QStringLiteral("D");
    return QStringLiteral("Z");
}

void TTaskRules::Normalise(TTable &task)
{
    const QString priority = Text(task, "PRIORITY");
    task.FieldByName(QStringLiteral("PRIORITY")).SetAsString(PriorityWord(priority));
    task.FieldByName(QStringLiteral("PRT_KEY")).SetAsString(PriorityKey(priority));

    if (task.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger() != 2)
        task.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);

    // This has to precede the reminder test below: a completed task is switched to N and so
    // reaches the branch that clears both reminder fields.
    if (Text(task, "DONE") == u"Y")
        task.FieldByName(QStringLiteral("REMINDER")).SetAsString(QStringLiteral("N"));

    if (Text(task, "REMINDER") == u"Y") {
        // A task due on the 10th with 3 days' notice gets the 7th in REMIND_DAT. Without a due
        // date only REMIND_DAT is cleared; REMIND_DAY is kept.
        const QDate due = task.FieldByName(QStringLiteral("DATE")).AsDate();
        const int days = int(task.FieldByName(QStringLiteral("REMIND_DAY")).AsInteger());
        if (due.isValid())
            task.FieldByName(QStringLiteral("REMIND_DAT")).SetAsDate(ReminderDate(due, days));
        else
            task.FieldByName(QStringLiteral("REMIND_DAT")).Clear();
    } else {
        task.FieldByName(QStringLiteral("REMIND_DAY")).Clear();
        task.FieldByName(QStringLiteral("REMIND_DAT")).Clear();
    }
}

// The employee is checked first, so a row with two bad codes reports only the employee. An empty
// description is not tested here.
TTaskFault TTaskRules::CheckCodes(TTable &task)
{
    const QString employee = Text(task, "EMPLOYEE").trimmed();
    if (!employee.isEmpty() && !EmployeeExists(employee))
        return TTaskFault::InvalidEmployee;
    const QString patient = Text(task, "PATIENT").trimmed();
    if (!patient.isEmpty() && !PatientExists(patient))
        return TTaskFault::InvalidPatient;
    return TTaskFault::None;
}

TTaskFault TTaskRules::Apply(TTable &task)
{
    Normalise(task);
    return CheckCodes(task);
}

QString TTaskRules::FaultMessage(TTaskFault fault)
{
    switch (fault) {
    case TTaskFault::MissingDescription:
        return QStringLiteral("Missing task description.");
    case TTaskFault::InvalidEmployee:
        return QStringLiteral("Invalid employee entered.");
    case TTaskFault::InvalidPatient:
        return QStringLiteral("Invalid patient entered.");
    case TTaskFault::None:
        break;
    }
    return {};
}

void TTaskRules::MarkChanged(TTable &task)
{
    // A row at 1 stays at 1, so a new task is not turned into a changed one; 0 becomes 2.
    if (task.FieldByName(QStringLiteral("SYNC_STAT")).AsInteger() != 1)
        task.FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(2);
}

bool TTaskRules::CopyPatientParty(TTable &task)
{
    QString client;
    QString clientType;
    const QString patient = Text(task, "PATIENT").trimmed();
    // The lookup fills both locals in the same pass, and the task's fields are written only after
    // it has succeeded.
    if (patient.isEmpty() || !PatientExists(patient, &client, &clientType))
        return false;
    task.FieldByName(QStringLiteral("CLIENT")).SetAsString(client);
    task.FieldByName(QStringLiteral("CLIENTTYPE")).SetAsString(clientType);
    return true;
}

bool TTaskRules::EmployeeExists(const QString &code)
{
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty())
        return false;
    auto cursor = OwnCursor(*PracticeData().Employee, QStringLiteral("EMPLOYEE"));
    return cursor->FindKey({key});
}

bool TTaskRules::PatientExists(const QString &code, QString *client, QString *clientType)
{
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty() || key == u"0")
        return false;
    auto cursor = OwnCursor(*PracticeData().Patient, QStringLiteral("CODE"));
    if (!cursor->FindKey({key}))
        return false;
    // A row with PILOT_STAT 2 counts as unknown although its code is found. The output strings are
    // left untouched on every false answer.
    if (cursor->FieldByName(QStringLiteral("PILOT_STAT")).AsInteger() == 2)
        return false;
    if (client)
        *client = cursor->FieldByName(QStringLiteral("CLIENT")).AsString();
    if (clientType)
        *clientType = cursor->FieldByName(QStringLiteral("CLIENTTYPE")).AsString();
    return true;
}

QDate TTaskRules::ReminderDate(const QDate &due, int daysBefore)
{
    // With 0 days the result is the due date itself; addDays also crosses month ends.
    return due.addDays(-daysBefore);
}

// Calculates from DATE and REMIND_DAY rather than the stored REMIND_DAT. Whole days are compared:
// due on the 10th with 3 days' notice, it is due from the start of the 7th and on every later day
// while the reminder stays on.
bool TTaskRules::ReminderDue(TTable &task, const QDateTime &now)
{
    if (Text(task, "REMINDER") != u"Y")
        return false;
    const QDate due = task.FieldByName(QStringLiteral("DATE")).AsDate();
    // A reminder without a due date has nothing to wait for.
    if (!due.isValid())
        return true;
    const int days = int(task.FieldByName(QStringLiteral("REMIND_DAY")).AsInteger());
    return ReminderDate(due, days) <= now.date();
}

qint64 TTaskRules::MillisecondsSinceMidnight(const QDateTime &now)
{
    return now.time().msecsSinceStartOfDay();
}
