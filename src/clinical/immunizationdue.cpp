/*
 * Works out which vaccine doses a patient is due for and stores them as rows of the Immunization
 * table. ComputeImmunizationsDue first tidies the given doses (splits combined codes, fills blank
 * ones, numbers them), then frees the old due and pending rows, and then walks the loaded schedule
 * to write new ones, series first and repeating vaccines after. The functions share the data
 * module's one Immunization cursor, so each sets the index and range it needs and must not count
 * on those of its caller. RenumberImmunizationDoses is a separate pass that numbers a patient's
 * rows anew.
 */
#include "clinical/immunizationdue.h"

#include "clinical/immunizationschedule.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"

namespace {

// The order of these texts matters, because ranges run from one status to another: Approved to
// Pending ("2" to "4") for the view, Given to Free ("1" to "5") for renumbering.
const QString Given = QStringLiteral("1");
const QString Approved = QStringLiteral("2");
const QString Due = QStringLiteral("3");
const QString Pending = QStringLiteral("4");
const QString Free = QStringLiteral("5");

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString();
}

TTable &Immunizations()
{
    return *PracticeData().Immunization;
}

// The patient's rows from one status to another on an index that starts with PATIENT;STATUS.
void NarrowToPatient(TTable &rows, const QString &index, const QString &patient,
                     const QString &fromStatus, const QString &toStatus)
{
    // The index comes first, since the range values are matched against its segments.
    rows.SetIndexName(index);
    rows.SetRange({patient, fromStatus}, {patient, toStatus});
}

// Cancels an edit left open by an error and removes the range, whatever way the work ends.
class TRangeGuard
{
public:
    explicit TRangeGuard(TTable &table) : m_table(table) {}
    ~TRangeGuard()
    {
        // An exception leaving a destructor would end the program, so database errors stop here.
        // The open edit is cancelled before the range is touched.
        try {
            if (m_table.State() == TDataSetState::Edit
                || m_table.State() == TDataSetState::Insert)
                m_table.Cancel();
            if (m_table.Active())
                m_table.CancelRange();
        } catch (const EDatabaseError &) {
            // The error that brought us here is the one the caller sees.
        }
    }
    TRangeGuard(const TRangeGuard &) = delete;
    TRangeGuard &operator=(const TRangeGuard &) = delete;

private:
    TTable &m_table;
};

// The parts of a combined code: "+" and blanks separate, double quotes keep a part whole.
QStringList CombinedParts(const QString &code)
{
    // DTP+"HIB B" gives DTP and HIB B, without the quotes. Separators in a row add no empty part,
    // and a quote left open runs to the end of the text.
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar c : code) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'+' || c.isSpace())) {
            if (!part.isEmpty())
                parts.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    if (!part.isEmpty())
        parts.append(part);
    return parts;
}

struct TAges
{
    int Years = 0;
    int Months = 0;
    qint64 Weeks = 0;
    qint64 Days = 0;

    qint64 In(QChar unit) const
    {
        switch (unit.toUpper().unicode()) {
        case u'Y':
            return Years;
        case u'W':
            return Weeks;
        case u'D':
            return Days;
        // Any unit other than Y, W or D, a blank one included, is read as months.
        default:
            return Months;
        }
    }
};

TAges AgesOn(const QDate &birth, const QDate &today)
{
    TAges ages;
    int years = 0, months = 0, days = 0;
    DateDiffYMD(false, years, months, days, birth, today);
    ages.Years = years;
    // Each figure is the whole age in its own unit, not a remainder: 2 years and 3 months give 27
    // months, and 20 days give 2 weeks.
    ages.Months = 12 * years + months;
    ages.Days = qMax<qint64>(0, birth.daysTo(today));
    ages.Weeks = ages.Days / 7;
    return ages;
}

// Writes a due or pending row into the first free row, or a new one when none is free.
// A reused row is emptied first, so that nothing of its last patient (lot, notes, the
// refusal that would add " - Refused" to the description) comes along.
void WriteDueRow(const QString &status, const QString &patient, const QString &code,
                 const QDate &dueDate, bool isDue, const QString &desc)
{
    TTable &rows = Immunizations();
    rows.SetIndexName(QStringLiteral("STATUS"));
    TRangeGuard guard(rows);
    // The bounds leave the patient open, so a row freed by one patient can be reused for another.
    rows.SetRange({Free}, {Free, QStringLiteral("zzz")});
    if (rows.IsEmpty()) {
        rows.Append();
    } else {
        rows.First();
        rows.Edit();
        for (const char *name : {"VISIT", "SORT_CODE", "BILL_CODE", "DATE", "POSTED", "VOLUME",
                                 "PROVIDER", "LOT", "SITE", "ROUTE", "DOC_PROVIDED", "NOTES"})
            Field(rows, name).Clear();
        Field(rows, "REFUSED").SetAsBoolean(false);
        Field(rows, "ILLNESS").SetAsBoolean(false);
    }
    // STATUS is the key of the current range, so posting takes a reused row out of the free ones.
    Field(rows, "STATUS").SetAsString(status);
    Field(rows, "PATIENT").SetAsString(patient);
    Field(rows, "IMM_CODE").SetAsString(code);
    Field(rows, "DUE_DATE").SetAsDate(dueDate);
    Field(rows, "IS_DUE").SetAsBoolean(isDue);
    Field(rows, "DESC").SetAsString(desc);
    rows.Post();
}

void ShowFromStart(TTable &view)
{
    if (!view.Active())
        view.Open();
    // This drops the view's range; ComputeImmunizationsDue sets it again once all rows are
    // written.
    view.CancelRange();
    view.Refresh();
    view.First();
}

// The description row of a series dose (Lookup TYPE "13"), made from the schedule entry
// the first time the dose is met. Answers whether it existed before; desc receives its text.
bool DescriptionRow(const TVaccineRecord &entry, QString &desc)
{
    TTable &lookup = *PracticeData().Lookup;
    if (!lookup.Active())
        lookup.Open();
    lookup.SetIndexName(QStringLiteral("KEY"));
    const QString type = QStringLiteral("13");
    // The code found is compared again without its padding, so that no other code's text is taken
    // for this dose.
    if (lookup.FindKey({type, entry.CODE}) && Text(lookup, "CODE").trimmed() == entry.CODE) {
        desc = Text(lookup, "DESC1").trimmed();
        return true;
    }
    lookup.Append();
    Field(lookup, "TYPE").SetAsString(type);
    Field(lookup, "CODE").SetAsString(entry.CODE);
    Field(lookup, "DESC1").SetAsString(entry.DESC);
    lookup.Post();
    // The caller gets no text for a row just made and falls back on the entry's DESC, which holds
    // the same words.
    desc.clear();
    return false;
}

} // namespace

// Needs the STATUS index to be current, as the three values are its leading segments; callers set
// it just before. A hit moves the shared cursor to the row.
bool FindImmunizationRow(const QString &status, const QString &patient, const QString &code)
{
    TTable &rows = Immunizations();
    // A key search pads every segment it is given, so "TV1" never stops on "TV10".
    return rows.FindKey({status, patient, code});
}

void SplitCombinedImmunizations(const QString &patient)
{
    TTable &rows = Immunizations();
    rows.Refresh();
    RangeImmunizationStatus(rows, Given, patient);
    TRangeGuard guard(rows);
    // Record numbers are gathered first, because adding and deleting rows during the walk would
    // change the range being walked.
    QList<qint64> combined;
    for (rows.First(); !rows.Eof(); rows.Next())
        if (CombinedParts(Text(rows, "IMM_CODE")).size() >= 2)
            combined.append(rows.RecNo());
    if (combined.isEmpty())
        return;

    // The parts are written through a cursor of our own, so the data module's rules do not
    // rewrite them; each gets a synchronisation key of its own, as a copy of the combined
    // row's key would make two rows one for the laptops.
    TTable copies;
    CloneTableSettings(copies, rows);
    copies.Open();
    for (const qint64 recno : std::as_const(combined)) {
        if (!rows.GotoRecord(recno))
            continue;
        const QStringList parts = CombinedParts(Text(rows, "IMM_CODE"));
        QVariantList values;
        for (int i = 0; i < rows.FieldCount(); ++i)
            values.append(rows.Fields(i).Value());
        for (const QString &part : parts) {
            copies.Append();
            for (int i = 0; i < copies.FieldCount() && i < values.size(); ++i)
                copies.Fields(i).SetValue(values.at(i));
            // "DTP+HIB" becomes "DTP1" and "HIB1". The "1" is provisional: SequenceGivenDoses runs
            // later and counts the parts among the patient's other doses.
            Field(copies, "IMM_CODE").SetAsString(part + u'1');
            AssignSyncKey(copies, copies);
            copies.Post();
        }
        // The combined row goes last, so an error while its parts are written leaves it in place.
        rows.Delete();
    }
}

void FillMissingImmunizationCodes(const QString &patient)
{
    TTable &rows = Immunizations();
    NarrowToPatient(rows, QStringLiteral("PATIENT3"), patient, Given, Given);
    TRangeGuard guard(rows);
    for (rows.Last(); !rows.Bof(); rows.Prior()) {
        if (!Text(rows, "IMM_CODE").trimmed().isEmpty())
            continue;
        // The code is recovered from the description and must equal a known code exactly;
        // otherwise the row stays blank. It is stored without a dose number, which
        // SequenceGivenDoses can add.
        const QString letters = ImmunizationBaseCode(Text(rows, "DESC"));
        for (const QString &code : std::as_const(ImmCodes)) {
            if (code == letters) {
                rows.Edit();
                Field(rows, "IMM_CODE").SetAsString(code);
                rows.Post();
                break;
            }
        }
    }
}

void SequenceGivenDoses(const QString &patient)
{
    TTable &rows = Immunizations();
    NarrowToPatient(rows, QStringLiteral("PATIENT"), patient, Given, Given);
    TRangeGuard guard(rows);
    QString remembered;
    for (const QString &code : std::as_const(ImmCodes)) {
        // Finds the first schedule entry of this vaccine. Each matching given row then uses up one
        // entry, so rows are paired with entries in the order of the PATIENT index, whatever dose
        // number they carry.
        qsizetype entry = -1;
        for (qsizetype j = 0; j < VaccineRecords.size(); ++j) {
            if (CodeContains(code, VaccineRecords.at(j).CODE)) {
                entry = j;
                break;
            }
        }
        if (entry < 0)
            continue;
        int count = 0;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString immCode = Text(rows, "IMM_CODE");
            if (!CodeContains(code, immCode))
                continue;
            QString sortCode = immCode;
            const QString entryCode = VaccineRecords.at(entry).CODE;
            const QChar last = entryCode.isEmpty() ? QChar() : entryCode.back();
            // Just entries whose code ends in a digit from 1 to 9 have numbered doses; for others
            // the row's own code is carried over unchanged.
            if (last >= u'1' && last <= u'9') {
                if (immCode.contains(u'+')) {
                    // A code that still holds "+", such as one kept whole by quotes, raises the
                    // count but keeps its text.
                    ++count;
                } else {
                    const qsizetype length = entryCode.size() - 1;
                    const QString letters = immCode.trimmed().left(length).toUpper();
                    if (letters == entryCode.left(length)) {
                        if (letters == remembered) {
                            ++count;
                        } else {
                            remembered = entryCode.left(length).toUpper();
                            count = 1;
                        }
                        // With entries MMR1 and MMR2 and given rows "MMR2" and "MMR" in that
                        // order, the first row gets "MMR1" and the second "MMR2".
                        sortCode = letters + QString::number(count);
                    }
                }
            }
            rows.Edit();
            Field(rows, "SORT_CODE").SetAsString(sortCode);
            rows.Post();
            ++entry;
            // The walk ends when the vaccine has no entry left, so doses beyond the schedule are
            // not numbered.
            if (entry >= VaccineRecords.size() || !CodeContains(code, VaccineRecords.at(entry).CODE))
                break;
        }
    }

    // The new codes are written after the walk, which would otherwise reorder under itself.
    rows.SetFiltered(false);
    NarrowToPatient(rows, QStringLiteral("PATIENT3"), patient, Given, Given);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString sortCode = Text(rows, "SORT_CODE").trimmed();
        // Rows that the walk above did not reach and that hold no SORT_CODE keep the IMM_CODE they
        // have.
        if (sortCode.isEmpty())
            continue;
        rows.Edit();
        Field(rows, "IMM_CODE").SetAsString(sortCode);
        // SORT_CODE just carries the new code between the two passes. Left filled, it could
        // overwrite the code of a row that a later run's walk does not reach.
        Field(rows, "SORT_CODE").Clear();
        rows.Post();
    }
}

void ResetPendingImmunizations(const QString &patient)
{
    // Given and approved rows are untouched. Freed rows keep their old contents until WriteDueRow
    // reuses them. The statuses in the SQL text must stay in step with the constants Due, Pending
    // and Free.
    TFileForm &files = PracticeData();
    TQuery &query = *files.SQL;
    query.Close();
    // The patient code goes in as a value, never as SQL text: codes may hold quotes.
    query.SetSQL(QStringLiteral("update ") + SqlTableName(*files.Immunization)
                 + QStringLiteral(" set STATUS = '5' where PATIENT = ? and "
                                  "(STATUS = '3' or STATUS = '4')"));
    query.SetParams({patient});
    query.ExecSQL();
}

bool ComputeRepeatingImmunizationsDue(TTable &patient, TTable & /*view*/)
{
    const QDate birth = Field(patient, "BIRTHDATE").AsDate();
    if (!birth.isValid())
        return false;
    const QString code = Text(patient, "CODE").trimmed();
    const QDate today = Today();
    TTable &rows = Immunizations();
    bool wrote = false;
    for (const TVaccineRecord &entry : std::as_const(VaccineRecords)) {
        if (entry.TYPE != u"R")
            continue;
        // FindImmunizationRow needs this index, and the range work further down shares the cursor,
        // so it is set again for each entry.
        rows.SetIndexName(QStringLiteral("STATUS"));
        if (FindImmunizationRow(Approved, code, entry.CODE)
            || FindImmunizationRow(Due, code, entry.CODE)
            || FindImmunizationRow(Pending, code, entry.CODE))
            continue;
        QDate latest;
        {
            RangeImmunizationStatus(rows, Given, code);
            // The guard ends with this block, so the range on given rows is gone before
            // WriteDueRow or the next search uses the cursor.
            TRangeGuard guard(rows);
            for (rows.First(); !rows.Eof(); rows.Next()) {
                if (Text(rows, "IMM_CODE").trimmed() != entry.CODE)
                    continue;
                const QDate given = Field(rows, "DATE").AsDate();
                // The latest date is picked by comparison, so the order of the rows does not
                // matter; rows without a valid date are passed over.
                if (given.isValid() && (!latest.isValid() || given > latest))
                    latest = given;
            }
        }
        QDate dueDate;
        if (latest.isValid()) {
            dueDate = AddImmunizationInterval(latest, entry.INTERVAL, entry.INTERVAL_FACT);
        } else {
            // Never given: the first dose falls due at the vaccine's minimum age, and, like a
            // series dose that fell due in the past, is due today. Without a minimum age
            // nothing says when the vaccine starts.
            if (entry.MIN_AGE == 0)
                continue;
            // With a minimum age of 50 years, a patient of 60 gets today, while one of 40 gets a
            // date ten years ahead and a pending row.
            dueDate = qMax(AddImmunizationInterval(birth, entry.MIN_AGE, entry.MIN_AGE_FACT),
                           today);
        }
        // An overdue repeat keeps its past due date; just the first dose is moved up to today.
        const bool isDue = today >= dueDate;
        WriteDueRow(isDue ? Due : Pending, code, entry.CODE, dueDate, isDue, entry.DESC);
        wrote = true;
    }
    return wrote;
}

bool ComputeImmunizationsDue(TTable &patient, TTable &view)
{
    // Without a birth date no age can be worked out, so the function leaves before it changes any
    // row or the view.
    const QDate birth = Field(patient, "BIRTHDATE").AsDate();
    if (!birth.isValid())
        return false;
    const QDate today = Today();
    const TAges ages = AgesOn(birth, today);
    const QString code = Text(patient, "CODE").trimmed();
    const QString sex = Text(patient, "SEX").trimmed();

    // The order counts: splitting gives each row a single code, filling supplies blank codes, and
    // numbering needs both done. The reset must come before the loop, or old due rows would be
    // found there and kept with their old dates.
    SplitCombinedImmunizations(code);
    FillMissingImmunizationCodes(code);
    SequenceGivenDoses(code);
    ResetPendingImmunizations(code);

    TTable &rows = Immunizations();
    bool result = false;
    // Carries the date the next dose is counted from, from one entry to the next, so the order of
    // VaccineRecords matters.
    QDate base = today;
    for (const TVaccineRecord &entry : std::as_const(VaccineRecords)) {
        if (entry.SEX != u'B' && QString(entry.SEX) != sex)
            continue;
        if (entry.TYPE != u"S")
            continue;
        // Both flags start true and are struck out below. If due stays true the row is written as
        // due; if just pending stays, it waits; with both false nothing is written.
        bool due = true;
        bool pending = true;
        bool exists = false;

        QString storedDesc;
        const bool described = DescriptionRow(entry, storedDesc);
        const qint64 age = ages.In(entry.DATE_FACT);

        QDate dueDate;
        if (entry.BASIS == u'N') {
            base = birth;
            // With DUE_AGE 12 months, a child of 10 months is not due yet but stays pending, dated
            // two months ahead; one of 15 months is due, and the past date becomes today.
            if (entry.DUE_AGE > age)
                due = false;
            // YOUNGER is an upper limit that is itself too old: with 84 months, a child of exactly
            // 84 months gets no row.
            if (entry.YOUNGER <= age)
                due = pending = false;
            dueDate = AddImmunizationInterval(birth, entry.DUE_AGE, entry.DATE_FACT);
            if (dueDate < today)
                dueDate = today;
        } else {
            // Without the previous dose the base stays where the entry before left it: in a
            // schedule sorted by code and dose, the previous dose's projected due date.
            const QDate previous = DateOfImmunizationDose(code, entry.BASE_CODE);
            // A missing previous dose rules out due but not pending, so the dose still appears
            // with a projected date.
            if (!previous.isValid())
                due = false;
            else
                base = previous;
            if (entry.DUE_AGE > age)
                due = false;
            else if (entry.YOUNGER <= age)
                due = pending = false;
            // The later of two dates wins: the minimum age and the interval after the base. With a
            // due age of 6 months, a previous dose at 5 months and an interval of 2 months, the
            // dose falls at 7 months.
            const QDate byAge = AddImmunizationInterval(birth, entry.DUE_AGE, entry.DATE_FACT);
            dueDate = AddImmunizationInterval(base, entry.INTERVAL, entry.INTERVAL_FACT);
            if (byAge > dueDate)
                dueDate = byAge;
            if (dueDate < today)
                dueDate = today;
        }
        // Set even when no row is written for this dose, so a whole series can be projected: a
        // dose expected at 7 months with a further interval of 2 months puts the next at 9.
        base = dueDate;
        // The age test alone is not enough, as the interval since the previous dose may still be
        // running.
        if (today < dueDate)
            due = false;

        // A dose that already has a date gets no new row, though its due date has already moved
        // the base.
        if ((due || pending) && DateOfImmunizationDose(code, entry.CODE).isValid())
            due = pending = false;
        if (due || pending) {
            rows.SetIndexName(QStringLiteral("STATUS"));
            if (FindImmunizationRow(Approved, code, entry.CODE)) {
                exists = true;
                // An approved dose makes the answer true without a new row, and it stays approved.
                result = true;
            } else if (FindImmunizationRow(Due, code, entry.CODE)
                       || FindImmunizationRow(Pending, code, entry.CODE)) {
                // The reset freed the older rows, so one found here was written earlier in this
                // run, as by two entries with the same code.
                exists = true;
            }
        }
        if ((due || pending) && !exists) {
            // The text stored in Lookup wins over the schedule's, so wording changed there is
            // used.
            const QString desc = described && !storedDesc.isEmpty() ? storedDesc : entry.DESC;
            WriteDueRow(due ? Due : Pending, code, entry.CODE, dueDate, due, desc);
            if (due)
                result = true;
            ShowFromStart(view);
        }
    }
    // Once per computation, after the series, so that a due repeating vaccine is always
    // written again after the reset above freed it.
    if (ComputeRepeatingImmunizationsDue(patient, view))
        result = true;

    // No guard here: the shared cursor is left narrowed to the patient's given rows when the
    // function returns.
    NarrowToPatient(rows, QStringLiteral("PATIENT"), code, Given, Given);
    rows.First();
    if (!view.Active())
        view.Open();
    view.CancelRange();
    view.Refresh();
    view.SetIndexName(QStringLiteral("PATIENT"));
    // Shows approved, due and pending rows. The far date closes the last segment, so pending rows
    // are taken in whatever their due date.
    view.SetRange({code, Approved}, {code, Pending, QDate(9999, 12, 31)});
    view.First();
    return result;
}

void RenumberImmunizationDoses(const QString &patient)
{
    TTable &rows = Immunizations();
    rows.Refresh();
    // The index leads with the status, so given doses are counted first and approved, due and
    // pending ones carry the count on.
    NarrowToPatient(rows, QStringLiteral("PATIENT3"), patient, Given, Free);
    {
        TRangeGuard guard(rows);
        for (const QString &code : std::as_const(ImmCodes)) {
            int count = 0;
            for (rows.First(); !rows.Eof(); rows.Next()) {
                const QString oldCode = Text(rows, "IMM_CODE").trimmed();
                const QString base = ImmunizationBaseCode(oldCode);
                if (!CodeContains(code, base))
                    continue;
                rows.Edit();
                ++count;
                const QString candidate = code + QString::number(count);
                const TVaccineRecord *match = nullptr;
                bool numbered = false;
                if (code == base) {
                    for (const TVaccineRecord &entry : std::as_const(VaccineRecords)) {
                        if (entry.TYPE != u"S")
                            continue;
                        // The first series entry that has either the numbered or the bare code is
                        // taken. With "MMR2" on the schedule, the second MMR row becomes "MMR2";
                        // if the entry is plain "MMR", the row stays unnumbered.
                        if (entry.CODE == candidate || entry.CODE == base) {
                            match = &entry;
                            numbered = entry.CODE == candidate;
                            break;
                        }
                    }
                }
                if (match) {
                    Field(rows, "IMM_CODE").SetAsString(numbered ? candidate : code);
                    Field(rows, "DESC").SetAsString(match->DESC);
                } else {
                    const int dose = ImmunizationDoseNumber(oldCode);
                    QString newCode = oldCode;
                    // Reached when no series entry fits. As the third row, "MMR3" loses its number
                    // and becomes "MMR", while "MMR5" keeps it, since 5 is above the count.
                    if (dose >= 1 && dose <= count)
                        newCode = base;
                    Field(rows, "IMM_CODE").SetAsString(newCode);
                    Field(rows, "DESC").SetAsString(ImmunizationDescription(newCode));
                }
                rows.Post();
            }
        }
    }
    // The guard's block has ended, so the range is already gone when the index changes.
    rows.SetIndexName(QStringLiteral("PATIENT"));
}
