/*
 * Runs a report template: it reads the settings sections, walks the lines, decides IF blocks,
 * loops REPEAT blocks over records and sends text, boxes and pictures to the report form.
 * PrintSection enters RunLines, which hands blocks to RunIfBlock and RunRepeatBlock, and these
 * call RunLines again; ordinary lines pass through PrintLineAt to PrintItem. Resolving a data
 * source word can move tables or store texts that later special fields print, so the order of
 * items in a template matters. A failed key search marks its table as being on no record, which
 * StandsOnRecord reports to the readers. ReadFonts must come before printing, since items choose
 * fonts by number.
 */
#include "reports/templateinterpreter.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/confirmpasswordform.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/medicationtexts.h"
#include "framework/runnotice.h"
#include "framework/textroutines.h"
#include "reports/colorwords.h"
#include "reports/comparenumbers.h"
#include "reports/itemlayout.h"
#include "reports/lookupcode.h"
#include "reports/reportform.h"
#include "reports/templatereader.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace {

const QString &kEnd = TemplateWords::End;
const QString &kElse = TemplateWords::Else;
const QString &kIf = TemplateWords::If;
const QString &kRepeat = TemplateWords::Repeat;
const QString &kPrintSection = TemplateWords::PrintSection;
const QString &kPageBreak = TemplateWords::PageBreak;

// Items of print templates: no functions; a quoted text runs to its quote, a special field
// to its "}" or the item's "]"; a field without a name ends the item, whose "]" is read
// again as text, and a "," after an item is passed over.
const TTemplateSyntax &PrintSyntax()
{
    static const TTemplateSyntax syntax = [] {
        TTemplateSyntax s;
        // The names keep their opening parenthesis, because HL7DateFunctionValue compares the
        // function text with the parenthesis included.
        s.Functions = {QStringLiteral("HL7DATETIME("), QStringLiteral("HL7DATE(")};
        s.FieldEndsAtParen = true;
        s.QuoteEndsAtBracket = false;
        s.BraceEndsAtBracket = true;
        s.NamesKeepQuotedBlanks = true;
        s.EmptyField = TTemplateSyntax::TEmptyField::DroppedBlank;
        s.EarlyEndTakesBracket = false;
        s.CommaAfterItemSkipped = true;
        return s;
    }();
    return syntax;
}

QString Form(const QString &line)
{
    return TReportText::ComparisonForm(line);
}

bool Starts(const QString &line, const QString &keyword)
{
    return Form(line).startsWith(keyword);
}

QString LongDate(const QDateTime &when)
{
    return QLocale().toString(when.date(), QStringLiteral("MMMM d, yyyy"));
}

bool Blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The unit words of a medication's dose and dispense codes as the print writes them.
QString UnitWord(const QString &code)
{
    static const QHash<QString, const char *> words = {
        {"MGS", "Mg."},      {"MLS", "Ml."},    {"MCG", "Micrograms"}, {"GRA", "Grams"},
        {"TAB", "Tablets"},  {"CAP", "Capsules"}, {"TSP", "Tsp."},     {"TBL", "Tbl."},
        {"DRO", "Drops"},    {"PUF", "Puffs"},  {"INH", "Inh."},       {"INX", "Inh."},
        {"SUP", "Supp."},    {"MEQ", "mEq."},   {"UNI", "Units"},      {"SPR", "Spray"},
        {"APP", "Appl."},    {"APX", "Appl."},
    };
    const auto it = words.constFind(code.trimmed());
    // An unknown code gives an empty word here, whereas FrequencyWord gives an unknown code back
    // as it was written.
    return it == words.constEnd() ? QString() : QLatin1String(*it);
}

QString FrequencyWord(const QString &code)
{
    const QString c = code.trimmed();
    static const QHash<QString, const char *> words = {
        {"1D", "1x Daily"},        {"2D", "2x Daily"},   {"3D", "3x Daily"},
        {"4D", "4x Daily"},        {"5D", "5x Daily"},   {"6D", "6x Daily"},
        {"BED", "Bedtime"},        {"QOD", "Every Other Day"},
        {"AC", "Before Meals"},    {"AD", "As Directed"}, {"AN", "As Needed"},
    };
    const auto it = words.constFind(c);
    if (it != words.constEnd())
        return QLatin1String(*it);
    static const QHash<QString, const char *> necessary = {
        {"1DN", "1x Daily As Necessary"},
        {"2DN", "2x Daily As Necessary"},
        {"3DN", "3x Daily As Necessary"},
        {"4DN", "4x Daily As Necessary"},
    };
    // Only these wordings go through TranslateText; the words of the first table are returned as
    // they stand.
    const auto n = necessary.constFind(c);
    if (n != necessary.constEnd())
        return TranslateText(QLatin1String(*n));
    return code;
}

QString Fixed(double value)
{
    return QString::asprintf("%.2f", value);
}

} // namespace

// ReportDate starts as the moment of construction. {DATE} prints this stored value, while {TODAY}
// asks Now() each time it is read.
TTemplateInterpreter::TTemplateInterpreter()
    : ReportDate(QDateTime::currentDateTime())
{
}

TTemplateInterpreter::~TTemplateInterpreter() = default;

// Forgetting the signer makes the next signature ask for the PIN again. Within a run one
// confirmation serves for further signatures as long as CurrentEmployee stays the same.
void TTemplateInterpreter::BeginRun()
{
    ConfirmedSigner.clear();
}

// ---------------------------------------------------------------------------------------
// Setting sections

void TTemplateInterpreter::ReadMargins()
{
    BandPrinting = false;
    BandHeight = 0;
    int line = 0;
    if (!TemplateText.FindSection(QStringLiteral("[MARGIN"), line))
        return;
    // These values hold for the keys the section leaves out.
    double top = 0.5, left = 1, right = 1, bottom = 1;
    for (; line < TemplateLines().size(); ++line) {
        const QString form = Form(TemplateLines().at(line));
        if (form.startsWith(kEnd))
            break;
        const auto read = [&form](const char *key, double &value) {
            const QString k = QLatin1String(key);
            // A key with nothing after it keeps the value already there, so a bare TOP= leaves 0.5
            // in place.
            if (form.startsWith(k) && form.size() > k.size())
                value = TextToFloat(form.mid(k.size()));
        };
        read("TOP=", top);
        read("LEFT=", left);
        read("RIGHT=", right);
        read("BOTTOM=", bottom);
        read("BANDHEIGHT=", BandHeight);
        if (form.startsWith(QLatin1String("DETAIL")))
            BandPrinting = true;
    }
    if (Report)
        Report->SetMargins(left, top, right, bottom);
}

// Both results are set to 0 before the search, so a caller gets defined values even when the
// template has no such section.
void TTemplateInterpreter::ReadLabelMargins(double &left, double &top)
{
    left = 0;
    top = 0;
    int line = 0;
    if (!TemplateText.FindSection(QStringLiteral("[LABELMARGIN"), line))
        return;
    for (; line < TemplateLines().size(); ++line) {
        const QString form = Form(TemplateLines().at(line));
        if (form.startsWith(kEnd))
            break;
        if (form.startsWith(QLatin1String("TOP=")) && form.size() > 4)
            top = TextToFloat(form.mid(4));
        if (form.startsWith(QLatin1String("LEFT=")) && form.size() > 5)
            left = TextToFloat(form.mid(5));
    }
}

void TTemplateInterpreter::ReadLabelSheet(double &width, double &height, int &across, int &down)
{
    // These defaults serve when the section is missing, and also for single keys it does not
    // write.
    width = 11;
    height = 8.5;
    across = 1;
    down = 11;
    int line = 0;
    if (!TemplateText.FindSection(QStringLiteral("[LABELSHEET"), line))
        return;
    for (; line < TemplateLines().size(); ++line) {
        const QString form = Form(TemplateLines().at(line));
        if (form.startsWith(kEnd))
            break;
        const auto number = [&form](const char *key, double &value) {
            const QString k = QLatin1String(key);
            if (form.startsWith(k) && form.size() > k.size())
                value = TextToFloat(form.mid(k.size()));
        };
        const auto count = [&form](const char *key, int &value) {
            const QString k = QLatin1String(key);
            if (form.startsWith(k) && form.size() > k.size()) {
                bool ok = false;
                const int n = form.mid(k.size()).toInt(&ok);
                // A count that is written but cannot be read as a whole number becomes 0, not the
                // default. LABELSDOWN=TEN therefore gives 0, while a missing LABELSDOWN leaves 11.
                value = ok ? n : 0;
            }
        };
        number("WIDTH=", width);
        number("HEIGHT=", height);
        count("LABELSACCROSS=", across);
        count("LABELSDOWN=", down);
    }
}

// Fills two parallel lists: FontNumbers here and the name, size and style arrays in the report.
// One slot index serves both, which is what lets FontSlot turn a template's font number into a
// report slot. Both counts are therefore cleared together at the start.
void TTemplateInterpreter::ReadFonts()
{
    FontNumberCount = 0;
    if (Report)
        Report->FontCount = 0;
    int line = 0;
    if (!TemplateText.FindSection(QStringLiteral("[FONTS"), line))
        return;
    for (; line < TemplateLines().size(); ++line) {
        // The whole line is put in upper case, so the font name is stored that way too. From
        // 2=Arial,10,Bold come number 2, name ARIAL, size 10 and the bold style.
        const QString text = TemplateLines().at(line).trimmed().toUpper();
        // A blank line ends this section as well as an END line, unlike the margin and label
        // sections, which read on past blank lines.
        if (text.isEmpty() || Form(text).startsWith(kEnd))
            break;
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0)
            continue;
        const int number = TemplateDigits(text.left(equals)).toInt();
        // A line whose number comes out as 0 is passed over; the same goes below for a line
        // without a comma or with size 0. None of these uses up a slot.
        if (number == 0)
            continue;
        const qsizetype comma = text.indexOf(u',', equals + 1);
        const QString name =
            (comma < 0 ? text.mid(equals + 1) : text.mid(equals + 1, comma - equals - 1)).trimmed();
        if (comma < 0)
            continue;
        const qsizetype next = text.indexOf(u',', comma + 1);
        const QString written =
            next < 0 ? text.mid(comma + 1) : text.mid(comma + 1, next - comma - 1);
        const int size = TemplateDigits(written).toInt();
        if (size == 0)
            continue;
        // The buffers hold fifty lines; further lines are passed over.
        if (FontNumberCount >= MaxFontLines)
            continue;
        TFontStyles style;
        // The style words are looked for in the whole line, so their order and the commas between
        // them do not matter.
        if (text.contains(QLatin1String("BOLD")))
            style |= fsBold;
        if (text.contains(QLatin1String("ITALIC")))
            style |= fsItalic;
        if (text.contains(QLatin1String("UNDERLINE")))
            style |= fsUnderline;
        // The slot is taken only after all the checks, so the used slots stay consecutive from 0.
        const int slot = FontNumberCount++;
        FontNumbers[slot] = qint16(number);
        if (Report) {
            Report->FontName[slot] = name.left(80);
            Report->FontSize[slot] = size;
            Report->FontStyle[slot] = style;
            Report->FontCount = FontNumberCount;
        }
    }
}

// Returns the slot of an equal font if there is one and otherwise appends it. Slot 0 is the
// fallback when there is no report, the name is blank or all slots are taken. Fonts added here get
// no entry in FontNumbers, so a font number in the template does not lead to them, and the next
// ReadFonts drops them.
int TTemplateInterpreter::RegisterFont(const QString &name, int size, int style)
{
    if (!Report || name.trimmed().isEmpty())
        return 0;
    const TFontStyles styles = TFontStyles::fromInt(style);
    for (int slot = 0; slot < Report->FontCount; ++slot)
        if (Report->FontName[slot] == name && Report->FontSize[slot] == size
            && Report->FontStyle[slot] == styles)
            return slot;
    if (Report->FontCount >= TReportForm::FontSlots)
        return 0;
    const int slot = Report->FontCount++;
    Report->FontName[slot] = name.left(80);
    Report->FontSize[slot] = size;
    Report->FontStyle[slot] = styles;
    return slot;
}

int TTemplateInterpreter::FontSlot(int number) const
{
    return FontSlotOfNumber(FontNumbers.data(), FontNumberCount, number);
}

// ---------------------------------------------------------------------------------------
// Sections and blocks

void TTemplateInterpreter::PrintSection(const QString &key)
{
    int line = 0;
    if (!TemplateText.FindSection(key, line))
        return;
    // A section that prints itself, directly or through others, would never end.
    if (m_sectionsPrinting.contains(line))
        return;
    // The section is remembered by the line where it was found, so two spellings that lead to the
    // same section count as one.
    m_sectionsPrinting.insert(line);
    try {
        RunLines(line, false, false, nullptr);
    } catch (...) {
        // The mark has to go on an exception as well; left behind, it would make later calls for
        // this section return without printing.
        m_sectionsPrinting.remove(line);
        throw;
    }
    m_sectionsPrinting.remove(line);
}

// Runs lines from index and returns the index of the END or ELSE line that stopped it, not the one
// after, or the number of lines when the text runs out. The callers step past that line
// themselves. ELSE stops it only on behalf of an IF block.
int TTemplateInterpreter::RunLines(int index, bool stopAtElse, bool nestedRepeat,
                                   bool *ranNested)
{
    // The depth is counted in a member shared by all the recursive calls, so sections, IF and
    // REPEAT blocks add up together, and too deep a nesting ends in an exception rather than in an
    // exhausted stack.
    const TTemplateNestingLevel level(m_nesting);
    if (level.TooDeep())
        throw std::runtime_error(TemplateTooDeepText().toStdString());
    while (index < TemplateLines().size()) {
        const QString form = Form(TemplateLines().at(index));
        if (form.startsWith(kEnd))
            return index;
        if (stopAtElse && form.startsWith(kElse))
            return index;
        if (form.startsWith(kPrintSection)) {
            // The name is taken from character 13 on, at most 40 characters. Its closing bracket
            // is dropped and an opening one put in front, because section keys are searched with
            // that bracket, as in [MARGIN.
            QString name = form.mid(13, 40);
            name.remove(u']');
            PrintSection(u'[' + name.trimmed());
            ++index;
        } else if (form.startsWith(kRepeat)) {
            // Tells the enclosing REPEAT that an inner one ran and may have moved the records
            // already. RunIfBlock passes no flag, so only a REPEAT standing directly in the body
            // reports itself.
            if (nestedRepeat && ranNested)
                *ranNested = true;
            index = RunRepeatBlock(index, nestedRepeat);
        } else if (form.startsWith(kIf)) {
            index = RunIfBlock(index);
        } else if (form.startsWith(kPageBreak)) {
            if (Report)
                Report->NewPage();
            ++index;
        } else {
            PrintLineAt(index);
            ++index;
        }
    }
    return index;
}

int TTemplateInterpreter::SkipBlock(int index, bool stopAtElse)
{
    return SkipTemplateBlock(TemplateLines(), index, stopAtElse, true);
}

// Whichever branch runs, the position ends on the block's END line, and the result is the line
// after it. The qMin keeps the result within the line count when the text ends without an END.
int TTemplateInterpreter::RunIfBlock(int index)
{
    const bool condition = EvaluateCondition(TemplateLines().at(index));
    int at = 0;
    if (condition) {
        // The true branch stops at ELSE or END. If it stopped at ELSE, the other branch still has
        // to be passed over to reach END.
        at = RunLines(index + 1, true, false, nullptr);
        if (at < TemplateLines().size() && Starts(TemplateLines().at(at), kElse))
            at = SkipBlock(at + 1, false);
    } else {
        at = SkipBlock(index + 1, true);
        if (at < TemplateLines().size() && Starts(TemplateLines().at(at), kElse))
            at = RunLines(at + 1, false, false, nullptr);
    }
    return qMin(at + 1, int(TemplateLines().size()));
}

// Prints the body once for each record of a group, that is, while the named field keeps the value
// it had at the start. Rows of one group must therefore be adjacent in the source's order, as the
// first different value ends the loop. Returns the line after the block's END.
int TTemplateInterpreter::RunRepeatBlock(int index, bool nested)
{
    // After the keyword, a header such as BILL:NUMBER,3] splits into the word BILL, the field
    // NUMBER and the count 3. A missing or unreadable count becomes 0, which means no limit.
    const QString header = Form(TemplateLines().at(index)).mid(kRepeat.size(), 50);
    const qsizetype colon = header.indexOf(u':');
    const QString word = colon < 0 ? header : header.left(colon);
    QString rest = colon < 0 ? QString() : header.mid(colon + 1);
    const qsizetype bracket = rest.indexOf(u']');
    if (bracket >= 0)
        rest = rest.left(bracket);
    const qsizetype comma = rest.indexOf(u',');
    const QString field = comma < 0 ? rest : rest.left(comma);
    int count = 0;
    if (comma >= 0) {
        bool ok = false;
        count = rest.mid(comma + 1).toInt(&ok);
        if (!ok)
            count = 0;
    }

    TTable *primary = SourceSlots[0];
    TTable *source = colon < 0 ? nullptr : ResolveDataSource(word);
    // The names alone decide here, without the Tag test of SubstitutePrimary. The loop then moves
    // the primary cursor itself, the one that the filters and the secondary files follow.
    if (source && primary && source->TableName() == primary->TableName())
        source = primary;
    // A word that names no table: the block is passed over.
    if (!source || field.isEmpty())
        return qMin(SkipBlock(index + 1, false) + 1, int(TemplateLines().size()));

    // The value is read again from the current record at each call, so comparing it with group
    // shows whether the source has left the group.
    const auto value = [&] { return source->FieldByName(field).AsString(); };
    const QString group = value();
    const TBookmark started = primary ? primary->GetBookmark() : 0;
    int passes = 0;
    int end = index + 1;
    // The body runs before the first test, so a block with a resolved source and a field gets at
    // least one pass.
    for (;;) {
        bool ranNested = false;
        const TBookmark before = source->GetBookmark();
        end = RunLines(index + 1, false, true, &ranNested);
        ++passes;
        // A nested block moves on a source of the same table; over another table this
        // block's source has not moved, and would repeat its record for ever.
        if (ranNested && source->GetBookmark() == before && !source->Eof())
            ranNested = false;
        // Without an inner block the source is advanced here. After an inner block over the same
        // table it already stands on the next unprinted record, and another Next would skip that
        // one.
        if (!ranNested) {
            source->Next();
            if (source->Eof())
                break;
            if (!ExternalMode && PositionSecondaryFiles)
                PositionSecondaryFiles();
        }
        if (source->Eof() || value() != group)
            break;
        // Records the filters reject are passed over before the next pass, but only within the
        // group, so that the skipping does not run into the records of the next one.
        if (primary && RecordPassesFilters) {
            while (!RecordPassesFilters()) {
                primary->Next();
                if (!ExternalMode && PositionSecondaryFiles)
                    PositionSecondaryFiles();
                if (primary->Eof() || value() != group)
                    break;
            }
        }
        // Tested again because the skipping above may have stopped at the end of the table or in
        // another group.
        if ((primary && primary->Eof()) || value() != group)
            break;
        // The count applies to nested blocks only. With a count of 3 and five records, the third
        // pass ends with the source on the fourth record, from which the outer block goes on.
        if (nested && count > 0 && passes >= count)
            break;
    }
    if (!ExternalMode && PositionSecondaryFiles && primary && started > 0) {
        // The secondary files show the record the block started on.
        const TBookmark stopped = primary->GetBookmark();
        // Going back to a bookmark places the table on a record, so the end state has to be noted
        // first. The Next below brings it about again, and enclosing loops that test Eof still
        // stop.
        const bool atEnd = primary->Eof();
        primary->GotoBookmark(started);
        PositionSecondaryFiles();
        primary->GotoBookmark(stopped);
        if (atEnd)
            primary->Next();
    }
    if (end < TemplateLines().size() && !Starts(TemplateLines().at(end), kEnd))
        end = SkipBlock(end, false);
    return qMin(end + 1, int(TemplateLines().size()));
}

// ---------------------------------------------------------------------------------------
// Print lines

void TTemplateInterpreter::PrintLineAt(int index)
{
    try {
        // The order of the handlers matters: EAbort goes through without leaving a notice, and the
        // general handler behind it records the other standard exceptions.
        PrintTemplateLine(TemplateLines().at(index));
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &error) {
        const auto *database = dynamic_cast<const EDatabaseError *>(&error);
        const QString message = database ? database->Message() : QString::fromUtf8(error.what());
        Notices << TRunNotice{message + QStringLiteral("\r\n")
                              + TranslateText(QStringLiteral("Line: ")) + QString::number(index)
                              + TranslateText(QStringLiteral(" of ")) + ReportCode};
        throw;
    }
}

// Prints the collected text at the point where the last item ended. The buffer is emptied even
// without a report, or the text would be carried over into the next line.
void TTemplateInterpreter::FlushFreeText(int xAfter)
{
    if (Report)
        Report->PrintAt(xAfter, 0, FreeText, 0, 0);
    FreeText.clear();
}

// Prints the lines of a memo left over after PrintItem put the first one on the template line.
// Each gets a report line of its own, with the memo's position, width, alignment and font.
void TTemplateInterpreter::PrintPendingMemo()
{
    // The member list is emptied before printing, so the lines come out once and the next template
    // line starts with none waiting.
    const TPendingMemo memo = PendingMemo;
    PendingMemo.Lines.clear();
    if (!Report)
        return;
    for (const QString &line : memo.Lines) {
        Report->PrintAt(memo.X, memo.Width, line, memo.Justify, memo.Font);
        Report->NewLine();
    }
}

// The reader breaks the line into pieces and calls back: Text collects free text, ItemStart prints
// what was collected, Item prints an item and LineEnd finishes the row.
void TTemplateInterpreter::PrintTemplateLine(const QString &line)
{
    // An asterisk as the very first character makes the line a remark. With a blank before it the
    // line is printed like any other.
    if (line.startsWith(u'*'))
        return;
    // The x position at which free text goes on; PrintItem moves it to the end of each text it
    // prints.
    int xAfter = 0;
    TTemplateLineReader reader;
    reader.Text = [this](QStringView text) { AppendFreeText(FreeText, text, MaxFreeText); };
    reader.LineEnd = [&] {
        // The order counts: free text belongs to the row that is ending, so it goes out before
        // NewLine, and the memo's remaining lines belong to the rows below, so they go out after
        // it.
        FlushFreeText(xAfter);
        if (Report)
            Report->NewLine();
        xAfter = 0;
        PrintPendingMemo();
    };
    reader.ItemStart = [&] {
        // Text in front of an item must be printed before the item moves xAfter, otherwise it
        // would land behind the item.
        if (!FreeText.isEmpty())
            FlushFreeText(xAfter);
    };
    reader.Item = [&](const TTemplateItem &read) {
        TItem item = read;
        // Field names are read with the blanks around them dropped.
        for (TItemPart &part : item.Parts)
            part.Field = part.Field.trimmed();
        PrintItem(line, item, xAfter);
    };
    ReadTemplateLine(line, PrintSyntax(), reader);
}

int TTemplateInterpreter::TextWidthPoints(const QString &text, int slot) const
{
    return Report ? TextWidthInPoints(*Report, text, slot) : 0;
}

QStringList TTemplateInterpreter::WrapMemo(const QString &text, const TItem &item) const
{
    if (!Report) {
        // CR LF comes first among the alternatives, so the pair counts as one break and gives no
        // empty line in between. Without a report there is no font to measure with, so the text is
        // split at its own breaks only.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
        return text.split(lineBreak);
    }
    return WrapToWidth(*Report, text, item.Width, FontSlot(item.Font));
}

// The printed form depends on the field's kind: a numeric 12.5 becomes 12.50, while an integer
// stays without decimals. A null field gives an empty text, so a missing amount does not print as
// 0.00.
QString TemplateFieldText(TTable &table, const QString &fieldName)
{
    const TField field = table.FieldByName(fieldName);
    if (field.IsNull())
        return {};
    switch (field.Def().Kind) {
    case TFieldKind::Numeric:
        return Fixed(double(field.AsFloat()));
    case TFieldKind::Integer:
        return QString::number(field.AsInteger());
    case TFieldKind::Date:
        return DateToShortText(field.AsDate());
    case TFieldKind::Logical:
        return field.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return field.AsString();
    }
}

// The day gives eight digits, and HL7DATETIME( appends four for the time, so 14:30 adds 1430. With
// an invalid time only the day is returned; an invalid date or an unknown function gives an empty
// text.
QString HL7DateFunctionValue(const QString &function, const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return {};
    const QString day = date.toString(QStringLiteral("yyyyMMdd"));
    if (function.compare(QLatin1String("HL7DATE("), Qt::CaseInsensitive) == 0)
        return day;
    if (function.compare(QLatin1String("HL7DATETIME("), Qt::CaseInsensitive) == 0)
        return time.isValid() ? day + time.toString(QStringLiteral("HHmm")) : day;
    return {};
}

namespace {

// The time of day stored beside a date field: the row's hhmm field named as the date field
// with TIME for DATE (COLDATE and COLTIME, DATE_IN and TIME_IN). 0 is an unrecorded time.
QTime PairedTime(TTable &table, const QString &dateField)
{
    QString name = dateField;
    name.replace(QLatin1String("DATE"), QLatin1String("TIME"));
    // An unchanged name means the field has no DATE in it. Going on would read the given field
    // itself as the time.
    if (name == dateField)
        return {};
    const TField field = table.FindField(name);
    if (!field.IsValid() || field.IsNull())
        return {};
    const qint64 hhmm = field.AsInteger();
    if (hhmm <= 0)
        return {};
    // 1430 gives hour 14 and minute 30. Digits that form no time, such as 1275, give an invalid
    // QTime, and the caller then writes the day alone.
    return QTime(int(hhmm / 100), int(hhmm % 100));
}

} // namespace

// Joins the parts of one item into a single text and prints it at the item's place. Boxes, images,
// signatures and picture fields print themselves while the parts are read. Without a report it
// returns before any part is read, so no table is moved either.
void TTemplateInterpreter::PrintItem(const QString &line, const TItem &item, int &xAfter)
{
    if (!Report)
        return;
    const int slot = FontSlot(item.Font);
    QString text;
    bool graphic = false;
    for (const TItemPart &part : item.Parts) {
        switch (part.Kind) {
        case TItemPart::TKind::Quoted:
            text += part.Text;
            break;
        case TItemPart::TKind::Lookup: {
            // The lookup advances the position it is given. The reader is already past this item,
            // so a local copy takes the change and is dropped.
            int position = part.Position;
            text += LookupCodeValue(line, position);
            break;
        }
        case TItemPart::TKind::Braced: {
            const QString key = Form(part.Text);
            if (key.startsWith(QLatin1String("{BOX"))) {
                graphic = true;
                PrintBoxToken(part.Text, item);
            } else if (key.startsWith(QLatin1String("{IMAGE"))) {
                graphic = true;
                PrintImageToken(part.Text);
            } else if (key.startsWith(QLatin1String("{SIGNATURE"))) {
                graphic = true;
                PrintSignature(item);
            } else if (!part.Function.isEmpty()) {
                TTemplateValue typed;
                // The function needs the typed date, not the worded text, and a special field that
                // is no date adds nothing. {PATIENTAGE} carries the birth date in its typed value,
                // so with HL7DATE( it prints that date.
                SpecialFieldValue(part.Text, &typed);
                if (typed.Kind == TTemplateValue::TKind::Date)
                    text += HL7DateFunctionValue(part.Function, typed.Date, typed.Time);
            } else {
                text += SpecialFieldValue(part.Text);
            }
            break;
        }
        case TItemPart::TKind::Field: {
            // The word is resolved even when nothing gets printed, since resolving it can position
            // tables and store texts for later items.
            TTable *table = ResolveForRead(part.Word);
            // These names are caught before the field is looked up, because PrintPictureField
            // gives them a meaning of its own.
            if (part.Field == u"PICTURE" || part.Field == u"OVERLAY" || part.Field == u"CHART"
                || part.Field == u"PERIO") {
                graphic = true;
                if (StandsOnRecord(table))
                    PrintPictureField(part, *table, item);
                break;
            }
            if (!StandsOnRecord(table))
                break;
            const TField field = table->FieldByName(part.Field);
            if (!part.Function.isEmpty()) {
                if (field.Def().Kind == TFieldKind::Date && !field.IsNull())
                    text += HL7DateFunctionValue(part.Function, field.AsDate(),
                                                 PairedTime(*table, part.Field));
            } else if (part.Field == u"TIME") {
                // The time is stored as hhmm: 1430 prints as 2:30 pm and 905 as 9:05 am. The text
                // is assigned, not appended, so it takes the place of the parts before it.
                const qint64 time = field.AsInteger();
                int hour = int(time / 100);
                if (hour > 12)
                    hour -= 12;
                text = QString::asprintf("%d:%2.2d %s", hour, int(time % 100),
                                         time < 1200 ? "am" : "pm");
            } else if (field.Def().Kind == TFieldKind::Memo) {
                // Only the first wrapped line is printed with this item. The others wait in
                // PendingMemo until the template line ends, so that items further along still
                // share the first row.
                QStringList lines = WrapMemo(field.AsString(), item);
                text = lines.isEmpty() ? QString() : lines.takeFirst();
                PendingMemo.Lines = lines;
                PendingMemo.X = item.X;
                PendingMemo.Width = item.Width;
                PendingMemo.Justify = item.Justify;
                PendingMemo.Font = slot;
            } else {
                text += TemplateFieldText(*table, part.Field);
            }
            break;
        }
        }
    }
    // One graphic part is enough to keep the whole item from printing text, and xAfter then stays
    // where it was.
    if (graphic)
        return;
    // RowOffset shifts only an explicit Y; a Y of 0 is handed on as 0.
    Report->PrintText(2, item.X, item.Y == 0 ? 0 : item.Y + RowOffset, item.Width, text,
                      item.Justify, slot, false);
    xAfter = item.X + TextWidthPoints(text, 0);
}

// Reads {BOX,x,y,width,height,style,print colour,preview colour}. Measures are in inches and
// become points at 72 to the inch, so {BOX,1,2,3,0.5} gives 72, 144, 216 and 36.
void TTemplateInterpreter::PrintBoxToken(const QString &token, const TItem &item)
{
    QString inner = token.mid(1);
    if (inner.endsWith(u'}'))
        inner.chop(1);
    const QStringList values = inner.split(u',');
    const auto number = [&values](int index, bool &given) {
        // Each call overwrites the flag, so it has to be tested before the next number is read. A
        // blank between two commas counts as not given.
        given = index < values.size() && !values.at(index).trimmed().isEmpty();
        return given ? TextToFloat(values.at(index)) : 0.0;
    };
    bool given = false;
    int x = NearInt(number(1, given) * 72);
    // The item's own position is already in points and is taken over without the factor 72.
    if (!given)
        x = item.X;
    int y = NearInt(number(2, given) * 72);
    if (!given)
        y = item.Y;
    int width = NearInt(number(3, given) * 72);
    if (!given)
        width = item.Width;
    // The height and the style have no fallback in the item; left out, they are 0.
    const int height = NearInt(number(4, given) * 72);
    const int style = int(number(5, given));
    const TColor print = values.size() > 6 ? ColorNameToValue(values.at(6).trimmed()) : clBlack;
    const TColor preview = values.size() > 7 ? ColorNameToValue(values.at(7).trimmed()) : clBlack;
    Report->PrintBox(x, y, width, height, style, print, preview);
}

// Needs at least five values: the word, the file, x, y and width, the last three in inches. With
// fewer values, or a file that cannot be found or read, nothing is printed and no error is raised.
void TTemplateInterpreter::PrintImageToken(const QString &token)
{
    QString inner = token.mid(1);
    if (inner.endsWith(u'}'))
        inner.chop(1);
    const QStringList values = inner.split(u',');
    if (values.size() < 5)
        return;
    const QString written = FilterChars(values.at(1), u' ');
    // Template files were named on systems that ignore the case of names.
    QString path = written;
    // The name is tried as written first; only when that fails is its folder searched without
    // regard to case.
    if (!QFileInfo::exists(path)) {
        const QFileInfo info(written);
        path = FindFileAnyCase(info.path(), info.fileName());
    }
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    QImage picture;
    const bool jpeg = written.toUpper().contains(QLatin1String(".JPG"));
    // The extension only suggests the first decoder. The second attempt lets Qt work out the
    // format, so a file with the wrong extension can still load.
    if (!picture.load(path, jpeg ? "JPEG" : nullptr) && !picture.load(path))
        return;
    Report->PrintPicture(picture, NearInt(TextToFloat(values.at(2)) * 72),
                         NearInt(TextToFloat(values.at(3)) * 72),
                         NearInt(TextToFloat(values.at(4)) * 72));
}

void TTemplateInterpreter::PrintPictureField(const TItemPart &part, TTable &table,
                                             const TItem &item)
{
    QImage picture;
    // On the patient table CHART and PERIO are drawn by the DrawChart callback, whose second
    // argument tells the two apart. On another table they fall to the branch below.
    if ((part.Field == u"CHART" || part.Field == u"PERIO") && FileForm
        && table.TableName() == FileForm->Patient->TableName()) {
        if (!DrawChart)
            return;
        picture = DrawChart(table, part.Field == u"PERIO");
    } else {
        // The bytes come from PICTURE whichever of the names the item used; OVERLAY then has its
        // overlay added to that same picture.
        const QByteArray bytes = table.FieldByName(QStringLiteral("PICTURE")).AsBytes();
        if (bytes.isEmpty())
            return;
        const bool jpeg = part.Word == u"IMAGE";
        if (!picture.loadFromData(bytes, jpeg ? "JPEG" : nullptr) && !picture.loadFromData(bytes))
            return;
        if (part.Field == u"OVERLAY" && LoadImageOverlay)
            LoadImageOverlay(picture, table);
    }
    if (!picture.isNull())
        Report->PrintPicture(picture, item.X, item.Y, item.Width);
}

// Prints a signature with its date beside it. A record that is already signed shows its own signer
// and asks for nothing; otherwise the signed-on employee's signature appears once the PIN is
// confirmed.
void TTemplateInterpreter::PrintSignature(const TItem &item)
{
    if (!FileForm)
        return;
    TTable &employees = EmployeeCursor();
    const auto signatureOf = [&employees](const QString &code) -> QImage {
        QImage picture;
        // An unknown code and an empty SIGN field both give a null image, which the callers take
        // as a reason to print nothing.
        if (!employees.FindKey({code}))
            return picture;
        const QByteArray bytes = employees.FieldByName(QStringLiteral("SIGN")).AsBytes();
        if (!bytes.isEmpty())
            picture.loadFromData(bytes);
        return picture;
    };
    QImage signature = signatureOf(CurrentEmployee);
    // This test comes before the record is looked at, so an employee without a signature image
    // gets no signature even on a signed record.
    if (signature.isNull())
        return;
    QString date = QLocale().toString(Now(), QStringLiteral("MMM d, yyyy  (h:mmap)"));

    TTable *primary = SourceSlots[0];
    // The index of SIGNED is checked first because the primary can be a table without that field.
    // In external mode a record does not count as signed.
    const bool recordSigned = !ExternalMode && StandsOnRecord(primary)
                              && primary->FieldIndex(QStringLiteral("SIGNED")) >= 0
                              && !Blank(primary->FieldByName(QStringLiteral("SIGNED")).AsString());
    if (recordSigned) {
        // A signed record shows its own signer's signature; it never stands in for the
        // signed-on employee's PIN.
        const TField sigDate = primary->FindField(QStringLiteral("SIG_DATE"));
        // The date of signing replaces the current time. If the table has no SIG_DATE, the date
        // stays empty rather than showing today's.
        date = sigDate.IsValid() ? QLocale().toString(sigDate.AsDate(), QStringLiteral("MMM d, yyyy"))
                                 : QString();
        const TField signer = primary->FindField(QStringLiteral("EMPLOYEE"));
        signature = signer.IsValid() ? signatureOf(signer.AsString()) : QImage();
        if (signature.isNull())
            return;
    } else if (ConfirmedSigner.isEmpty() || ConfirmedSigner != CurrentEmployee) {
        // A callback set on the interpreter takes the place of the program's own PIN prompt.
        const bool confirmed = ConfirmSignaturePin ? ConfirmSignaturePin() : ::ConfirmSignaturePin();
        if (!confirmed)
            return;
        // Remembering the employee spares the further signatures of the run another question, and
        // a change of CurrentEmployee brings it back.
        ConfirmedSigner = CurrentEmployee;
    }
    Report->PrintPicture(signature, item.X, item.Y, item.Width);
    // The date starts 18 points to the right of the picture and 18 below the current row.
    Report->PrintText(2, item.X + item.Width + 18, Report->Row + 18, 300, date, 0, 0, false);
}

// ---------------------------------------------------------------------------------------
// Data sources

TTable *TTemplateInterpreter::SubstitutePrimary(TTable *table) const
{
    TTable *primary = SourceSlots[0];
    if (table && primary && table != primary && table->Tag() < 1000
        && table->TableName() == primary->TableName())
        return primary;
    return table;
}

TTable *TTemplateInterpreter::ResolveForRead(const QString &word)
{
    return SubstitutePrimary(ResolveDataSource(word));
}

// The test to make before reading a field for print: the table exists, is open, is not at its end,
// and its last key search did not fail. The set holds bare pointers and owns no table.
bool TTemplateInterpreter::StandsOnRecord(TTable *table) const
{
    return table && table->Active() && !table->Eof() && !m_noRecord.contains(table);
}

// Sets or clears by hand the mark that MoveToKey manages. A later successful MoveToKey on the same
// table clears it again.
void TTemplateInterpreter::SetNoRecord(TTable *table, bool none)
{
    if (!table)
        return;
    if (none)
        m_noRecord.insert(table);
    else
        m_noRecord.remove(table);
}

void TTemplateInterpreter::MoveToKey(TTable &table, const QVariantList &key)
{
    // A key that is not found leaves the table on no record: its items print nothing,
    // rather than another record's (another patient's) data.
    if (table.FindKey(key))
        m_noRecord.remove(&table);
    else
        m_noRecord.insert(&table);
}

// Compares table names, not pointers, because the slot may hold a separate cursor over the same
// table.
bool TTemplateInterpreter::PrimaryIs(TTable *dataModuleTable) const
{
    return dataModuleTable && SourceSlots[0]
           && SourceSlots[0]->TableName() == dataModuleTable->TableName();
}

TTable *TTemplateInterpreter::PatientSlot() const
{
    if (!FileForm)
        return nullptr;
    // Only slots 0 to 5 are searched, and the lowest match wins, so a patient table in the primary
    // slot comes first.
    for (int slot = 0; slot <= 5; ++slot)
        if (SourceSlots[slot] && SourceSlots[slot]->TableName() == FileForm->Patient->TableName())
            return SourceSlots[slot];
    return nullptr;
}

// Level 1, 2 or 3 stands for the primary, secondary or tertiary client and uses array entry level
// + 1; entry 1 belongs to the plain CLIENT word. In definition type C the table is returned where
// it stands, without a search.
TTable *TTemplateInterpreter::MoveClientTable(int level)
{
    if (DefinitionType == u"C") {
        TTable *table = ClientPatientTables[level + 1];
        if (table && !table->Active())
            table->Open();
        return table;
    }
    TTable *patient = PatientSlot();
    if (!patient || !StandsOnRecord(patient))
        return nullptr;
    // Level 2 reads INS2_GTYPE and INS2_GUAR. The type G selects the address table, any other type
    // the patient table, and the second field holds the key to search for.
    const QString prefix = QStringLiteral("INS%1_").arg(level);
    const bool guarantor =
        patient->FieldByName(prefix + QStringLiteral("GTYPE")).AsString() == u"G";
    TTable *table = guarantor ? ClientAddressTables[level + 1] : ClientPatientTables[level + 1];
    if (!table)
        return nullptr;
    if (!table->Active())
        table->Open();
    MoveToKey(*table, {patient->FieldByName(prefix + QStringLiteral("GUAR")).AsString()});
    return table;
}

// Turns a template word into an open table, or a null pointer for an unknown word. Several words
// also position a table or store texts on the way, so a call is more than a lookup. Without
// FileForm no word resolves, not even those that name slots.
TTable *TTemplateInterpreter::ResolveDataSource(const QString &given)
{
    if (!FileForm)
        return nullptr;
    TFileForm &f = *FileForm;
    // Blanks and case do not count, so Bill Detail and BILLDETAIL are the same word.
    const QString word = FilterChars(given, u' ').toUpper();
    const auto open = [](TTable *table) -> TTable * {
        if (table && !table->Active())
            table->Open();
        return table;
    };
    const auto slot = [this, &open](int n) { return open(SourceSlots[n]); };
    const auto ordered = [&open](TTable *table, const char *order) {
        open(table);
        if (table->IndexName() != QLatin1String(order))
            table->SetIndexName(QLatin1String(order));
        return table;
    };

    // Words that name a data-module table as it stands.
    using TMember = TTable *TFileForm::*;
    // The map holds pointers to members, not tables, so it can be built once and still reads the
    // table from the current FileForm at each call. Several words may lead to the same table.
    static const QHash<QString, TMember> tables = {
        {"CODE", &TFileForm::Code},
        {"BILLINGCODE", &TFileForm::Code},
        {"DIAGNOSIS", &TFileForm::Diagnosis},
        {"ADDRESS", &TFileForm::Contact},
        {"CONTACT", &TFileForm::Contact},
        {"AUDITLOG", &TFileForm::Audit},
        {"BILLINGHISTORY", &TFileForm::BillHistory},
        {"EMPLOYEE", &TFileForm::Employee},
        {"PROVIDER", &TFileForm::Employee},
        {"BILL", &TFileForm::Invoice},
        {"BILLING", &TFileForm::Invoice},
        {"BILLDETAIL", &TFileForm::Tran},
        {"BILLINGDETAIL", &TFileForm::Tran},
        {"ESTIMATE", &TFileForm::Estimate},
        {"ESTIMATEDETAIL", &TFileForm::EstimateDetail},
        {"PATIENT", &TFileForm::Patient},
        {"IMAGE", &TFileForm::Images},
        {"PRACTICE", &TFileForm::Firm},
        {"NOTES", &TFileForm::NotesHistory},
        {"RECALL", &TFileForm::Recall},
        {"TASK", &TFileForm::Task},
        {"VISIONRX", &TFileForm::Rx},
        {"PRESCRIPTION", &TFileForm::Medication},
        {"REFERENCE", &TFileForm::Lookup},
        {"SYSTEM_LOOKUP", &TFileForm::Lookup},
        {"VISIT", &TFileForm::Visit},
        {"SYSTEM", &TFileForm::System},
        {"LAB", &TFileForm::Labs},
        {"LABPANEL", &TFileForm::LabPanel},
        {"LABCONNECTION", &TFileForm::LabConnection},
        {"IMMUNIZATION", &TFileForm::Immunization},
        {"UB92", &TFileForm::UB92},
    };
    // Words that name a slot as it stands (the caller's tables in external mode).
    static const QHash<QString, int> slotWords = {
        {"WELL_HISTORY_CAPTION", 3}, {"PHYSICAL_CAPTION", 5}, {"HPI_CAPTION", 7},
        {"REVIEW_CAPTION", 9},       {"FAMILY_CAPTION", 11},  {"SOCIAL_CAPTION", 13},
        {"PROBLEM", 15},             {"ALLERGY", 16},         {"GUIDANCE_CAPTION", 17},
        {"VISION", 21},              {"HEARING", 22},
    };
    // History words: the slot moved to the visit's row, and its caption slot.
    static const QHash<QString, int> histories = {
        {"WELL_HISTORY", 2}, {"FAMILY", 10}, {"SOCIAL", 12},
        {"PHYSICAL", 4},     {"HPI", 6},     {"REVIEW", 8},
    };
    // Accepts the stem followed by exactly one digit from 1 to 4: ADDRESS2 gives 2, while ADDRESS5
    // and ADDRESS12 give 0, which means no match.
    const auto numbered = [&word](const char *stem) -> int {
        const QString s = QLatin1String(stem);
        if (word.size() == s.size() + 1 && word.startsWith(s) && word.back() >= u'1'
            && word.back() <= u'4')
            return word.back().digitValue();
        return 0;
    };

    // Tested first, so a query named like a built-in word is used in place of that word's table.
    if (UseSourceQuery && SourceQuery && !SourceName.isEmpty()
        && word == FilterChars(SourceName, u' ').toUpper())
        return open(SourceQuery);
    if (const auto it = tables.constFind(word); it != tables.constEnd())
        return open(f.*(*it));
    if (const auto it = slotWords.constFind(word); it != slotWords.constEnd())
        return slot(*it);
    // The print table counts only if it is already open. A closed one is not opened here, and the
    // appointment table is used.
    if (word == u"APPOINTMENT")
        return open(DayViewPrintTable && DayViewPrintTable->Active() ? DayViewPrintTable : f.Appt);
    if (word == u"LOCATION") {
        if (ExternalMode)
            return slot(1);
        // This moves the shared contact table, so CONTACT or ADDRESS items read after LOCATION see
        // the location's row until something moves it again. The CODE order has to be set before
        // the key search.
        TTable *contact = ordered(f.Contact, "CODE");
        MoveToKey(*contact, {CurrentLocation});
        return contact;
    }
    if (const int n = numbered("ADDRESS"))
        return open(AddressTables[n]);
    if (const int n = numbered("PATIENT"))
        return open(PatientTables[n]);
    if (word == u"CLIENT") {
        TTable *patient = PatientSlot();
        if (!patient)
            return nullptr;
        // A patient table that stands on no record counts as no guarantor, and the patient table
        // is chosen.
        const bool guarantor =
            StandsOnRecord(patient)
            && patient->FieldByName(QStringLiteral("CLIENTTYPE")).AsString() == u"G";
        return open(guarantor ? ClientAddressTables[1] : ClientPatientTables[1]);
    }
    if (word == u"CLIENTPRIMARY")
        return MoveClientTable(1);
    if (word == u"CLIENTSECONDARY")
        return MoveClientTable(2);
    if (word == u"CLIENTTERTIARY")
        return MoveClientTable(3);
    if (word == u"SCHEDULE")
        return open(DayViewResourceTable);
    if (word == u"DETAIL")
        return open(DepositTable && DepositTable->Active() ? DepositTable : f.Tran);
    if (word == u"INSURANCELABEL") {
        TTable *label = f.InsuranceLabelTable.data();
        return open(label && label->Active() ? label : f.Contact);
    }
    if (word == u"EXAM")
        return ordered(f.Rx, "PATIENT");
    if (word == u"AUTHORIZATION")
        return ordered(f.Authorization, "KEY");
    if (word == u"ORDER")
        return open(OrderTable);
    if (word == u"ACCESSMENT" || word == u"PLAN") {
        TTable *visit = open(f.Visit);
        const bool diagnoses = word == u"ACCESSMENT";
        TTable *codes = open(diagnoses ? f.Diagnosis : f.Code);
        std::array<QString, 8> &descriptions =
            diagnoses ? DiagnosisDescriptions : ProcedureDescriptions;
        // Fields DIAG1 to DIAG8 or CPT1 to CPT8 of the visit are looked up one by one and kept for
        // {DXDESCRIPTIONn} and {CPTDESCRIPTIONn}. A template must therefore use ACCESSMENT or PLAN
        // before those fields.
        for (int n = 1; n <= 8 && StandsOnRecord(visit); ++n) {
            const QString field = (diagnoses ? QStringLiteral("DIAG%1") : QStringLiteral("CPT%1")).arg(n);
            const QString code = visit->FieldByName(field).AsString();
            if (!code.isEmpty() && codes->FindKey({code}))
                descriptions[n - 1] = codes->FieldByName(QStringLiteral("DESC")).AsString().left(100);
        }
        return visit;
    }
    if (const auto it = histories.constFind(word); it != histories.constEnd()) {
        // The history sits in slot n and its caption in the slot after it, so HPI uses 6 and 7.
        // The caption has to stand on its row already, because the search key is built from it.
        const int n = *it;
        TTable *history = slot(n);
        TTable *caption = slot(n + 1);
        TTable *visit = open(f.Visit);
        if (!history)
            return nullptr;
        // PHYSICAL, HPI and REVIEW rows belong to one visit. The other histories belong to the
        // patient and are searched with 0 as the visit.
        const bool ofVisit = n == 4 || n == 6 || n == 8;
        const bool onVisit = StandsOnRecord(visit);
        const QVariant visitKey =
            ofVisit && onVisit ? visit->FieldByName(QStringLiteral("VISIT")).Value() : QVariant(0);
        const QString patient =
            onVisit ? visit->FieldByName(QStringLiteral("PATIENT")).AsString() : QString();
        const bool hasCaption = StandsOnRecord(caption);
        const auto captionText = [caption, hasCaption](const char *name) {
            return hasCaption ? caption->FieldByName(QLatin1String(name)).AsString() : QString();
        };
        // The values must follow the field order of the table's index: visit, patient, DESC2,
        // CODE. If there is no such row, the history's items print nothing.
        MoveToKey(*history, {visitKey, patient, captionText("DESC2"), captionText("CODE")});
        return history;
    }
    if (word == u"GUIDANCE") {
        TTable *guidance = slot(18);
        TTable *caption = slot(17);
        // Here the direction is reversed: the guidance row leads, and the caption is moved to
        // match its sequence and age.
        if (guidance && caption && StandsOnRecord(guidance))
            MoveToKey(*caption, {QStringLiteral("Y"),
                                 guidance->FieldByName(QStringLiteral("SEQUENCE")).Value(),
                                 guidance->FieldByName(QStringLiteral("AGE")).Value()});
        return guidance;
    }
    if (word == u"MEDICATION" || word == u"MEDICATIONACUTE") {
        TTable *medication = slot(word == u"MEDICATION" ? 19 : 20);
        if (medication)
            ReadMedicationTexts(*medication);
        return medication;
    }
    return nullptr;
}

// Made on first use and kept for later calls. FileForm must exist; PrintSignature checks it, and
// {VITALSBY} arrives here only with a visit table taken from it.
TTable &TTemplateInterpreter::EmployeeCursor()
{
    // A cursor of the run's own: the shared employee table stays where the windows left it.
    if (!m_employeeCursor) {
        m_employeeCursor = std::make_unique<TTable>();
        CloneTableSettings(*m_employeeCursor, *FileForm->Employee);
        m_employeeCursor->Open();
        m_employeeCursor->SetIndexName(QStringLiteral("EMPLOYEE"));
    }
    return *m_employeeCursor;
}

// Searches with a cursor of its own, so the shared lookup table, which templates can read as
// REFERENCE, does not move. An empty code or a missing row gives an empty text.
QString TTemplateInterpreter::LookupDescription(const QString &type, const QString &code) const
{
    if (!FileForm || code.isEmpty())
        return {};
    if (!m_lookupCursor) {
        m_lookupCursor = std::make_unique<TTable>();
        CloneTableSettings(*m_lookupCursor, *FileForm->Lookup);
        m_lookupCursor->Open();
    }
    TTable &lookup = *m_lookupCursor;
    if (!lookup.Locate(QStringLiteral("TYPE;CODE"), {type, code}))
        return {};
    return lookup.FieldByName(QStringLiteral("DESC1")).AsString();
}

// Prepares the wording of one medication row for the special fields. Everything is cleared first,
// so a table on no record leaves blanks instead of the previous medication's texts.
void TTemplateInterpreter::ReadMedicationTexts(TTable &table)
{
    MedicationName.clear();
    MedicationDose.clear();
    MedicationDispense.clear();
    MedicationFrequency.clear();
    MedicationFormula.clear();
    MedicationRefill.clear();
    if (!StandsOnRecord(&table))
        return;
    const auto text = [&table](const char *name) {
        return table.FieldByName(QLatin1String(name)).AsString();
    };
    // A dose of 250 with the type MGS reads 250 Mg.
    MedicationDose = text("DOSE") + u' ' + UnitWord(text("DOSE_TYPE"));
    MedicationDispense = text("DISPENSE") + u' ' + UnitWord(text("DISP_TYPE"));
    const double supply = table.FieldByName(QStringLiteral("SUPPLY")).AsFloat();
    // The days of supply stand in only for a blank DISPENSE, and only as a positive whole number:
    // 30 gives 30 Days, while 7.5 is not used.
    if (Blank(text("DISPENSE")) && supply > 0 && std::floor(supply) == supply)
        MedicationDispense = QString::number(qint64(supply)) + QStringLiteral(" Days");
    MedicationFrequency = FrequencyWord(text("FREQUENCY"));
    const double hours = table.FieldByName(QStringLiteral("HOURS")).AsFloat();
    // Hours, when present, replace the frequency word: 6 gives Every 6 hrs. and 4.5 gives Every
    // 4.50 hrs. The tolerances allow for rounding in the floating-point value.
    if (std::fabs(hours) > 0.001) {
        const double whole = std::floor(hours);
        MedicationFrequency = hours - whole <= 0.01
                                  ? QStringLiteral("Every %1 hrs.").arg(qint64(whole))
                                  : QStringLiteral("Every %1 hrs.").arg(Fixed(hours));
    }
    MedicationFormula = text("FORMULA");
    MedicationRefill = text("REFILL");
    const QString code = text("MED_CODE");
    const QString name = LookupDescription(QStringLiteral("14"), code);
    // A code without a description is printed itself, so the line does not lose its medication.
    MedicationName = name.isEmpty() ? code : name;
}

QString TTemplateInterpreter::LookupCodeValue(const QString &line, int &position)
{
    // Two resolvers are passed: the first prefers the primary cursor and yields null for a table
    // on no record, the second gives the table itself, wherever it stands.
    return LookupCodeText(
        line, position,
        [this](const QString &word) {
            TTable *source = ResolveForRead(word);
            return StandsOnRecord(source) ? source : nullptr;
        },
        [this](const QString &word) { return ResolveDataSource(word); });
}

// ---------------------------------------------------------------------------------------
// Special fields and conditions

QString TTemplateInterpreter::SpecialFieldValue(const QString &token, TTemplateValue *typed)
{
    TTemplateValue own;
    // Callers that want only the text pass no target; the local value takes the writes, so the
    // branches need no null test.
    TTemplateValue &result = typed ? *typed : own;
    result = TTemplateValue();
    const QString key = FilterChars(token, u' ').toUpper();
    QString value;
    bool valueText = false; // the text a condition reads
    // A value defined in the template under the same name wins over the built-in one. The branches
    // that set this to false opt out of that.
    bool lookTemplate = true;

    TTable *primary = SourceSlots[0];
    const bool medicationPrimary =
        FileForm && StandsOnRecord(primary) && PrimaryIs(FileForm->Medication);
    const auto primaryText = [primary](const char *name) {
        return primary->FieldByName(QLatin1String(name)).AsString();
    };
    TTable *visit = FileForm ? FileForm->Visit : nullptr;
    const bool onVisit = StandsOnRecord(visit);
    const auto visitNumber = [visit, onVisit](const char *name) -> double {
        return onVisit ? visit->FieldByName(QLatin1String(name)).AsFloat() : 0.0;
    };
    const auto percentile = [&](bool height) -> QString {
        const double measure = height ? visitNumber("HT_IN") : visitNumber("WT_KGS");
        // A missing or zero measure is reported as such before any table is consulted.
        if (std::fabs(measure) <= 0.001)
            return QStringLiteral("(Not Recorded)");
        TTable *patient = FileForm->Patient;
        const QDate birth = StandsOnRecord(patient)
                                ? patient->FieldByName(QStringLiteral("BIRTHDATE")).AsDate()
                                : QDate();
        const QDate seen = onVisit ? visit->FieldByName(QStringLiteral("DATE_IN")).AsDate() : QDate();
        int years = 0, months = 0, days = 0;
        DateDiffYMD(false, years, months, days, birth, seen);
        // The age is in months with a fraction: 2 years, 3 months and 15 days give 27.5.
        const double age = years * 12 + months + days / 30.0;
        const QString sex =
            StandsOnRecord(patient) ? patient->FieldByName(QStringLiteral("SEX")).AsString() : QString();
        // Without the growth table a blank would read as "no percentile": the form says
        // why there is none.
        TTable *chart = SourceSlots[14];
        if (!chart || !chart->Active())
            return QStringLiteral("(growth tables not installed)");
        int p = 0;
        {
            // Inches become centimetres before the call.
            if (height && StatureForAgePercentile)
                p = StatureForAgePercentile(*chart, sex, measure * 2.54, age);
            if (!height && WeightForAgePercentile) {
                // Ounces are sixteenths of a pound: 20 lb 8 oz is 20.5 pounds, or about 9.3 kg.
                const double pounds = visitNumber("WT_LBS") + visitNumber("WT_OZS") / 16;
                p = WeightForAgePercentile(*chart, sex, pounds * 0.45359237, age);
            }
        }
        if (p == 0)
            return {};
        // 3 and 97 are the outer values and are printed as bounds; 0 means no percentile and
        // prints nothing.
        if (p == 3)
            return QStringLiteral("(<=3%)");
        if (p == 97)
            return QStringLiteral("(>=97%)");
        return QStringLiteral("(%1%)").arg(p);
    };

    if (key == u"{NAME}") {
        value = FileForm ? FileForm->Firm->FieldByName(QStringLiteral("NAME")).AsString() : QString();
        valueText = true;
    } else if (key == u"{RXNAME}") {
        if (medicationPrimary)
            value = LookupDescription(QStringLiteral("14"), primaryText("MED_CODE"));
        valueText = true;
    } else if (key == u"{RXDOSE}" || key == u"{RXDISPENSE}") {
        if (medicationPrimary) {
            const bool dose = key == u"{RXDOSE}";
            const QString amount = primaryText(dose ? "DOSE" : "DISPENSE").trimmed();
            const QString words = DoseTypeText(primaryText(dose ? "DOSE_TYPE" : "DISP_TYPE"));
            // Without an amount only the unit words are printed, with no blank in front.
            value = amount.isEmpty() ? words : amount + u' ' + words;
        }
        valueText = true;
    } else if (key == u"{RXROUTE}") {
        if (medicationPrimary) {
            const QString route = primaryText("ROUTE").trimmed().toUpper();
            // OD and OS stay as capital codes, while other routes are written out in lower case.
            value = route == u"OD" || route == u"OS" ? route : RouteText(route).toLower();
        }
        valueText = true;
    } else if (key == u"{RXFREQUENCY}") {
        if (medicationPrimary) {
            value = FrequencyText(primaryText("FREQUENCY")).toLower();
            const double hours = primary->FieldByName(QStringLiteral("HOURS")).AsFloat();
            // Here the hours are added to the frequency wording, whereas ReadMedicationTexts lets
            // them replace it.
            if (hours > 0.0001) {
                const double whole = std::floor(hours);
                value = hours - whole <= 0.0001
                            ? QStringLiteral("%1 Every %2 hours").arg(value).arg(qint64(whole))
                            : QStringLiteral("%1 Every %2 hours").arg(value, Fixed(hours));
            }
        }
        valueText = true;
    } else if (key == u"{PAGE}") {
        const int page = Report ? Report->ClientPage : 0;
        value = QString::number(page);
        // The integer kind makes conditions compare page numbers by value, so page 10 comes after
        // 9.
        result.Kind = TTemplateValue::TKind::Integer;
        result.Integer = page;
    } else if (key == u"{TODAY}") {
        const QDateTime now = Now();
        value = LongDate(now);
        result.Kind = TTemplateValue::TKind::Date;
        result.Date = now.date();
        result.Time = now.time();
    } else if (key == u"{DATE}") {
        value = LongDate(ReportDate);
        result.Kind = TTemplateValue::TKind::Date;
        result.Date = ReportDate.date();
        result.Time = ReportDate.time();
    } else if (key == u"{SEX}") {
        const QString sex = FileForm && StandsOnRecord(FileForm->Patient)
                                ? FileForm->Patient->FieldByName(QStringLiteral("SEX")).AsString()
                                : QString();
        value = sex == u"M" ? QStringLiteral("Male") : sex == u"F" ? QStringLiteral("Female") : QString();
    } else if (key == u"{VITALSBY}") {
        if (onVisit) {
            TTable &employees = EmployeeCursor();
            if (employees.FindKey({visit->FieldByName(QStringLiteral("VITALS")).AsString()})) {
                const auto part = [&employees](const char *name) {
                    return employees.FieldByName(QLatin1String(name)).AsString().trimmed();
                };
                value = part("LASTNAME") + QStringLiteral(", ") + part("FIRSTNAME") + u' '
                        + part("MIDDLE");
                // The full stop belongs to the middle initial and is left out when there is none.
                if (!part("MIDDLE").isEmpty())
                    value += u'.';
            }
        }
    } else if (key == u"{BMI}") {
        const double metres = visitNumber("HT_CM") / 100;
        // The test on the height prevents a division by zero and gives 0.0. With 180 cm and 81 kg
        // the result is 81 / 3.24 = 25.0.
        const double bmi = std::fabs(metres) <= 0.001 ? 0 : visitNumber("WT_KGS") / (metres * metres);
        value = QString::asprintf("%.1f", bmi);
    } else if (key == u"{HEIGHTPERCENTILE}") {
        value = FileForm ? percentile(true) : QString();
    } else if (key == u"{WEIGHTPERCENTILE}") {
        value = FileForm ? percentile(false) : QString();
    } else if (key == u"{PATIENTAGE}") {
        // A primary over the patient table is the row being printed, so it is preferred to the
        // shared patient table.
        TTable *patient = FileForm && PrimaryIs(FileForm->Patient) ? primary
                          : FileForm                               ? FileForm->Patient
                                                                   : nullptr;
        const QDate birth = StandsOnRecord(patient)
                                ? patient->FieldByName(QStringLiteral("BIRTHDATE")).AsDate()
                                : QDate();
        int years = 0, months = 0, days = 0;
        DateDiffYMD(false, years, months, days, birth, Now().date());
        // Years are used from 2 up; below that the age is given in months, so 1 year and 5 months
        // gives 17 Months.
        value = years > 1 ? QString::number(years) + QStringLiteral(" Years ")
                          : QString::number(years * 12 + months) + QStringLiteral(" Months");
        result.Kind = TTemplateValue::TKind::Date;
        // A condition on this field compares the birth date, not the printed age.
        result.Date = birth;
    } else if (key == u"{GUIDANCETYPE}") {
        // Called for its effect: it moves the caption in slot 17 to the row of the current
        // guidance record.
        ResolveDataSource(QStringLiteral("GUIDANCE"));
        TTable *caption = SourceSlots[17];
        if (StandsOnRecord(caption)) {
            const QString type = caption->FieldByName(QStringLiteral("TYPE")).AsString();
            static const QHash<QString, const char *> headings = {
                {"DIET", "Diet:"},
                {"DEV", "Development:"},
                {"SAFETY", "Safety:"},
                {"MEDED", "Medical Education:"},
            };
            const auto it = headings.constFind(type.trimmed());
            value = it != headings.constEnd() ? QLatin1String(*it) : type + u':';
            // A heading is printed only when it differs from the last one: types DIET, DIET, DEV
            // give Diet:, nothing, Development:. Each reading updates the memory, including one
            // made by a condition.
            if (value == LastGuidanceHeading)
                value.clear();
            else
                LastGuidanceHeading = value;
        }
    } else if (key == u"{MEDICATIONNAME}") {
        // These fields only repeat what ReadMedicationTexts stored, so the template must have used
        // MEDICATION or MEDICATIONACUTE for the row beforehand.
        value = MedicationName;
    } else if (key == u"{MEDICATIONDOSE}") {
        value = MedicationDose;
    } else if (key == u"{MEDICATIONFREQUENCY}") {
        value = MedicationFrequency;
    } else if (key == u"{MEDICATIONDISPENSE}") {
        value = MedicationDispense;
    } else if (key == u"{MEDICATIONFULL}") {
        lookTemplate = false;
        value = MedicationName;
        // Blank parts are left out together with their label, so the sentence has no empty
        // entries.
        const auto add = [&value](const char *label, const QString &text) {
            if (!Blank(text))
                value += QLatin1String(label) + text;
        };
        add(", ", MedicationFormula);
        add(", Dose: ", MedicationDose);
        add(", Frequency: ", MedicationFrequency);
        add(", Despense: ", MedicationDispense);
        add(", Refill: ", MedicationRefill);
        value += u'.';
    } else if (key.startsWith(QLatin1String("{DXDESCRIPTION"))) {
        lookTemplate = false;
        // The prefix is 14 characters long, so the digit stands at index 14. {DXDESCRIPTION3}
        // reads array entry 2; anything but 1 to 8 gives an empty text.
        const int n = key.size() > 14 ? key.at(14).digitValue() : -1;
        value = n >= 1 && n <= 8 ? DiagnosisDescriptions[n - 1] : QString();
    } else if (key.startsWith(QLatin1String("{CPTDESCRIPTION"))) {
        lookTemplate = false;
        const int n = key.size() > 15 ? key.at(15).digitValue() : -1;
        value = n >= 1 && n <= 8 ? ProcedureDescriptions[n - 1] : QString();
    } else {
        valueText = true;
    }

    if (lookTemplate) {
        const qsizetype close = token.indexOf(u'}');
        // The name is cut from the token as given, not from the key, so blanks inside it survive
        // for the search. A missing brace takes the rest of the token.
        const QString name = token.mid(1, close < 0 ? -1 : close - 1).trimmed();
        QString templateValue;
        if (TemplateText.GetValue(name, templateValue)) {
            value = templateValue;
            valueText = true;
            // The template's value is plain text, so a date or number kind set above must be
            // withdrawn, or a condition would compare the built-in value.
            result = TTemplateValue();
        }
    }
    // A field whose branch does not set valueText, such as {SEX}, prints its value but leaves the
    // typed text empty for conditions.
    if (result.Kind == TTemplateValue::TKind::Text && valueText)
        result.Text = value;
    return value;
}

// Splits the header into operand, operator and value, types the operand after its field and
// compares accordingly. After the keyword, PATIENT:SEX=M] gives the table PATIENT, the field SEX,
// the operator = and the value M.
bool TTemplateInterpreter::EvaluateCondition(const QString &header)
{
    const QString form = Form(header);
    const QString rest = form.mid(kIf.size());
    static const QString operators = QStringLiteral("$<=>");

    int i = 0;
    bool special = false;
    TTemplateValue operand;
    TTable *table = nullptr;
    TField field;
    bool tableMissing = false;
    if (rest.contains(u'{')) {
        special = true;
        const qsizetype close = rest.indexOf(u'}');
        const QString token = close < 0 ? rest : rest.left(close + 1);
        SpecialFieldValue(token, &operand);
        // Parsing goes on behind the closing brace, where the operator is expected.
        i = close < 0 ? int(rest.size()) : int(close) + 1;
    } else {
        const qsizetype colon = rest.indexOf(u':');
        const QString word = colon < 0 ? QString() : rest.left(colon);
        int end = colon < 0 ? 0 : int(colon) + 1;
        // The field name runs up to the first operator character, so it cannot contain one itself.
        while (end < rest.size() && !operators.contains(rest.at(end)))
            ++end;
        const QString name = colon < 0 ? QString() : rest.mid(colon + 1, end - colon - 1);
        i = end;
        table = colon < 0 ? nullptr : ResolveForRead(word);
        if (!table) {
            tableMissing = true;
        } else {
            field = table->FieldByName(name);
            // The kind comes from the field's definition and is known even without a record. The
            // operand then becomes the empty value of its kind: empty text, 0, false or an invalid
            // date.
            const bool onRecord = StandsOnRecord(table);
            switch (field.Def().Kind) {
            case TFieldKind::Char:
            case TFieldKind::Memo:
                operand.Kind = TTemplateValue::TKind::Text;
                operand.Text = onRecord ? field.AsString().trimmed().toUpper() : QString();
                break;
            case TFieldKind::Integer:
                operand.Kind = TTemplateValue::TKind::Integer;
                operand.Integer = onRecord ? field.AsInteger() : 0;
                break;
            case TFieldKind::Logical:
                operand.Kind = TTemplateValue::TKind::Boolean;
                operand.Boolean = onRecord && field.AsBoolean();
                break;
            case TFieldKind::Numeric:
                operand.Kind = TTemplateValue::TKind::Floating;
                // The decimal goes through its text to a double, just as the value on the other
                // side does below, so equal decimals give equal doubles.
                operand.Floating = onRecord ? field.AsDecimal().ToString().toDouble() : 0;
                break;
            case TFieldKind::Date:
                operand.Kind = TTemplateValue::TKind::Date;
                operand.Date = onRecord ? field.AsDate() : QDate();
                break;
            default:
                operand.Kind = TTemplateValue::TKind::Other;
                break;
            }
        }
    }

    int end = i;
    while (end < rest.size() && operators.contains(rest.at(end)))
        ++end;
    const QString op = rest.mid(i, end - i);
    // A code of 0 stands for = and for any other run of operator characters not listed here.
    const int code = op == u"<>" ? 1 : op == u"<" ? 2 : op == u">" ? 3 : op == u"$" ? 4 : 0;
    const qsizetype bracket = rest.indexOf(u']', end);
    QString value = rest.mid(end, bracket < 0 ? -1 : bracket - end);
    value.remove(u'"');
    const qsizetype colon = value.indexOf(u':');
    // The value can name a field of another table. A word that resolves to no table leaves it as
    // text, so 10:30 stays a plain value, and so does one ending in a colon.
    if (colon >= 0 && colon < value.size() - 1) {
        if (TTable *other = ResolveForRead(value.left(colon)))
            value = StandsOnRecord(other) ? other->FieldByName(value.mid(colon + 1)).AsString()
                                          : QString();
    }

    if (value.trimmed().toUpper() == u"NULL") {
        // For these operands a NULL test holds whichever operator is used.
        if (special || tableMissing)
            return true;
        // A table on no record counts as null. Code 0 asks for null, and every other operator asks
        // for the opposite.
        const bool isNull = !StandsOnRecord(table) || field.IsNull();
        return code == 0 ? isNull : !isNull;
    }
    // A word that names no table gives a condition that does not hold.
    if (tableMissing)
        return false;

    switch (operand.Kind) {
    case TTemplateValue::TKind::Text:
        return CompareTexts(code, operand.Text, value);
    case TTemplateValue::TKind::Integer: {
        bool ok = false;
        const qint64 number = value.trimmed().toLongLong(&ok);
        // A value that is not a whole number is compared as 0.
        return CompareNumbers(code, operand.Integer, ok ? number : 0);
    }
    case TTemplateValue::TKind::Boolean: {
        const bool truth = IsTruthWord(value.trimmed().toUpper());
        // Only <> reverses the test; the other operators all mean equality for a logical field.
        return code == 1 ? operand.Boolean != truth : operand.Boolean == truth;
    }
    case TTemplateValue::TKind::Floating: {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        return CompareNumbers(code, operand.Floating, ok ? number : 0);
    }
    case TTemplateValue::TKind::Date:
        // Both dates are turned into numbers, so the order operators work on them as they do on
        // amounts.
        return CompareNumbers(code, TemplateDateNumber(operand.Date),
                              TemplateDateNumber(TextToDate(value.trimmed())));
    case TTemplateValue::TKind::Other:
        break;
    }
    // Field kinds that have no comparison arrive here, and their condition holds.
    return true;
}
