/*
 * Keeps the vaccine schedule in global lists and answers questions about dose codes from them.
 * Loading joins each schedule row with its vaccine's lookup row and fills the lists together;
 * clearing empties them together. ImmCodes and ImmDescs run in parallel, so the same index must
 * mean the same vaccine in both. The code helpers split a dose code into letters and number, which
 * the search for a given dose uses to count through a patient's rows.
 */
#include "clinical/immunizationschedule.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/textroutines.h"

#include <limits>

QList<TVaccineRecord> VaccineRecords;
QStringList ImmCodes;
QStringList ImmDescs;
int ImmCodeCount = 0;

namespace {

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

QChar FirstLetter(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QChar() : trimmed.at(0).toUpper();
}

// Clamps before narrowing: -1 becomes 0 and 70000 becomes 65535, where a plain cast would wrap
// them to 65535 and 4464.
quint16 Word(TTable &table, const char *name)
{
    const qint64 value = table.FieldByName(QLatin1String(name)).AsInteger();
    return quint16(qBound<qint64>(0, value, std::numeric_limits<quint16>::max()));
}

TFileForm &Files()
{
    return PracticeData();
}

} // namespace

// Builds everything in local lists and assigns the globals only at the end, so an exception while
// reading leaves the schedule loaded before in place.
void LoadImmunizationSchedule()
{
    TFileForm &files = Files();
    TTable lookup;
    CloneTableSettings(lookup, *files.ImmLookup);
    lookup.SetIndexName(QStringLiteral("CODE"));
    lookup.Open();
    TTable schedule;
    CloneTableSettings(schedule, *files.ImmSchedule);
    schedule.SetIndexName(QStringLiteral("CODE"));
    schedule.Open();

    QList<TVaccineRecord> records;
    records.reserve(schedule.RecordCount());
    for (schedule.First(); !schedule.Eof(); schedule.Next()) {
        TVaccineRecord entry;
        entry.DESC = Text(schedule, "DESC").trimmed().left(40);
        entry.DATE_FACT = FirstLetter(Text(schedule, "DATE_FACT"));
        entry.BASIS = FirstLetter(Text(schedule, "BASIS"));
        entry.INTERVAL_FACT = FirstLetter(Text(schedule, "INTERVAL_FACT"));
        entry.BASE_CODE = Text(schedule, "BASE_CODE").trimmed().left(10);
        entry.DUE_AGE = Word(schedule, "DUE_AGE");
        entry.YOUNGER = Word(schedule, "YOUNGER");
        entry.INTERVAL = Word(schedule, "INTERVAL");
        entry.MIN_AGE = Word(schedule, "MIN_AGE");
        entry.MIN_AGE_FACT = FirstLetter(Text(schedule, "MIN_AGE_FACT"));
        const QString code = Text(schedule, "CODE").trimmed();
        // Without a lookup row carrying exactly this code, TYPE stays empty, SEX stays a null
        // character and ON_IMM_CERT stays false, so the entry gets no dose number and is not on
        // the certificate.
        if (!code.isEmpty() && lookup.FindKey({code})
            && Text(lookup, "CODE").trimmed() == code) {
            const QString sex = Text(lookup, "SEX").trimmed();
            entry.SEX = sex.isEmpty() ? QChar(u'B') : sex.at(0);
            entry.TYPE = Text(lookup, "TYPE").trimmed();
            entry.ON_IMM_CERT = lookup.FieldByName(QStringLiteral("ON_IMM_CERT")).AsBoolean();
        }
        entry.CODE = code;
        // A series vaccine has one entry per dose: CODE "DTAP" with SEQ_NUM 3 becomes "DTAP3".
        if (entry.TYPE == u"S")
            entry.CODE += QString::number(schedule.FieldByName(QStringLiteral("SEQ_NUM")).AsInteger());
        entry.CODE = entry.CODE.left(10);
        records.append(entry);
    }

    QStringList codes;
    QStringList descs;
    for (lookup.First(); !lookup.Eof(); lookup.Next()) {
        codes.append(Text(lookup, "CODE").trimmed());
        descs.append(Text(lookup, "DESC").trimmed());
    }
    VaccineRecords = records;
    ImmCodes = codes;
    ImmDescs = descs;
    ImmCodeCount = int(ImmCodes.size());
}

void ClearImmunizationSchedule()
{
    VaccineRecords.clear();
    ImmCodes.clear();
    ImmDescs.clear();
    ImmCodeCount = 0;
}

QString NoScheduleNotice()
{
    if (!VaccineRecords.isEmpty())
        return {};
    return QStringLiteral("No vaccine schedule is loaded, so no immunization is shown as due. "
                          "Load the shipped schedule with Utilities > Miscellaneous > "
                          "Update Immunizations.");
}

// For "DTAP3" the letters are "DTAP" and the number is 3, so the third given row whose code
// contains "DTAP" supplies the date. A code without letters matches no row. The break leads to
// CancelRange as well, since the table is shared and must not stay narrowed.
QDate DateOfImmunizationDose(const QString &patient, const QString &doseCode)
{
    const QString base = ImmunizationBaseCode(doseCode);
    const int dose = ImmunizationDoseNumber(doseCode);
    TTable &rows = *Files().Immunization;
    rows.Refresh();
    RangeImmunizationStatus(rows, QStringLiteral("1"), patient);
    QDate given;
    int count = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (!CodeContains(base, Text(rows, "IMM_CODE")))
            continue;
        ++count;
        if (count == dose || (dose == 0 && count == 1)) {
            given = rows.FieldByName(QStringLiteral("DATE")).AsDate();
            break;
        }
    }
    rows.CancelRange();
    return given;
}

void RangeImmunizationStatus(TTable &rows, const QString &status, const QString &patient)
{
    rows.SetIndexName(QStringLiteral("STATUS"));
    rows.SetRange({status, patient, QString()}, {status, patient, QString()});
}

QString ImmunizationDescription(const QString &code)
{
    const qsizetype at = ImmCodes.indexOf(code.trimmed());
    return at >= 0 && at < ImmDescs.size() ? ImmDescs.at(at) : code;
}

QString ImmunizationBaseCode(const QString &code)
{
    return FilterChars(code, fcLetters).toUpper();
}

// Only the ASCII digits count; other Unicode digits give 0. The text is not trimmed here, so a
// trailing blank also gives 0.
int ImmunizationDoseNumber(const QString &code)
{
    if (code.size() < 2)
        return 0;
    const QChar last = code.back();
    return last.isDigit() && last.unicode() < 128 ? last.digitValue() : 0;
}

bool IsOnImmunizationCertificate(const QString &doseCode)
{
    const QString code = doseCode.trimmed();
    for (const TVaccineRecord &entry : std::as_const(VaccineRecords))
        if (entry.CODE == code)
            return entry.ON_IMM_CERT;
    return false;
}

// Typing "dtap 3" becomes "DTAP3" and yields "DTAP". Blank codes are skipped because any text
// starts with an empty string.
QString MatchImmunizationCode(const QString &text)
{
    if (text.contains(u'+'))
        return text.toUpper();
    QString typed = text.toUpper();
    typed.remove(u' ');
    for (const QString &code : std::as_const(ImmCodes))
        if (!code.isEmpty() && typed.startsWith(code))
            return code;
    return {};
}

// Qt finds an empty string in any text, hence the separate test for an empty part.
bool CodeContains(const QString &part, const QString &text)
{
    return !part.isEmpty() && text.contains(part);
}

// 2 with 'W' adds 14 days. A null unit letter, as FirstLetter gives for a blank field, falls to
// the default and counts as months.
QDate AddImmunizationInterval(const QDate &date, int amount, QChar unit)
{
    switch (unit.toUpper().unicode()) {
    case u'D':
        return date.addDays(amount);
    case u'W':
        return date.addDays(qint64(amount) * 7);
    case u'Y':
        return AddYears(amount, date);
    default:
        return AddMonths(amount, date);
    }
}
