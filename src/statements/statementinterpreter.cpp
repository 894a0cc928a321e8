/*
 * Reads a report template and prints it: finds its sections, decides its conditions and turns
 * fields, named values and functions into text, pictures and boxes. Options, margins and fonts go
 * from the template into the run and the report; printing then descends from section to line to
 * item to part, and the parts draw on the run's tables and totals. The run carries the shared
 * state, such as the line buffer, waiting note lines, the page count and the last value, which
 * conditions compare. The template must be attached before a section is looked for.
 */
#include "statements/statementinterpreter.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"
#include "framework/runnotice.h"
#include "framework/textroutines.h"
#include "reports/colorwords.h"
#include "reports/comparenumbers.h"
#include "reports/insurancefileform.h"
#include "reports/itemlayout.h"
#include "reports/lookupcode.h"
#include "reports/outputfilename.h"
#include "reports/templatebase.h"
#include "reports/templateinterpreter.h"
#include "reports/templatereader.h"
#include "statements/statement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QScopedValueRollback>

#include <stdexcept>

namespace {

const QString &kEnd = TemplateWords::End;
const QString &kIf = TemplateWords::If;
const QString &kElse = TemplateWords::Else;
const QString &kPageBreak = TemplateWords::PageBreak;

// Items of statement templates: the date and money functions, which a named value does
// not take; a quoted text ends at its quote or the item's "]"; a field without a name
// ends the item.
const TTemplateSyntax &StatementSyntax()
{
    static const TTemplateSyntax syntax = [] {
        TTemplateSyntax s;
        s.Functions = {QStringLiteral("DAY("),     QStringLiteral("MONTH("),
                       QStringLiteral("YEAR("),    QStringLiteral("YY("),
                       QStringLiteral("DOLLARS("), QStringLiteral("CENTS(")};
        s.FunctionIgnoredOnBrace = true;
        s.EmptyField = TTemplateSyntax::TEmptyField::DroppedAtEnd;
        return s;
    }();
    return syntax;
}

QString Form(const QString &line)
{
    return TReportText::ComparisonForm(line);
}

QString NoBlanks(const QString &text)
{
    QString result = text;
    result.remove(u' ');
    return result;
}

// The comparison of numbers, exact: the operators and the tolerance of CompareNumbers.
bool CompareDecimals(int op, const TDecimal &left, const TDecimal &right)
{
    // The tolerance is one unit at six decimals, 0.000001. So 10.00 equals 10.000000, while 10.01
    // against 10 differs by 0.01 and passes as greater. An operator outside 0 to 3, such as the 4
    // that Condition gives for "$", restricts nothing.
    TDecimal difference = left - right;
    const TDecimal tolerance(1, 6);
    const TDecimal magnitude = difference < TDecimal() ? -difference : difference;
    switch (op) {
    case 0:
        return magnitude <= tolerance;
    case 1:
        return magnitude >= tolerance;
    case 2:
        return difference < -tolerance;
    case 3:
        return difference > tolerance;
    default:
        return true;
    }
}

TDecimal DecimalOfText(const QString &text)
{
    // Text that does not parse counts as zero, so a condition with a mistyped amount compares with
    // 0 and does not stop the print.
    return TDecimal::Parse(FilterChars(text, fcNumber), 6).value_or(TDecimal(0, 6));
}

// A date pattern of a template ("MM/DD/YYYY", letters in any case) as the platform's.
QString DatePatternOf(const QString &written)
{
    // In the platform's patterns a capital M is the month and a small m the minutes, hence the
    // second step: "MM/DD/YYYY" becomes "mm/dd/yyyy" and then "MM/dd/yyyy".
    QString pattern = written.toLower();
    pattern.replace(u'm', u'M');
    return pattern;
}

QString TwoDigits(qint64 value)
{
    // Pads with a zero, 7 becoming "07"; a number of more than two digits keeps them.
    return QString::asprintf("%2.2lld", static_cast<long long>(value));
}

bool IsMoneyField(const QString &name)
{
    // The names are compared as written here, so the caller passes the field name in upper case.
    return name == u"LAST_PMT" || name == u"BALANCE" || name == u"PAYMENTS" || name == u"CHARGES"
           || name == u"EXTENDED" || name == u"AMOUNT";
}

// The values after a "{BOX" or "{IMAGE" word, each after a "," up to the next "," or "}".
QStringList TokenValues(const QString &token, int wordLength)
{
    // With a word length of 4, "{BOX,1,2,3,0.5}" leaves ",1,2,3,0.5" and yields four values. The
    // split gives at least one piece even for an empty text, so removing the first piece also
    // works for a word that has no values.
    QString inner = token.mid(wordLength);
    const qsizetype close = inner.indexOf(u'}');
    if (close >= 0)
        inner = inner.left(close);
    QStringList values = inner.split(u',');
    values.removeFirst(); // what stands between the word and the first ","
    return values;
}

int Points(const QString &inches)
{
    // There are 72 points to the inch: "0.5" gives 36.
    return NearInt(TextToFloat(inches) * 72);
}

} // namespace

TStatementInterpreter::TStatementInterpreter(TStatementRun &run) : Run(run)
{
}

// Defined here, where TTable is a complete type, because the lookup cursors the interpreter owns
// are destroyed with it.
TStatementInterpreter::~TStatementInterpreter() = default;

// Has to run before sections are read or printed, since the section search works on the lines
// handed over here. Clearing the error flag lets the first failing line of the new run be reported
// again.
void TStatementInterpreter::AttachTemplate()
{
    ReportText.SetLines(&Run.TemplateLines);
    m_errorShown = false;
    Notices.clear();
}

bool TStatementInterpreter::AtKeyword(int index, const QString &keyword) const
{
    // Only the start of the line has to match, so text after a keyword does not matter. The index
    // must be that of an existing line; the loops that call this test it first.
    return Form(Run.TemplateLines.at(index)).left(keyword.size()) == keyword;
}

// ---------------------------------------------------------------------------------------
// Option sections

void TStatementInterpreter::CheckTextFileOption()
{
    // An early look at the options: a "FILE=" with something after it turns the preview on, but no
    // name is asked for yet. ReadFormOptions does the asking and sets up the text output.
    int line = 0;
    if (!Run.Report || !ReportText.FindSection(QStringLiteral("[FORMOPTIONS"), line))
        return;
    for (; line < Run.TemplateLines.size() && !AtKeyword(line, kEnd); ++line) {
        const QString form = Form(Run.TemplateLines.at(line));
        if (form.startsWith(QLatin1String("FILE=")) && form.size() > 5)
            Run.Report->Preview = true;
    }
}

void TStatementInterpreter::ReadMargins()
{
    TStatement *report = Run.Report;
    if (!report)
        return;
    // The fonts are dropped even if the template has no margin section, so ReadFonts has to come
    // after this method; in the other order its fonts would be lost.
    report->FontCount = 0;
    int line = 0;
    if (!ReportText.FindSection(QStringLiteral("[MARGIN"), line))
        return;
    // These values stand for the sides the section does not name, or names with nothing after the
    // "=". Without a margin section they are not used at all, and the report keeps the margins it
    // has.
    double left = 1, top = 0.5, right = 1, bottom = 1;
    for (; line < Run.TemplateLines.size() && !AtKeyword(line, kEnd); ++line) {
        const QString form = Form(Run.TemplateLines.at(line));
        const auto value = [&form](const char *key, double &target) {
            const QLatin1String word(key);
            if (form.startsWith(word) && form.size() > word.size())
                target = TextToFloat(form.mid(word.size()));
        };
        value("TOP=", top);
        value("LEFT=", left);
        value("RIGHT=", right);
        value("BOTTOM=", bottom);
    }
    report->SetMargins(left, top, right, bottom);
    report->SetPageMetrics();
}

// Each line gives a number, then name, size, style and color: "2=Arial,10,Bold,Blue" as the first
// entry fills slot 0 with a bold ARIAL of size 10 and notes that slot 0 is font number 2. Items
// name fonts by that number, not by the slot.
void TStatementInterpreter::ReadFonts()
{
    TStatement *report = Run.Report;
    if (!report)
        return;
    report->FontCount = 0;
    int line = 0;
    if (!ReportText.FindSection(QStringLiteral("[FONTS"), line))
        return;
    for (; line < Run.TemplateLines.size() && !AtKeyword(line, kEnd); ++line) {
        const QString text = Run.TemplateLines.at(line).trimmed().toUpper();
        // A blank line ends the list, even if more fonts follow before the section's end.
        if (text.isEmpty())
            break;
        const qsizetype equals = text.indexOf(u'=');
        const int number = TemplateDigits(equals < 0 ? text : text.left(equals)).toInt();
        if (number == 0)
            continue;
        // A number with nothing after its "=" ends the list too, unlike a line that lacks a number
        // or a size, which is only passed over.
        if (equals == text.size() - 1)
            break;
        const QStringList values = text.mid(equals + 1).split(u',');
        const int size = TemplateDigits(values.value(1)).toInt();
        if (size == 0)
            continue;
        // Fonts beyond the limit are passed over, which keeps the writes below within
        // MaxFontNumbers slots.
        if (report->FontCount >= TStatementRun::MaxFontNumbers)
            continue;
        const QString style = NoBlanks(values.value(2));
        const int slot = report->FontCount;
        report->FontName[slot] = values.value(0).trimmed().left(80);
        report->FontSize[slot] = size;
        // A font takes one style. A text such as "Bold Italic" has become "BOLDITALIC" by now,
        // matches none of the words and gives a plain font.
        report->FontStyle[slot] = style == u"BOLD"        ? TFontStyles(fsBold)
                                  : style == u"ITALIC"    ? TFontStyles(fsItalic)
                                  : style == u"UNDERLINE" ? TFontStyles(fsUnderline)
                                                          : TFontStyles();
        report->FontColor[slot] = ColorFromName(values.value(3).trimmed());
        // The number goes into the same slot as the font's name, size, style and color; FontSlot
        // depends on the two lists running in step.
        Run.FontNumbers[slot] = qint16(number);
        ++report->FontCount;
    }
}

// Gives false only when the question for the output file name comes back empty. A template without
// an options section is valid and runs on the defaults set first, so options of an earlier
// template do not linger in those three fields.
bool TStatementInterpreter::ReadFormOptions()
{
    Run.AgingPeriods = 5;
    Run.DetailLength = 0;
    Run.DateFormat = ShortDateFormat;
    int line = 0;
    if (!ReportText.FindSection(QStringLiteral("[FORMOPTIONS"), line))
        return true;
    TStatement *report = Run.Report;
    for (; line < Run.TemplateLines.size() && !AtKeyword(line, kEnd); ++line) {
        // With blanks removed and letters raised, "Aging Periods = 4" is read as "AGINGPERIODS=4".
        // The values arrive in the same form, so DatePatternOf has to set the letter case of a
        // date pattern again.
        const QString form = NoBlanks(Run.TemplateLines.at(line)).toUpper();
        const auto rest = [&form](const char *key, QString &value) {
            const QLatin1String word(key);
            // A key with nothing after its "=" does not count as given, and the default stays.
            if (!form.startsWith(word) || form.size() <= word.size())
                return false;
            value = form.mid(word.size());
            return true;
        };
        QString value;
        if (rest("AGINGPERIODS=", value)) {
            Run.AgingPeriods = qint16(value.toInt());
        } else if (rest("FILE=", value)) {
            // These three are switched on before the name is asked for, so they remain on when the
            // method gives up for lack of a name.
            if (report) {
                report->Preview = true;
                report->TextFileMode = true;
                report->FormFeedPerPage = true;
            }
            const QString typed = TInsuranceFileForm::AskFileName(value.remove(u'"'));
            if (typed.isEmpty())
                return false;
            // Every template's file name resolves alike: a name without a folder goes into
            // the practice's data folder, where the program's users may write.
            if (report)
                report->TextFileName = ResolveOutputFileName(typed);
        } else if (rest("DETAILLENGTH=", value)) {
            // Converted at 72 points to the unit and cut, not rounded: 2.3 makes 165.6 and is
            // stored as 165.
            Run.DetailLength = int(TextToFloat(value) * 72);
        } else if (rest("STRIP=", value)) {
            if (report)
                report->TextFilters = value;
        } else if (rest("CPI=", value)) {
            if (report)
                report->CharsPerInch = value.toInt();
        } else if (rest("LINEHEIGHT=", value)) {
            if (report)
                report->FixedLineHeight = TextToFloat(value);
        } else if (rest("LEFTOFFSET=", value)) {
            if (report)
                report->TextColumnOffset = value.toInt();
        } else if (rest("DATEFORMAT=", value)) {
            Run.DateFormat = DatePatternOf(value);
        }
    }
    return true;
}

void TStatementInterpreter::SetLedgerFooter()
{
    if (!Run.Report || !FileForm)
        return;
    // The footer text is the first 40 characters of this practice field, cut before trimming. A
    // blank field leaves the report's footer as it was.
    const QString service =
        FileForm->Firm->FieldByName(QStringLiteral("OPTIONS1")).AsString().left(40).trimmed();
    if (service.isEmpty())
        return;
    TStatement &report = *Run.Report;
    report.FooterText2 = service;
    report.FooterFontName = QStringLiteral("Arial");
    report.FooterFontSize = 9;
    report.FooterFontStyle = {};
    report.FooterFontColor = clBlack;
    report.FooterJustify = 1;
}

// Turns a template's font number into the report's slot. The smaller of the two counts is
// searched, so a report holding more fonts than MaxFontNumbers does not lead the search past the
// list of numbers; without a report no slot counts as filled.
int TStatementInterpreter::FontSlot(int number) const
{
    const int filled = Run.Report ? qMin(Run.Report->FontCount, TStatementRun::MaxFontNumbers) : 0;
    return FontSlotOfNumber(Run.FontNumbers.data(), filled, number);
}

// ---------------------------------------------------------------------------------------
// Sections and conditions

void TStatementInterpreter::PrintSection(const QString &key)
{
    // A section the template lacks prints nothing, which makes every section optional to the
    // callers. Printing stops at the end keyword or at the last line of the template.
    int index = 0;
    if (!ReportText.FindSection(key, index))
        return;
    while (index < Run.TemplateLines.size()) {
        if (AtKeyword(index, kEnd))
            break;
        if (AtKeyword(index, kIf)) {
            // The index that comes back already points past the whole block, so the step at the
            // foot of the loop is bypassed; taking it would lose the line after the block.
            index = EvaluateIf(index);
            continue;
        }
        if (AtKeyword(index, kPageBreak))
            PageBreak();
        else
            PrintLineReported(index);
        ++index;
    }
}

void TStatementInterpreter::PageBreak()
{
    // Only the page breaks: the accounts still to come are printed.
    TStatement *report = Run.Report;
    // A page break in the sections that head a page would end that page for ever: it is
    // passed over there.
    if (!report || m_printingHead)
        return;
    report->EndPage();
    // While this flag is set, a page break met in the sections below returns at once. The rollback
    // restores the earlier value even when a line throws.
    const QScopedValueRollback<bool> printed(m_printingHead, true);
    // Counted before the title is printed, so that "{PAGE}" in a statement's title shows the new
    // page's number.
    ++Run.AccountPage;
    PrintSection(QStringLiteral("[PAGETITLE"));
    // A ledger repeats just its page title here; a statement also repeats the client's name and
    // the column headings.
    if (!Run.Options.LedgerMode) {
        PrintSection(QStringLiteral("[CLIENTNAME"));
        PrintSection(QStringLiteral("[HEADINGS"));
    }
}

void TStatementInterpreter::ReportLineError(int index, const std::exception &error)
{
    // Only the first failure after AttachTemplate makes a notice. A faulty line is met again for
    // every account it is printed for, and would otherwise add a notice each time.
    if (m_errorShown)
        return;
    m_errorShown = true;
    // A database error carries its own message text; the text of other errors is read as UTF-8.
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    const QString message = database ? database->Message() : QString::fromUtf8(error.what());
    Notices << TRunNotice{message + QStringLiteral("\r\n") + TranslateText(QStringLiteral("Line: "))
                          + QString::number(index) + TranslateText(QStringLiteral(" of "))
                          + Run.Options.FormCode};
}

// A failing line is noted with its index and the error is thrown on, so the caller still learns of
// it. EAbort has its own clause before the general one and passes through without a notice.
void TStatementInterpreter::PrintLineReported(int index)
{
    try {
        PrintTemplateLine(Run.TemplateLines.at(index));
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &error) {
        ReportLineError(index, error);
        throw;
    }
}

// Prints the lines of one branch and returns the index of the keyword line that ended it, not the
// line after it. Nested conditions are consumed whole by EvaluateIf, so the else or end found here
// belongs to this branch. If the template runs out first, the number of lines is returned.
int TStatementInterpreter::RunBranch(int index)
{
    while (index < Run.TemplateLines.size()) {
        if (AtKeyword(index, kEnd) || AtKeyword(index, kElse))
            return index;
        if (AtKeyword(index, kIf)) {
            index = EvaluateIf(index);
            continue;
        }
        PrintLineReported(index);
        ++index;
    }
    return index;
}

// With stopAtElse the skip may end at the block's own else; without it the skip goes on to the
// block's end.
int TStatementInterpreter::SkipBranch(int index, bool stopAtElse)
{
    return SkipTemplateBlock(Run.TemplateLines, index, stopAtElse, false);
}

int TStatementInterpreter::EvaluateIf(int lineIndex)
{
    // Lives until this call returns, so blocks inside blocks add up in m_nesting. The limit is
    // tested inside the try block, which makes too deep a nesting an error reported with its line.
    const TTemplateNestingLevel level(m_nesting);
    bool holds = false;
    try {
        if (level.TooDeep())
            throw std::runtime_error(TemplateTooDeepText().toStdString());
        holds = Condition(Form(Run.TemplateLines.at(lineIndex)));
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &error) {
        ReportLineError(lineIndex, error);
        throw;
    }
    const int lines = int(Run.TemplateLines.size());
    int index = lineIndex + 1;
    if (holds) {
        index = RunBranch(index);
        if (index < lines && AtKeyword(index, kElse))
            index = SkipBranch(index + 1, false);
    } else {
        index = SkipBranch(index, true);
        if (index < lines && AtKeyword(index, kElse))
            index = RunBranch(index + 1);
        // Once the else branch has run, a further else in the same block is skipped up to the end.
        if (index < lines && AtKeyword(index, kElse))
            index = SkipBranch(index + 1, false);
    }
    // A block without an end runs to the last line; the limit keeps the result at the number of
    // lines, where the callers' loops stop.
    return qMin(index + 1, lines);
}

// Splits a condition into its left side, operator and comparison, then compares by the type of the
// left side. For "CLIENT:BALANCE>100]" the word is CLIENT, the field BALANCE, the operator number
// 3 and the comparison "100". A left side in braces is a named value and needs no table.
bool TStatementInterpreter::Condition(const QString &form)
{
    const QString body = form.mid(kIf.size());
    TStatementValue value;
    TField field;
    TTable *table = nullptr;
    bool named = false;
    QString rest;
    static const QString operatorChars = QStringLiteral("$<=>");
    if (form.contains(u'{')) {
        named = true;
        const qsizetype close = body.indexOf(u'}');
        // Called for its effect alone: it leaves the typed value in Run.LastValue, which is read
        // next. The returned print text is not needed.
        StatementValue(close < 0 ? body : body.left(close + 1));
        value = Run.LastValue;
        rest = close < 0 ? QString() : body.mid(close + 1);
    } else {
        const qsizetype colon = body.indexOf(u':');
        const QString word = colon < 0 ? body : body.left(colon);
        table = DataSetOfWord(word);
        // PartText leaves an unknown word out of the printed text, but a condition cannot be
        // decided without its table, so here it is an error, which EvaluateIf reports.
        if (!table)
            throw EDatabaseError(QStringLiteral("%1 names no table").arg(word));
        int end = int(colon) + 1;
        while (end < body.size() && !operatorChars.contains(body.at(end)) && body.at(end) != u']')
            ++end;
        // An existing field name is required; the operator or the closing bracket marks where the
        // name ends.
        field = table->FieldByName(body.mid(colon + 1, end - colon - 1));
        rest = body.mid(end);
    }
    int length = 0;
    while (length < rest.size() && operatorChars.contains(rest.at(length)))
        ++length;
    // The numbers are those CompareDecimals uses: 0 equal, 1 not equal, 2 less, 3 greater. A
    // condition without an operator counts as equal.
    const QString written = rest.left(length);
    const int op = written == u"<>" ? 1 : written == u"<" ? 2 : written == u">" ? 3
                   : written == u"$" ? 4 : 0;
    QString comparison = rest.mid(length);
    const qsizetype bracket = comparison.indexOf(u']');
    if (bracket >= 0)
        comparison = comparison.left(bracket);
    comparison.remove(u'"');

    if (!named) {
        const TFieldKind kind = field.Def().Kind;
        // The line's notes count as empty while "Show Notes" is off.
        const bool hiddenNotes = !Run.Options.ShowNotes && table == Run.TableTran.get()
                                 && field.FieldName().toUpper() == u"NOTES";
        const bool isText = kind == TFieldKind::Char || kind == TFieldKind::Memo;
        // A text of nothing but blanks counts as empty too. The equal operator asks whether the
        // field is empty; with another operator the test asks whether it is filled.
        if (comparison == u"NULL") {
            const bool isNull = hiddenNotes || field.IsNull()
                                || (isText && field.AsString().trimmed().isEmpty());
            return op == 0 ? isNull : !isNull;
        }
        switch (kind) {
        case TFieldKind::Char:
        case TFieldKind::Memo:
            value.Kind = TStatementValue::TKind::Text;
            value.Text = hiddenNotes ? QString() : field.AsString().trimmed().toUpper();
            break;
        case TFieldKind::Integer:
            value.Kind = TStatementValue::TKind::Integer;
            value.Integer = qint32(field.AsInteger());
            break;
        case TFieldKind::Logical:
            value.Kind = TStatementValue::TKind::Boolean;
            value.Flag = field.AsBoolean();
            break;
        case TFieldKind::Numeric:
            value.Kind = TStatementValue::TKind::Number;
            value.Number = field.AsDecimal();
            break;
        case TFieldKind::Date:
            value.Kind = TStatementValue::TKind::Date;
            value.Date = field.AsDate();
            break;
        default:
            // Times, date-times and pictures do not restrict.
            return true;
        }
        // Remembered as the last value, just as StatementValue does for named values.
        Run.LastValue = value;
    } else if (comparison == u"NULL") {
        return true;
    }

    switch (value.Kind) {
    case TStatementValue::TKind::Text:
        return CompareTexts(op, value.Text, comparison);
    case TStatementValue::TKind::Integer: {
        bool ok = false;
        // A comparison that is no whole number counts as 0.
        const int number = comparison.toInt(&ok);
        return CompareNumbers(op, value.Integer, ok ? number : 0);
    }
    case TStatementValue::TKind::Number:
        return CompareDecimals(op, value.Number, DecimalOfText(comparison));
    case TStatementValue::TKind::Date:
        // Both sides go through the same conversion, so dates are compared as numbers with the
        // same operators.
        return CompareNumbers(op, TemplateDateNumber(value.Date),
                              TemplateDateNumber(TextToDate(comparison, QDate())));
    case TStatementValue::TKind::Boolean:
        // Only "not equal" turns the test round; the other operators all ask whether the two flags
        // agree.
        return op == 1 ? value.Flag != IsTruthWord(comparison)
                       : value.Flag == IsTruthWord(comparison);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Named values and data-source words

QString TStatementInterpreter::Money(const TMoney &amount)
{
    // Stores the exact amount for a condition to compare, while the caller gets the text to print.
    // Units are ten-thousandths: 125000 units are 12.5000.
    Run.LastValue = TStatementValue();
    Run.LastValue.Kind = TStatementValue::TKind::Number;
    Run.LastValue.Number = TDecimal(amount.Units(), 4);
    return MoneyText(amount);
}

// The cursor is opened on first use and kept, so the index matters only then. Searching a separate
// copy leaves the shared table on its record, which other parts of the template may still have to
// print.
TTable &TStatementInterpreter::OwnCursor(std::unique_ptr<TTable> &cursor, TTable &shared,
                                         const QString &index)
{
    if (!cursor)
        cursor = OpenTableCopy(shared, index);
    return *cursor;
}

// Returns the text to print and leaves the same value, typed, in Run.LastValue, where Condition
// picks it up. Both must be set on every path, or a condition would compare the value of an
// earlier name. Blanks and letter case do not matter: "{Bill Balance}" is "{BILLBALANCE}".
QString TStatementInterpreter::StatementValue(const QString &name)
{
    const QString key = NoBlanks(name).toUpper();
    TStatementValue &last = Run.LastValue;
    // The remembered text is trimmed and in upper case for comparing; the printed one stays as it
    // is.
    const auto text = [&last](const QString &value) {
        last = TStatementValue();
        last.Kind = TStatementValue::TKind::Text;
        last.Text = value.trimmed().toUpper();
        return value;
    };
    const auto date = [&last](const QDate &day) {
        last = TStatementValue();
        last.Kind = TStatementValue::TKind::Date;
        last.Date = day;
        return QLocale().toString(day, QStringLiteral("MMMM d, yyyy"));
    };
    const auto aging = [this, &key, &text](int at, TAgingBuckets &buckets) {
        // The period is the single character right after the word. If it is missing, no digit or
        // outside 1 to 5, the value is an empty text.
        const int period = key.mid(at, 1).toInt();
        if (period < 1 || period > 5)
            return text(QString());
        const TMoney amount = AgingBucket(period, buckets, Run.AgingPeriods);
        // Done before the blank is decided, so a condition still sees the number when nothing is
        // printed.
        const QString shown = Money(amount);
        // The aging report leaves an empty period blank; a statement's aging row under its
        // period titles shows each of the template's periods, nothing owed in one as 0.00.
        const bool blank = Run.BucketBalance || period > Run.AgingPeriods;
        // Less than 10 units either way, that is under 0.0010, counts as nothing owed.
        return blank && qAbs(amount.Units()) < 10 ? QString() : shown;
    };
    // Null while the index points outside the payment list; the payment names then give an empty
    // text, an empty date or a zero amount.
    const TPaymentEntry *payment =
        Run.PaymentIndex >= 0 && Run.PaymentIndex < Run.PaymentList.size()
            ? &Run.PaymentList.at(Run.PaymentIndex)
            : nullptr;

    if (key == u"{PAGE}") {
        // A ledger shows the report's page number, a statement the page count kept for the
        // account.
        const int page = Run.Options.LedgerMode ? (Run.Report ? Run.Report->Page : 0)
                                                : Run.AccountPage;
        last = TStatementValue();
        last.Kind = TStatementValue::TKind::Integer;
        last.Integer = page;
        return TranslateText(QStringLiteral("Page")) + u' ' + QString::number(page);
    }
    if (key == u"{DATE}")
        return date(Run.EffectiveDate.date());
    if (key == u"{TODAY}")
        return date(Today());
    if (key == u"{BALANCEFORWARD}")
        return Money(Run.BalanceForward);
    if (key == u"{INVOICECHARGES}") {
        // Called only to set the last value; the printed text comes from ToString in the next line
        // and not from MoneyText.
        Money(Run.BillCharges);
        return Run.BillCharges.ToString();
    }
    if (key == u"{INVOICEPAYEMNTS}")
        return Money(Run.BillPayments);
    if (key == u"{BILLBALANCE}") {
        // Payments are added, not subtracted, so they must carry their own sign: charges of 100.00
        // and payments of -40.00 leave 60.00. With BucketBalance set, the balance is the sum of
        // the bill's aging amounts.
        if (!Run.BucketBalance)
            return Money(Run.BillCharges + Run.BillPayments);
        TMoney sum;
        for (const TMoney &amount : Run.BillAging)
            sum += amount;
        return Money(sum);
    }
    if (key == u"{PAYMENTDATE}") {
        last = TStatementValue();
        last.Kind = TStatementValue::TKind::Date;
        last.Date = payment ? payment->Date : QDate();
        return payment ? QLocale().toString(payment->Date, Run.DateFormat) : QString();
    }
    if (key == u"{PAYMENTDESC}") {
        QString description;
        if (payment && FileForm) {
            TTable &codes = OwnCursor(m_codeCursor, *FileForm->Code, QStringLiteral("CODE"));
            // A code that is not found leaves the description empty.
            if (codes.FindKey({payment->Code}))
                description = codes.FieldByName(QStringLiteral("DESC")).AsString();
        }
        return text(description);
    }
    if (key == u"{PAYMENTAMOUNT}")
        return Money(payment ? payment->Extended : TMoney());
    if (key == u"{CHARGES}")
        return Money(Run.Charges);
    if (key == u"{PAYMENTS}")
        return Money(Run.Payments);
    if (key == u"{BALANCE}")
        return Money(Run.BalanceForward + Run.Charges + Run.Payments);
    if (key == u"{PATIENTCHARGES}")
        return Money(Run.PatientCharges);
    if (key == u"{PATIENTPAYMENTS}")
        return Money(Run.PatientPayments);
    if (key == u"{PATIENTBALANCE}")
        return Money(Run.PatientCharges + Run.PatientPayments);
    if (key == u"{TOTALPATIENTPAYMENTS}")
        return Money(Run.TotalPatientPayments);
    if (key == u"{TOTALINSURANCEPAYMENTS}")
        return Money(Run.TotalInsurancePayments);
    if (key == u"{PATIENTRESPONSIBILITY}")
        return Money(Run.PatientResponsibility);
    if (key == u"{INSURANCERESPONSIBILITY}")
        return Money(Run.InsuranceResponsibility);
    // The number passed is the length of the word with its brace, which is where the period digit
    // stands: 6 in "{AGING3}", 12 in "{CLIENTAGING3}".
    if (key.startsWith(QLatin1String("{AGING")))
        return aging(6, Run.BillAging);
    if (key.startsWith(QLatin1String("{CLIENTAGING")))
        return aging(12, Run.ClientAging);
    if (key.startsWith(QLatin1String("{REPORTAGING")))
        return aging(12, Run.ReportAging);
    if (key == u"{REPORTCHARGES}")
        return Money(Run.ReportCharges);
    if (key == u"{REPORTPAYMENTS}")
        return Money(Run.ReportPayments);
    if (key == u"{REPORTBALANCE}")
        return Money(Run.ReportCharges + Run.ReportPayments);
    if (key == u"{CURRENTFEES}")
        return Money(Run.CurrentFees);
    if (key == u"{CURRENTPAYMENTS}")
        return Money(Run.CurrentPayments);
    if (key == u"{CURRENTBALANCE}")
        return Money(Run.CurrentFees + Run.CurrentPayments);
    if (key == u"{DUNNING}")
        return text(Run.DunningText);
    if (key.startsWith(QLatin1String("{DIAGNOSIS"))) {
        QString description;
        TTable *patient = DataSetOfWord(QStringLiteral("PATIENT"));
        // The digit after the word picks the field: "{DIAGNOSIS2}" reads DIAG2. FindField is used
        // because the digit may name a field the table lacks; the result is then tested with
        // IsValid and gives an empty description.
        const TField code = Run.StandsOnRecord(patient)
                                ? patient->FindField(QStringLiteral("DIAG") + key.mid(10, 1))
                                : TField();
        if (code.IsValid() && FileForm) {
            TTable &diagnoses =
                OwnCursor(m_diagnosisCursor, *FileForm->Diagnosis, QStringLiteral("CODE"));
            if (diagnoses.FindKey({code.AsString()}))
                description = diagnoses.FieldByName(QStringLiteral("DESC")).AsString();
        }
        return text(description);
    }
    // An unknown name is no error: it prints nothing, and the last value becomes an empty text.
    return text(QString());
}

// Gives the table whose current record a template word prints or tests. The result may be null,
// for an unknown word or a table not there, so callers test it first.
TTable *TStatementInterpreter::DataSetOfWord(const QString &word)
{
    const QString key = NoBlanks(word).toUpper();
    if (key == u"CLIENT")
        return Run.GuarantorTable;
    if (key == u"BILL")
        return Run.TableInvoice.get();
    if (key == u"DETAIL")
        return Run.TableTran.get();
    if (key == u"PRIMARY")
        return Run.TablePrimary.get();
    if (key == u"SECONDARY")
        return Run.TableSecondary.get();
    if (key == u"TERTIARY")
        return Run.TableTertiary.get();
    if (key == u"APPOINTMENT")
        return FileForm ? &Run.ApptTable() : nullptr;
    // The words above, apart from the appointments, need only the run's own tables; those below
    // exist only with an open file form.
    if (!FileForm)
        return nullptr;
    if (key == u"PRACTICE")
        return FileForm->Firm;
    if (key == u"ADDRESS")
        return FileForm->Contact;
    if (key == u"EMPLOYEE")
        return FileForm->Employee;
    if (key == u"CODE" || key == u"BILLINGCODE")
        return FileForm->Code;
    if (key == u"PATIENT")
        return FileForm->Patient;
    return nullptr;
}

// The tables a lookup code searches, which are not always those of DataSetOfWord: CLIENT is the
// account table here and the guarantor table there, and PATIENT is the run's own table here and
// the file form's there. The two lists must not be merged.
TTable *TStatementInterpreter::LookupTable(const QString &word)
{
    const QString key = NoBlanks(word).toUpper();
    if (key == u"CLIENT")
        return Run.AccountTable;
    if (key == u"PATIENT")
        return Run.TablePatient.get();
    if (key == u"BILLING")
        return Run.TableInvoice.get();
    if (!FileForm)
        return nullptr;
    if (key == u"ADDRESS")
        return FileForm->Contact;
    if (key == u"CODE" || key == u"BILLINGCODE")
        return FileForm->Code;
    if (key == u"DIAGNOSIS")
        return FileForm->Diagnosis;
    if (key == u"EMPLOYEE")
        return FileForm->Employee;
    if (key == u"BILLINGDETAIL")
        return FileForm->Tran;
    return nullptr;
}

// The first function gives the table that supplies the value, the second the table to search. A
// source not standing on a record is passed as null, so no field is read from it.
QString TStatementInterpreter::EvaluateLookupCode(const QString &line, int &position)
{
    return LookupCodeText(
        line, position,
        [this](const QString &word) {
            TTable *source = DataSetOfWord(word);
            return Run.StandsOnRecord(source) ? source : nullptr;
        },
        [this](const QString &word) { return LookupTable(word); });
}

// ---------------------------------------------------------------------------------------
// Template lines

void TStatementInterpreter::PrintTemplateLine(const QString &line)
{
    // Where free text is printed next: 0 at the start of a line, then the right end of the item
    // printed last. The reader calls the functions below as it meets text, an item or the line's
    // end; free text gathers in the run's buffer until one of the latter two prints it.
    TStatement *report = Run.Report;
    int position = 0;
    TTemplateLineReader reader;
    reader.Text = [this](QStringView text) {
        AppendFreeText(Run.LineBuffer, text, TStatementRun::MaxLineBuffer);
    };
    reader.LineEnd = [&] {
        if (report) {
            report->PrintText(2, position, 0, 0, Run.LineBuffer, 0, 0);
            report->NewLine();
        }
        Run.LineBuffer.clear();
        position = 0;
        if (Run.NotesPending) {
            // Taken out of the run and cleared before printing, because a template line printed in
            // the meantime would pass through this same code and print the notes a second time.
            const QStringList notes = Run.NoteLines;
            Run.NoteLines.clear();
            Run.NotesPending = false;
            for (const QString &note : notes) {
                if (!report)
                    break;
                report->PrintText(2, Run.NotesColumn, 0, Run.NotesWidth, note,
                                  Run.NotesJustify, Run.NotesFont);
                report->NewLine();
            }
        }
    };
    reader.ItemStart = [&] {
        // Text standing before an item is printed first, at the place the previous item left,
        // since the item then moves that place.
        if (!Run.LineBuffer.isEmpty()) {
            if (report)
                report->PrintText(2, position, 0, 0, Run.LineBuffer, 0, 0);
            Run.LineBuffer.clear();
        }
    };
    reader.Item = [&](const TTemplateItem &read) {
        TItem item;
        item.Place = read;
        for (const TTemplatePart &token : read.Parts) {
            TItemPart part;
            switch (token.Kind) {
            case TTemplatePart::TKind::Lookup: {
                // A copy, because the evaluation moves the position it is given.
                int lookupAt = token.Position;
                part.Text = EvaluateLookupCode(line, lookupAt);
                break;
            }
            case TTemplatePart::TKind::Quoted:
                part.Text = token.Text;
                break;
            case TTemplatePart::TKind::Braced:
                part.Text = token.Text;
                part.Named = true;
                break;
            case TTemplatePart::TKind::Field:
                part.Word = token.Word;
                part.Function = token.Function;
                part.Text = token.Field;
                // The function's name includes its opening parenthesis, so the closing one arrives
                // at the end of the field: "DAY(" comes with "BIRTH)", which becomes "BIRTH".
                if (!part.Function.isEmpty() && part.Text.endsWith(u')'))
                    part.Text.chop(1);
                break;
            }
            item.Parts << part;
        }
        PrintItem(item, position);
    };
    ReadTemplateLine(line, StatementSyntax(), reader);
}

// Returns the item's text so far with this part added. Named values and plain fields are appended;
// functions, times, notes, pictures, boxes and images return their own text alone and replace what
// the earlier parts gave. A word without a table leaves the text unchanged.
QString TStatementInterpreter::PartText(const TItemPart &part, const TItem &item, QString text)
{
    if (part.Word.isEmpty()) {
        if (!part.Named)
            return text + part.Text;
        const QString token = NoBlanks(part.Text).toUpper();
        // An image keeps its letter case, since the token holds a file name; a box token is passed
        // on in upper case, the form PrintItem looks for.
        if (token.startsWith(QLatin1String("{BOX")) || token.startsWith(QLatin1String("{IMAGE")))
            return token.startsWith(QLatin1String("{IMAGE")) ? NoBlanks(part.Text) : token;
        return text + StatementValue(part.Text);
    }
    TTable *table = DataSetOfWord(part.Word);
    if (!table)
        return text;
    // Without a current record the whole item is emptied, including what earlier parts added.
    if (!Run.StandsOnRecord(table))
        return {};
    const TField field = table->FieldByName(part.Text);
    if (!part.Function.isEmpty()) {
        const QString function = part.Function.toUpper();
        if (function == u"DOLLARS(" || function == u"CENTS(") {
            const TDecimal amount = field.Def().Kind == TFieldKind::Numeric
                                        ? field.AsDecimal()
                                        : TDecimal::FromInteger(field.AsInteger());
            return function == u"DOLLARS(" ? DollarsPart(amount) : CentsPart(amount);
        }
        // A blank date counts as 30 December 1899, so DAY gives "30", MONTH "12", YEAR "1899" and
        // YY "99".
        const QDate day = field.IsNull() ? QDate(1899, 12, 30) : field.AsDate();
        if (function == u"DAY(")
            return TwoDigits(day.day());
        if (function == u"MONTH(")
            return TwoDigits(day.month());
        if (function == u"YEAR(")
            return QString::asprintf("%4.4d", day.year());
        // Only YY is left here: 2005 gives 5, printed as "05".
        return TwoDigits(day.year() % 100);
    }
    const QString name = field.FieldName().toUpper();
    QString value;
    if (IsMoneyField(name)) {
        value = MoneyText(field.AsMoney());
    } else if (name == u"UNITS") {
        value = field.AsDecimal().Rescaled(2).ToString();
    } else if (name == u"TIME") {
        // The time is a whole number of hours and minutes: 1330 splits into 13 and 30 and prints
        // "1:30 pm", 905 prints "9:05 am". Noon, 1200, keeps its 12 and is "pm".
        const qint64 time = field.AsInteger();
        qint64 hours = time / 100;
        if (hours > 12)
            hours -= 12;
        return QString::asprintf("%lld:%2.2lld %s", static_cast<long long>(hours),
                                 static_cast<long long>(time % 100), time >= 1200 ? "pm" : "am");
    } else if (name == u"PICTURE" || name == u"CHART") {
        // A marker, not text to print: PrintItem recognizes it and draws the picture from the
        // item's first part.
        return QStringLiteral("**PICTURE**");
    } else if (field.Def().Kind == TFieldKind::Date) {
        value = field.IsNull() ? QString() : QLocale().toString(field.AsDate(), Run.DateFormat);
    } else {
        value = field.AsString();
    }
    if (part.Word == u"DETAIL" && name == u"NOTES") {
        const QString notes = value.trimmed();
        // Blank notes leave here, so the wrapping below has text to work on and takeFirst finds a
        // line.
        if (!Run.Options.ShowNotes || notes.isEmpty())
            return {};
        QStringList lines = WrapNotes(notes, item);
        const QString first = lines.takeFirst();
        if (!lines.isEmpty()) {
            // Only the first line belongs in the item. The others wait in the run until
            // PrintTemplateLine ends the line, and by then this item is gone, so its column,
            // width, font and justification are kept with them.
            Run.NotesPending = true;
            Run.NoteLines = lines;
            Run.NotesColumn = item.Place.X;
            Run.NotesWidth = item.Place.Width;
            Run.NotesFont = FontSlot(item.Place.Font);
            Run.NotesJustify = item.Place.Justify;
        }
        return first;
    }
    return text + value;
}

// Without a report there is nothing to measure with, so the notes stay in one piece.
QStringList TStatementInterpreter::WrapNotes(const QString &notes, const TItem &item) const
{
    if (!Run.Report)
        return {notes};
    return WrapToWidth(*Run.Report, notes, item.Place.Width, FontSlot(item.Place.Font));
}

int TStatementInterpreter::TextWidthPoints(const QString &text) const
{
    return Run.Report && !text.isEmpty() ? TextWidthInPoints(*Run.Report, text, 0) : 0;
}

void TStatementInterpreter::PrintItem(const TItem &item, int &position)
{
    QString text;
    // The parts are worked out even without a report, so their effects on the run, such as the
    // last value, do not depend on one.
    for (const TItemPart &part : item.Parts)
        text = PartText(part, item, text);
    TStatement *report = Run.Report;
    if (!report)
        return;
    // The finished text decides what is drawn: the picture marker must be the whole text, an image
    // or box word must start it, and all else is printed as text.
    if (text == u"**PICTURE**") {
        PrintPictureItem(item);
    } else if (text.startsWith(QLatin1String("{IMAGE"), Qt::CaseInsensitive)) {
        PrintImage(text);
    } else if (text.startsWith(QLatin1String("{BOX"))) {
        PrintBoxItem(text);
    } else {
        report->PrintText(2, item.Place.X, item.Place.Y, item.Place.Width, text, item.Place.Justify,
                          FontSlot(item.Place.Font));
    }
    // Free text after the item continues here: an item at 100 whose text is 40 wide puts it at
    // 140.
    position = item.Place.X + TextWidthPoints(text);
}

void TStatementInterpreter::PrintPictureItem(const TItem &item)
{
    if (item.Parts.isEmpty() || !FileForm)
        return;
    const TItemPart &part = item.Parts.first();
    // PATIENT means the run's own patient table here, not the file form's as in DataSetOfWord.
    // Other words give no table, and nothing is drawn.
    TTable *table = part.Word == u"PRACTICE"   ? FileForm->Firm
                    : part.Word == u"EMPLOYEE" ? FileForm->Employee
                    : part.Word == u"PATIENT"  ? Run.TablePatient.get()
                                               : nullptr;
    if (!Run.StandsOnRecord(table))
        return;
    const TField field = table->FieldByName(part.Text);
    if (field.IsNull())
        return;
    QImage picture;
    // Bytes that do not load as an image draw nothing and raise no error.
    if (picture.loadFromData(field.AsBytes()))
        Run.Report->PrintPicture(picture, item.Place.X, item.Place.Y, item.Place.Width);
}

void TStatementInterpreter::PrintImage(const QString &token)
{
    const QStringList values = TokenValues(token, 6);
    // Name, left, top and width are all needed. "{IMAGE,logo.png,1,0.5,2}" draws at 72 and 36
    // points with a width of 144; a token with fewer values draws nothing.
    if (values.size() < 4)
        return;
    const QString name = values.at(0).trimmed();
    const QString folder = ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                   : ProgramFolder;
    QString path = QDir(folder).filePath(name);
    // The name is tried as written first; the search in any letter case matters on file systems
    // that tell capitals from small letters.
    if (!QFileInfo(path).isFile())
        path = FindFileAnyCase(folder, name);
    QImage picture;
    if (path.isEmpty() || !picture.load(path))
        return;
    Run.Report->PrintPicture(picture, Points(values.at(1)), Points(values.at(2)),
                             Points(values.at(3)));
}

void TStatementInterpreter::PrintBoxItem(const QString &token)
{
    const QStringList values = TokenValues(token, 4);
    const auto number = [&values](int index) {
        // Values left out count as 0. "{BOX,1,2,3,0.5,1,RED,BLUE}" passes 72, 144, 216 and 36
        // points, style 1 and the two colors, the first for print and the second for the preview.
        return index < values.size() ? Points(values.at(index)) : 0;
    };
    const int style = values.size() > 4 ? NearInt(TextToFloat(values.at(4))) : 0;
    const TColor print = ColorFromName(values.value(5).trimmed());
    const TColor preview = ColorFromName(values.value(6).trimmed());
    Run.Report->PrintBox(number(0), number(1), number(2), number(3), style, print, preview);
}

// ---------------------------------------------------------------------------------------
// Page heading

void TStatementInterpreter::PrintPageHeading()
{
    TStatement *report = Run.Report;
    if (!report)
        return;
    // Makes PageBreak pass over breaks in the heading sections; the earlier value returns when
    // this method is left, also by an error.
    const QScopedValueRollback<bool> printed(m_printingHead, true);
    // Note lines waiting for the end of a detail line are not printed inside the heading.
    const bool pending = Run.NotesPending;
    Run.NotesPending = false;
    // Counted before the sections are printed, so "{PAGE}" shows this page, and a count of 1 or
    // less means the account's first page.
    ++Run.AccountPage;
    const bool ledger = Run.Options.LedgerMode;
    const bool agingOnly = ledger && Run.Options.LedgerAgingOnly;
    if (Run.AccountPage <= 1) {
        // The statement is mailed to whom it is printed for, under their own flag and lock:
        // a member's statement addressed to the family's head never goes to the member.
        TTable *party = Run.GuarantorTable ? Run.GuarantorTable : Run.AccountTable;
        if (Run.StandsOnRecord(party)
            && party->FieldByName(QStringLiteral("EMAIL_STMT")).AsBoolean()) {
            QString ss = party->FieldByName(QStringLiteral("SS")).AsString();
            // Blanks go first, so that trailing ones are not among the last four characters.
            ss.remove(u' ');
            report->AddEmailMark(Run.IsPatientTable(party) ? QStringLiteral("P")
                                                           : QStringLiteral("G"),
                                 party->FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                                 party->FieldByName(QStringLiteral("EMAIL")).AsString().trimmed(),
                                 ss.right(4));
        } else {
            // A first page without e-mail still gets a mark, an empty one, so each first page adds
            // exactly one.
            report->AddEmailMark({}, {}, {}, {});
        }
        PrintSection(QStringLiteral("[FIRSTPAGETITLE"));
        PrintSection(QStringLiteral("[PAGETITLE"));
        PrintSection(QStringLiteral("[CLIENTNAME"));
        if (!agingOnly)
            PrintSection(QStringLiteral("[HEADINGS"));
    } else {
        PrintSection(QStringLiteral("[PAGETITLE"));
        if (!ledger) {
            PrintSection(QStringLiteral("[CLIENTNAME"));
            // Later ledger pages repeat the column headings only once detail has been printed, and
            // never in an aging-only ledger. The client's name is left to the ledger's first page.
            PrintSection(QStringLiteral("[HEADINGS"));
        } else if (Run.DetailPrinted && !agingOnly) {
            PrintSection(QStringLiteral("[HEADINGS"));
        }
    }
    // The waiting lines themselves stayed in the run; setting the flag again lets the interrupted
    // detail line print them at its end.
    Run.NotesPending = pending;
}
