/*
 * Turns parsed lab results into stored Labs rows and review tasks. StoreResults takes each result
 * in turn: it settles the reviewer and the patient by scoring candidate rows, lets StoreLab update
 * the row with the same specimen number or insert a new one, and has AddTaskLine note the result
 * for the reviewer. RaiseReviewTasks later writes the collected lines as tasks in one transaction.
 * OpenTables must run first, since the searches rely on the cursors and indexes it sets up. The
 * searches move those cursors and StoreLab builds the report in a member, so one object handles
 * one result at a time.
 */
#include "clinical/hl7utility.h"

#include "billing/billnumbering.h"
#include "clinical/labtasklist.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

#include <QDateTime>

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString();
}

// The comparison is exact, so callers fold case or strip dashes first.
bool SameValue(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && a == b;
}

QByteArray RecordLine(const QString &segment)
{
    return segment.toUtf8() + "\r\n";
}

} // namespace

const QList<int> &THL7Utility::ReportTabStops()
{
    // 1440 twips make an inch, so the second column starts 2.5 inches in (3600 / 1440). Five stops
    // serve six columns, as the test name starts at the margin.
    static const QList<int> stops{3600, 5040, 5760, 7200, 9360};
    return stops;
}

THL7Utility::THL7Utility() = default;

// The shared Firm table is opened if need be and left open; First is called only when no record is
// current. An empty table gives an empty string, which DefaultLabReviewer passes on, so a reviewer
// can be blank.
QString THL7Utility::PracticeText(const QString &fieldName)
{
    TTable &firm = *FileForm->Firm;
    if (!firm.Active())
        firm.Open();
    if (!firm.HasRecord())
        firm.First();
    return firm.HasRecord() ? firm.FieldByName(fieldName).AsString() : QString();
}

QString THL7Utility::DefaultLabReviewer()
{
    return PracticeText(QStringLiteral("DEF_LABEMP")).trimmed();
}

void THL7Utility::OpenTables()
{
    const std::pair<TTable *, TTable *> clones[] = {
        {&m_employee, FileForm->Employee}, {&m_patient, FileForm->Patient},
        {&m_labs, FileForm->Labs}, {&m_task, FileForm->Task}};
    for (const auto &[own, shared] : clones) {
        // The settings have to be copied before Open, which needs them to know what to open.
        CloneTableSettings(*own, *shared);
        own->Open();
    }
    // FindOrderingProvider sets its range without choosing an index, so it depends on NAME staying
    // in force here. FindPatient and StoreLab choose theirs on each call.
    m_employee.SetIndexName(QStringLiteral("NAME"));
    m_labs.SetIndexName(QStringLiteral("SPECIMEN"));
    m_numbering.Open();
}

void THL7Utility::StoreResults(const TLabResultList &results, const QString &connection,
                               const QString &facility, TLabTaskList &tasks)
{
    for (const auto &result : results) {
        const QString reviewer = FindOrderingProvider(result->ProviderID, result->ProviderGiven,
                                                      result->ProviderFamily);
        QString patient = FindPatient(result->PatientID, result->GivenName, result->BirthDate,
                                      result->SSN, result->FamilyName);
        // An unmatched patient does not stop the import: the result goes under the placeholder
        // code. StoreLab uses the code for a new row only; a row found by specimen number keeps
        // its own patient.
        if (patient.isEmpty())
            patient = QString::fromLatin1(UnknownPatient);
        StoreLab(*result, patient, connection, reviewer, facility);
        // The line goes to the reviewer found for this result, even where StoreLab leaves a
        // different ORDERBY on an existing row.
        AddTaskLine(tasks, *result, reviewer);
    }
}

// Narrows the employees to the family name and first initial, then takes the first row with at
// least 2 points. An NPI match is enough by itself; a family name alone is not. Rows outside the
// range are not scored, so an NPI held under another family name is not found and the default
// reviewer steps in.
QString THL7Utility::FindOrderingProvider(const QString &id, const QString &given,
                                          const QString &family)
{
    QString initial;
    if (!given.isEmpty()) {
        const QString upper = given.toUpper();
        // "DR JOHN" and "Dr.JOHN" are Dr John; a title with no name after it says nothing of
        // the initial, so the family name alone bounds the search.
        initial = upper.startsWith(QStringLiteral("DR")) ? upper.mid(3, 1) : upper.left(1);
    }
    const QString upperFamily = family.toUpper();
    // For John Smith the bounds run from SMITH, J to SMITH, JZZZZ, which takes in JAMES as well as
    // JOHN; the score then tells them apart.
    if (initial.isEmpty())
        m_employee.SetRange({upperFamily}, {upperFamily});
    else
        m_employee.SetRange({upperFamily, initial},
                            {upperFamily, initial + QStringLiteral("ZZZZ")});
    QString reviewer;
    for (m_employee.First(); !m_employee.Eof(); m_employee.Next()) {
        if (ScoreEmployee(id, given, family) >= 2) {
            reviewer = Text(m_employee, "EMPLOYEE");
            break;
        }
    }
    // Lifts the range so that it does not outlast this search on the member cursor.
    m_employee.CancelRange();
    return reviewer.isEmpty() ? DefaultLabReviewer() : reviewer;
}

// The highest score is 5: 2 for the NPI and 1 each for the employee code, first name and last
// name. The one id from the message is tried against both NPI and EMPLOYEE. Without an NPI match,
// two of the other three must agree to reach the 2 points FindOrderingProvider asks for.
int THL7Utility::ScoreEmployee(const QString &id, const QString &given, const QString &family)
{
    int score = 0;
    if (SameValue(id, Text(m_employee, "NPI")))
        score += 2;
    if (SameValue(id, Text(m_employee, "EMPLOYEE")))
        score += 1;
    if (SameValue(given.toUpper(), Text(m_employee, "FIRSTNAME").toUpper()))
        score += 1;
    if (SameValue(family.toUpper(), Text(m_employee, "LASTNAME").toUpper()))
        score += 1;
    return score;
}

// Tries the patient code first, then searches by name. A code match counts for one point, so two
// more of given name, family name, SSN and birth date must agree before the code is accepted; a
// code that belongs to someone else thus falls through to the name search. There the first row in
// index order with 3 points wins, even if a later one would score higher.
QString THL7Utility::FindPatient(const QString &id, const QString &given,
                                 const QString &birthDate, const QString &ssn,
                                 const QString &family)
{
    if (!id.isEmpty()) {
        // The index is chosen on each call because the name search below leaves NAME in force.
        m_patient.SetIndexName(QStringLiteral("CODE"));
        if (m_patient.FindKey({id}) && Text(m_patient, "CODE") == id
            && ScorePatient(id, given, birthDate, ssn, family) >= 3)
            return id;
    }
    // The name index holds upper-cased names, so the bounds are upper-cased too.
    m_patient.SetIndexName(QStringLiteral("NAME"));
    const QString upperFamily = family.toUpper();
    const QString initial = given.left(1).toUpper();
    const QString beyond = QStringLiteral("zzz");
    // The suffix widens the bounds to longer names: SMITH to SMITHzzz also takes in SMITHSON. Such
    // a row gets no family-name point, yet given name, SSN and birth date can still bring it to 3.
    if (initial.isEmpty())
        m_patient.SetRange({upperFamily}, {upperFamily + beyond});
    else
        m_patient.SetRange({upperFamily, initial}, {upperFamily + beyond, initial + beyond});
    QString code;
    for (m_patient.First(); !m_patient.Eof(); m_patient.Next()) {
        if (ScorePatient(id, given, birthDate, ssn, family) >= 3) {
            code = Text(m_patient, "CODE");
            break;
        }
    }
    m_patient.CancelRange();
    return code;
}

int THL7Utility::ScorePatient(const QString &id, const QString &given, const QString &birthDate,
                              const QString &ssn, const QString &family)
{
    int score = 0;
    if (SameValue(id, Text(m_patient, "CODE")))
        ++score;
    if (SameValue(given.toUpper(), Text(m_patient, "FIRSTNAME").toUpper()))
        ++score;
    if (SameValue(family.toUpper(), Text(m_patient, "LASTNAME").toUpper()))
        ++score;
    // Dashes are dropped from copies of both values, so 123-45-6789 equals 123456789.
    QString theirs = Text(m_patient, "SS");
    QString ours = ssn;
    if (SameValue(ours.remove(u'-'), theirs.remove(u'-')))
        ++score;
    const QDate born = Field(m_patient, "BIRTHDATE").AsDate();
    // The check for an empty text matters because ParseHL7Date turns one into the zero date, which
    // could equal a stored date.
    if (!birthDate.isEmpty() && born.isValid() && ParseHL7Date(birthDate) == born)
        ++score;
    return score;
}

// Reads the first eight characters and ignores the rest: 20240315103000 gives 15 March 2024. A
// part that is missing or not a number counts as 0, so 202403 has day 0, forms no valid date and
// gives the zero date.
QDate THL7Utility::ParseHL7Date(const QString &text)
{
    const auto number = [&](int from, int length) {
        bool ok = false;
        const int value = text.mid(from, length).toInt(&ok);
        return ok ? value : 0;
    };
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    return date.isValid() ? date : ZeroDate();
}

// Rearranges the characters without checking them: 20240315 becomes 03/15/2024.
QString THL7Utility::FormatHL7Date(const QString &text)
{
    return text.mid(4, 2) + u'/' + text.mid(6, 2) + u'/' + text.left(4);
}

void THL7Utility::AppendReport(TRtfDocument &document, const TLabResult &result)
{
    // The index of this report's first paragraph, taken before anything is added, so that the
    // column stops set below start here and not in an earlier report.
    const int first = int(document.Paragraphs.size());
    const auto line = [&](const QString &text, bool bold = false) {
        document.AddParagraph(text, bold);
    };
    line(QStringLiteral("Patient Name: ") + result.FamilyName + QStringLiteral(", ")
         + result.GivenName);
    line(QStringLiteral("SSN: ") + result.SSN);
    line(QStringLiteral("Specimine #: ") + result.PlacerNumber);
    line(QStringLiteral("Status: ") + result.Status());
    line(QStringLiteral("Date Collected: ") + FormatHL7Date(result.CollectedAt)
         + QStringLiteral(" Date Entered: ") + FormatHL7Date(result.ReportedAt));
    line(QStringLiteral("Ordering Phys: ") + result.ProviderFamily + QStringLiteral(", ")
         + result.ProviderGiven);
    line(QString());
    if (!result.Notes.isEmpty())
        line(QStringLiteral("Notes:"));
    line(QStringLiteral("Test\tResult\tFlag\tUnits\tReferance Interval\tNote"), true);
    line(QStringLiteral("----\t------\t----\t-----\t------------------\t----"), true);
    QChar letter = u'A';
    QList<std::pair<QChar, const TObservation *>> lettered;
    for (const auto &observation : result.Observations) {
        QString text = QStringList{observation->TestName, observation->Value,
                                   observation->AbnormalFlag, observation->Units,
                                   observation->ReferenceRange}
                           .join(u'\t');
        // Letters go only to observations with notes: if the first and third of three have some,
        // they get A and B. The letter fills the sixth column and later heads those notes.
        if (!observation->Notes.isEmpty()) {
            text += u'\t' + letter;
            lettered.append({letter, observation.get()});
            letter = QChar(letter.unicode() + 1);
        }
        line(text);
    }
    line(QString());
    // A report kept from before keeps its own layout; only text without tab stops (one
    // typed in elsewhere) gets the columns.
    document.SetMissingTabStops(0, ReportTabStops());
    document.SetTabStops(first, ReportTabStops());

    const int notes = int(document.Paragraphs.size());
    line(QStringLiteral("Notes:"));
    for (const QString &note : result.Notes)
        line(u'\t' + note);
    for (const auto &[mark, observation] : std::as_const(lettered)) {
        // The letter stands before the first note only; the tab lines up further notes of the same
        // observation beneath it.
        for (qsizetype n = 0; n < observation->Notes.size(); ++n)
            line((n == 0 ? QString(mark) : QString()) + u'\t' + observation->Notes.at(n));
        line(QString());
    }
    // These paragraphs were added after the column stops were set, so they get their own single
    // stop here.
    document.SetTabStops(notes, {NotesTabStop});
}

qint64 THL7Utility::LabsNewRecord()
{
    return m_numbering.Next();
}

// Cancel takes the cursor out of its insert state when filling fails, so the next result can start
// afresh. StoreLab's fill function sets no LAB; what PostNew returns serves as the new row's
// number.
qint64 THL7Utility::InsertLab(const std::function<void(TTable &)> &fill)
{
    m_labs.Append();
    try {
        fill(m_labs);
    } catch (...) {
        m_labs.Cancel();
        throw;
    }
    return m_numbering.PostNew(m_labs);
}

qint64 THL7Utility::StoreLab(const TLabResult &result, const QString &patient,
                             const QString &connection, const QString &reviewer,
                             const QString &facility)
{
    // The member outlives the call, so it is emptied first; otherwise a new row would begin with
    // the previous result's report.
    m_formatEdit = TRtfDocument();
    const QString specimen = result.SpecimenNumber();
    m_labs.SetIndexName(QStringLiteral("SPECIMEN"));
    // A blank specimen number skips the search and leads to a new row. The stored value is
    // compared with the first 20 characters only, so that a row holding a shortened number can
    // still count as the same.
    const bool found = !specimen.isEmpty() && m_labs.FindKey({specimen})
                       && Text(m_labs, "SPECID") == specimen.left(20);
    QByteArray record;
    if (found) {
        m_labs.Edit();
        const QString notes = Text(m_labs, "NOTES");
        // RTF goes back to bytes as Latin-1, mirroring fromLatin1 in fill below; notes that do not
        // start with a brace are passed on as UTF-8.
        m_formatEdit = TRtfDocument::FromRtf(notes.startsWith(u'{') ? notes.toLatin1()
                                                                     : notes.toUtf8());
        if (!m_formatEdit.PlainText().trimmed().isEmpty())
            m_formatEdit.AddParagraph(QStringLiteral("\n"));
        record = Field(m_labs, "RECORD").AsBytes();
    }
    AppendReport(m_formatEdit, result);
    // The raw segments pile up: what RECORD held stays in front, followed by this request and its
    // observations, each ended by CR LF.
    record += RecordLine(result.RequestText);
    for (const auto &observation : result.Observations)
        record += RecordLine(observation->SegmentText);

    // Sets what new and existing rows have in common. REVIEWED goes back to false, so a further
    // result on a reviewed order is up for review again. PATIENT, ORDERBY, TYPE and SPECID are
    // left out, so an existing row keeps its own.
    const auto fill = [&](TTable &labs) {
        Field(labs, "DATE").SetAsDate(ParseHL7Date(result.ReportedAt));
        Field(labs, "RECORDED").SetAsString(connection);
        Field(labs, "REVIEWED").SetAsBoolean(false);
        Field(labs, "STATUS").SetAsString(result.Status());
        Field(labs, "ABNORMAL").SetAsBoolean(result.IsAbnormal());
        Field(labs, "NOTES").SetAsString(QString::fromLatin1(m_formatEdit.ToRtf()));
        Field(labs, "RECORD").SetValue(record);
        // A connection without a source lab says nothing of where the order went.
        if (!found || !facility.trimmed().isEmpty())
            Field(labs, "FACILITY").SetAsString(facility);
    };
    if (found) {
        try {
            fill(m_labs);
            m_labs.Post();
        } catch (...) {
            // Cancel is called only if the cursor has not already returned to Browse; the error
            // then goes on to the caller.
            if (m_labs.State() != TDataSetState::Browse)
                m_labs.Cancel();
            throw;
        }
        return Field(m_labs, "LAB").AsInteger();
    }
    return InsertLab([&](TTable &labs) {
        Field(labs, "PATIENT").SetAsString(patient);
        Field(labs, "ORDERBY").SetAsString(reviewer);
        Field(labs, "TYPE").SetAsString(QStringLiteral("O"));
        Field(labs, "SPECID").SetAsString(specimen);
        fill(labs);
    });
}

// An abnormal final result starts with an asterisk and the patient's name, then gives the test and
// Final on an indented line. Corrected takes precedence over Final, and any other status adds
// nothing.
void THL7Utility::AddTaskLine(TLabTaskList &tasks, const TLabResult &result,
                              const QString &reviewer)
{
    const bool abnormal = result.IsAbnormal();
    QString line = (abnormal ? QStringLiteral("* ") : QStringLiteral("  ")) + result.GivenName
                   + u' ' + result.FamilyName + QStringLiteral("\n\t") + result.TestName;
    if (result.IsCorrected())
        line += QStringLiteral("\tCorrected");
    else if (result.ResultStatus == u"F")
        line += QStringLiteral("\tFinal");
    tasks.AddLine(reviewer, abnormal, line);
}

QString THL7Utility::TaskNotes(const QStringList &lines)
{
    QString notes = QStringLiteral("Review Results. \nAn \"*\" indicates an abnormal result.\n\n");
    for (const QString &line : lines)
        notes += line + QStringLiteral("\r\n");
    return notes;
}

void THL7Utility::RaiseReviewTasks(const TLabTaskList &tasks)
{
    // A run with nothing to review leaves before a transaction is opened.
    if (tasks.IsEmpty())
        return;
    // Date and time are read once, so all tasks of the run carry the same values. CREATED holds
    // milliseconds since midnight: 09:30 gives 34200000.
    const QDate today = Today();
    const qint64 created = QTime::currentTime().msecsSinceStartOfDay();
    TTransaction transaction(*m_task.Database());
    for (const TLabTask &task : tasks.Tasks()) {
        m_task.Append();
        Field(m_task, "TASK").SetAsString(QStringLiteral("Review Labs"));
        Field(m_task, "EMPLOYEE").SetAsString(task.Reviewer);
        Field(m_task, "DONE").SetAsString(QStringLiteral("N"));
        Field(m_task, "REFTYPE").SetAsString(QStringLiteral("L"));
        Field(m_task, "PRIORITY")
            .SetAsString(task.Abnormal ? QStringLiteral("Critical") : QStringLiteral("Medium"));
        Field(m_task, "PRT_KEY").SetAsString(task.Abnormal ? QStringLiteral("A")
                                                           : QStringLiteral("C"));
        Field(m_task, "REMINDER").SetAsString(task.Abnormal ? QStringLiteral("Y")
                                                            : QStringLiteral("N"));
        Field(m_task, "DATE").SetAsDate(today);
        Field(m_task, "NOTES").SetAsString(TaskNotes(task.Lines));
        Field(m_task, "CREATED").SetAsInteger(created);
        m_task.Post();
    }
    // Reached only after all tasks are posted, so an error in one keeps the whole batch from being
    // committed.
    transaction.Commit();
}
