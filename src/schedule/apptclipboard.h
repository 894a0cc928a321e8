#pragma once

#include <QByteArray>
#include <QString>

// A copied appointment as it travels between the group, week and day views: the row's
// fields and its four memos.
struct TApptClipboard
{
    QString Employee;   // 10
    int Day = 0;        // yyyymmdd
    int EndDay = 0;     // yyyymmdd
    int Time = 0;       // hhmm
    QString Desc;       // 40
    QString VisitType;  // 10
    QString Patient;    // 10
    QString Procedure;  // 10
    int Length = 0;
    int Status = 0;
    int Color = 0;
    int Repeat = 0;
    int Frequency = 0;
    int RepeatOn = 0;
    QString DayOfWeek;  // 10
    bool Alarm = false;
    int AlarmLead = 0;
    int AlarmUnit = 0;

    // The memo streams.
    QByteArray Notes;
    QByteArray Reason;
    QByteArray Resources;
    QByteArray Audit;
};
