/*
 * Picks exam and history template codes by age and section, builds note text from clicked words,
 * and reads and writes the templates and patient findings behind it. The free functions touch no
 * table; TExamTemplates does the table work through cursors it owns. Template words and findings
 * share the System table, so it keeps two cursors there, one per index tag, and a range on the
 * words never moves the findings. Methods that range a member cursor cancel the range before
 * returning, because later key searches on that cursor need the whole table.
 */
#include "emr/examrules.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"

namespace {

using billing::OwnCursor;

constexpr int CodeWidth = 10;

// A code as the key segment of its full width holds it, so a range on it is exact and
// "HPI" does not take "HPI2".
QString KeyCode(const QString &code)
{
    // Pads only: a code longer than the width comes back uncut.
    return code.leftJustified(CodeWidth);
}

// Lookup types are keyed two characters wide, so "9" is sought as "9 " while "12" stays as it is.
QString TypeKey(const QString &type)
{
    return type.leftJustified(2);
}

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

void Set(TTable &table, const char *name, const QVariant &value)
{
    table.FieldByName(QLatin1String(name)).SetValue(value);
}

} // namespace

QString ExamRules::AgeExamCode(int years, int months)
{
    // Months count only under one year: 0 years 0 months gives EXAM00, 0 years 7 months gives
    // EXAM01. From one year on, each limit is inclusive, so 5 gives EXAM05, 6 gives EXAM13 and 14
    // gives EXAM14.
    if (years <= 0)
        return months <= 0 ? QStringLiteral("EXAM00") : QStringLiteral("EXAM01");
    if (years <= 5)
        return QStringLiteral("EXAM05");
    if (years <= 13)
        return QStringLiteral("EXAM13");
    return QStringLiteral("EXAM14");
}

QString ExamRules::WellPatientHistoryCode(int ageMonths)
{
    // Each number is an exclusive upper limit in months and the first match wins, so the list must
    // stay ascending. An age of 1 gives HIST001, 2 gives HIST002 and 24 gives HIST024; 168 and
    // above fall through to HIST204.
    static const QList<std::pair<int, const char *>> bands{
        {2, "HIST001"},   {4, "HIST002"},   {6, "HIST004"},   {9, "HIST006"},
        {12, "HIST009"},  {15, "HIST012"},  {18, "HIST015"},  {24, "HIST018"},
        {36, "HIST024"},  {48, "HIST036"},  {60, "HIST048"},  {72, "HIST060"},
        {84, "HIST072"},  {108, "HIST084"}, {168, "HIST108"}};
    for (const auto &[below, code] : bands)
        if (ageMonths < below)
            return QLatin1String(code);
    return QStringLiteral("HIST204");
}

QString ExamRules::SectionDefaultCode(int mode)
{
    if (mode == 1)
        return QStringLiteral("HPI");
    if (mode == 2)
        return QStringLiteral("REVIEW");
    return QStringLiteral("PHYSICAL");
}

QString ExamRules::FindingsKey(const QString &code)
{
    return code.trimmed().toUpper();
}

bool ExamRules::AllNormalSkips(const QString &systemDescription)
{
    // Matched whole, colon included, after trimming and upper-casing: "Diet: " is skipped, "Diet"
    // is not.
    static const QStringList skipped{QStringLiteral("DIET:"), QStringLiteral("GENERAL:"),
                                     QStringLiteral("DEVELOPMENT:"), QStringLiteral("SOCIAL:")};
    return skipped.contains(systemDescription.trimmed().toUpper());
}

QStringList ExamRules::FixedEntries()
{
    return {QStringLiteral("."), QStringLiteral(","), QStringLiteral("/"), QStringLiteral("+"),
            QStringLiteral("-"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("&"),
            QStringLiteral("%"), QStringLiteral("$"), QStringLiteral("#"), QStringLiteral("@"),
            QStringLiteral("!"), QStringLiteral("[Tab]"), QStringLiteral("[Return]")};
}

QString ExamRules::AppendFixedEntry(const QString &memo, const QString &entry)
{
    // The two layout entries add their character alone, while punctuation is followed by a space:
    // "120" with "/" becomes "120/ ".
    if (entry == QLatin1String("[Return]"))
        return memo + QStringLiteral("\r\n");
    if (entry == QLatin1String("[Tab]"))
        return memo + u'\t';
    return memo + entry + u' ';
}

QString ExamRules::AppendWord(const QString &memo, bool atLineStart, const QString &word,
                              const QString &expanded)
{
    const QString text = (expanded.trimmed().isEmpty() ? word : expanded).trimmed();
    // A memo of nothing but white space is replaced, not extended, so a leading tab or line break
    // is lost with the first word.
    if (memo.trimmed().isEmpty())
        return text;
    // The space is left out at a line start, so a word clicked after [Return] begins its line
    // flush.
    return memo + (atLineStart ? QString() : QStringLiteral(" ")) + text;
}

// ---------------------------------------------------------------------------

TExamTemplates::TExamTemplates()
{
    TFileForm &data = PracticeData();
    m_exams = OwnCursor(*data.ExamLookup, QStringLiteral("CODE"));
    m_systems = OwnCursor(*data.SystemLookup, QStringLiteral("EXAM"));
    m_lookup = OwnCursor(*data.Lookup, QStringLiteral("KEY"));
    m_words = OwnCursor(*data.System, QStringLiteral("CODE"));
    m_findings = OwnCursor(*data.System, QStringLiteral("VISIT"));
}

// Defined here, where TTable is a complete type; the header only forward-declares it, and the
// unique_ptr members cannot destroy an incomplete one.
TExamTemplates::~TExamTemplates() = default;

// Appends only what is absent, so it can run repeatedly, and a row already on file keeps its own
// descriptions whatever is passed in.
void TExamTemplates::EnsureSetupRows(const QString &hpiDescription,
                                     const QString &elementsDescription)
{
    TTable &lookup = *m_lookup;
    lookup.CancelRange();
    const auto ensure = [&lookup](const char *type, const char *code, const QString &desc1,
                                  const QString &desc2) {
        if (lookup.FindKey({TypeKey(QLatin1String(type)), QLatin1String(code)}))
            return;
        lookup.Append();
        Set(lookup, "TYPE", QLatin1String(type));
        Set(lookup, "CODE", QLatin1String(code));
        if (!desc1.isEmpty())
            Set(lookup, "DESC1", desc1);
        if (!desc2.isEmpty())
            Set(lookup, "DESC2", desc2);
        lookup.Post();
    };
    ensure("9", "PHYSICAL", {}, {});
    ensure("9", "REVIEW", {}, {});
    ensure("9", "HPI", hpiDescription, QStringLiteral("1"));
    ensure("12", "HPI001", elementsDescription, QStringLiteral("HPI"));

    TTable &words = *m_words;
    words.CancelRange();
    // Two leading key segments, visit 0 and the exam code, cover the HPI words of every system and
    // column, so a single word anywhere prevents the seeding below.
    words.SetRange({0, KeyCode(QStringLiteral("HPI"))}, {0, KeyCode(QStringLiteral("HPI"))});
    // Read while the range still holds; after CancelRange it would tell about the whole table.
    const bool none = words.IsEmpty();
    words.CancelRange();
    if (!none)
        return;
    words.Append();
    Set(words, "VISIT", 0);
    Set(words, "EXAM_TYPE", QStringLiteral("HPI"));
    Set(words, "CODE", QStringLiteral("HPI001"));
    Set(words, "DESC", QStringLiteral("*Location"));
    Set(words, "CATEGORY", QStringLiteral("1"));
    words.Post();
}

bool TExamTemplates::ExamExists(const QString &code)
{
    // A hit leaves m_exams on the row found, which ExamDescription and ExamKind then read without
    // searching again.
    return !code.trimmed().isEmpty() && m_exams->FindKey({code.trimmed()});
}

QString TExamTemplates::ExamDescription(const QString &code)
{
    return ExamExists(code) ? Text(*m_exams, "DESC") : QString();
}

QString TExamTemplates::ExamKind(const QString &code)
{
    return ExamExists(code) ? Text(*m_exams, "EXAM_TYPE").trimmed() : QString();
}

QStringList TExamTemplates::ExamCodesOfKind(const QString &kind)
{
    // A separate cursor on the TYPE tag leaves m_exams on its CODE order, which ExamExists
    // searches by.
    auto cursor = OwnCursor(*PracticeData().ExamLookup, QStringLiteral("TYPE"));
    cursor->SetRange({KeyCode(kind)}, {KeyCode(kind)});
    QStringList codes;
    for (cursor->First(); !cursor->Eof(); cursor->Next())
        codes << Text(*cursor, "CODE").trimmed();
    return codes;
}

QString TExamTemplates::LookupDescription(const QString &type, const QString &code)
{
    m_lookup->CancelRange();
    if (code.trimmed().isEmpty() || !m_lookup->FindKey({TypeKey(type), code.trimmed()}))
        return {};
    return Text(*m_lookup, "DESC1");
}

QList<TExamSystem> TExamTemplates::Systems(const QString &examCode)
{
    QList<TExamSystem> systems;
    const QString code = examCode.trimmed();
    if (code.isEmpty())
        return systems;
    m_systems->SetRange({KeyCode(code)}, {KeyCode(code)});
    for (m_systems->First(); !m_systems->Eof(); m_systems->Next())
        systems.append({Text(*m_systems, "CODE").trimmed(), Text(*m_systems, "DESC"),
                        m_systems->FieldByName(QStringLiteral("REQUIRED")).AsBoolean()});
    m_systems->CancelRange();
    return systems;
}

QList<TExamWord> TExamTemplates::Words(const QString &examCode, const QString &systemCode,
                                       const QString &category)
{
    QList<TExamWord> words;
    const QString exam = ExamRules::FindingsKey(examCode);
    if (exam.isEmpty() || systemCode.trimmed().isEmpty())
        return words;
    // The key names one column of one system, with visit 0 marking template rows. The exam code is
    // upper-cased as findings codes are; the system code is only trimmed.
    const QVariantList key{0, KeyCode(exam), KeyCode(systemCode.trimmed()), category};
    m_words->SetRange(key, key);
    // Words past the seventeenth are silently left out, since the grid has no row for them.
    for (m_words->First(); !m_words->Eof() && words.size() < ExamRules::MaxWordsPerColumn;
         m_words->Next())
        words.append({Text(*m_words, "DESC"), Text(*m_words, "NOTES")});
    m_words->CancelRange();
    return words;
}

QString TExamTemplates::Finding(qint64 visit, const QString &patient, const QString &examCode,
                                const QString &systemCode)
{
    if (!m_findings->FindKey({visit, patient.trimmed(), ExamRules::FindingsKey(examCode),
                              systemCode.trimmed()}))
        return {};
    return Text(*m_findings, "NOTES");
}

QStringList TExamTemplates::FindingExamCodes(qint64 visit, const QString &patient)
{
    QStringList codes;
    // The patient is part of the range because visit 0 is shared by template rows and by every
    // patient's findings outside a visit.
    m_findings->SetRange({visit, KeyCode(patient.trimmed())}, {visit, KeyCode(patient.trimmed())});
    for (m_findings->First(); !m_findings->Eof(); m_findings->Next()) {
        const QString code = Text(*m_findings, "EXAM_TYPE").trimmed();
        // An exam has one row per system, so its code repeats; it is listed once, where first met.
        if (!codes.contains(code))
            codes << code;
    }
    m_findings->CancelRange();
    return codes;
}

qint64 TExamTemplates::PreviousVisit(const QString &patient, const QString &examCode,
                                     qint64 currentVisit)
{
    auto cursor = OwnCursor(*PracticeData().System, QStringLiteral("PATIENT"));
    const QVariantList key{KeyCode(patient.trimmed()), KeyCode(ExamRules::FindingsKey(examCode))};
    cursor->SetRange(key, key);
    qint64 previous = 0;
    for (cursor->First(); !cursor->Eof(); cursor->Next()) {
        const qint64 visit = cursor->FieldByName(QStringLiteral("VISIT")).AsInteger();
        // Keeps overwriting, so the last match in key order wins. With rows met as 3, 5, 8,
        // current visit 8 gives 5, but current visit 5 gives 8.
        if (visit != currentVisit)
            previous = visit;
    }
    return previous;
}

// Brings the stored rows in line with the notes, one system at a time, searching afresh for each,
// so a deletion does not disturb the next step. Codes must come already trimmed, as Systems
// returns them. If the lists differ in length, the surplus is ignored.
void TExamTemplates::SaveFindings(qint64 visit, const QString &patient, const QString &examCode,
                                  const QStringList &codes, const QStringList &notes)
{
    const QString exam = ExamRules::FindingsKey(examCode);
    const QString who = patient.trimmed();
    TTable &rows = *m_findings;
    rows.CancelRange();
    for (qsizetype i = 0; i < codes.size() && i < notes.size(); ++i) {
        const QString &code = codes.at(i);
        const QString &note = notes.at(i);
        const bool found = rows.FindKey({visit, who, exam, code});
        // Blank means nothing but white space, so a note of spaces deletes its row too.
        if (found && note.trimmed().isEmpty()) {
            rows.Delete();
        } else if (found) {
            // An unchanged note is not written again; the comparison is exact, so a change in
            // spacing alone still counts.
            if (Text(rows, "NOTES") == note)
                continue;
            rows.Edit();
            Set(rows, "NOTES", note);
            rows.Post();
        } else if (!note.trimmed().isEmpty()) {
            rows.Append();
            Set(rows, "VISIT", visit);
            Set(rows, "PATIENT", who);
            Set(rows, "EXAM_TYPE", exam);
            Set(rows, "CODE", code);
            Set(rows, "NOTES", note);
            rows.Post();
        }
    }
}
