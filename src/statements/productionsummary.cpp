/*
 * Adds up ledger lines into a grid of days or months by eight kinds of line, then lays that grid
 * out as a report. Gather sizes the rows with LastPeriodRow, walks the period's lines in date
 * order and lets ColumnOf choose the column for each one. It also stores the period and the date,
 * which Print needs for its headings and row labels, so Gather has to run first. Sum gives the
 * figure at the right of each printed row.
 */
#include "statements/productionsummary.h"

#include "data/engine/field.h"
#include "data/engine/table.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "reports/reportform.h"

#include <QHash>
#include <QLocale>

namespace {

enum { Left = 0, Centre = 1, Right = 2 };
// The label takes the cell at 0 and column k starts at (k + 1) * 54, so column 7 covers 432 to
// 486. The total starts right there, at TotalAt; a change to Cell or to the number of columns must
// move it too.
constexpr int Cell = 54;
constexpr int TotalAt = 486;

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

// The two heading lines, indexed by the column numbers ColumnOf returns: column 4 reads "Ins."
// over "Pmts.". Their order must follow ColumnOf.
const char *const kUpper[] = {"", "Inventory", "Patient", "Patient", "Ins.", "Credit", "Write",
                              "Tax"};
const char *const kLower[] = {"Charges", "Charges", "Charges", "Pmts.",
                              "Pmts.",   "Adj.",    "Offs",    "Charges"};

} // namespace

// The order of the tests matters. Code "TAX" wins over whatever type the line has, and the
// inventory test comes ahead of the plain charge tests, which would otherwise claim those lines. A
// type that matches nothing gives -1, and Gather leaves the line out.
int TProductionSummary::ColumnOf(const QString &code, const QString &codeType, bool inventory)
{
    if (code.trimmed().toUpper() == u"TAX")
        return 7;
    const QString type = codeType.trimmed().toUpper();
    if (IsChargeType(type) && inventory)
        return 1;
    if (type == LineType::Charge)
        return 0;
    if (type == LineType::PatientCharge)
        return 2;
    if (type == LineType::PatientPayment)
        return 3;
    if (type == LineType::InsurancePayment)
        return 4;
    if (type == LineType::CreditAdjustment)
        return 5;
    if (type == LineType::WriteOff)
        return 6;
    return -1;
}

// With today 15 March 2024, a report on March 2024 has 15 rows and one on April 2023 has 30. By
// year, 2024 has 3 rows and 2023 has 12. A period still to come isn't the current one, so it gets
// its full length.
int TProductionSummary::LastPeriodRow(const TProductionPeriod &period, const QDate &today)
{
    if (period.YearMode)
        return period.Year == today.year() ? today.month() : 12;
    if (period.Year == today.year() && period.Month == today.month())
        return today.day();
    return MonthLength(period.Year, period.Month);
}

// Amounts are added as stored; no column has its sign turned here.
TMoney TProductionSummary::Sum(const TAmounts &amounts)
{
    TMoney sum;
    for (const TMoney &amount : amounts)
        sum += amount;
    return sum;
}

void TProductionSummary::Gather(TTable &tranSource, TTable &codeSource,
                                const TProductionPeriod &period, const QDate &today)
{
    Period = period;
    Today = today;
    const int last = LastPeriodRow(period, today);
    // Starts from zeroed rows and totals, so a second call doesn't add to the first one's figures.
    Rows = QList<TAmounts>(last, TAmounts{});
    Totals = {};

    // Index, range and position are set on local clones, which keeps the caller's tables where
    // they are.
    TTable tran, code;
    CloneTableSettings(tran, tranSource);
    CloneTableSettings(code, codeSource);
    tran.SetReadOnly(true);
    tran.SetIndexName(QStringLiteral("DATE"));
    code.SetIndexName(QStringLiteral("CODE"));
    tran.Open();
    code.Open();
    const QDate from = period.YearMode ? QDate(period.Year, 1, 1) : QDate(period.Year, period.Month, 1);
    const QDate to = period.YearMode ? QDate(period.Year, 12, 31)
                                     : QDate(period.Year, period.Month,
                                             MonthLength(period.Year, period.Month));
    // The high second key in the upper bound takes in the lines of the last day whatever their own
    // second key; the date alone would not say where among them the range ends.
    tran.SetRange({from}, {to, QStringLiteral("zzzzzzzzzz")});
    // The provider is compared, never made into filter text.
    const QString provider = period.Provider.trimmed().toUpper();
    // Whether each code is an inventory item, found once a run: a search a line costs a
    // statement, and a year's lines use a few hundred codes.
    QHash<QString, bool> inventoryCodes;
    for (tran.First(); !tran.Eof(); tran.Next()) {
        if (!provider.isEmpty() && Text(tran, "EMPLOYEE").toUpper() != provider)
            continue;
        const QDate date = tran.FieldByName(QStringLiteral("DATE")).AsDate();
        const int row = period.YearMode ? date.month() : date.day();
        // A null date gives month and day 0 and is dropped here, as are rows beyond the last one,
        // for which Rows has no entry.
        if (row < 1 || row > last)
            continue;
        const QString lineCode = Text(tran, "CODE");
        auto known = inventoryCodes.constFind(lineCode);
        if (known == inventoryCodes.constEnd())
            known = inventoryCodes.insert(
                lineCode, code.FindKey({lineCode})
                              && code.FieldByName(QStringLiteral("INVENTORY")).AsBoolean());
        const bool inventory = *known;
        const int column = ColumnOf(lineCode, Text(tran, "CODE_TYPE"), inventory);
        if (column < 0)
            continue;
        const TMoney amount = tran.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        // In a year report a line of 5 March has row 3 and goes into Rows[2]. Adding to Totals in
        // the same step keeps it equal to the sum of the rows.
        Rows[row - 1][column] += amount;
        Totals[column] += amount;
    }
    tran.Close();
    code.Close();
}

void TProductionSummary::Print(TReportForm &report, const QString &practiceName) const
{
    const QLocale english(QLocale::English);
    // The page width between the margins, at 72 units to the inch: 7.5 inches give 540, exactly
    // where the total column ends (486 + 54).
    const int w = int((report.PageWidth - report.LeftMargin - report.RightMargin) * 72);
    report.HeadingCount = 0;
    report.AddHeading(2, 0, w, practiceName, Centre, 2);
    report.AddHeading(2, 0, w, QStringLiteral("[Page]"), Right, 0);
    report.AddHeadingLine();
    report.AddHeading(2, 0, w, TranslateText(QStringLiteral("Production Summary Report")),
                      Centre, 1);
    report.AddHeadingLine();
    const QString periodText =
        Period.YearMode
            ? TranslateText(QStringLiteral("For the Year")) + u' ' + QString::number(Period.Year)
            : TranslateText(QStringLiteral("For the Month")) + u' '
                  + english.toString(QDate(Period.Year, Period.Month, 1),
                                     QStringLiteral("MMMM, yyyy"));
    report.AddHeading(2, 0, w, periodText, Centre, 0);
    report.AddHeadingLine();
    report.AddHeading(2, 0, w,
                      TranslateText(QStringLiteral("Printed"))
                          + english.toString(Today, QStringLiteral(" MMMM d, yyyy")),
                      Centre, 0);
    report.AddHeadingLine();
    report.AddHeadingLine();
    report.AddHeadingLine();

    // The column headings once, under the first page's headings.
    for (int k = 0; k < ColumnCount; ++k)
        report.PrintAt((k + 1) * Cell, Cell, TranslateText(QLatin1String(kUpper[k])), Right, 0);
    report.NewLine();
    for (int k = 0; k < ColumnCount; ++k)
        report.PrintAt((k + 1) * Cell, Cell, TranslateText(QLatin1String(kLower[k])), Right, 0);
    report.PrintAt(TotalAt, Cell, TranslateText(QStringLiteral("Total")), Right, 0);
    report.NewLine();
    report.PrintAt(0, w + 4, QStringLiteral("\\-"), Left, 0);
    report.NewLine();

    // Finishes a row by printing the eight amounts and their sum and then moving to the next line,
    // so the row's label has to be printed before the call.
    const auto amounts = [&report](const TAmounts &row) {
        for (int k = 0; k < ColumnCount; ++k)
            report.PrintAt((k + 1) * Cell, Cell, MoneyText(row[k]), Right, 0);
        report.PrintAt(TotalAt, Cell, MoneyText(Sum(row)), Right, 0);
        report.NewLine();
    };
    for (int i = 0; i < Rows.size(); ++i) {
        // Row i stands for month or day i + 1. Month names are taken from the first of that month,
        // valid because a year has at most 12 rows.
        const QString label = Period.YearMode
                                  ? english.toString(QDate(Period.Year, i + 1, 1),
                                                     QStringLiteral("MMMM"))
                                  : QString::number(i + 1);
        report.PrintAt(0, Cell, label, Left, 0);
        amounts(Rows.at(i));
    }
    report.PrintAt(0, w + 4, QStringLiteral("\\-"), Left, 0);
    report.NewLine();
    report.PrintAt(0, Cell, TranslateText(QStringLiteral("Totals")), Left, 0);
    amounts(Totals);
    report.PrintAt(0, w + 4, QStringLiteral("\\="), Left, 0);
    report.NewLine();
}
