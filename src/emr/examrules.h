#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TTable;

// Exam templates and findings without a window: the codes chosen by age and section, how a
// clicked word joins a note, and the template and findings rows of the System table.
namespace ExamRules {

// Words a column of the word grid holds at most (the grid's rows).
constexpr int MaxWordsPerColumn = 17;

// The physical-exam template of a patient's age at the visit.
QString AgeExamCode(int years, int months);
// The well-patient history template of an age in whole months.
QString WellPatientHistoryCode(int ageMonths);
// The section's own template, taken when the chosen one is not on file: 1 HPI, 2 ROS,
// anything else the physical exam.
QString SectionDefaultCode(int mode);
// The exam code as the findings rows key it.
QString FindingsKey(const QString &code);
// "All Normal" leaves these systems alone (diet, general, development, social).
bool AllNormalSkips(const QString &systemDescription);
// The punctuation and layout entries of the word grid's fifth column.
QStringList FixedEntries();
// The memo after clicking a fixed entry.
QString AppendFixedEntry(const QString &memo, const QString &entry);
// The memo after clicking a word whose expanded text is expanded (blank: the word itself);
// atLineStart tells whether the caret stands at the start of a line.
QString AppendWord(const QString &memo, bool atLineStart, const QString &word,
                   const QString &expanded);

} // namespace ExamRules

struct TExamSystem
{
    QString Code;
    QString Desc;
    bool Required = false;
};

struct TExamWord
{
    QString Word;
    QString Expanded;
};

// The exam templates (ExamLookup, SystemLookup, the template rows of System) and the
// findings of a patient, read and written through cursors of its own over the practice's
// tables, so the shared cursors stay where their users left them.
class TExamTemplates
{
public:
    TExamTemplates();
    ~TExamTemplates();

    // The rows the exam panel keeps present: exam codes "PHYSICAL", "REVIEW" and "HPI", the
    // system "HPI001" and one template word of the HPI.
    void EnsureSetupRows(const QString &hpiDescription, const QString &elementsDescription);

    bool ExamExists(const QString &code);
    QString ExamDescription(const QString &code);
    QString ExamKind(const QString &code);
    // The exam codes of one kind in code order.
    QStringList ExamCodesOfKind(const QString &kind);
    // DESC1 of the general lookup row (type, code); blank when there is none.
    QString LookupDescription(const QString &type, const QString &code);

    // The systems of an exam in their order.
    QList<TExamSystem> Systems(const QString &examCode);
    // The template words of a system's column (category "1" to "4") in line order.
    QList<TExamWord> Words(const QString &examCode, const QString &systemCode,
                           const QString &category);

    // The note of one system (empty when there is no findings row).
    QString Finding(qint64 visit, const QString &patient, const QString &examCode,
                    const QString &systemCode);
    // The exam codes of the findings rows of a visit (visit 0: outside a visit).
    QStringList FindingExamCodes(qint64 visit, const QString &patient);
    // The last visit, in key order, other than the current one with findings of the exam;
    // 0 when there is none.
    qint64 PreviousVisit(const QString &patient, const QString &examCode, qint64 currentVisit);
    // One findings row per system with a note: a cleared note loses its row, a system
    // without a note gets none. codes and notes run in step.
    void SaveFindings(qint64 visit, const QString &patient, const QString &examCode,
                      const QStringList &codes, const QStringList &notes);

private:
    std::unique_ptr<TTable> m_exams;    // ExamLookup
    std::unique_ptr<TTable> m_systems;  // SystemLookup
    std::unique_ptr<TTable> m_lookup;   // Lookup
    std::unique_ptr<TTable> m_words;    // System on tag CODE
    std::unique_ptr<TTable> m_findings; // System on tag VISIT
};
