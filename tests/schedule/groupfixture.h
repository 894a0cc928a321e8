#pragma once

#include "schedulefixture.h"

#include "schedule/apptviewcommands.h"
#include "schedule/groupschedule.h"

#include <QProcess>

#include <memory>

// The group schedule's practice: besides the day book's fixture, the employees A, B, C
// (8:00 to 17:00 in 15-minute rows) and DRB, and the day Wednesday 5 March 2008.
class TGroupFixture : public TScheduleFixture
{
public:
    static constexpr int GroupDay = 20080305;

    bool Start()
    {
        if (!TScheduleFixture::Start())
            return false;
        for (const char *code : {"A", "B", "C", "DRB"})
            Add(*Form->Employee, {{"EMPLOYEE", code}, {"FIRSTNAME", QString::fromLatin1(code)},
                                  {"LASTNAME", "Lee"}, {"SCHEDULE", true}, {"APPT_LEN", 15},
                                  {"FIRST_APPT", 800}, {"LAST_APPT", 1700},
                                  {"ADMIN", PaddedAdmin(QString())}});
        return !Form->Aborted;
    }

    // A plain appointment in employee's book on the group's day unless values say otherwise.
    qint64 AddAt(const QString &employee, int time, int length, const QString &desc,
                 QVariantMap values = {})
    {
        values.insert(QStringLiteral("EMPLOYEE"), employee);
        if (!values.contains(QStringLiteral("DATE")))
            values.insert(QStringLiteral("DATE"), YMDToDate(GroupDay));
        return AddAppt(time, length, desc, values);
    }

    // Another workstation (this program started again) holding one row of shared in edit
    // until it is killed.
    std::unique_ptr<QProcess> Hold(TTable &shared, qint64 recno)
    {
        return Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_TABLE", shared.TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
    }

    // The ScheduleLock row of the employee's day (added when missing).
    qint64 LockRow(const QString &employee, int day)
    {
        TTable cursor;
        CloneTableSettings(cursor, *Form->ScheduleLock);
        cursor.SetIndexName(QStringLiteral("KEY"));
        cursor.Open();
        if (!cursor.FindKey({0, employee, YMDToDate(day)})) {
            cursor.Append();
            cursor.FieldByName("REPEAT").SetAsInteger(0);
            cursor.FieldByName("EMPLOYEE").SetAsString(employee);
            cursor.FieldByName("DATE").SetAsDate(YMDToDate(day));
            cursor.Post();
        }
        return cursor.RecNo();
    }

    // True when another workstation can take the employee's day now.
    bool DayFree(const QString &employee, int day)
    {
        auto other = Hold(*Form->ScheduleLock, LockRow(employee, day));
        // Stopped only once its session is gone, so the day is not left held by the probe.
        return other && Practice->Engine().StopChild(*other);
    }

    int ApptRows()
    {
        TTable cursor;
        CloneTableSettings(cursor, *Form->Appt);
        cursor.Open();
        return cursor.RecordCount();
    }

    // The group's rules on the columns given, read for day.
    static void Read(TGroupSchedule &group, const QStringList &codes, int day = GroupDay)
    {
        group.Prompts = &ApptViewCommands::MessagePrompts();
        group.Open();
        std::vector<TGroupEmployee> employees;
        for (const QString &code : codes) {
            TGroupEmployee employee;
            employee.Code = code;
            employees.push_back(employee);
        }
        group.SetColumns(employees);
        group.CurrentDate = day;
        group.LoadRepeatAppts();
        group.ReadAppts();
    }
};

// The row times of a group, joined by blanks.
inline QString RowTimes(const TGroupSchedule &group)
{
    QStringList times;
    for (int r = 1; r < group.RowCount(); ++r)
        times << QString::number(group.GroupRowTimes[size_t(r)]);
    return times.join(u' ');
}

// The descriptions of one column, row by row ("-" for an empty cell).
inline QString Column(const TGroupSchedule &group, int column)
{
    QStringList cells;
    for (int r = 1; r < group.RowCount(); ++r) {
        const QString desc = group.Cell(column, r).Desc;
        cells << (desc.isEmpty() ? QStringLiteral("-") : desc);
    }
    return cells.join(u'|');
}

// The first row of a column whose cell has the description; 0 when none.
inline int RowOf(const TGroupSchedule &group, int column, const QString &desc)
{
    for (int r = 1; r < group.RowCount(); ++r)
        if (group.Cell(column, r).Desc == desc)
            return r;
    return 0;
}
