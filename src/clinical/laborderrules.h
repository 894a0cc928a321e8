#pragma once

#include "data/engine/table.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The clock of the lab orders (order dates, task dates and times); tests put a fixed one in.
using TLabClock = std::function<QDateTime()>;
void SetLabClock(TLabClock clock);
QDateTime LabNow();

// A collection time as the lab detail shows it: four digits of a 12-hour clock and "AM"
// or "PM".
struct TCollectionTime
{
    QString Digits;
    QString AmPm;
};

// What one order task holds; the rest of the row is fixed.
struct TOrderTask
{
    QString Admin;       // the order's ADMIN as posted
    QString Author;      // the signed-on employee
    QString Description; // the procedure's description
    QString Procedure;   // CPT
    QString Instructions;
    QString Patient;
    qint64 Lab = 0;
};

// The rules behind the lab detail, over cursors the caller owns.
class TLabOrderRules
{
public:
    // The typed hhmm (0 when not a number) as stored 24-hour time: "AM" takes 1200 off a
    // value of 1200 or more, "PM" adds 1200 to a value under 1200, neither leaves it.
    static int ReadCollectionTime(const QString &digits, const QString &amPm);
    // One step of minutes from a stored hhmm, held between 0000 and 2359.
    static int StepCollectionTime(int hhmm, int minutes);
    static TCollectionTime ShowCollectionTime(int hhmm);

    // The code itself, then its ORD_ALT1 to ORD_ALT4 that are not blank. code is a cursor on
    // Code; its index is set to "CODE".
    static QStringList ProcedureAlternatives(TTable &code, const QString &procedure);
    // A field of the Code row of procedure; empty when the code is not on file.
    static QString CodeField(TTable &code, const QString &procedure, const QString &field);
    // The CODE of the first lab connection of facility, empty when it has none. connections
    // is a cursor on LabConnection; its index is set to "FACILITY".
    static QString ConnectionOfLab(TTable &connections, const QString &facility);
    // FIRSTNAME, MIDDLE when not blank and LASTNAME of employee, empty when not on file.
    static QString ReviewerName(TTable &employee, const QString &code);
    // The TITLE of employee code, empty when not on file.
    static QString EmployeeTitle(TTable &employee, const QString &code);
    // The row's reviewed fields are closed to anyone but the employee who signed it off.
    static bool ReviewedByOther(bool reviewed, const QString &reviewer,
                                const QString &signedOn);

    // Appends and posts the order task to task (a cursor on Task), its time from LabNow().
    static void PostOrderTask(TTable &task, const TOrderTask &order);
    static QString OrderTaskText(const QString &description, const QString &procedure);
};
