#pragma once

#include "data/engine/table.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The practice option string padded to its 250 positions, with 58 to 69 read as "X" when
// they are all blank (a practice that never chose sections gets them all).
QString SectionOptions(const QString &options);

// The sections of the plain-text visit record a practice has switched on. Read from the
// practice option string: positions 58 to 67 (when 58 to 69 are all blank they count as
// on), 86, 87, 91 and 92.
struct TVisitRecordSections
{
    bool Complaint = true;
    bool Vitals = true;
    bool WellHistory = true;
    bool Guidance = true;
    bool Physical = true;
    bool Dx = true;
    bool Assess = true;
    bool Plan = true;
    bool CPT = true;
    bool Notes = true;
    bool SocHist = false;
    bool FamHist = false;
    bool Allergy = false;
    bool Problem = false;

    static TVisitRecordSections FromOptions(const QString &options);
};

// Cursors of their own over the tables a visit's record reads, each on the index it is read
// by, opened on construction. The growth ("chart.adt") and guidance ("aguide.adt") tables
// stay closed when the practice lacks them. The text record and the printed encounter form
// both read through them.
struct TVisitRecordCursors
{
    TVisitRecordCursors();
    // Opens cursor over the stored table of source on that index.
    static void OpenClone(TTable &cursor, TTable *source, const char *index);
    // Opens the practice's reference table of that file name on that index; false when the
    // practice lacks it.
    static bool OpenReference(TTable &cursor, const QString &name, const QString &index);

    TTable Patient, Contact, Firm, Employee, Lookup, VisitType, System, SystemLookup, Guidance,
        Problem, Labs, Diagnosis, Code, Notes, Chart, Guide;
};

// Writes the plain-text visit record: the fixed-layout text of one visit, or of every visit
// of a date and provider range, line by line into a sink. Signing stores and digests this
// text, so every character of it is decided here: lines are in the Windows-1252 character
// set ("?" for anything else) and memo texts break by the program's own width table.
//
// It reads the practice's tables through cursors of its own, so the shared tables keep their
// position, index, range and open state; it writes nothing. Without the growth table
// ("chart.adt") each percentile says the growth tables are not installed; without the
// guidance table ("aguide.adt") the guidance section is left out.
class TVisitRecordWriter
{
public:
    using TLineSink = std::function<void(const QString &line)>;

    TVisitRecordWriter();
    ~TVisitRecordWriter();

    TVisitRecordSections Sections;
    // Provider range: codes compared case-insensitively; empty texts leave the range open.
    QString Provider1;
    QString Provider2;
    // Date range of WriteRange; an invalid date leaves that end open.
    QDate Date1;
    QDate Date2;

    // The record of the Visit row with that physical record number; false (nothing
    // written) when there is no such row, its provider is outside the range or its patient
    // is not on file.
    bool WriteVisit(qint64 visitRecordNo, const TLineSink &sink);
    // The records of every visit in the date range (by check-in date, then patient) one
    // after the other; the number written.
    int WriteRange(const TLineSink &sink);

    // The whole record of one visit, every line followed by CR LF; empty when it is not
    // rendered.
    QString VisitText(qint64 visitRecordNo);

    // Pieces of the record with rules of their own.
    static QString AgeText(int years, int months, int days);
    static QString HistoryTemplateCode(int months);
    static QString TimeText(const QDate &date, int hhmm);
    // A numeric field as the record shows it: the shortest decimal form; empty for none.
    static QString NumberText(TTable &table, const QString &field);
    // "LASTNAME, FIRSTNAME MIDDLE." of the employee code (cursor on index EMPLOYEE, moved);
    // empty when not on file.
    static QString ProviderName(TTable &employee, const QString &code);
    // The heading of a guidance type: "Diet:", "Development:", "Safety:", "Medical
    // Education:", or the type itself followed by ":".
    static QString GuidanceTypeHeading(const QString &type);
    // Whether a visit's provider code lies in the range of the two provider edits.
    static bool ProviderInRange(const QString &provider, const QString &first,
                                const QString &second);
    // The vital-signs lines of the visit row (heights, weights and head circumference with
    // their percentiles from the growth table, temperature, blood pressure, respirations,
    // pulse and the pulse-oximetry readings), as the record and the past-visit summary
    // show them.
    static QStringList VitalsLines(TTable &visit, TTable &chart, const QString &sex,
                                   double ageMonths);
    // The same lines without percentiles, as the patient file's visit summary shows them.
    static QStringList VitalsLines(TTable &visit);

private:
    static QStringList VitalsLines(TTable &visit, TTable *chart, const QString &sex,
                                   double ageMonths);
    struct TCursors;
    std::unique_ptr<TCursors> m_c;
    TLineSink m_sink;

    void Open();
    void Close();
    bool RenderCurrentVisit();
    void Line(const QString &text);
    void Separator();
    void MemoLines(const QString &text, const QString &indent);
    QString ProviderName(const QString &code);
    void WriteHead(TTable &visit, TTable &patient);
    void WriteVitals(TTable &visit, const QString &sex, double ageMonths);
    void WriteHistorySection(const QString &templateCode, const QString &heading);
    void WriteExam(qint64 visitNumber);
    void WriteGuidance(qint64 visitNumber, quint16 age);
    void WriteProblemList(const QString &type, const QString &heading);
    void WriteDiagnostics(TTable &visit);
    void WriteCodes(TTable &visit, const char *slot, TTable &codes, const QString &heading,
                    const QString &indent);
    void WriteNotes(qint64 visitNumber);

    QString m_patient; // the patient of the visit being written
};
