#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TTable;

// One filter row of the contact export: the file word ("Patient", "Appointment",
// "Provider", "Procedure" or empty), the field name, the operator (0 equal to, 1 not equal
// to, 2 less than, 3 greater than, 4 contains, 5 contains whole word) and the value.
struct TCsvFilterRow
{
    QString File;
    QString Field;
    int Operator = 0;
    QString Value;
};

// The notes a patient's line carries besides the chart number.
struct TPatientCsvOptions
{
    bool Insurance = false;
    bool Pharmacy = false;
    bool Diagnosis = false;
    bool Problems = false;
    bool Medications = false;
};

// The practice's patients as a contact file: a fixed header line and one line of 14 quoted
// values per patient but code 0, in code order, for those every filter row passes. Filter
// rows on the patient's own fields apply; the other files name no record of a patient and
// are passed over.
class TPatientCsvExport
{
public:
    static const QString Header;

    TPatientCsvOptions Options;
    QList<TCsvFilterRow> Filters;
    // Asked before each patient; true stops the export after the lines written.
    std::function<bool()> Cancelled;

    // Writes the file (replacing one of the same name) and returns the number of patients
    // written. A file that cannot be written throws EDatabaseError with the file system's
    // text.
    int Export(const QString &path);

    // Whether the current row of the patients table passes every filter row.
    bool RecordMatches(TTable &patients) const;
};

// The filter test of one field against a row's value (trimmed and upper-cased), by the
// field's type; see TCsvFilterRow for the operators.
bool FilterFieldMatches(TTable &table, const QString &field, int op, const QString &value);
