#pragma once

#include "statements/codetotals.h"
#include "statements/journalselection.h"

#include <QString>

#include <functional>

class TReportForm;

// The date line of the journal's page headings: the service To date, else the bill To
// date, else today, as "mmmm d, yyyy"; a range of several days is given with its From
// date first ("January 1, 2026 - January 31, 2026").
QString ReportDateText(const TJournalOptions &options);
// Line 2 of the footer: the employee and provider ranges and the first date kind given.
QString RangeFooterText(const TJournalOptions &options);

// The printed bodies of the journal window over one selection: the transaction journal (and
// the day sheet's detail), the charge and payment summaries of the day sheet and the
// practice and comparative analyses, and the insurance payment analysis. The report form
// belongs to the caller; Start prepares and starts it.
class TJournalReports
{
public:
    TJournalReports(TJournalSelection &selection, TReportForm &report);

    TJournalSelection &Selection;
    TReportForm &Report;
    // Lets window messages through and says whether the user cancelled; once per line.
    std::function<bool()> Cancelled;
    TCodeTotals Totals;
    QString PracticeName;

    // InitReport, the footer, the body's margins, preview or print; false when the printer
    // dialog was cancelled.
    bool Start(bool preview, bool noPrinterDialog);
    // The journal's listing, provider subtotals and totals; true when the walk was
    // cancelled. The day sheet's detail ends on a new page for the summary that follows.
    bool PrintJournal();
    // The charge pass and the payment pass on a page of its own, then the accounting totals.
    bool PrintCodeSummary();
    // Nothing at all when no line took part.
    bool PrintInsurancePaymentAnalysis();
    // The inventory codes of the selection with their count, cost at today's unit cost and
    // sales; the totals also when no code is listed.
    bool PrintCostOfGoodsSold();
    // After a body: the cancel notice when cancelled, then the end of the report.
    void Finish(bool cancelled);

private:
    int Tag() const { return Selection.Options.Tag; }
    int PrintableWidth() const;
    void SetFonts();
    void AddPracticeHeading(const QString &title, QString **titleItem = nullptr);
    TTotalsLine CurrentLine();
    void PrintLabelAmount(const QString &label, const TMoney &amount, int width);
    // Starts a new page unless the next lines of a block fit on this one.
    void KeepTogether(int lines);
    void PrintJournalLine();
};
