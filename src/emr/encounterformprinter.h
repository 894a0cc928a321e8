#pragma once

#include "emr/medicationrules.h"
#include "emr/visitrecord.h"
#include "framework/runnotice.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TReportForm;
class TTable;

// The sections of the printed encounter form a practice has ticked on the print dialog: the
// text record's, and those only the form has.
struct TEncounterFormSections : TVisitRecordSections
{
    bool AllNotes = false;
    bool Imm = true;
    bool Images = false;
    bool CMeds = true;
    bool Meds = true;
    bool ShowConfMeds = false;
    bool Logo = true;
    bool Sig = true;
};

// The built-in encounter form: one visit, or each visit of a patient's date range, with the
// practice and patient heading on every page and the sections in the practice's print order,
// emitted into a report run that the caller has started and ends. It reads the practice's
// tables through cursors of its own, so the shared tables keep their position, index, range
// and open state; it writes nothing. Missing reference tables ("chart.adt", "aguide.adt")
// leave out the percentiles and the guidance section.
class TEncounterFormPrinter
{
public:
    explicit TEncounterFormPrinter(TReportForm &report);
    ~TEncounterFormPrinter();

    TEncounterFormSections Sections;
    // Section names, one per print-order row; a name nobody knows prints nothing.
    QStringList PrintOrder;
    // The dialog's patient and visit: the lists, notes, medications, immunizations, images and
    // the signature are the dialog patient's.
    QString PatientCode;
    qint64 VisitNumber = 0;
    // The guidance age code of the dialog's visit.
    quint16 GuidanceAge = 0;
    // Provider range: codes compared case-insensitively; empty texts leave it open.
    QString Provider1;
    QString Provider2;
    // False: only the visit the cursor stands on; true: every visit to the end of its range,
    // each from a new page with its own page count.
    bool Ranged = false;
    // What the printout has to tell the user; its window shows it once the printout is done.
    TRunNotices Notices;

    // The report settings of the form: margins, the screen's font scale and the run's mode.
    // Called before StartReport; InitReport is part of it.
    static void PrepareReport(TReportForm &report, bool preview);

    // Prints from the visit cursor's current row. False when a visit's patient is not on
    // file: "Invalid patient selected." goes to Notices and the visits end there.
    bool PrintVisits(TTable &visit);

    // The form's own unit and frequency words.
    static QString UnitText(const QString &code);
    static QString FrequencyWords(const QString &code, double hours);

private:
    // The calculated fields of a medication row (lookup: a cursor over Lookup on index KEY)
    // and of a note row (employee: a cursor over Employee on index EMPLOYEE).
    static TMedicationStrings TableMedsCalcFields(TTable &meds, TTable &lookup);
    struct TNoteStrings
    {
        QString TimeStr;
        QString ProviderName;
    };
    static TNoteStrings TableNotesCalcFields(TTable &notes, TTable &employee);
    // The lines of a lab note kept as rich text (or as plain text).
    static QStringList LabNoteLines(const QString &notes);

    struct TCursors;
    std::unique_ptr<TCursors> m_c;
    TReportForm &m_report;
    QString m_visitPatient;
    bool m_visionPractice = false;

    void Open();
    int FullWidth() const;
    void SetFonts();
    void BuildHeading(TTable &visit, TTable &patient);
    void PrintSection(const QString &name, TTable &visit, TTable &patient);
    void PrintAttending(TTable &visit);
    // Pieces with rules of their own; they print at the report's current row.
    void PrintTemplateSection(const QString &code, const QString &heading, qint64 visitNumber,
                              bool showNotRecorded, bool historyMode);
    bool TemplateShowsNotRecorded(const QString &code);
    // The answers of a visit (0: the patient's histories) to one exam, code and notes in the
    // order of the key; a visit's answers to every exam are read at once.
    using TAnswers = QList<std::pair<QString, QString>>;
    const TAnswers &ExamAnswers(qint64 visitNumber, const QString &exam);
    QHash<QString, TAnswers> m_answers;
    qint64 m_answersVisit = -1;
    QString m_answersPatient;
    void PrintProblemList(const QString &type, const QString &heading);
    void PrintMedications(bool chronic);
    void PrintLines(const QString &label, int labelWidth, const QStringList &lines);
    void PrintVitals(TTable &visit, const QString &sex, double ageMonths);
    void PrintPhysicalExam(qint64 visitNumber);
    void PrintGuidance(qint64 visitNumber);
    void PrintDiagnostics(TTable &visit);
    void PrintCodes(TTable &visit, const char *slot, TTable &codes, const QString &heading);
    void PrintCurrentNotes();
    void PrintSignature();
    void PrintFileNotes();
    void PrintImmunizations();
    void PrintImages();
};
