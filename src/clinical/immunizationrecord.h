#pragma once

#include <QDate>
#include <QString>

#include <functional>

class TReportForm;
class TTable;

// The printed immunization record of one patient and the texts its windows show for
// stored values.

// The age from the birth date to today: "1 Years, 3 Months", "2 Years", "5 Months", or,
// under a month, "20 Days" (the words translated).
QString ImmunizationAgeText(const QDate &birth, const QDate &today);
// The name of an injection site number (1 to 13); empty for anything else.
QString ImmunizationSiteName(const QString &site);
// The word of a route code ("INM" Intramuscularly ...); any other value as it is.
QString ImmunizationRouteWord(const QString &route);
// What the history grid shows for a field's stored text: site names and route words, the
// text itself for other fields.
QString ImmunizationCellText(const QString &fieldName, const QString &text);

// Writes the record on a report form that has been reset (InitReport) and started
// (StartReport): practice heading, patient block, the given doses that belong on the
// certificate beside (with pending) the approved, due and pending ones, and the signature
// line at row 600. The report is not ended here.
class TImmunizationRecord
{
public:
    bool IncludeLogo = true;
    bool IncludePending = true;
    // Asks the signed-on employee's signature PIN; unset, the PIN window asks.
    std::function<bool()> ConfirmSignature;

    // patient stands on the patient; given and open are cursors over Immunization of
    // the caller's own (their index and range are set here).
    void Print(TReportForm &report, TTable &patient, TTable &given, TTable &open);

private:
    void SetFonts(TReportForm &report);
    void BuildHeading(TReportForm &report, TTable &patient, int pageWidth);
    void PrintBody(TReportForm &report, const QString &patientCode, TTable &given,
                   TTable &open);
    void PrintSignature(TReportForm &report);
};
