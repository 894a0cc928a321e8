/*
 * Builds a practice with a fixed clock, seeded employees and a signed-on user, and gives the
 * schedule tests helpers that write and read its rows directly. Start creates the practice, opens
 * its form and replaces the global clocks and sign-on; Stop takes the clocks and registries back
 * before the form and the practice go. The clock lambdas capture the fixture, so it has to stay
 * alive until Stop. The free functions at the end work on the global file form and day book, so
 * they need a started fixture.
 */
#pragma once

#include "../data/fixturehelpers.h"

#include "data/audittrail.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "schedule/daybook.h"
#include "schedule/scheduleform.h"
#include "shell/maincommands.h"

#include <QtTest>

// A small practice for the appointment book: the provider DRA (15-minute slots from 800
// to 1700), the employees AB and XAB, the signed-on front desk FRONT1 and the clock at
// 01/15/2008 2:05 PM. Rows go in through cursors of their own, past every rule.
class TScheduleFixture
{
public:
    static constexpr int Day = 20080115;
    std::unique_ptr<TPracticeFixture> Practice;
    TFakeFileFormHost Host;
    std::unique_ptr<TFileForm> Form;
    // Both clock lambdas read this member at call time, so a test that changes it moves the date
    // clock and the audit clock together. SystemDate is a copy taken in Start and does not follow.
    QDateTime Now{QDate(2008, 1, 15), QTime(14, 5)};

    // On false for an unavailable practice, Practice stays in place so that the caller can still
    // read the reason, and no employee has been added.
    bool Start()
    {
        Practice = std::make_unique<TPracticeFixture>();
        if (!Practice->Unavailable().isEmpty())
            return false;
        Form = Practice->Start(Host);
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        SystemDate = Now;
        SetDateClock([this] { return Now.date(); });
        TAuditForm::SetClock([this] { return Now; });
        TAuditForm::SetSeparators(u'/', u':');
        ResetFormRegistry();
        ResetCommandActions();
        Add(*Form->Employee, {{"EMPLOYEE", "DRA"}, {"FIRSTNAME", "Ann"}, {"LASTNAME", "Reyes"},
                              {"SCHEDULE", true}, {"APPT_LEN", 15}, {"FIRST_APPT", 800},
                              {"LAST_APPT", 1700}, {"ADMIN", PaddedAdmin(QString())}});
        for (const char *code : {"AB", "XAB"})
            Add(*Form->Employee, {{"EMPLOYEE", code}, {"LASTNAME", code}, {"SCHEDULE", true},
                                  {"APPT_LEN", 15}, {"FIRST_APPT", 800}, {"LAST_APPT", 1700},
                                  {"ADMIN", PaddedAdmin(QString())}});
        AddEmployeeWithFeatures(*Form->Employee, QStringLiteral("FRONT1"), {131});
        AddEmployeeWithFeatures(*Form->Employee, QStringLiteral("FRONT2"), {});
        CurrentEmployee = QStringLiteral("FRONT1");
        return !Form->Aborted;
    }

    // The clocks go first because their lambdas point into this fixture; Form goes before
    // Practice, whose tables it uses.
    void Stop()
    {
        TAuditForm::SetClock({});
        SetDateClock({});
        ResetFormRegistry();
        ResetCommandActions();
        Form.reset();
        Practice.reset();
    }

    qint64 Add(TTable &shared, const QVariantMap &values)
    {
        return AddThroughOwnCursor(shared, values);
    }

    // A plain appointment of DRA's book on the fixture's day unless values say otherwise.
    qint64 AddAppt(int time, int length, const QString &desc, QVariantMap values = {})
    {
        // These three parameters overwrite entries of the same name in values; the fields below
        // are only defaults.
        values.insert(QStringLiteral("TIME"), time);
        values.insert(QStringLiteral("LENGTH"), length);
        values.insert(QStringLiteral("DESC"), desc);
        if (!values.contains(QStringLiteral("EMPLOYEE")))
            values.insert(QStringLiteral("EMPLOYEE"), QStringLiteral("DRA"));
        // Derived from EMPLOYEE, so it has to follow that default: with nothing given, the row
        // gets "DRA,".
        if (!values.contains(QStringLiteral("RESOURCES")))
            values.insert(QStringLiteral("RESOURCES"),
                          values.value(QStringLiteral("EMPLOYEE")).toString() + u',');
        if (!values.contains(QStringLiteral("DATE")))
            values.insert(QStringLiteral("DATE"), YMDToDate(Day));
        if (!values.contains(QStringLiteral("REPEAT")))
            values.insert(QStringLiteral("REPEAT"), 0);
        return Add(*Form->Appt, values);
    }

    void SetResource(const QString &code, const QVariantMap &values)
    {
        TTable cursor;
        CloneTableSettings(cursor, *Form->Employee);
        cursor.SetIndexName(QStringLiteral("EMPLOYEE"));
        cursor.Open();
        // A failed check here returns from this helper only; the calling test runs on, already
        // marked as failed.
        QVERIFY(cursor.FindKey({code}));
        cursor.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        cursor.Post();
    }

    // Practice option position 54: "D" locks whole days.
    static void SetDayLocks(bool on)
    {
        TPracticeOptionSet options;
        options.Load();
        QString text = options.Options().leftJustified(TPracticeOptionSet::Length, u' ');
        // Position 54 counts from one, hence index 53. The padding above makes sure that the index
        // exists even when the stored options are shorter.
        text[53] = on ? u'D' : u' ';
        options.SetOptions(text);
        QVERIFY(options.Save());
    }

    // The stored appointment row of a record number.
    QVariantMap Row(qint64 recno, const QStringList &fields)
    {
        TTable cursor;
        CloneTableSettings(cursor, *Form->Appt);
        cursor.Open();
        QVariantMap values;
        // An empty map tells the caller that the record is gone.
        if (!cursor.GotoRecord(recno))
            return values;
        for (const QString &field : fields) {
            const TField value = cursor.FieldByName(field);
            // Numbers come back as exact decimals; the tests compare whole numbers.
            const bool number = QByteArray(value.Value().typeName()).contains("Decimal");
            values.insert(field, number ? QVariant(value.AsInteger()) : value.Value());
        }
        return values;
    }

    // The book on DRA's day.
    static void Show(TDayBook &book, int day = Day)
    {
        book.Open();
        book.CurrentEmployee = QStringLiteral("DRA");
        book.CurrentDate = day;
        book.LoadRepeatAppts();
        book.ReadAppts();
    }
};

// The audit rows of the practice that carry the description.
inline int AuditRows(const QString &description)
{
    TTable audit;
    CloneTableSettings(audit, *FileForm->Audit);
    audit.Open();
    int count = 0;
    for (audit.First(); !audit.Eof(); audit.Next())
        count += audit.FieldByName("AUDIT_DESC").AsString() == description;
    return count;
}

inline QString Times(const TDayBook &book)
{
    QStringList times;
    for (int i = 1; i <= book.SlotCount; ++i)
        times << QString::number(book.DaySlots[size_t(i)].Time);
    return times.join(u' ');
}

// Times are clock numbers such as 845, so the step goes through AddMinutes: plain addition of 15
// would give 860, which is no time.
inline QString TimeRange(int from, int to, int step = 15)
{
    QStringList times;
    for (int t = from; t <= to; t = AddMinutes(t, step))
        times << QString::number(t);
    return times.join(u' ');
}

// The registered day book on DRA's day.
inline TScheduleForm *OpenBook(int day = TScheduleFixture::Day)
{
    EnsureRegisteredForm(4);
    // Employee and day are set before FormSetup so that the window is set up for them.
    ScheduleForm->CurrentEmployee = QStringLiteral("DRA");
    ScheduleForm->CurrentDate = day;
    ScheduleForm->FormSetup();
    return ScheduleForm;
}

// The book's first slot at the time, free or not; 0 when there is none.
inline int Row(TScheduleForm *book, int time, bool free)
{
    // Slots count from 1, which leaves 0 free to mean "none". When several slots share the time,
    // the first with the wanted state wins.
    for (int i = 1; i <= book->Book.SlotCount; ++i)
        if (book->Book.DaySlots[size_t(i)].Time == time
            && book->Book.DaySlots[size_t(i)].IsFree() == free)
            return i;
    return 0;
}
