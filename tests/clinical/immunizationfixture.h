/*
 * Gives each immunization test a practice of its own, fills its schedule, patient and immunization
 * tables, and reads the resulting rows back for comparison. Start has to succeed before the other
 * members that reach the form are used, and Stop ends the practice and puts the date clock back.
 * Rows are written and read through short-lived cursors that take their settings from the form's
 * tables, so a test doesn't move the tables the form itself works with.
 */
#pragma once

#include "../data/fixturehelpers.h"
#include "../data/practicefixture.h"

#include "clinical/immunizationschedule.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"

#include <QtTest>

// One row of Immunization as the tests compare it.
struct TImmRow
{
    QString Status;
    QString Code;
    QDate DueDate;
    bool IsDue = false;
    QString Desc;
    // The cursor's record number when the row was read; Rows does not sort by it.
    qint64 Recno = 0;
};

// A practice of its own per test with a small schedule written through cursors of the
// tests' own, so the data module's tables start untouched.
class TImmunizationPractice
{
public:
    // Returns an empty string on success, otherwise the reason the test can't run. When the
    // fixture is unavailable it returns before a form exists, so Form() must not be called then.
    QString Start()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        const QString why = m_fixture->Unavailable();
        if (!why.isEmpty())
            return why;
        m_form = m_fixture->Start(m_host);
        if (m_form->Aborted)
            return QStringLiteral("the practice did not open");
        // A new practice starts with the shipped schedule; these tests build their own.
        ClearRows(*m_form->ImmLookup);
        ClearRows(*m_form->ImmSchedule);
        ClearImmunizationSchedule();
        return {};
    }
    // Releases the form before the fixture that started it. The clock is set through a free
    // function and would outlast this object, so a day fixed by SetToday is dropped here.
    void Stop()
    {
        ClearImmunizationSchedule();
        SetDateClock({});
        m_form.reset();
        m_fixture.reset();
    }
    TFileForm &Form() { return *m_form; }
    TPracticeFixture &Fixture() { return *m_fixture; }

    // The shared table only lends its settings, which must be copied before Open. The cursor
    // closes with the scope, so each call adds one row and leaves nothing open.
    static void Add(TTable &shared, const QVariantMap &values)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        AddRow(cursor, values);
    }

    void AddVaccine(const QString &code, const QString &desc, const QString &type,
                    const QString &sex = QStringLiteral("B"), bool onCertificate = true)
    {
        Add(*m_form->ImmLookup, {{"CODE", code}, {"DESC", desc}, {"TYPE", type}, {"SEX", sex},
                                 {"ON_IMM_CERT", onCertificate}});
    }
    // A dose: unit of DUE_AGE and YOUNGER, basis, base code, interval and its unit.
    void AddDose(const QString &code, int seq, const QString &desc, const QString &dateFact,
                 int dueAge, int younger, const QString &basis = QStringLiteral("N"),
                 const QString &baseCode = {}, int interval = 0,
                 const QString &intervalFact = QStringLiteral("M"))
    {
        Add(*m_form->ImmSchedule,
            {{"CODE", code}, {"SEQ_NUM", seq}, {"DESC", desc}, {"DATE_FACT", dateFact},
             {"DUE_AGE", dueAge}, {"YOUNGER", younger}, {"BASIS", basis},
             {"BASE_CODE", baseCode}, {"INTERVAL", interval}, {"INTERVAL_FACT", intervalFact}});
    }
    // The series TV: dose 1 at 2 months from birth, dose 2 two months after it and not
    // before 4 months, both while younger than 24 months.
    void AddTwoDoseSeries()
    {
        AddVaccine(QStringLiteral("TV"), QStringLiteral("Test vaccine"), QStringLiteral("S"));
        AddDose(QStringLiteral("TV"), 1, QStringLiteral("Test vaccine #1"),
                QStringLiteral("Months"), 2, 24);
        // The base code is the vaccine code followed by the dose number: TV and 1 give TV1, the
        // dose added just above.
        AddDose(QStringLiteral("TV"), 2, QStringLiteral("Test vaccine #2"),
                QStringLiteral("Months"), 4, 24, QStringLiteral("S"), QStringLiteral("TV1"), 2,
                QStringLiteral("M"));
    }

    void AddPatient(const QString &code, const QDate &birth, const QString &sex = {},
                    const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},      {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                           {"CLIENTTYPE", "S"}, {"CLIENT", code},    {"SEX", sex}};
        // An invalid date leaves BIRTHDATE out of the row altogether, which is how a test gets a
        // patient without one.
        if (birth.isValid())
            values.insert(QStringLiteral("BIRTHDATE"), birth);
        // Inserted last, so a value in more replaces the default of the same name, such as another
        // LASTNAME.
        values.insert(more);
        Add(*m_form->Patient, values);
    }
    // A cursor on the patient, as the EMR and the patient file hand one in.
    std::unique_ptr<TTable> PatientCursor(const QString &code)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Patient);
        // FindKey searches the active index, so CODE must be chosen before the lookup below.
        cursor->SetIndexName(QStringLiteral("CODE"));
        cursor->Open();
        // Ends the whole test program rather than hand back a cursor on some other row.
        if (!cursor->FindKey({code}))
            qFatal("no patient %s", qPrintable(code));
        return cursor;
    }
    // The caller owns this cursor, and its position is independent of the form's table.
    std::unique_ptr<TTable> View()
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Immunization);
        cursor->Open();
        return cursor;
    }

    void AddImmunization(const QVariantMap &values)
    {
        Add(*m_form->Immunization, values);
    }
    void AddGiven(const QString &patient, const QString &code, const QDate &date,
                  const QVariantMap &more = {})
    {
        // Both dates start out equal; a test that needs a different due date passes DUE_DATE in
        // more.
        QVariantMap values{{"PATIENT", patient}, {"STATUS", "1"}, {"IMM_CODE", code},
                           {"DATE", date},       {"DUE_DATE", date}, {"POSTED", true}};
        values.insert(more);
        AddImmunization(values);
    }

    // Every row of the patient (or of every patient with an empty code), in status, code
    // and due-date order.
    QList<TImmRow> Rows(const QString &patient = {}, const QString &status = {})
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_form->Immunization);
        cursor.Open();
        QList<TImmRow> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            const auto text = [&cursor](const char *name) {
                return cursor.FieldByName(QLatin1String(name)).AsString().trimmed();
            };
            // The stored text is trimmed but the argument is not, so pass codes without padding.
            // An empty argument turns its filter off.
            if (!patient.isEmpty() && text("PATIENT") != patient)
                continue;
            if (!status.isEmpty() && text("STATUS") != status)
                continue;
            // The values are matched to the fields of TImmRow by position, so both orders must
            // change together.
            rows.append({text("STATUS"), text("IMM_CODE"),
                         cursor.FieldByName(QStringLiteral("DUE_DATE")).AsDate(),
                         cursor.FieldByName(QStringLiteral("IS_DUE")).AsBoolean(), text("DESC"),
                         cursor.RecNo()});
        }
        // Status and code compare as text, so "10" comes before "2". Rows equal in all three
        // values may come in either order.
        std::sort(rows.begin(), rows.end(), [](const TImmRow &a, const TImmRow &b) {
            return std::tie(a.Status, a.Code, a.DueDate) < std::tie(b.Status, b.Code, b.DueDate);
        });
        return rows;
    }
    // Counts the rows of all patients, through a newly opened cursor.
    int RowCount()
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_form->Immunization);
        cursor.Open();
        return cursor.RecordCount();
    }

    static void SetToday(const QDate &day)
    {
        // The day is captured by value because the clock is still called after this function has
        // returned.
        SetDateClock([day] { return day; });
    }

private:
    // Members are destroyed in reverse order: the form first, then the host it was started with,
    // then the fixture. Keep this order.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
};

// A macro because QSKIP returns from the function it stands in; inside a helper function it would
// leave only the helper and the test would run on.
#define QUIL_START_IMMUNIZATIONS(practice)                                                    \
    do {                                                                                      \
        const QString why = (practice).Start();                                               \
        if (!why.isEmpty())                                                                   \
            QSKIP(qPrintable(why));                                                           \
    } while (false)
