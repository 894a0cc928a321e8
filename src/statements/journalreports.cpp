/*
 * Prints the journal window's reports from one selection of ledger lines: the transaction journal,
 * the code summaries, the insurance payment analysis and the cost of goods sold. Start sets up
 * footer, margins and fonts, a print method adds its headings and walks the selection, and Finish
 * closes the report. Each walk drops the lines that fail RecordPassesTests, and polls Cancelled on
 * the way. The journal keeps its sums in locals, while the other reports clear the shared Totals,
 * fill it from CurrentLine and print its entries afterwards. A cancelled walk still prints what it
 * has summed so far, and the print method returns true so that the caller can pass it on to
 * Finish.
 */
#include "statements/journalreports.h"

#include "data/engine/field.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "reports/reportform.h"
#include "statements/inventorycost.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Unscoped on purpose of use: the values go straight into the int justify parameters of the print
// and heading calls.
enum { Left = 0, Centre = 1, Right = 2 };

const QString kRule = QStringLiteral("\\-");
const QString kDoubleRule = QStringLiteral("\\=");

// Position and width of the amounts of the journal.
constexpr int AmountAt = 435;
// The amounts end at 435 + 69 = 504, which is the printable width of a page 8.5 inches wide with
// side margins of 0.75: (8.5 - 1.5) x 72. Change the margins and these two have to follow.
constexpr int AmountWidth = 69;
// Amounts below a thousandth count as zero: TMoney units.
constexpr qint64 Tolerance = 10;

// Trimmed, so that a field holding only blanks passes for empty and codes compare without their
// padding.
QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

// The same reading for the record copies of the selection, such as its Code and Patient.
QString Text(TKeptRecords &records, const char *field)
{
    return records.FieldByName(QLatin1String(field)).AsString().trimmed();
}

QString Number(const TDecimal &value)
{
    return QString::asprintf("%6.2f", value.ToDouble());
}

// amount / units to the nearest cent, halves to the even cent; 0 for no units.
TMoney Average(const TMoney &amount, const TDecimal &units)
{
    // TMoney counts in 1/10000 and the units are brought to 1/100000, so cents are amount x 1000 /
    // u. 150.00 over 4 units is 1,500,000 x 1000 / 400,000 = 3750 cents, or 37.50. A half goes to
    // the even cent: 0.25 over 2 units is 12.5, which gives 12.
    const qint64 u = units.Rescaled(5).Units();
    // Units below 0.0001 count as none, which also keeps the division from a zero divisor.
    if (qAbs(u) < 10)
        return TMoney();
    return TMoney::FromCents(DivRoundHalfEven(amount.Units() * 1000, u));
}

// The lines of a note as a box 1.75 inches wide on the screen wraps them.
QStringList WrapNote(const QString &text)
{
    QFont font(QStringLiteral("Arial"), 9);
    const QFontMetrics metrics(font);
    const int width = int(1.75 * ScreenPixelsPerInch());
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            // A line is closed only when it already holds a word, so a single word wider than the
            // box gets a line to itself and is not broken. Runs of blanks have already shrunk to
            // one through SkipEmptyParts.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        // The last line of a paragraph is added even when empty, so a blank paragraph comes back
        // as an empty line. PrintJournalLine skips those.
        lines << line;
    }
    return lines;
}

// The sums of one provider in the journal. Credits hold payments with the sign of the ledger line,
// so the balance is Debits + Credits. Classes has the same lines again by code type, indexed by
// TCodeTotals::TypeRow.
struct TProviderTotal
{
    QString Key;
    TMoney Debits, Credits;
    std::array<TMoney, TCodeTotals::TypeRows> Classes{};
};

} // namespace

// The upper date decides which range heads the report: service dates when ServiceTo is set, else
// billing dates when BillDateTo is set, else today alone. A range without its upper date is
// therefore passed over here.
QString ReportDateText(const TJournalOptions &options)
{
    const bool service = options.ServiceTo.isValid();
    const QDate to = service                        ? options.ServiceTo
                     : options.BillDateTo.isValid() ? options.BillDateTo
                                                    : Today();
    const QDate from = service                        ? options.ServiceFrom
                       : options.BillDateTo.isValid() ? options.BillDateFrom
                                                      : QDate();
    // The month names are English whatever the system locale, and this text does not go through
    // TranslateText.
    const QLocale english(QLocale::English);
    const QString format = QStringLiteral("MMMM d, yyyy");
    // A journal of several days is headed with all of them, not with its last alone.
    if (from.isValid() && from < to)
        return english.toString(from, format) + QStringLiteral(" - ")
               + english.toString(to, format);
    // Reached with no lower date, or with one that is not before the upper: March 5 to March 5
    // prints the one date.
    return english.toString(to, format);
}

QString RangeFooterText(const TJournalOptions &o)
{
    QString line;
    // Appends one range to line and leaves out a bound that is empty; with both empty it adds
    // nothing, not even the comma. Employees from A to C and providers from D give "Employees
    // From: A To: C, Providers From: D" before translation.
    const auto range = [&line](const char *word, const QString &from, const QString &to) {
        if (from.isEmpty() && to.isEmpty())
            return;
        if (!line.isEmpty())
            line += QStringLiteral(", ");
        line += TranslateText(QLatin1String(word));
        if (!from.isEmpty())
            line += u' ' + TranslateText(QStringLiteral("From:")) + u' ' + from;
        if (!to.isEmpty())
            line += u' ' + TranslateText(QStringLiteral("To:")) + u' ' + to;
    };
    range("Employees", o.EmployeeFrom, o.EmployeeTo);
    range("Providers", o.ProviderFrom, o.ProviderTo);
    const struct
    {
        const char *Word;
        QDate From, To;
    } kinds[] = {{"Service Dates", o.ServiceFrom, o.ServiceTo},
                 {"Billing Dates", o.BillDateFrom, o.BillDateTo},
                 {"Entry Dates", o.EntryFrom, o.EntryTo}};
    // Only the first kind of date with a bound is printed, in the order service, billing, entry.
    // The break keeps the footer to one date range even if the selection uses several.
    for (const auto &kind : kinds)
        if (kind.From.isValid() || kind.To.isValid()) {
            range(kind.Word, kind.From.isValid() ? DateToShortText(kind.From) : QString(),
                  kind.To.isValid() ? DateToShortText(kind.To) : QString());
            break;
        }
    return line;
}

TJournalReports::TJournalReports(TJournalSelection &selection, TReportForm &report)
    : Selection(selection), Report(report)
{
    // FileForm may be null, here as in Start and PrintCostOfGoodsSold; the heading then goes
    // without a practice name.
    if (FileForm)
        PracticeName = Text(*FileForm->Firm, "NAME");
}

// In points, 72 to the inch, cut to a whole number. It follows the margins of the moment, so a
// method that changes margins must do so before it relies on a new width.
int TJournalReports::PrintableWidth() const
{
    return int((Report.PageWidth - Report.LeftMargin - Report.RightMargin) * 72);
}

// Call this before a print method and Finish after it. The result is that of StartReport, for the
// caller to check before printing.
bool TJournalReports::Start(bool preview, bool noPrinterDialog)
{
    Report.InitReport();
    Report.NoPrinterDialog = noPrinterDialog;
    QString service;
    if (FileForm)
        service = FileForm->Firm->FieldByName(QStringLiteral("OPTIONS1")).AsString().left(40)
                      .trimmed();
    // The first 40 characters of OPTIONS1 are joined to the print date and time, so the practice
    // can have a text of its own in the footer.
    Report.FooterText1 = QStringLiteral("Print Date: ") + DateToShortText(Today())
                         + QTime::currentTime().toString(QStringLiteral(" hh:mm ap")) + service;
    Report.FooterText2 = RangeFooterText(Selection.Options);
    Report.FooterRule = true;
    Report.FooterFontName = QStringLiteral("Arial");
    Report.FooterFontSize = 8;
    Report.FooterFontStyle = {};
    Report.FooterFontColor = clBlack;
    Report.FontScale = 0.9;
    // The insurance payment analysis keeps the margins the report already has. The other kinds get
    // these, and PrintCodeSummary sets the same ones again.
    if (Tag() != jkInsurancePayments)
        Report.SetMargins(0.75, 0.5, 0.75, 1.0);
    Report.Preview = preview;
    SetFonts();
    return Report.StartReport();
}

// Fills the six font slots and both scales. The order of the slots matters: KeepTogether takes its
// line height from slots 0 and 1. The summaries call this again because they start their headings
// afresh.
void TJournalReports::SetFonts()
{
    const struct
    {
        const char *Name;
        int Size;
        TFontStyles Style;
    } fonts[] = {{"Arial", 9, {}},         {"Arial", 9, fsBold},       {"Arial", 14, fsBold},
                 {"Times Roman", 18, fsBold}, {"Times Roman", 10, {}}, {"Arial", 10, {}}};
    for (int slot = 0; slot < 6; ++slot) {
        Report.FontName[slot] = QLatin1String(fonts[slot].Name);
        Report.FontSize[slot] = fonts[slot].Size;
        Report.FontStyle[slot] = fonts[slot].Style;
        Report.FontColor[slot] = clBlack;
    }
    Report.FontCount = 6;
    Report.FontScale = 0.9;
    Report.ActiveFontScale = 0.9;
}

// Adds the lines common to the reports: practice name, page number, title and date. With titleItem
// the caller receives the address of the title text held by the report, so that it can reword the
// heading between pages, as PrintCodeSummary does for its payments.
void TJournalReports::AddPracticeHeading(const QString &title, QString **titleItem)
{
    const int w = PrintableWidth();
    Report.AddHeading(2, 0, w, PracticeName, Centre, 3);
    Report.AddHeadingLine();
    Report.AddHeadingLine();
    Report.AddHeadingLine();
    Report.AddHeading(2, 0, w, QStringLiteral("[Page]"), Right, 5);
    Report.AddHeadingLine();
    // Must be a reference: a copy would leave later changes through titleItem without effect on
    // the heading.
    QString &kept = Report.AddHeading(2, 0, w, TranslateText(title), Centre, 2);
    // The run's window is hidden by now: the first report's own title names the document.
    if (Report.Title.trimmed().isEmpty())
        Report.Title = TranslateText(title);
    if (titleItem)
        *titleItem = &kept;
    Report.AddHeadingLine();
    Report.AddHeading(2, 0, w, ReportDateText(Selection.Options), Centre, 5);
    Report.AddHeadingLine();
    Report.AddHeadingLine();
}

// Copies the selection's current line into a plain record for the totals. It moves the code copy
// with SeekCode; for a code not on file CodeFound is false and the type and inventory mark are
// left at their defaults, so callers test CodeFound before they rely on the type.
TTotalsLine TJournalReports::CurrentLine()
{
    TTotalsLine line;
    line.Code = Selection.LineText("CODE");
    line.CodeFound = Selection.SeekCode();
    if (line.CodeFound) {
        line.CodeType = Text(*Selection.Code, "CODE_TYPE").toUpper();
        line.Inventory = Selection.Code->FieldByName(QStringLiteral("INVENTORY")).AsBoolean();
    }
    line.Extended = Selection.Line(QStringLiteral("EXTENDED")).AsMoney();
    // Five decimals, the scale that Average and the count of goods sold work in.
    line.Units = Selection.Line(QStringLiteral("UNITS")).AsDecimal().Rescaled(5);
    line.Date = Selection.Line(QStringLiteral("DATE")).AsDate();
    return line;
}

// The cancellation note has to be printed while the report is still open, so it comes before
// EndReport, which runs in either case.
void TJournalReports::Finish(bool cancelled)
{
    if (cancelled)
        Report.PrintCancellation();
    Report.EndReport();
}

// ---------------------------------------------------------------------------------------
// The transaction journal

void TJournalReports::KeepTogether(int lines)
{
    // The taller of the normal and bold fonts sets the height. With 9 points and a line spacing of
    // 1.2, for example, it is 10.8, rounded to 11, so 8 lines ask for 88.
    const int lineHeight =
        int(std::lround(std::max(Report.FontSize[0], Report.FontSize[1]) * Report.LineSpacing));
    // Row counts from TopOrigin, so the limit is taken from the same origin before they are
    // compared.
    if (Report.Row + lines * lineHeight > Report.BottomLimit - Report.TopOrigin)
        Report.NewPage();
}

// The label is right-aligned in a box of the given width. Callers pass the printable width less
// AmountWidth, so that it ends where the amounts begin: 504 - 69 = 435.
void TJournalReports::PrintLabelAmount(const QString &label, const TMoney &amount, int width)
{
    Report.PrintAt(0, width, label, Right, 1);
    Report.PrintAt(AmountAt, AmountWidth, MoneyText(amount), Right, 0);
    Report.NewLine();
}

// Prints one ledger line as two rows or more: the billing data, then patient and employee with
// diagnoses and notes to their right, then a closing rule. The selection must stand on a line that
// has just passed RecordPassesTests.
void TJournalReports::PrintJournalLine()
{
    const TJournalOptions &o = Selection.Options;
    const int w = PrintableWidth();
    TKeptRecords &code = *Selection.Code;
    const bool codeFound = Selection.SeekCode();
    Report.PrintAt(0, 120, DateToShortText(Selection.Line(QStringLiteral("DATE")).AsDate()), Left,
                   0);
    Report.PrintAt(123, 60,
                   QString::number(Selection.Line(QStringLiteral("INVOICE")).AsInteger()), Left, 0);
    Report.PrintAt(186, 60, Selection.LineText("CODE"), Left, 0);
    Report.PrintAt(249, 120, codeFound ? Text(code, "DESC") : QString(), Left, 0);
    Report.PrintAt(372, 60,
                   QString::asprintf("%.3f",
                                     Selection.Line(QStringLiteral("UNITS")).AsDecimal().ToDouble()),
                   Right, 0);
    Report.PrintAt(AmountAt, AmountWidth,
                   MoneyText(Selection.Line(QStringLiteral("EXTENDED")).AsMoney()), Right, 0);
    Report.NewLine();

    // RecordPassesTests left the patient copy on the line's patient.
    TKeptRecords &patient = *Selection.Patient;
    Report.PrintAt(0, 120,
                   QStringLiteral("%1 - %2").arg(Text(patient, "CODE"),
                                                 Text(patient, "LASTNAME") + QStringLiteral(", ")
                                                     + Text(patient, "FIRSTNAME")),
                   Left, 0);
    Report.PrintAt(123, 60, Selection.LineText("EMPLOYEE"), Left, 0);
    bool diagnosis = false;
    if (o.PrintDiagnosis) {
        const QString pointers = Selection.LineText("DIAG");
        QStringList codes;
        if (Selection.SeekBill())
            for (int n = 1; n <= 4; ++n) {
                // The line's DIAG field holds the digits of the bill's diagnoses that apply to it.
                // "31" and "13" both print DIAG1 and then DIAG3, since the order is that of the
                // bill. If the bill is not found, no diagnosis is printed.
                if (!pointers.contains(QChar(u'0' + n)))
                    continue;
                const QString code = Selection.TableInvoice
                                         ->FieldByName(QStringLiteral("DIAG%1").arg(n))
                                         .AsString()
                                         .trimmed();
                if (!code.isEmpty())
                    codes << code;
            }
        if (!codes.isEmpty()) {
            Report.PrintAt(249, 360,
                           TranslateText(QStringLiteral("Diagnosis: ")) + codes.join(QStringLiteral(", ")),
                           Left, 0);
            diagnosis = true;
        }
    }
    bool notePrinted = false;
    if (o.PrintNotes) {
        for (const QString &note : WrapNote(Selection.Line(QStringLiteral("NOTES")).AsString())) {
            if (note.trimmed().isEmpty())
                continue;
            // The first note shares the patient's row unless a diagnosis already stands at the
            // same position; then it moves one row down.
            if (!notePrinted && diagnosis)
                Report.NewLine();
            Report.PrintAt(249, w - 249, note, Left, 0);
            Report.NewLine();
            notePrinted = true;
        }
    }
    // Each printed note has ended its own row. Without a note the patient's row is still open and
    // is ended here, or the closing rule would land on it.
    if (!notePrinted)
        Report.NewLine();
    Report.PrintAt(0, w, QStringLiteral("\\."), Right, 0);
    Report.NewLine();
}

// Prints the journal, or the first part of the day sheet, and adds up its totals in the same walk.
// With TotalsOnly the lines are summed but not printed, and their column titles are left out.
bool TJournalReports::PrintJournal()
{
    const TJournalOptions &o = Selection.Options;
    const int w = PrintableWidth();
    AddPracticeHeading(Tag() == jkDaySheet ? QStringLiteral("Day Sheet - Transaction Detail")
                                           : QStringLiteral("Transaction Journal"));
    if (!o.TotalsOnly) {
        const auto title = [this](int at, int width, const char *text, int justify = Left) {
            Report.AddHeading(2, at, width, TranslateText(QLatin1String(text)), justify, 1);
        };
        title(0, 120, "Date");
        title(123, 60, "Bill No.");
        Report.AddHeadingLine();
        title(0, 120, "Patient");
        title(123, 60, "Employee");
        title(186, 60, "Billing Code");
        title(249, 120, "Description");
        title(372, 60, "Units", Right);
        title(435, 69, "Extended", Right);
        Report.AddHeadingLine();
    }
    Report.AddHeading(2, 0, w, kRule, Right, 1);
    Report.AddHeadingLine();

    TMoney debits, credits;
    std::array<TMoney, TCodeTotals::TypeRows> classes{};
    QList<TProviderTotal> providers;
    bool cancelled = false;
    for (Selection.First(); !Selection.Eof(); Selection.Next()) {
        // Asked before the line is tested, so that a long run of lines that do not pass can be
        // cancelled too.
        if (Cancelled && Cancelled()) {
            cancelled = true;
            break;
        }
        if (!Selection.RecordPassesTests())
            continue;
        const TTotalsLine line = CurrentLine();
        // A line whose code is not on file counts as a charge. Payments keep their negative sign:
        // a charge of 120.00 and a payment of -50.00 leave debits 120.00, credits -50.00 and a
        // balance of 70.00 by addition.
        const bool credit = line.CodeFound && IsPaymentType(line.CodeType);
        (credit ? credits : debits) += line.Extended;

        QString key = Selection.LineText("EMPLOYEE");
        auto entry = std::find_if(providers.begin(), providers.end(),
                                  [&key](const TProviderTotal &p) { return p.Key == key; });
        // Once OtherFrom providers are listed, a new one is summed under "Other". The first of
        // them adds that entry, and the following ones find it with the second search. Providers
        // listed earlier keep their own entries.
        if (entry == providers.end() && providers.size() >= TCodeTotals::OtherFrom) {
            key = QStringLiteral("Other");
            entry = std::find_if(providers.begin(), providers.end(),
                                 [&key](const TProviderTotal &p) { return p.Key == key; });
        }
        if (entry == providers.end()) {
            providers.append({key.left(10), {}, {}, {}});
            // Fetched anew because append may move the list's storage and so invalidate the
            // iterator.
            entry = providers.end() - 1;
        }
        (credit ? entry->Credits : entry->Debits) += line.Extended;
        // A code not on file or of a type without a row gives a negative row. Its amount then
        // enters debits or credits but not classes, and the check after the loop sees the
        // difference.
        const int row = line.CodeFound ? TCodeTotals::TypeRow(line.CodeType) : -1;
        if (row >= 0) {
            classes[row] += line.Extended;
            entry->Classes[row] += line.Extended;
        }
        if (!o.TotalsOnly)
            PrintJournalLine();
    }

    TMoney classified;
    for (const TMoney &amount : classes)
        classified += amount;
    // The breakdown by type is printed only if it adds up to the whole. An unclassified line of
    // 25.00 leaves a difference of 250,000 units, far above the tolerance of 10, and the report
    // falls back to plain charges and payments.
    const bool fully = qAbs((debits + credits - classified).Units()) < Tolerance;
    const int labelWidth = w - AmountWidth;
    const auto rule = [this](const QString &text) {
        Report.PrintAt(AmountAt, AmountWidth, text, Right, 1);
        Report.NewLine();
    };
    // Credits and write-offs have separate rows in the sums but share one printed line.
    const auto classLines = [&](const std::array<TMoney, TCodeTotals::TypeRows> &c) {
        using T = TCodeTotals;
        PrintLabelAmount(TranslateText(QStringLiteral("Procedures")), c[T::CH], labelWidth);
        PrintLabelAmount(TranslateText(QStringLiteral("Patient Charges")), c[T::PC], labelWidth);
        PrintLabelAmount(TranslateText(QStringLiteral("Insurance Payments")), c[T::IP],
                         labelWidth);
        PrintLabelAmount(TranslateText(QStringLiteral("Patient Payments")), c[T::PP], labelWidth);
        PrintLabelAmount(TranslateText(QStringLiteral("Credits and Write-Off's")),
                         c[T::CA] + c[T::WO], labelWidth);
    };
    if (!providers.isEmpty() && o.ProviderTotals) {
        for (const TProviderTotal &p : std::as_const(providers)) {
            QString heading = p.Key;
            // Lines without an employee are collected under the empty key and headed TAX. A key
            // that SeekEmployee does not find, such as "Other", is printed as it stands.
            if (p.Key.isEmpty())
                heading = QStringLiteral("TAX");
            else if (Selection.SeekEmployee(p.Key))
                heading = QStringLiteral("%1 - %2 %3").arg(
                    Text(*Selection.TableEmployee, "EMPLOYEE"),
                    Text(*Selection.TableEmployee, "FIRSTNAME"),
                    Text(*Selection.TableEmployee, "LASTNAME"));
            KeepTogether(fully ? 8 : 4);
            Report.PrintAt(0, labelWidth, heading, Left, 1);
            if (fully) {
                classLines(p.Classes);
                rule(kRule);
                PrintLabelAmount(TranslateText(QStringLiteral("Provider Balance")),
                                 p.Debits + p.Credits, labelWidth);
            } else {
                PrintLabelAmount(QStringLiteral("Charges"), p.Debits, labelWidth);
                PrintLabelAmount(QStringLiteral("Payments"), p.Credits, labelWidth);
                PrintLabelAmount(QStringLiteral("Balance"), p.Debits + p.Credits, labelWidth);
            }
            rule(kRule);
        }
    }

    // The report's totals are read as one block: a page break inside it would leave the
    // balance apart from what it sums.
    KeepTogether((fully ? 8 : 5) + (o.AccountsReceivable ? 5 : 0));
    if (fully) {
        Report.PrintAt(0, labelWidth, TranslateText(QStringLiteral("Report Totals")), Left, 1);
        classLines(classes);
    } else {
        PrintLabelAmount(TranslateText(QStringLiteral("Total Charges")), debits, labelWidth);
        PrintLabelAmount(TranslateText(QStringLiteral("Total Payments")), credits, labelWidth);
    }
    rule(kRule);
    PrintLabelAmount(TranslateText(QStringLiteral("Report Balance")), debits + credits,
                     labelWidth);
    rule(kDoubleRule);
    if (o.AccountsReceivable) {
        Report.NewLine();
        // Worked backwards from the present receivables: with 1200.00 outstanding and a report
        // balance of 200.00, the previous figure is 1000.00.
        PrintLabelAmount(TranslateText(QStringLiteral("Previous Accounts Receivable")),
                         Selection.AccountsReceivable - (debits + credits), labelWidth);
        rule(kRule);
        PrintLabelAmount(TranslateText(QStringLiteral("Total Accounts Receivable")),
                         Selection.AccountsReceivable, labelWidth);
        rule(kDoubleRule);
    }
    // The day sheet's summary follows on a page of its own.
    if (Tag() == jkDaySheet && !cancelled)
        Report.NewPage();
    return cancelled;
}

// ---------------------------------------------------------------------------------------
// The summaries

bool TJournalReports::PrintCodeSummary()
{
    // Serves the day sheet's second part, the comparative analysis and the practice analysis. They
    // share columns and passes; the comparative one shows month, quarter and year where the others
    // show amount, count and percent.
    const int tag = Tag();
    const bool comparative = tag == jkComparative;
    const int w = PrintableWidth();
    Report.SetMargins(0.75, 0.5, 0.75, 1.0);
    // Drops the headings of a report printed before. On the day sheet the journal's column titles
    // would otherwise stay above the summary.
    Report.HeadingCount = 0;
    SetFonts();
    QString *title = nullptr;
    AddPracticeHeading(tag == jkDaySheet    ? QStringLiteral("Day Sheet - Charge Summary")
                       : comparative        ? QStringLiteral("Comparative Analysis")
                                            : QStringLiteral("Practice Analysis"),
                       &title);
    const auto columnTitle = [this](int column, const char *text, int justify) {
        Report.AddHeading(1, column, 0, TranslateText(QLatin1String(text)), justify, 1);
    };
    columnTitle(0, "Code", Centre);
    columnTitle(2, "Description", Centre);
    columnTitle(4, "General Ledger", Centre);
    if (comparative) {
        columnTitle(6, "M-T-D", Right);
        columnTitle(8, "Q-T-D", Right);
        columnTitle(10, "Y-T-D", Right);
    } else {
        columnTitle(6, "Amount", Centre);
        columnTitle(8, "Count", Centre);
        columnTitle(10, "Percent", Centre);
    }
    Report.AddHeadingLine();
    Report.AddHeading(2, 0, w, kRule, Left, 1);
    Report.AddHeadingLine();
    // The even columns carry text and the odd ones are gaps of 4. The fixed widths add up to 336
    // and the description takes the rest: 168 on a width of 504. Whoever changes a width must
    // change the 336 too.
    const int widths[] = {54, 4, w - 336, 4, 100, 4, 54, 4, 54, 4, 54};
    Report.ColumnCount = 11;
    for (int c = 0; c < 11; ++c)
        Report.ColumnWidth[c] = widths[c];

    Totals.Clear();
    // The periods are set after Clear and before the first line is added, since the lines are
    // summed by period as they come in.
    Totals.Comparative = comparative;
    if (comparative) {
        const TComparativePeriods p = ComparativePeriods(Selection.Options.EffectiveDate);
        Totals.QuarterStart = p.QuarterStart;
        Totals.QuarterEnd = p.QuarterEnd;
        Totals.MonthStart = p.MonthStart;
        Totals.MonthEnd = p.MonthEnd;
    }
    bool cancelled = false;
    for (Selection.First(); !Selection.Eof(); Selection.Next()) {
        if (Cancelled && Cancelled()) {
            cancelled = true;
            break;
        }
        if (Selection.RecordPassesTests())
            Totals.AddToCodeTotals(CurrentLine());
    }

    const auto rules = [this](const QString &text) {
        for (int column : {6, 8, 10})
            Report.PrintColumn(column, text, Right, 1);
        Report.NewLine();
    };
    // The first pass prints the charges, the second the payments on a new page, both from the same
    // entries and without a second walk through the selection.
    for (int pass = 1; pass <= 2; ++pass) {
        const bool payments = pass == 2;
        if (payments) {
            // The title is changed before NewPage, so that the payments page already starts under
            // its new heading.
            if (title)
                *title = TranslateText(tag == jkDaySheet
                                           ? QStringLiteral("Day Sheet - Payment Summary")
                                           : QStringLiteral("Payments Summary"));
            Report.NewPage();
        }
        const TMoney total = payments ? Totals.PaymentSideTotals[0] : Totals.ChargeSideTotals[0];
        const TDecimal units = payments ? Totals.PaymentSideUnits : Totals.ChargeSideUnits;
        const int sign = payments ? -1 : 1;
        // Payment entries hold negative amounts while the payment side's totals are positive, so
        // entries are negated to match. An entry of -80.00 against a total of 200.00 prints as
        // 80.00 and 40.00%.
        const auto signed_ = [sign](const TMoney &m) { return sign < 0 ? -m : m; };
        QList<const TCodeTotal *> entries;
        // The list holds pointers into Totals.Entries, so nothing may be added to Totals until the
        // pass is printed.
        for (const TCodeTotal &entry : std::as_const(Totals.Entries))
            if (entry.IsPayment == payments)
                entries << &entry;
        // Sorted by name without regard to case, in the order of the user's locale; names that
        // compare equal keep the order in which they were added.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TCodeTotal *a, const TCodeTotal *b) {
                             return QString::localeAwareCompare(a->Name.toUpper(),
                                                                b->Name.toUpper())
                                    < 0;
                         });
        for (const TCodeTotal *entry : std::as_const(entries)) {
            Report.PrintColumn(0, entry->Name, Left, 0);
            // An entry without a code record prints its name and amounts only.
            if (Selection.TableCode->FindKey({entry->Name})) {
                Report.PrintColumn(2, Text(*Selection.TableCode, "DESC"), Left, 0);
                Report.PrintColumn(4, Text(*Selection.TableCode, "GL"), Left, 0);
            }
            if (comparative) {
                Report.PrintColumn(6, MoneyText(signed_(entry->MonthAmount)), Right, 0);
                Report.PrintColumn(8, MoneyText(signed_(entry->QuarterAmount)), Right, 0);
                Report.PrintColumn(10, MoneyText(signed_(entry->Amount)), Right, 0);
            } else {
                Report.PrintColumn(6, MoneyText(signed_(entry->Amount)), Right, 0);
                Report.PrintColumn(8, Number(entry->Units), Right, 0);
                const double percent =
                    qAbs(total.Units()) < 1 // below 0.0001
                        ? 0.0
                        : double(signed_(entry->Amount).Units()) * 100.0 / double(total.Units());
                Report.PrintColumn(10, QString::asprintf("%6.2f%%", percent), Right, 0);
            }
            Report.NewLine();
        }
        rules(kRule);
        Report.PrintColumn(4, TranslateText(QStringLiteral("Totals")), Right, 1);
        // Index 0 is the whole amount, or the year in a comparative report, 1 is the quarter and 2
        // the month. The columns run the other way, from month to year.
        const auto &side = payments ? Totals.PaymentSideTotals : Totals.ChargeSideTotals;
        if (comparative) {
            Report.PrintColumn(6, MoneyText(side[2]), Right, 0);
            Report.PrintColumn(8, MoneyText(side[1]), Right, 0);
            Report.PrintColumn(10, MoneyText(side[0]), Right, 0);
        } else {
            Report.PrintColumn(6, MoneyText(total), Right, 0);
            Report.PrintColumn(8, Number(units), Right, 0);
            Report.PrintColumn(10, QStringLiteral("100.00%"), Right, 0);
        }
        Report.NewLine();
        rules(kDoubleRule);
    }

    // The accounting block only when every line is of one of the six code types.
    TMoney typed;
    for (const auto &row : Totals.CodeTypeTotals)
        typed += row[0];
    // The payment rows of CodeTypeTotals are negative, the payment side total positive. Charges of
    // 500.00 and payments of 200.00 give 300.00, and the rows must give the same: 500.00 +
    // (-200.00).
    if (qAbs((Totals.ChargeSideTotals[0] - Totals.PaymentSideTotals[0] - typed).Units())
        < Tolerance) {
        // The labels are 144 wide and must end before the first amount. On a width of 504 the
        // month column starts at 334 and the last column at 450; the labels end at 329 and 444.
        const int labelAt = comparative ? 185 : 300;
        Report.NewLine();
        Report.PrintAt(0, w - 144, TranslateText(QStringLiteral("Accounting Totals")), Left, 1);
        const auto amounts = [&](const std::array<TMoney, 3> &values) {
            if (comparative) {
                Report.PrintColumn(6, MoneyText(values[2]), Right, 0);
                Report.PrintColumn(8, MoneyText(values[1]), Right, 0);
            }
            Report.PrintColumn(10, MoneyText(values[0]), Right, 0);
            Report.NewLine();
        };
        const auto row = [&](const char *label, int typeRow) {
            Report.PrintAt(labelAt, 144, TranslateText(QLatin1String(label)), Right, 1);
            amounts(Totals.CodeTypeTotals[typeRow]);
        };
        using T = TCodeTotals;
        row("Procedures", T::CH);
        row("Patient Charges", T::PC);
        row("Insurance Payments", T::IP);
        row("Patient Payments", T::PP);
        row("Credits and Write-Off's", T::WO);
        const auto balanceRules = [&](const QString &text) {
            if (comparative) {
                rules(text);
            } else {
                Report.PrintColumn(10, text, Right, 1);
                Report.NewLine();
            }
        };
        balanceRules(kRule);
        Report.PrintAt(labelAt, 144, TranslateText(QStringLiteral("Report Balance")), Right, 1);
        std::array<TMoney, 3> balance{};
        // Payment side totals are positive, hence the subtraction here where PrintJournal adds.
        // All three periods are worked out, but amounts prints the month and quarter only in a
        // comparative report.
        for (int k = 0; k < 3; ++k)
            balance[k] = Totals.ChargeSideTotals[k] - Totals.PaymentSideTotals[k];
        amounts(balance);
        balanceRules(kDoubleRule);
    }
    return cancelled;
}

// Compares what was charged for a code with what insurances paid for it, with averages per unit.
// It sums only lines of bills that the insurances have settled, so that open claims do not pull
// the average payment down.
bool TJournalReports::PrintInsurancePaymentAnalysis()
{
    const int w = PrintableWidth();
    Report.HeadingCount = 0;
    SetFonts();
    AddPracticeHeading(QStringLiteral("Insurance Payment Analysis"));
    const auto columnTitle = [this](int column, const char *text) {
        Report.AddHeading(1, column, 0, TranslateText(QLatin1String(text)), Centre, 1);
    };
    columnTitle(4, "Billed");
    columnTitle(6, "Average");
    columnTitle(8, "Insurance");
    columnTitle(10, "Average");
    Report.AddHeadingLine();
    columnTitle(0, "Code");
    columnTitle(2, "Description");
    columnTitle(4, "Charges");
    columnTitle(6, "Charge");
    columnTitle(8, "Payments");
    columnTitle(10, "Payment");
    Report.AddHeadingLine();
    Report.AddHeading(2, 0, w, kRule, Left, 1);
    Report.AddHeadingLine();
    // The fixed columns and gaps add up to 320, and the description takes what is left of the
    // width.
    const int widths[] = {60, 4, w - 320, 4, 60, 4, 60, 4, 60, 4, 60};
    Report.ColumnCount = 11;
    for (int c = 0; c < 11; ++c)
        Report.ColumnWidth[c] = widths[c];

    Totals.Clear();
    const TJournalOptions &o = Selection.Options;
    TTable &bill = *Selection.TableInvoice;
    const auto flag = [&bill](const QString &name) { return bill.FieldByName(name).AsBoolean(); };
    bool cancelled = false;
    for (Selection.First(); !Selection.Eof(); Selection.Next()) {
        if (Cancelled && Cancelled()) {
            cancelled = true;
            break;
        }
        // SeekBill puts TableInvoice on the line's bill, and the flags and company below are read
        // from that record. A line without a bill is left out.
        if (!Selection.RecordPassesTests() || !Selection.SeekBill())
            continue;
        // Only bills whose billed insurances are all paid.
        bool billed = false, unpaid = false;
        // A bill billed to insurances 1 and 2 but paid only by 1 is skipped, and so is one billed
        // to none. Billed to 1 alone and paid by it, it is used whatever the other paid flags say.
        for (int n = 1; n <= 3; ++n) {
            const bool b = flag(QStringLiteral("INS%1_BILL").arg(n));
            billed = billed || b;
            unpaid = unpaid || (b && !flag(QStringLiteral("INS%1_PAID").arg(n)));
        }
        if (!billed || unpaid)
            continue;
        if (!o.ClientFrom.isEmpty() || !o.ClientTo.isEmpty()) {
            if (!flag(QStringLiteral("INS1_BILL")))
                continue;
            const QString company = Text(bill, "INS1_CODE");
            // Both bounds are included and case is ignored. The comparison is by text, so an upper
            // bound of "B" leaves out "BC01", which sorts after it. Only the first insurance's
            // company is tested.
            if ((!o.ClientFrom.isEmpty()
                 && company.compare(o.ClientFrom, Qt::CaseInsensitive) < 0)
                || (!o.ClientTo.isEmpty() && company.compare(o.ClientTo, Qt::CaseInsensitive) > 0))
                continue;
        }
        const TTotalsLine line = CurrentLine();
        if (!line.CodeFound || !EntersPaymentAnalysis(line.CodeType))
            continue;
        // The line is summed under the code PaidChargeCode gives for its invoice and item, not
        // under its own, which brings a payment together with its charge. An empty key leaves the
        // line out.
        const QString key =
            Selection.PaidChargeCode(Selection.Line(QStringLiteral("INVOICE")).AsInteger(),
                                     Selection.Line(QStringLiteral("ITEM")).AsInteger());
        if (!key.isEmpty())
            Totals.AddToPaymentTotals(key, line);
    }

    // With nothing to show, not even the totals row is printed.
    if (Totals.Entries.isEmpty())
        return cancelled;
    const auto rules = [this](const QString &text) {
        for (int column : {4, 6, 8, 10})
            Report.PrintColumn(column, text, Right, 1);
        Report.NewLine();
    };
    for (const TCodeTotal &entry : std::as_const(Totals.Entries)) {
        Report.PrintColumn(0, entry.Name, Left, 0);
        if (Selection.TableCode->FindKey({entry.Name}))
            Report.PrintColumn(2, Text(*Selection.TableCode, "DESC"), Left, 0);
        Report.PrintColumn(4, MoneyText(entry.Amount), Right, 0);
        // Charges and payments are each divided by their own units, since the two counts may
        // differ.
        Report.PrintColumn(6, MoneyText(Average(entry.Amount, entry.Units)), Right, 0);
        Report.PrintColumn(8, MoneyText(entry.Payments), Right, 0);
        Report.PrintColumn(10, MoneyText(Average(entry.Payments, entry.PaymentUnits)), Right, 0);
        Report.NewLine();
    }
    rules(kRule);
    Report.PrintColumn(2, TranslateText(QStringLiteral("Totals")), Right, 1);
    Report.PrintColumn(4, MoneyText(Totals.ChargeSideTotals[0]), Right, 0);
    // The average of the totals, not of the averages above: 100.00 for 1 unit and 100.00 for 4
    // units give 200.00 / 5 = 40.00, where the mean of the two averages would be 62.50.
    Report.PrintColumn(6, MoneyText(Average(Totals.ChargeSideTotals[0], Totals.ChargeSideUnits)),
                       Right, 0);
    Report.PrintColumn(8, MoneyText(Totals.PaymentSideTotals[0]), Right, 0);
    Report.PrintColumn(10,
                       MoneyText(Average(Totals.PaymentSideTotals[0], Totals.PaymentSideUnits)),
                       Right, 0);
    Report.NewLine();
    rules(kDoubleRule);
    return cancelled;
}

// ---------------------------------------------------------------------------------------
// Cost of goods sold

bool TJournalReports::PrintCostOfGoodsSold()
{
    // Sums all passing lines by code as the code summary does, then prints only the entries marked
    // as inventory, in the order Totals holds them.
    const int w = PrintableWidth();
    Report.HeadingCount = 0;
    SetFonts();
    AddPracticeHeading(QStringLiteral("Inventory Cost of Goods Sold"));
    const struct
    {
        int Column;
        const char *Text;
    } titles[] = {{0, "Code"},       {2, "Description"}, {4, "G/L Asset"},  {6, "G/L C.O.G.S."},
                  {8, "Count"},      {10, "Total Cost"}, {12, "Total Sales"}};
    for (const auto &title : titles)
        Report.AddHeading(1, title.Column, 0, TranslateText(QLatin1String(title.Text)), Centre,
                          1);
    Report.AddHeadingLine();
    for (const auto &title : titles)
        Report.AddHeading(1, title.Column, 0, kRule, Centre, 1);
    Report.AddHeadingLine();
    // Thirteen columns, with the gaps again at the odd numbers. The fixed ones add up to 402,
    // which leaves 102 for the description on a width of 504.
    const int widths[] = {72, 4, w - 402, 4, 72, 4, 72, 4, 54, 4, 54, 4, 54};
    Report.ColumnCount = 13;
    for (int c = 0; c < 13; ++c)
        Report.ColumnWidth[c] = widths[c];

    Totals.Clear();
    bool cancelled = false;
    for (Selection.First(); !Selection.Eof(); Selection.Next()) {
        if (Cancelled && Cancelled()) {
            cancelled = true;
            break;
        }
        if (Selection.RecordPassesTests())
            Totals.AddToCodeTotals(CurrentLine());
    }

    // The cost at the time of printing: the code's cost today, not at the sale.
    const bool average =
        FileForm && AverageCosting(FileForm->Firm->FieldByName(QStringLiteral("INV_COST")).AsString());
    TTable &code = *Selection.TableCode;
    // Starts at five decimals, like the units that are added to it.
    TDecimal count{0, 5};
    TMoney cost, sales;
    for (const TCodeTotal &entry : std::as_const(Totals.Entries)) {
        if (!entry.Inventory)
            continue;
        // An entry not on file (the "Other" entry) has no description, accounts or cost.
        const bool found = code.FindKey({entry.Name});
        // UnitCost reads the record FindKey has just found, so it must not be called for an entry
        // that is not on file; such an entry counts with no cost but still adds its units and
        // sales to the totals.
        const TMoney lineCost = found ? CostOf(UnitCost(code, average), entry.Units) : TMoney();
        Report.PrintColumn(0, entry.Name, Left, 0);
        if (found) {
            Report.PrintColumn(2, Text(code, "DESC"), Left, 0);
            Report.PrintColumn(4, Text(code, "GL_INV"), Left, 0);
            Report.PrintColumn(6, Text(code, "GL_COGS"), Left, 0);
        }
        Report.PrintColumn(8, Number(entry.Units), Right, 0);
        Report.PrintColumn(10, MoneyText(lineCost), Right, 0);
        Report.PrintColumn(12, MoneyText(entry.Amount), Right, 0);
        Report.NewLine();
        count = count + entry.Units;
        cost += lineCost;
        sales += entry.Amount;
    }
    const auto rules = [this](const QString &text) {
        for (int column : {8, 10, 12})
            Report.PrintColumn(column, text, Right, 1);
        Report.NewLine();
    };
    rules(kRule);
    Report.PrintColumn(7, TranslateText(QStringLiteral("Totals")), Right, 1);
    Report.PrintColumn(8, Number(count), Right, 0);
    Report.PrintColumn(10, MoneyText(cost), Right, 0);
    Report.PrintColumn(12, MoneyText(sales), Right, 0);
    Report.NewLine();
    rules(kDoubleRule);
    return cancelled;
}
