/*
 * Turns the fee tables into a grid on a report form, with charge codes down the page and fee
 * schedules across it. Prepare sets up the page while the report is not yet started; Print then
 * asks Schedules for the columns, writes the heading and walks the codes, looking up one fee per
 * column. The bounds and flags are read during Print, so the caller sets them first. Database rows
 * are only read here.
 */
#include "billing/feescheduleprint.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "reports/reportform.h"

#include <QLocale>

using billing::Field;
using billing::Text;

namespace {

constexpr int Left = 0;
constexpr int Centre = 1;
constexpr int Right = 2;
constexpr int ColumnWidth = 54;
constexpr int CptPosition = 65;

// Each column is 54 wide on a step of 65, which leaves a gap of 11: schedule 0 starts at 130,
// schedule 1 at 195 and the sixth at 455.
int SchedulePosition(int n)
{
    return 130 + 65 * n;
}

// Inside the bounds, compared without regard to case; an empty bound is open.
bool InRange(const QString &value, const QString &from, const QString &to)
{
    // The comparison is by text, not by number or prefix: "10" sorts before "9", and an upper
    // bound of "99" shuts out "99213".
    const QString key = value.toUpper();
    return (from.isEmpty() || key >= from.toUpper()) && (to.isEmpty() || key <= to.toUpper());
}

} // namespace

QStringList TFeeSchedulePrint::Schedules()
{
    QStringList codes;
    auto schedules = billing::OwnCursor(*m_files.FeeSchedule, QStringLiteral("CODE"));
    // Only schedules inside the range count towards the limit, so ones skipped before it starts
    // take up no column.
    for (schedules->First(); !schedules->Eof() && codes.size() < MaxSchedules; schedules->Next()) {
        const QString code = Text(*schedules, "FEE_CODE");
        if (InRange(code, ScheduleFrom.trimmed(), ScheduleTo.trimmed()))
            codes << code;
    }
    return codes;
}

void TFeeSchedulePrint::Prepare(TReportForm &report)
{
    report.SetMargins(1, 0.5, 0.5, 0.5);
    // Print refers to these slots by their index, so a new order here changes the look of its
    // headings and lines.
    const struct
    {
        int Size;
        TFontStyles Style;
    } fonts[] = {{8, {}}, {10, fsBold}, {14, fsBold}, {8, fsBold}};
    for (int slot = 0; slot < 4; ++slot) {
        report.FontName[size_t(slot)] = QStringLiteral("Arial");
        report.FontSize[size_t(slot)] = fonts[slot].Size;
        report.FontStyle[size_t(slot)] = fonts[slot].Style;
    }
    report.FontCount = 4;
    report.Title = TranslateText(QStringLiteral("Fee Schedules"));
}

void TFeeSchedulePrint::Print(TReportForm &report)
{
    const QStringList schedules = Schedules();
    // Inches times 72 gives the unit of the column positions: 7 inches between the margins make
    // 504.
    const int width = int((report.PageWidth - report.LeftMargin - report.RightMargin) * 72);
    TTable &firm = *m_files.Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();

    report.AddHeading(2, 0, width, Field(firm, "NAME").AsString().trimmed(), Centre, 2);
    report.AddHeading(2, 0, width, QStringLiteral("[Page]"), Right, 0);
    report.AddHeadingLine();
    report.AddHeading(2, 0, width, TranslateText(QStringLiteral("Fee Schedules")), Centre, 1);
    report.AddHeadingLine();
    // The C locale keeps the month name in English whatever the workstation's locale.
    report.AddHeading(2, 0, width, QLocale::c().toString(Today(), QStringLiteral("MMMM d, yyyy")),
                      Centre, 0);
    report.AddHeadingLine();
    report.AddHeadingLine();
    report.AddHeading(2, 0, ColumnWidth, TranslateText(QStringLiteral("Billing Code")), Left, 3);
    report.AddHeading(2, CptPosition, ColumnWidth, TranslateText(QStringLiteral("CPT Code")), Left,
                      3);
    for (int n = 0; n < schedules.size(); ++n)
        report.AddHeading(2, SchedulePosition(n), ColumnWidth, schedules[n], Centre, 3);
    report.AddHeadingLine();
    report.AddHeading(2, 0, ColumnWidth, QStringLiteral("\\-"), Left, 3);
    report.AddHeading(2, CptPosition, ColumnWidth, QStringLiteral("\\-"), Left, 3);
    for (int n = 0; n < schedules.size(); ++n)
        report.AddHeading(2, SchedulePosition(n), ColumnWidth, QStringLiteral("\\-"), Left, 3);
    report.AddHeadingLine();

    const char *amountField = AllowedAmounts ? "ALLOWED" : "AMOUNT";
    auto codes = billing::OwnCursor(*m_files.Code, QStringLiteral("CODE"));
    // In this order the billing code leads the key and the schedule follows, as the FindKey below
    // passes them.
    auto fees = billing::OwnCursor(*m_files.FeeDetail, QStringLiteral("BILL_CODE"));
    const QString from = CodeFrom.trimmed();
    const QString to = CodeTo.trimmed();
    for (codes->First(); !codes->Eof(); codes->Next()) {
        const QString code = Text(*codes, "CODE");
        if ((Field(*codes, "INACTIVE").AsBoolean() && !IncludeInactive)
            || Text(*codes, "CODE_TYPE").toUpper() != LineType::Charge || !InRange(code, from, to))
            continue;
        report.PrintAt(0, ColumnWidth, code, Left, 0);
        report.PrintAt(CptPosition, ColumnWidth, Text(*codes, "CPT_CODE"), Left, 0);
        for (int n = 0; n < schedules.size(); ++n) {
            // The position comes from n, so a missing fee doesn't shift the columns after it.
            if (!fees->FindKey({code, schedules[n]}))
                continue;
            report.PrintAt(SchedulePosition(n), ColumnWidth,
                           MoneyText(Field(*fees, amountField).AsMoney()), Right, 0);
        }
        report.NewLine();
    }
}
