/*
 * Numbers new schedule rows, fills the fields that follow from others, tells whether a vaccine
 * code is still in use, and deletes a code with its schedule. The SQL lookups share the data
 * module's one query, closed before and after use, so one lookup must end before the next begins.
 * Deleting does not test for use itself; ImmunizationCodeUse has to be asked first.
 */
#include "clinical/immschedulerules.h"

#include "clinical/immunizationschedule.h"
#include "data/engine/database.h"
#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

#include <functional>

const QStringList ScheduleTypeCodes{QStringLiteral("S"), QStringLiteral("R"),
                                    QStringLiteral("N")};

namespace {

constexpr int VaccineCodeWidth = 10;

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// An empty text passes, which is how GivenOrApproved accepts a code that carries no dose number.
bool OnlyDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whether a given or approved row of any patient carries the vaccine code, alone or
// followed by a dose number: a keyed range per status on the IMM_CODE tag.
bool GivenOrApproved(const QString &code)
{
    // A cursor of its own, so the data module's index, range and position stay as they were.
    TTable rows;
    CloneTableSettings(rows, *PracticeData().Immunization);
    rows.SetIndexName(QStringLiteral("IMM_CODE"));
    rows.Open();
    for (const char *status : {"1", "2"}) {
        // A short code is a prefix of the range: "MMR" takes in "MMR1" and "MMRV1".
        rows.SetRange({QLatin1String(status), code}, {QLatin1String(status), code});
        for (rows.First(); !rows.Eof(); rows.Next()) {
            // The rest after the code decides: for "MMR", the row "MMR1" leaves "1" and counts,
            // while "MMRV1" leaves "V1" and does not.
            const QString given = Field(rows, "IMM_CODE").AsString().trimmed();
            if (given.startsWith(code) && OnlyDigits(given.mid(code.size())))
                return true;
        }
    }
    return false;
}

// Whether the IMM_CODE of a billing code on file passes the test.
bool AnyBillingImmCode(const std::function<bool(const QString &)> &test)
{
    TFileForm &files = PracticeData();
    TQuery &query = *files.SQL;
    query.Close();
    query.SetSQL(QStringLiteral("select IMM_CODE from ") + SqlTableName(*files.Code)
                 + QStringLiteral(" where IMM_CODE <> ''"));
    query.SetParams({});
    query.Open();
    bool found = false;
    for (query.First(); !query.Eof() && !found; query.Next())
        found = test(query.FieldByName(QStringLiteral("IMM_CODE")).AsString());
    query.Close();
    return found;
}

bool UsedByBillingCode(const QString &code)
{
    return AnyBillingImmCode([&code](const QString &immCode) {
        return CodeContains(code, immCode);
    });
}

} // namespace

bool VaccineHasBillingCode(const QString &vaccine)
{
    const QString code = vaccine.trimmed().toUpper();
    // Without this, a blank vaccine would match the empty part that splitting "MMR+" leaves
    // behind.
    if (code.isEmpty())
        return false;
    return AnyBillingImmCode([&code](const QString &immCode) {
        const QStringList parts = immCode.split(u'+');
        for (const QString &part : parts)
            if (part.trimmed().toUpper() == code)
                return true;
        return false;
    });
}

QString ScheduleUnitWord(QChar key)
{
    switch (key.toUpper().unicode()) {
    case u'D':
        return QStringLiteral("Days");
    case u'W':
        return QStringLiteral("Weeks");
    case u'M':
        return QStringLiteral("Months");
    case u'Y':
        return QStringLiteral("Years");
    default:
        return {};
    }
}

int NextScheduleSeqNum(const QString &code)
{
    TFileForm &files = PracticeData();
    TQuery &query = *files.SQL;
    query.Close();
    // The code goes in as a value, never as SQL text.
    query.SetSQL(QStringLiteral("select max(SEQ_NUM) as TOP_SEQ from ")
                 + SqlTableName(*files.ImmSchedule) + QStringLiteral(" where CODE = ?"));
    query.SetParams({code.trimmed()});
    query.Open();
    // Gaps are not filled: with doses 1 and 3 on file the next one is 4.
    const qint64 top = query.IsEmpty() ? 0 : query.FieldByName(QStringLiteral("TOP_SEQ")).AsInteger();
    query.Close();
    return int(top) + 1;
}

void DeriveScheduleRow(TTable &row, const QString &vaccineCode, const QString &vaccineDesc,
                       bool series)
{
    // SEQ_NUM and REQUIRED must be set before the call. For "MMR", a required dose 2 gets BASIS
    // "S" and BASE_CODE "MMR1", so a series dose is timed from dose 1; dose 1, or a dose not
    // required, gets "N" and is timed from birth.
    const qint64 seq = Field(row, "SEQ_NUM").AsInteger();
    if (seq > 1 && Field(row, "REQUIRED").AsBoolean()) {
        Field(row, "BASIS").SetAsString(QStringLiteral("S"));
        Field(row, "BASE_CODE").SetAsString(vaccineCode.trimmed() + QString::number(seq - 1));
    } else {
        Field(row, "BASIS").SetAsString(QStringLiteral("N"));
    }
    if (!series) {
        Field(row, "DESC").SetAsString(vaccineDesc.trimmed());
        Field(row, "REQUIRED").SetAsBoolean(false);
        Field(row, "INTERVAL_START").SetAsString(QStringLiteral("L"));
    } else {
        Field(row, "DESC").SetAsString(vaccineDesc.trimmed() + QStringLiteral(" #")
                                       + QString::number(seq));
    }
}

QString ImmunizationCodeUse(const QString &code)
{
    const QString vaccine = code.trimmed();
    // An empty prefix fits any text, so a blank code must not reach the searches below.
    if (vaccine.isEmpty())
        return {};
    if (UsedByBillingCode(vaccine))
        return QStringLiteral("This immunization code is being used in at least one billing "
                              "code. It can not be deleted.");
    if (GivenOrApproved(vaccine))
        return QStringLiteral("This immunization code has been given or approved for at least "
                              "one patient. It can not be deleted.");
    return {};
}

void DeleteImmunizationCodeRows(const QString &code)
{
    TFileForm &files = PracticeData();
    const QString key = ExactVaccineCode(code);
    TTable &lookup = *files.ImmLookup;
    TTable &schedule = *files.ImmSchedule;
    // Both tables are made ready before the transaction starts: an edit left open is dropped, and
    // the CODE index is set because FindKey and SetRange below match against it.
    for (TTable *table : {&lookup, &schedule}) {
        if (!table->Active())
            table->Open();
        if (table->State() != TDataSetState::Browse)
            table->Cancel();
        table->SetIndexName(QStringLiteral("CODE"));
    }
    TTransaction transaction(*files.Database());
    if (lookup.FindKey({key}))
        lookup.Delete();
    schedule.SetRange({key}, {key});
    try {
        // Each pass returns to the first row left in the range, so it does not matter where Delete
        // leaves the cursor.
        while (!schedule.IsEmpty()) {
            schedule.First();
            schedule.Delete();
        }
    } catch (...) {
        // The table is shared, so the range must go on the error path too, or later users would
        // see just this vaccine's rows.
        schedule.CancelRange();
        throw;
    }
    schedule.CancelRange();
    transaction.Commit();
}

QString ExactVaccineCode(const QString &code)
{
    // "MMR" becomes "MMR" and seven blanks; a text longer than ten characters is cut to ten.
    return code.trimmed().leftJustified(VaccineCodeWidth, u' ', true);
}
