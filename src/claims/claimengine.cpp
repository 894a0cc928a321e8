/*
 * Turns a claim template into printed pages or a text stream, reading the bill and the files
 * around it. The options are read first, since they fix the separators, date format and output
 * file used by everything after. A section is then walked line by line: conditions choose
 * branches, and other lines are split into items whose values come from data sources, claim
 * variables or code lookups. Free text and items share one horizontal position and one pending
 * text until the line ends. In a validation run the same walk tests fields against the rules and
 * prints just the failures.
 */
#include "claims/claimengine.h"

#include "claims/claimformats.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/ledgerlinetypes.h"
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
#include "reports/reportform.h"
#include "reports/templatereader.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

namespace {

const QString &kEnd = TemplateWords::End;
const QString &kElse = TemplateWords::Else;
const QString &kIf = TemplateWords::If;
const QString &kPageBreak = TemplateWords::PageBreak;

// Section words, option keys and conditions are compared in this form; the lines that produce
// output are interpreted from the template text as it stands.
QString Form(const QString &line)
{
    return TReportText::ComparisonForm(line);
}

QString Upper(const QString &word)
{
    return FilterChars(word, u' ').trimmed().toUpper();
}

// The cast comes before the division so that the fraction survives: 12345 units at scale 2 give
// 123.45.
long double DecimalNumber(const TDecimal &value)
{
    return (long double)value.Units() / Pow10(value.Scale());
}

// Amounts of at most a tenth of a cent count as none.
bool Negligible(const TMoney &amount)
{
    return amount.Units() <= 10 && amount.Units() >= -10;
}

TMoney Size(const TMoney &amount)
{
    return amount.Units() < 0 ? -amount : amount;
}

// The claim variables that write whole segments.
const QStringList &SegmentWords()
{
    static const QStringList words{QStringLiteral("{ADJUSTMENTS}"),
                                   QStringLiteral("{OTHERADJUSTMENTS}"),
                                   QStringLiteral("{LINEOTHERADJUSTMENTS}")};
    return words;
}

// The file words that name the same file for the claim rules.
QString RuleWord(const QString &word)
{
    const QString w = Upper(word);
    if (w == u"INVOICE" || w == u"BILL" || w == u"BILLING")
        return QStringLiteral("BILL");
    if (w == u"UB" || w == u"UB92")
        return QStringLiteral("UB92");
    if (w == u"BILLINGCODE")
        return QStringLiteral("CODE");
    // Both words lead to the same table in ClaimDataSource, so a rule written for one also tests
    // items written with the other.
    if (w == u"ANSI")
        return QStringLiteral("NSF");
    return w;
}

// Items of claim templates: the field functions and the width functions; a quoted text
// ends at its quote or the item's "]", a field name at ")" too.
const TTemplateSyntax &ClaimSyntax()
{
    // Built on first use and shared by all later lines.
    static const TTemplateSyntax syntax = [] {
        TTemplateSyntax s;
        // Longer names first, so that a name that starts another is not taken for it.
        s.Functions = {
        QStringLiteral("STRIPNONALPHANUMERIC("), QStringLiteral("PADNONALPHANUMERIC("),
        QStringLiteral("STRIPNONALPHA("),        QStringLiteral("PADNONALPHA("),
        QStringLiteral("INSURANCETYPE("),        QStringLiteral("TYPEOFCLAIM("),
        QStringLiteral("DECIMALRIGHT("),         QStringLiteral("DECIMALLEFT("),
        QStringLiteral("STRIPDEC("),             QStringLiteral("DOLLARS("),
        QStringLiteral("CENTS("),                QStringLiteral("LDATE("),
        QStringLiteral("MONTH("),                QStringLiteral("YEAR("),
        QStringLiteral("DAY("),                  QStringLiteral("YY("),
        };
        s.WidthFunctions = true;
        s.FieldEndsAtParen = true;
        s.NamesKeepQuotedBlanks = true;
        return s;
    }();
    return syntax;
}

} // namespace

TClaimEngine::TClaimEngine() = default;
TClaimEngine::~TClaimEngine() = default;

// Tells whether the fields of a table may be read as data. A null or closed table counts as having
// no record, so the result of ClaimDataSource can be passed in without a check of its own.
bool TClaimEngine::StandsOnRecord(TTable *table)
{
    if (!table || !table->Active())
        return false;
    // The stream's header row is read while it is being inserted, never posted.
    if (table->State() == TDataSetState::Insert)
        return true;
    return !table->Eof() && table->HasRecord();
}

// ---------------------------------------------------------------------------------------
// Options, margins and fonts

bool TClaimEngine::ClaimFormOptions()
{
    // Starts from default options, so that nothing set by a template read earlier carries over.
    // The result is false only when no output file name was given; a template without the section
    // is accepted with the defaults.
    Options = TClaimOptions();
    // Stored as a truth value, unlike the names taken from the template, which are stored as text;
    // a condition on REPORT compares the two kinds differently.
    ClaimUserValues.insert(QStringLiteral("LAST_PAGE"), false);
    if (MedEAmericaRun) {
        Options.MaxLines = 99;
        return true;
    }
    int line = 0;
    if (!TemplateText.FindSection(QStringLiteral("[FORMOPTIONS"), line))
        return true;
    for (; line < TemplateLines().size(); ++line) {
        const QString text = Form(TemplateLines().at(line));
        // The separators are exchanged only once the whole section has been read, because the
        // lines that define them may follow the one that sets the form type.
        if (text.left(4) == kEnd) {
            if (Options.ANSI)
                ApplySeparators();
            break;
        }
        static const QStringList keys = {
            QStringLiteral("UPPERCASE"),      QStringLiteral("MAXLINES="),
            QStringLiteral("DETAILLINES="),   QStringLiteral("ANSIRECORD="),
            QStringLiteral("ANSIFIELD="),     QStringLiteral("ANSISUBFIELD="),
            QStringLiteral("STRIP="),         QStringLiteral("FILE="),
            QStringLiteral("SUBMITTERID="),   QStringLiteral("BILLINGID="),
            QStringLiteral("RECEIVERNAME="),  QStringLiteral("RECEIVERID="),
            QStringLiteral("VERSIONNSF="),    QStringLiteral("VERSIONANSI="),
            QStringLiteral("VERSIONLOCAL="),  QStringLiteral("TRANSMISSIONTYPE="),
            QStringLiteral("PASSWORD="),      QStringLiteral("CPI="),
            QStringLiteral("LINEHEIGHT="),    QStringLiteral("LEFTOFFSET="),
            QStringLiteral("DATEFORMAT="),    QStringLiteral("GROUP="),
            QStringLiteral("BLOCKSIZE="),     QStringLiteral("FORMTYPE=ANSI"),
            QStringLiteral("FORMTYPE=UB92"),
        };
        QString key;
        for (const QString &candidate : keys)
            if (text.startsWith(candidate)) {
                key = candidate;
                break;
            }
        // A key the engine does not know becomes a value of the template's own: a line COPIES=2
        // can later be tested as REPORT:COPIES. A repeated name keeps its last value, and a line
        // without a name before "=" is passed over.
        if (key.isEmpty()) {
            const qsizetype equals = text.indexOf(u'=');
            if (equals > 0)
                ClaimUserValues.insert(text.left(equals), text.mid(equals + 1));
            continue;
        }
        // A key with nothing after its "=" is ignored, which leaves the default in force. The
        // words listed here are complete without a value.
        const bool needsNoValue = key == u"UPPERCASE" || key.startsWith(u"FORMTYPE=");
        if (!needsNoValue && text.size() <= key.size())
            continue;
        const QString value = text.mid(key.size());
        const QString unquoted = QString(value).remove(u'"');
        // Separators are given as character codes: 126 makes "~". Text that is not a number falls
        // back to the code passed in.
        const auto character = [&value](int otherwise) {
            bool ok = false;
            const int code = value.toInt(&ok);
            return QChar(ok ? code : otherwise);
        };
        if (key == u"UPPERCASE") {
            if (Report)
                Report->UpperCaseText = true;
        } else if (key == u"MAXLINES=") {
            Options.MaxLines = value.toInt();
        } else if (key == u"DETAILLINES=") {
            Options.DetailLines = value.toInt();
        } else if (key == u"ANSIRECORD=") {
            Options.RecordSeparator = character(29);
        } else if (key == u"ANSIFIELD=") {
            Options.FieldSeparator = character(30);
        } else if (key == u"ANSISUBFIELD=") {
            Options.SubFieldSeparator = character(31);
        } else if (key == u"STRIP=") {
            if (Report)
                Report->TextFilters = value.trimmed();
        } else if (key == u"FILE=") {
            // An output file puts the report into text mode with a preview, and this has to be set
            // before the first line is printed.
            if (Report) {
                Report->Preview = true;
                Report->TextFileMode = true;
            }
            // The name comes back from a dialog. An empty answer ends the reading here with false,
            // so the caller must not go on to print the claims.
            const QString typed = TInsuranceFileForm::AskFileName(unquoted);
            if (typed.isEmpty())
                return false;
            // Names stored in templates were written for a program folder users could
            // write to; they are taken in the practice's data folder instead.
            Options.OutputFileName = ResolveOutputFileName(typed);
            if (Report)
                Report->TextFileName = Options.OutputFileName;
        } else if (key == u"SUBMITTERID=") {
            Options.SubmitterId = unquoted;
        } else if (key == u"BILLINGID=") {
            Options.BillingId = unquoted;
        } else if (key == u"RECEIVERNAME=") {
            Options.ReceiverName = unquoted;
        } else if (key == u"RECEIVERID=") {
            Options.ReceiverId = unquoted;
        } else if (key == u"VERSIONNSF=") {
            Options.VersionNSF = value;
        } else if (key == u"VERSIONANSI=") {
            Options.VersionANSI = value;
        } else if (key == u"VERSIONLOCAL=") {
            Options.VersionLocal = value;
        } else if (key == u"TRANSMISSIONTYPE=") {
            Options.TransmissionType = value;
        } else if (key == u"PASSWORD=") {
            Options.Password = value;
        } else if (key == u"CPI=") {
            if (Report)
                Report->CharsPerInch = value.toInt();
        } else if (key == u"LINEHEIGHT=") {
            if (Report)
                Report->FixedLineHeight = TextToFloat(value);
        } else if (key == u"LEFTOFFSET=") {
            if (Report)
                Report->TextColumnOffset = value.toInt();
        } else if (key == u"DATEFORMAT=") {
            Options.DateFormat = value;
        } else if (key == u"GROUP=") {
            // A value that starts with T or Y means yes, and anything else means no.
            Options.Group = value.startsWith(u'T') || value.startsWith(u'Y');
        } else if (key == u"BLOCKSIZE=") {
            Options.BlockSize = value.toInt();
        } else if (key == u"FORMTYPE=ANSI") {
            // The stream is written as a text file that replaces the one before it, with its lines
            // trimmed. The flag also changes how amounts are written and turns on the segment
            // count.
            Options.ANSI = true;
            if (Report) {
                Report->Preview = true;
                Report->TextFileMode = true;
                Report->ReplaceTextFile = true;
                Report->TrimTextLines = true;
            }
        } else if (key == u"FORMTYPE=UB92") {
            Options.UB92 = true;
        }
    }
    return true;
}

// Templates are written with "*", "#" and "~" whatever separators the receiver wants.
void TClaimEngine::ApplySeparators()
{
    // Works on a copy of all the template's lines and puts it back at the end. Each character is
    // tested once, so a "*" that becomes "~" is not exchanged a second time as a record separator.
    QStringList lines = TemplateLines();
    for (QString &line : lines)
        for (QChar &c : line) {
            if (c == u'*')
                c = Options.FieldSeparator;
            else if (c == u'#')
                c = Options.SubFieldSeparator;
            else if (c == u'~')
                c = Options.RecordSeparator;
        }
    SetTemplateLines(std::move(lines));
}

// Without a margin section the report keeps the margins it has; with one, each side the section
// does not give takes the default below rather than the report's current value.
void TClaimEngine::ReadClaimMargins()
{
    if (!Report)
        return;
    Report->FontCount = 0;
    if (!TemplateText.ReadSection(QStringLiteral("[MARGIN")))
        return;
    double top = 0.5, left = 1, right = 1, bottom = 1;
    const auto read = [this](const char *key, double &value) {
        QString text;
        // A key that is there but blank counts as not given.
        if (TemplateText.GetValue(QLatin1String(key), text) && !text.trimmed().isEmpty())
            value = TextToFloat(text);
    };
    read("TOP", top);
    read("LEFT", left);
    read("RIGHT", right);
    read("BOTTOM", bottom);
    // The order here is left, top, right, bottom, which differs from the order of the reads above.
    Report->SetMargins(left, top, right, bottom);
}

// Fills the report's font slots from lines of the form number=name,size,style,color. The template
// refers to fonts by number and the report by slot, so FontNumbers keeps the number beside each
// slot for FontSlot to search.
void TClaimEngine::ReadClaimFonts()
{
    FontNumbers.fill(0);
    if (!Report)
        return;
    Report->FontCount = 0;
    int line = 0;
    if (!TemplateText.FindSection(QStringLiteral("[FONTS"), line))
        return;
    for (; line < TemplateLines().size(); ++line) {
        const QString &text = TemplateLines().at(line);
        // A blank line closes this section just as its end word does, so fonts listed below a
        // blank line are not read.
        if (text.trimmed().isEmpty() || Form(text).startsWith(kEnd))
            break;
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0)
            continue;
        const int number = FilterChars(text.left(equals), fcDigits).toInt();
        const QStringList fields = text.mid(equals + 1).split(u',');
        const int size = FilterChars(fields.value(1), fcDigits).toInt();
        // A line without a usable number or size is dropped before it takes a slot. Zero cannot be
        // a font number, since it marks an unused entry in FontNumbers.
        if (number == 0 || size == 0)
            continue;
        // The report form has no slot for further fonts; their lines are passed over.
        if (Report->FontCount >= TReportForm::FontSlots)
            continue;
        // One style word is taken for a font; an unknown or absent word leaves the style plain.
        const QString styleWord = Upper(fields.value(2));
        TFontStyles style;
        if (styleWord == u"BOLD")
            style = fsBold;
        else if (styleWord == u"ITALIC")
            style = fsItalic;
        else if (styleWord == u"UNDERLINE")
            style = fsUnderline;
        // Slots are given out in the order of the lines and without gaps: fonts numbered 5 and
        // then 2 land in slots 0 and 1.
        const int slot = Report->FontCount++;
        Report->FontName[slot] = fields.value(0).trimmed().left(80);
        Report->FontSize[slot] = size;
        Report->FontStyle[slot] = style;
        Report->FontColor[slot] = ColorFromName(fields.value(3).trimmed());
        FontNumbers[slot] = qint16(number);
    }
}

int TClaimEngine::FontSlot(int number) const
{
    // The count is held to the smaller of the two tables, so the search cannot run past
    // FontNumbers. Without a report there is nothing to search.
    const int count = Report ? qMin(Report->FontCount, int(FontNumbers.size())) : 0;
    return FontSlotOfNumber(FontNumbers.data(), count, number);
}

// ---------------------------------------------------------------------------------------
// Sections and conditions

void TClaimEngine::PrintClaimSection(const QString &key)
{
    // A section the template does not have prints nothing and is no error.
    int line = 0;
    if (!TemplateText.FindSection(key, line))
        return;
    while (line < TemplateLines().size()) {
        const QString form = Form(TemplateLines().at(line));
        // The end words of conditions are consumed by EvaluateClaimCondition, so the first one met
        // in this loop is the section's own.
        if (form.startsWith(kEnd))
            break;
        if (form.startsWith(kIf)) {
            // The condition runs its own branch and returns the line after its end word. Adding
            // one more here would skip a line.
            line = EvaluateClaimCondition(line);
            continue;
        }
        if (form.startsWith(kPageBreak))
            PageBreak();
        else
            InterpretLineAt(line);
        ++line;
    }
}

void TClaimEngine::InterpretLineAt(int index)
{
    // Any failure inside a line is passed on as a template error that names the line and the form.
    // A database error is asked for its own message; other exceptions give their plain text. The
    // line number is the index in the template, counted from zero.
    try {
        InterpretClaimLine(TemplateLines().at(index));
    } catch (const std::exception &error) {
        const auto *database = dynamic_cast<const EDatabaseError *>(&error);
        const QString message =
            database ? database->Message() : QString::fromUtf8(error.what());
        throw EClaimTemplateError(message + QStringLiteral("\r\n")
                                  + TranslateText(QStringLiteral("Line: ")) + QString::number(index)
                                  + TranslateText(QStringLiteral(" of ")) + FormCode);
    }
}

// Inside a claim a page break ends the page once: the claim report form's heading does not
// end it again.
void TClaimEngine::PageBreak()
{
    // A validation run prints no pages, so its rule failures are not broken up by the template's
    // page breaks.
    if (ValidationRun || !Report)
        return;
    Report->EndPage();
    Report->PrintHeading();
}

// Works out the condition on the given line, runs the branch that applies, skips the other, and
// returns the line after the closing end word. Conditions inside a branch come back here through
// RunBranch.
int TClaimEngine::EvaluateClaimCondition(int index)
{
    // Nested conditions recurse, so the depth is counted and a template nested too deeply ends in
    // an error instead of exhausting the stack.
    const TTemplateNestingLevel level(m_nesting);
    if (level.TooDeep())
        throw EClaimTemplateError(TranslateText(TemplateTooDeepText()) + QStringLiteral("\r\n")
                                  + TranslateText(QStringLiteral("Line: ")) + QString::number(index)
                                  + TranslateText(QStringLiteral(" of ")) + FormCode);
    const QString rest = Form(TemplateLines().at(index)).mid(kIf.size());
    static const QString operators = QStringLiteral("$<=>");

    enum class TKind { Text, Number, Boolean, Date, Other };
    TKind kind = TKind::Other;
    QString text;
    long double number = 0;
    bool truth = false;
    bool isNull = true;
    bool resolved = true;
    bool userValue = false;
    QVariant stored;
    int i = 0;
    // A claim variable is worked out for the values it leaves in LastVariable. Amounts compare by
    // their number and other variables by their text; a variable that would print as blank counts
    // as null, even if its amount is not zero.
    if (rest.contains(u'{')) {
        const qsizetype open = rest.indexOf(u'{');
        const qsizetype close = rest.indexOf(u'}', open);
        ClaimVariable(close < 0 ? rest.mid(open) : rest.mid(open, close - open + 1), {}, 0);
        kind = LastVariable.Number ? TKind::Number : TKind::Text;
        text = LastVariable.Text;
        number = LastVariable.Value;
        isNull = LastVariable.Text.isEmpty();
        i = close < 0 ? int(rest.size()) : int(close) + 1;
    } else {
        // The other form is word, colon, field, operator, value. In BILL:BALANCE>0] the word is
        // BILL, the field name runs up to the first operator character, and the value ends at the
        // bracket.
        const qsizetype colon = rest.indexOf(u':');
        const QString word = colon < 0 ? QString() : rest.left(colon);
        int end = colon < 0 ? 0 : int(colon) + 1;
        while (end < rest.size() && !operators.contains(rest.at(end)))
            ++end;
        const QString name = colon < 0 ? QString() : rest.mid(colon + 1, end - colon - 1);
        i = end;
        if (word == u"REPORT") {
            userValue = true;
            const auto found = ClaimUserValues.constFind(name);
            // A name the template or the run has not set makes the condition false whatever the
            // operator is.
            resolved = found != ClaimUserValues.constEnd();
            if (resolved)
                stored = *found;
        } else {
            TTable *table = colon < 0 ? nullptr : ClaimDataSource(word);
            // A source that cannot be found also makes the condition false, and this holds for a
            // test against NULL too. A table that is found but stands on no record is different:
            // its field is null.
            resolved = table != nullptr;
            if (table) {
                const TField field = table->FieldByName(ClaimFieldName(table, name));
                const bool onRecord = StandsOnRecord(table);
                // Text made of blanks alone counts as null, so a field that was typed in and later
                // cleared tests the same as one never filled.
                isNull = !onRecord || field.IsNull()
                         || (field.Def().IsText() && field.AsString().trimmed().isEmpty());
                switch (field.Def().Kind) {
                case TFieldKind::Char:
                case TFieldKind::Memo:
                    kind = TKind::Text;
                    text = onRecord ? field.AsString().trimmed().toUpper() : QString();
                    break;
                case TFieldKind::Integer:
                    kind = TKind::Number;
                    number = onRecord ? field.AsInteger() : 0;
                    break;
                case TFieldKind::Numeric:
                    kind = TKind::Number;
                    number = onRecord ? DecimalNumber(field.AsDecimal())
                                      : 0;
                    break;
                case TFieldKind::Logical:
                    kind = TKind::Boolean;
                    truth = onRecord && field.AsBoolean();
                    break;
                case TFieldKind::Date:
                    kind = TKind::Date;
                    number = onRecord ? TemplateDateNumber(field.AsDate()) : 0;
                    break;
                default:
                    kind = TKind::Other;
                    break;
                }
            }
        }
    }
    // Takes operators of two characters whole, so "<=" is not read as "<" with a value that starts
    // with "=".
    int end = i;
    while (end < rest.size() && operators.contains(rest.at(end)))
        ++end;
    const int code = ClaimOperatorCode(rest.mid(i, end - i));
    const qsizetype bracket = rest.indexOf(u']', end);
    QString value = rest.mid(end, bracket < 0 ? -1 : bracket - end);
    // Quotes go before the value is looked at, so "NULL" in quotes is the null test as well.
    value.remove(u'"');

    bool holds = false;
    if (userValue) {
        if (resolved)
            holds = stored.typeId() == QMetaType::Bool
                        ? BoolCompareOp(code, stored.toBool(), value)
                        : TextCompareOp(code, stored.toString(), value);
    } else if (!resolved) {
        holds = false;
    } else if (value == u"NULL") {
        // Code 0 asks whether the field is null; any other operator asks whether it is filled.
        holds = code == 0 ? isNull : !isNull;
    } else {
        switch (kind) {
        case TKind::Text:
            holds = TextCompareOp(code, text, value);
            break;
        case TKind::Number:
            holds = CompareNumbers(code, number, TextToFloat(value));
            break;
        case TKind::Boolean:
            holds = BoolCompareOp(code, truth, value);
            break;
        case TKind::Date:
            // Both dates are turned into numbers the same way, which lets one numeric comparison
            // serve every operator.
            holds = CompareNumbers(code, number, TemplateDateNumber(TextToDate(value)));
            break;
        case TKind::Other:
            // Pictures and other binary fields have no comparison.
            holds = false;
            break;
        }
    }

    int line = index + 1;
    // A branch that runs or is skipped stops on the else word or the end word. If it stopped on
    // the else word, the other branch is handled from the line below, so in both cases the line
    // ends up on the end word.
    if (holds) {
        line = RunBranch(line, true);
        if (line < TemplateLines().size() && Form(TemplateLines().at(line)).startsWith(kElse))
            line = SkipBranch(line + 1, false);
    } else {
        line = SkipBranch(line, true);
        if (line < TemplateLines().size() && Form(TemplateLines().at(line)).startsWith(kElse))
            line = RunBranch(line + 1, false);
    }
    // Both branch routines return the number of lines when they find no end word. This catches a
    // condition left open, though by then the lines of a branch that held have been printed.
    if (line >= TemplateLines().size())
        throw EClaimTemplateError(TranslateText(QStringLiteral("The condition has no [END."))
                                  + QStringLiteral("\r\n") + TranslateText(QStringLiteral("Line: "))
                                  + QString::number(index) + TranslateText(QStringLiteral(" of "))
                                  + FormCode);
    return line + 1;
}

// Prints lines until the end word, or until the else word if asked to stop there, and returns the
// index of the line it stopped on without consuming it. Running off the template returns its size.
int TClaimEngine::RunBranch(int index, bool stopAtElse)
{
    while (index < TemplateLines().size()) {
        const QString form = Form(TemplateLines().at(index));
        if (form.startsWith(kEnd))
            return index;
        if (form.startsWith(kElse)) {
            if (stopAtElse)
                return index;
            // While the else branch itself runs, a further else word has no effect and the lines
            // after it are still part of the branch.
            ++index;
            continue;
        }
        if (form.startsWith(kIf)) {
            // This call is outside the try block below, so an error from a nested condition is
            // noted once, by the innermost branch, and not again at each level on the way out.
            index = EvaluateClaimCondition(index);
            continue;
        }
        if (form.startsWith(kPageBreak)) {
            PageBreak();
        } else {
            try {
                InterpretLineAt(index);
            } catch (const EClaimTemplateError &error) {
                // Told with the line it came from; the run ends on it.
                Notices << TRunNotice{error.Message()};
                throw;
            }
        }
        ++index;
    }
    return index;
}

int TClaimEngine::SkipBranch(int index, bool stopAtElse)
{
    return SkipTemplateBlock(TemplateLines(), index, stopAtElse, false);
}

// ---------------------------------------------------------------------------------------
// Validation

void TClaimEngine::CheckClaimRule(TTable *table, const QString &word, const QString &field)
{
    // Tests one template item against the rule written for it, if there is one. Fields without a
    // rule pass unnoticed, as does everything outside a validation run.
    if (!ValidationRun || !table)
        return;
    const QString itemWord = RuleWord(word);
    int rule = -1;
    // The rule lists run side by side, one index being one rule. The search stops at the first
    // match, so a second rule for the same field of the same file is not reached.
    for (int r = 0; r < RuleFiles.size(); ++r) {
        if (RuleFields.value(r).trimmed().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        // A rule tests the items of its own file word; the address-file words (school,
        // referral, facility ...) name different rows of one table and stay apart.
        if (RuleWord(RuleFiles.at(r)) == itemWord) {
            rule = r;
            break;
        }
    }
    if (rule < 0)
        return;
    const int code = ClaimOperatorCode(RuleOperators.value(rule).trimmed());
    const QString value = RuleValues.value(rule);
    // The rule is matched by the field name as the template writes it, but the value is read
    // through the payer mapping: a rule on INS1_CODE tests the code of whichever payer is being
    // billed.
    const TField f = table->FieldByName(ClaimFieldName(table, field));
    const bool onRecord = StandsOnRecord(table);
    // The text form serves three uses: the null test, the comparison of text fields and the
    // failure line. It is empty when there is no record.
    const QString fieldText =
        !onRecord || f.IsNull()
            ? QString()
            : (f.Def().Kind == TFieldKind::Date ? DateToShortText(f.AsDate()) : f.AsString());
    bool passes = true;
    if (Upper(value) == u"NULL") {
        const bool isNull = fieldText.trimmed().isEmpty();
        passes = code == 0 ? isNull : !isNull;
    } else {
        switch (f.Def().Kind) {
        case TFieldKind::Integer:
            // Without a record, a number or date is compared as 0, so a rule asking for more than
            // 0 fails on a missing row.
            passes = CompareNumbers(code, onRecord ? f.AsInteger() : 0,
                                    value.trimmed().toLongLong());
            break;
        case TFieldKind::Numeric:
            passes = CompareNumbers(
                code, onRecord ? DecimalNumber(f.AsDecimal()) : 0,
                TextToFloat(value));
            break;
        case TFieldKind::Date:
            passes = CompareNumbers(code, onRecord ? TemplateDateNumber(f.AsDate()) : 0,
                                    TemplateDateNumber(TextToDate(value)));
            break;
        case TFieldKind::Logical:
            passes = BoolCompareOp(code, onRecord && f.AsBoolean(), value);
            break;
        default:
            passes = TextCompareOp(code, fieldText, value);
            break;
        }
    }
    if (!passes) {
        // Set before printing, so the failure counts even when there is no report to show it on.
        // The walk goes on, and later items of the claim are tested too.
        RuleFailed = true;
        PrintRuleFailure(word, field, fieldText);
    }
}

void TClaimEngine::PrintRuleFailure(const QString &word, const QString &field,
                                    const QString &value)
{
    if (!Report)
        return;
    const qint64 invoice = StandsOnRecord(Tables.Invoice)
                               ? Tables.Invoice->FieldByName(QStringLiteral("INVOICE")).AsInteger()
                               : 0;
    // The three texts go in through a single arg call, which fills them in one pass. A field value
    // that itself holds "%3" is printed as it is and not filled again.
    const QString text =
        QStringLiteral("** INVALID DATA ** - Billing: %1, Table Name: %2, Field Name: %3, "
                       "Field Value: %4")
            .arg(invoice)
            .arg(word, field, value);
    Report->PrintAt(0, 600, text, 0, 0);
    Report->NewLine();
}

// ---------------------------------------------------------------------------------------
// The electronic stream's header row

void TClaimEngine::AddSubmitterRow()
{
    // Fills the row the template reads under the words NSF and ANSI. Its values come from the
    // options, so ClaimFormOptions has to have run before.
    TTable *nsf = Tables.NSF;
    if (!nsf)
        return;
    // The row is left in insert state and is not posted here; StandsOnRecord accepts that state so
    // that the fields can be read.
    nsf->Insert();
    const auto set = [nsf](const char *name, const QVariant &value) {
        nsf->FieldByName(QLatin1String(name)).SetValue(value);
    };
    set("SUBMITTER", Options.SubmitterId);
    set("BILLINGID", Options.BillingId);
    set("VERSION", Options.VersionANSI);
    set("VER_LOCAL", Options.VersionLocal);
    set("TRANS_TYPE", Options.TransmissionType);
    set("PASSWORD", Options.Password);
    set("DATE", Now().date());
    set("RECEIVER", Options.ReceiverName);
    set("RECEIVERID", Options.ReceiverId);
    set("GROUP", Options.Group);
    set("LOOP1", 1);
    set("BLOCK", 0);
    set("HAS_CHILD", false);
}

// ---------------------------------------------------------------------------------------
// Data sources

TTable *TClaimEngine::SeekAddress(const QString &code)
{
    // Finds a row of the address file by its code. School, referral, employer and facility all
    // move this one table, so a result holds good only until the next such lookup.
    TTable *address = Tables.Address;
    if (!address || !address->Active() || code.trimmed().isEmpty())
        return nullptr;
    // The order is changed only when it differs; the search below needs the code order.
    if (address->IndexName() != u"CODE")
        address->SetIndexName(QStringLiteral("CODE"));
    // A code that is not on file stands on no row, so that the claim never prints the row
    // an earlier claim left the address file on.
    return address->FindKey({code.trimmed()}) ? address : nullptr;
}

// A separate cursor on the insurance ID file, opened on first use and kept. Searching it leaves
// the row of the shared table alone, which the word INSURANCE reads. FileForm must exist when this
// is called.
TTable &TClaimEngine::InsuranceIdCursor()
{
    if (!m_insuranceIds) {
        m_insuranceIds = std::make_unique<TTable>();
        CloneTableSettings(*m_insuranceIds, *FileForm->InsuranceID);
        m_insuranceIds->Open();
        m_insuranceIds->SetIndexName(QStringLiteral("KEY"));
    }
    return *m_insuranceIds;
}

// A second cursor for the same reason as above: the word EMPLOYEE reads the shared table's current
// row, and a search for the primary care provider must not move it.
TTable &TClaimEngine::EmployeeCursor()
{
    if (!m_employees) {
        m_employees = std::make_unique<TTable>();
        CloneTableSettings(*m_employees, *FileForm->Employee);
        m_employees->Open();
        m_employees->SetIndexName(QStringLiteral("EMPLOYEE"));
    }
    return *m_employees;
}

// Maps a template's file word to the table to read, moving lookup tables to the right row on the
// way. A null result means nothing to read; a table that comes back may still stand on no record,
// so callers check that themselves.
TTable *TClaimEngine::ClaimDataSource(const QString &given)
{
    const QString word = Upper(given);
    // Null when the bill stands on no record. The helpers below then give empty codes, and lookups
    // by those codes find nothing.
    TTable *bill = StandsOnRecord(Tables.Invoice) ? Tables.Invoice : nullptr;
    TTable *patient = Tables.Patient ? Tables.Patient : (FileForm ? FileForm->Patient : nullptr);
    const auto billText = [bill](const QString &name) {
        return bill ? bill->FieldByName(name).AsString().trimmed() : QString();
    };
    const auto patientText = [patient](const QString &name) {
        return StandsOnRecord(patient) ? patient->FieldByName(name).AsString().trimmed()
                                       : QString();
    };
    // Finds the number a provider has with the payer now billed. The key is the kind of provider,
    // the provider's code and the payer's code, so the same provider can have another number on
    // the next payer's claim.
    const auto insuranceId = [&](const QString &fileId, const QString &provider) -> TTable * {
        if (!bill || !FileForm)
            return nullptr;
        TTable &ids = InsuranceIdCursor();
        return ids.FindKey({fileId, provider, billText(PayerPrefixes[0] + QStringLiteral("_CODE"))})
                   ? &ids
                   : nullptr;
    };

    if (word == u"INVOICE" || word == u"BILL")
        return Tables.Invoice;
    if (word == u"DETAIL")
        return Tables.Tran;
    if (word == u"PATIENT")
        return patient;
    if (word == u"PROVIDER")
        return Tables.Super;
    if (word == u"NSF" || word == u"ANSI")
        return Tables.NSF;
    if (word == u"CLAIM")
        return Tables.Claim;
    if (word == u"UB92")
        return Tables.UB92;
    if (word == u"GUARANTOR1")
        return Guarantors[0];
    if (word == u"GUARANTOR2")
        return Guarantors[1];
    if (word == u"GUARANTOR3")
        return Guarantors[2];
    if (word == u"PRIMARY")
        return Tables.Primary;
    if (word == u"SECONDARY")
        return Tables.Secondary;
    if (word == u"TERTIARY")
        return Tables.Tertiary;
    // OtherPayer is an index into the payers of this claim: 2 picks the third, and any other value
    // the second. OTHERINSURED and the OTHER_ fields follow the same test, so payer, insured and
    // bill fields stay together.
    if (word == u"OTHERPAYER")
        return OtherPayer == 2 ? Tables.Tertiary : Tables.Secondary;
    if (word == u"OTHERINSURED")
        return Guarantors[OtherPayer == 2 ? 2 : 1];
    if (word == u"SCHOOL")
        return SeekAddress(patientText(QStringLiteral("SCHOOL")));
    if (word == u"REFERRAL") {
        // The bill's referral is tried first, and the patient's is used when the bill has none or
        // its code is not on file.
        if (TTable *found = SeekAddress(billText(QStringLiteral("REF_CODE"))))
            return found;
        return SeekAddress(patientText(QStringLiteral("REF_CODE")));
    }
    if (word == u"EMPLOYER1" || word == u"EMPLOYER2") {
        // The employer is reached through the insured, so PositionInsuredTables must have placed
        // the insured for this bill first.
        TTable *insured = Guarantors[word == u"EMPLOYER1" ? 0 : 1];
        if (!StandsOnRecord(insured))
            return nullptr;
        return SeekAddress(insured->FieldByName(QStringLiteral("EMPLOYER")).AsString());
    }
    if (word == u"FACILITY")
        return SeekAddress(billText(QStringLiteral("FACILITY")));
    // The words from here on read the shared files, which are reached through the file form;
    // without it they have no source.
    if (!FileForm)
        return nullptr;
    if (word == u"PRACTICE")
        return FileForm->Firm;
    if (word == u"EMPLOYEE")
        return FileForm->Employee;
    if (word == u"ADDRESS")
        return FileForm->Contact;
    if (word == u"CODE" || word == u"BILLINGCODE")
        return FileForm->Code;
    if (word == u"FEE")
        return FileForm->FeeDetail;
    if (word == u"INSURANCE")
        return FileForm->InsuranceID;
    if (word == u"INSURANCEID")
        return insuranceId(QStringLiteral("E"), billText(QStringLiteral("EMPLOYEE")));
    if (word == u"REFERRALID") {
        QString referral = billText(QStringLiteral("REF_CODE"));
        // Here the patient's referral stands in only when the bill's code is blank. A code that is
        // filled in but has no number on file gives null.
        if (referral.isEmpty())
            referral = patientText(QStringLiteral("REF_CODE"));
        return insuranceId(QStringLiteral("A"), referral);
    }
    if (word == u"MODULE")
        return FileForm->RegisteredModules;
    // Without a prescription for the claim the word has no source, so a row left over from other
    // work is not printed.
    if (word == u"EXAM")
        return HasPrescription ? FileForm->Rx : nullptr;
    if (word == u"PRIMARYCARE") {
        const QString code = patientText(QStringLiteral("PCPROV"));
        if (patientText(QStringLiteral("PCPROVTYP")).toUpper() == u"I") {
            TTable &employees = EmployeeCursor();
            return !code.isEmpty() && employees.FindKey({code}) ? &employees : nullptr;
        }
        return SeekAddress(code);
    }
    // Any other word falls to the address file, on whatever row the last lookup left it.
    return Tables.Address;
}

// Translates a template's payer fields into the bill's real ones. Templates number the payers by
// their place on the claim, not on the bill; fields of other tables pass unchanged.
QString TClaimEngine::ClaimFieldName(TTable *table, const QString &field) const
{
    if (!table || table != Tables.Invoice)
        return field;
    if (field.startsWith(u"INS1") || field.startsWith(u"INS2") || field.startsWith(u"INS3")) {
        const int level = field.at(3).digitValue() - 1;
        // If the bill's second payer is the one billed, PayerPrefixes[0] is INS2, and the
        // template's INS1_CODE reads INS2_CODE.
        return PayerPrefixes[size_t(level)] + field.mid(4);
    }
    if (field == u"ACCEPT")
        return PayerPrefixes[0] + QStringLiteral("_ASSGN");
    // The other payer's fields: OTHER_ID is the INS2_ID or INS3_ID of the payer written.
    if (field.startsWith(u"OTHER_"))
        return PayerPrefixes[OtherPayer == 2 ? 2 : 1] + field.mid(5);
    return field;
}

// Places the insured of up to three payers, given by their field prefixes in claim order. It has
// to run for each bill before the guarantor and employer words are used.
void TClaimEngine::PositionInsuredTables(const QString &billed, const QString &second,
                                         const QString &third)
{
    // Cleared before anything can return, so a bill without some payer does not keep the insured
    // of the bill before.
    Guarantors = {};
    TTable *bill = Tables.Invoice;
    if (!StandsOnRecord(bill))
        return;
    const auto text = [bill](const QString &prefix, const char *suffix) {
        return bill->FieldByName(prefix + QLatin1String(suffix)).AsString().trimmed();
    };
    // Each place on the claim has its own contact and patient cursor, so three insured people can
    // stand on different rows of the same file at once. Type G takes the contacts, any other type
    // the patients.
    const auto position = [&](int n, const QString &prefix) -> TTable * {
        TTable *insured = text(prefix, "_GTYPE").toUpper() == u"G" ? Tables.Contacts[size_t(n)]
                                                                   : Tables.Patients[size_t(n)];
        if (!insured || !insured->Active())
            return nullptr;
        if (insured->IndexName() != u"CODE")
            insured->SetIndexName(QStringLiteral("CODE"));
        const QString code = text(prefix, "_GUAR");
        // An insured party not on file stands on no row rather than on another family's.
        return !code.isEmpty() && insured->FindKey({code}) ? insured : nullptr;
    };
    if (!billed.isEmpty())
        Guarantors[0] = position(0, billed);
    // The further payers also need a company code on the bill; an insured entered without one is
    // not placed.
    if (!second.isEmpty() && !text(second, "_CODE").isEmpty())
        Guarantors[1] = position(1, second);
    if (!third.isEmpty() && !text(third, "_CODE").isEmpty())
        Guarantors[2] = position(2, third);
}

// Adds up the allowed amounts, the first insurer's payments and the write-offs over the rows of
// the given lines. Both the lines and the shared code file are put back where they were found.
void TClaimEngine::SumClaimAdjudication(TTable &lines, TMoney &allowed, TMoney &primaryPaid,
                                        TMoney &writeOff)
{
    // The totals are zeroed ahead of the early return, so the caller gets zeros and not its old
    // values when there is nothing to sum.
    allowed = primaryPaid = writeOff = TMoney();
    if (!lines.Active() || !FileForm)
        return;
    TTable &codes = *FileForm->Code;
    const TBookmark lineMark = lines.GetBookmark();
    const bool linesAtEnd = lines.Eof();
    // The code file is shared, so its order is remembered along with its row; the searches in the
    // loop need the code order.
    const QString codeOrder = codes.IndexName();
    const TBookmark codeMark = codes.GetBookmark();
    codes.SetIndexName(QStringLiteral("CODE"));
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const QString type =
            lines.FieldByName(QStringLiteral("CODE_TYPE")).AsString().trimmed().toUpper();
        const QString code = lines.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        if (type == LineType::Charge) {
            allowed += lines.FieldByName(QStringLiteral("PRI_ALLOW")).AsMoney();
        } else if (IsPaymentType(type)) {
            // A payment counts when its code is marked as one of the first insurer. A payment with
            // a blank or unknown code is left out.
            if (!code.isEmpty() && codes.FindKey({code})
                && codes.FieldByName(QStringLiteral("INS1_PMT")).AsBoolean())
                primaryPaid += lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        } else if (type == LineType::WriteOff) {
            writeOff += lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        }
    }
    // The order is restored before the row.
    codes.SetIndexName(codeOrder);
    if (codeMark > 0)
        codes.GotoBookmark(codeMark);
    // With no row to return to, the lines go back to the start, unless they were already at the
    // end, which is where the loop leaves them.
    if (lineMark > 0)
        lines.GotoBookmark(lineMark);
    else if (!linesAtEnd)
        lines.First();
}

QString TClaimEngine::LookupCodeValue(const QString &line, int &position)
{
    TClaimFilterTables words;
    words.Guarantors = Guarantors;
    words.Invoice = Tables.Invoice;
    return LookupCodeText(
        line, position,
        [&words](const QString &word) {
            TTable *source = ClaimFilterResolver(word, words);
            return StandsOnRecord(source) ? source : nullptr;
        },
        [&words](const QString &word) { return ClaimFilterResolver(word, words); });
}

// ---------------------------------------------------------------------------------------
// Claim variables

QString TClaimEngine::MoneyVariable(const QString &name, const QString &function)
{
    const bool ansi = Options.ANSI;
    // A UB92 claim that goes on to another form shows its totals on the last form only.
    const bool held = Options.UB92 && ClaimContinues;
    TMoney total;
    QString text;
    // Payments are stored as negative amounts. The dollars function gets the amount with its sign
    // turned, so -25.50 is handed over as 25.50, and the cents function gets the size.
    const auto payments = [&](const TMoney &amount, bool ansiAmount) {
        // Set before the blank test, so a condition still sees the amount when the text is held
        // back.
        total = amount;
        if (held || Negligible(amount))
            return QString();
        if (function.isEmpty())
            return ansi && ansiAmount ? FormatAnsiAmount(amount) : MoneyText(amount);
        if (function == u"DOLLARS(")
            return FormatMoneyFunction(function, -amount);
        if (function == u"CENTS(")
            return FormatMoneyFunction(function, Size(amount));
        return QString();
    };
    // For amounts that have to be stated even when nothing was paid. The parameter is a reference
    // to the engine's own total: a negligible amount is cleared there, while one held back is left
    // as it is.
    const auto zeroForm = [&](TMoney &amount, bool bySize) {
        if (held || Negligible(amount)) {
            // A total held back for the claim's last form is kept for it.
            if (!held)
                amount = TMoney();
            total = TMoney();
            return ansi ? QStringLiteral("0")
                        : (bySize ? FormatMoneyFunction(function, TMoney()) : QStringLiteral("0"));
        }
        total = bySize ? Size(amount) : amount;
        return ansi ? FormatAnsiAmount(total) : FormatMoneyFunction(function, total);
    };
    // For amounts that are left blank when there is nothing to state.
    const auto optional = [&](const TMoney &amount) {
        total = amount;
        if (held || Negligible(amount))
            return QString();
        return ansi ? FormatAnsiAmount(amount) : FormatMoneyFunction(function, amount);
    };
    if (name == u"{CHARGES}") {
        // The charges are printed even when they are zero; only a claim that continues on another
        // form leaves them out.
        total = Charges;
        text = held ? QString() : FormatMoneyFunction(function, Charges);
    } else if (name == u"{PAYMENTS}") {
        text = payments(Payments, false);
    } else if (name == u"{INSURANCEPAYMENTS}") {
        text = payments(InsurancePayments, true);
    } else if (name == u"{PATIENTPAYMENTS}") {
        text = payments(PatientPayments, true);
    } else if (name == u"{BALANCE}") {
        // Added, not subtracted, because payments carry a minus sign: charges of 100.00 and
        // payments of -25.50 leave 74.50.
        total = Charges + Payments;
        if (held)
            text.clear();
        else if (function.isEmpty())
            text = ansi ? FormatAnsiAmount(total) : MoneyText(total);
        else if (function == u"DOLLARS(")
            text = FormatMoneyFunction(function, total);
        else if (function == u"CENTS(")
            text = FormatMoneyFunction(function, Size(total));
    } else if (name == u"{CLAIMALLOWED}") {
        text = zeroForm(ClaimAllowed, false);
    } else if (name == u"{CLAIMPRIINSPAID}") {
        text = zeroForm(ClaimPrimaryPaid, true);
    } else if (name == u"{LINEPRIINSPAID}") {
        text = zeroForm(LinePrimaryPaid, true);
    } else if (name == u"{CLAIMOTAF}") {
        text = optional(ClaimOTAF);
    } else if (name == u"{LINEALLOWED}") {
        text = optional(LineAllowed);
    } else if (name == u"{LINEOTAF}") {
        text = optional(LineOTAF);
    } else if (name == u"{OTHERPAID}" || name == u"{OTHERPATIENTAMOUNT}"
               || name == u"{LINEOTHERPAID}") {
        // Nothing is said of a payer whose account the claim does not state; what it paid
        // is said even when it is nothing.
        const bool stated = OtherAdjudication.Form != TPriorAdjudication::TForm::None;
        const bool patient = name == u"{OTHERPATIENTAMOUNT}";
        total = name == u"{LINEOTHERPAID}" ? OtherLine.Paid
                : patient                  ? OtherAdjudication.PatientShare
                                           : OtherAdjudication.Paid;
        // A patient's share is written only when it is above zero, but a payment of zero from a
        // stated payer is written as such.
        if (stated && !(patient && total <= TMoney()))
            text = ansi ? FormatAnsiSignedAmount(total) : FormatMoneyFunction(function, total);
    }
    LastVariable.Number = true;
    LastVariable.Text = text;
    // Conditions compare in dollars, not units, so a template can test an amount against a plain
    // figure such as 100.
    LastVariable.Value = (long double)total.Units() / TMoney::UnitsPerDollar;
    return text;
}

// Builds the segments with the separators in force. ItemValue counts the record separators in the
// result, so each segment must end with one for the count to be right.
QString TClaimEngine::AdjustmentSegments(const QList<TPayerAccount::TEntry> &adjustments) const
{
    QList<TAnsiAdjustment> stated;
    for (const TPayerAccount::TEntry &entry : adjustments)
        stated.append({entry.Group, entry.Reason, entry.Amount});
    return AnsiAdjustmentSegments(stated, Options.FieldSeparator, Options.RecordSeparator);
}

// Gives the text of a braced word and records it in LastVariable, which conditions read. A word
// that matches nothing gives an empty text and no error.
QString TClaimEngine::ClaimVariable(const QString &variable, const QString &function, int width)
{
    const QString name = Form(variable);
    static const QStringList money = {
        QStringLiteral("{CHARGES}"),
        QStringLiteral("{PAYMENTS}"),
        QStringLiteral("{INSURANCEPAYMENTS}"),
        QStringLiteral("{PATIENTPAYMENTS}"),
        QStringLiteral("{BALANCE}"),
        QStringLiteral("{CLAIMALLOWED}"),
        QStringLiteral("{CLAIMPRIINSPAID}"),
        QStringLiteral("{LINEPRIINSPAID}"),
        QStringLiteral("{CLAIMOTAF}"),
        QStringLiteral("{LINEALLOWED}"),
        QStringLiteral("{LINEOTAF}"),
        QStringLiteral("{OTHERPAID}"),
        QStringLiteral("{OTHERPATIENTAMOUNT}"),
        QStringLiteral("{LINEOTHERPAID}"),
    };
    if (money.contains(name))
        return MoneyVariable(name, function);

    QString text;
    const QDateTime now = Now();
    if (name == u"{PAGE}") {
        text = TranslateText(QStringLiteral("Page")) + u' ' + QString::number(ClaimPage);
    } else if (name == u"{TODAY}") {
        text = function.isEmpty() ? FormatClaimDate(now.date(), Options.DateFormat)
                                  : DateFunctionValue(function, now.date());
    } else if (name.startsWith(u"{TIME")) {
        const QTime time = now.time();
        if (name == u"{TIME:HHMMSS}")
            text = time.toString(QStringLiteral("HHmmss"));
        else if (name == u"{TIME:HH:MM:SS}")
            text = time.toString(QStringLiteral("HH:mm:ss"));
        else if (name == u"{TIME:HHMM}")
            text = time.toString(QStringLiteral("HHmm"));
        else if (name == u"{TIME:HH:MM}")
            text = time.toString(QStringLiteral("HH:mm"));
        else if (name == u"{TIME:HM}")
            text = QStringLiteral("%1:%2 %3")
                       .arg(time.hour() % 12 == 0 ? 12 : time.hour() % 12)
                       .arg(time.minute())
                       .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    } else if (name == u"{DIAGLIST}") {
        if (StandsOnRecord(Tables.Tran)) {
            const QString diag =
                Tables.Tran->FieldByName(QStringLiteral("DIAG")).AsString().trimmed();
            // Each character of the field is one diagnosis pointer, so "12" with ":" as the
            // subfield separator is written as "1:2".
            for (const QChar c : diag) {
                if (!text.isEmpty())
                    text += Options.SubFieldSeparator;
                text += c;
            }
        }
    } else if (name == u"{CLAIMBATCH}") {
        text = function == u"ZNUMBER(" ? ZeroPadded(BatchNumber, width)
                                        : QString::number(BatchNumber);
    } else if (name == u"{ADJUSTMENTS}") {
        text = Adjustments;
    } else if (name == u"{OTHERADJUSTMENTS}" || name == u"{LINEOTHERADJUSTMENTS}") {
        text = AdjustmentSegments(name == u"{OTHERADJUSTMENTS}" ? OtherAdjudication.ClaimAdjustments
                                                                : OtherLine.Adjustments);
    } else if (name == u"{OTHERPAIDDATE}" || name == u"{LINEOTHERPAIDDATE}") {
        // The claim's date only where its lines do not carry theirs.
        const QDate date = name == u"{LINEOTHERPAIDDATE}" ? OtherLine.Date
                           : OtherAdjudication.Form == TPriorAdjudication::TForm::Claim
                               ? OtherAdjudication.Date
                               : QDate();
        if (date.isValid())
            text = function.isEmpty() ? FormatClaimDate(date, Options.DateFormat)
                                      : DateFunctionValue(function, date);
    } else if (name == u"{PATIENTAGE}") {
        // The age is taken as of today, not as of the date of service. Below two years it is given
        // in months: one year and three months make 15.
        TTable *patient = ClaimDataSource(QStringLiteral("PATIENT"));
        if (StandsOnRecord(patient)) {
            const QDate birth = patient->FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
            if (birth.isValid()) {
                int years = 0, months = 0, days = 0;
                DateDiffYMD(false, years, months, days, birth, now.date());
                text = years >= 2 ? QString::number(years) + QStringLiteral(" Year1 ")
                                  : QString::number(years * 12 + months)
                                        + QStringLiteral(" Months");
            }
        }
    }
    // Nothing reached here is an amount, so conditions compare these words as text.
    LastVariable.Number = false;
    LastVariable.Text = text;
    LastVariable.Value = 0;
    return text;
}

// ---------------------------------------------------------------------------------------
// The line interpreter

struct TClaimEngine::TItemList : TTemplateItem
{
    QString FirstWord; // of the first field
};

// Turns one template line into output. The reader splits the line and calls back for free text,
// item starts, items and the line's end; the callbacks refer to locals of this method and are used
// only while it runs.
void TClaimEngine::InterpretClaimLine(const QString &given)
{
    const QString line = given.trimmed();
    // A comment line yields nothing, not even an empty line in the output.
    if (line.startsWith(u'*'))
        return;
    CurrentX = 0;
    TTemplateLineReader reader;
    reader.Text = [this](QStringView text) { AppendFreeText(PendingText, text, MaxPendingText); };
    reader.LineEnd = [&] { EndOutputLine(line); };
    // Free text gathered so far is printed before the item, at the position it began; the item
    // then moves CurrentX.
    reader.ItemStart = [this] {
        if (!ValidationRun && Report && !PendingText.isEmpty())
            Report->PrintAt(CurrentX, 0, PendingText, 0, 0);
        PendingText.clear();
    };
    reader.Item = [&](const TTemplateItem &read) {
        TItemList list;
        static_cast<TTemplateItem &>(list) = read;
        // Words and fields are trimmed here once, since later steps compare them exactly. The
        // first field's word is kept for pictures, which are looked up again when they are
        // printed.
        for (TItemSource &source : list.Parts) {
            if (source.Kind != TItemSource::TKind::Field)
                continue;
            source.Word = source.Word.trimmed();
            source.Field = source.Field.trimmed();
            if (list.FirstWord.isEmpty())
                list.FirstWord = source.Word;
        }
        QString output;
        // The parts of an item add to one output in order, so quoted text and fields joined in one
        // item are justified together.
        for (const TItemSource &source : list.Parts)
            ItemValue(line, source, list, output);
        // In a validation run the values are still gone through, because that is where the rules
        // are tested, but nothing is placed on the page.
        if (!ValidationRun)
            OutputItemList(list, output);
    };
    ReadTemplateLine(line, ClaimSyntax(), reader);
}

// Finishes an output line: counts it, prints the text still pending, and then prints the further
// lines of any notes below it.
void TClaimEngine::EndOutputLine(const QString &line)
{
    if (Options.ANSI) {
        // An envelope line is taken off first and added back by the test below, so it leaves the
        // count unchanged.
        const QString field(Options.FieldSeparator);
        // The envelope segments are not counted in the transaction's segment count.
        if (line.startsWith(u"ISA") || line.startsWith(u"IEA")
            || line.startsWith(QStringLiteral("GS") + field)
            || line.startsWith(QStringLiteral("GE") + field))
            --SegmentCount;
        // A line counts as a segment only if it holds the record separator, so a segment spread
        // over several template lines counts once, where it ends.
        if (line.contains(Options.RecordSeparator))
            ++SegmentCount;
    }
    if (!ValidationRun && Report) {
        Report->PrintAt(CurrentX, 0, PendingText, 0, 0);
        Report->NewLine();
    }
    PendingText.clear();
    CurrentX = 0;
    // The notes are taken over and cleared before the early return, so that they cannot appear
    // under a later line.
    const TClaimPendingNotes notes = PendingNotes;
    PendingNotes = TClaimPendingNotes();
    if (ValidationRun || !Report)
        return;
    for (const QString &text : notes.Lines) {
        Report->PrintAt(notes.X, notes.Width, text, notes.Justify, notes.Font);
        Report->NewLine();
    }
}

// Adds the value of one part to the output. Pictures, boxes and images do not add text: they
// replace the output with a marker that OutputItemList recognizes.
void TClaimEngine::ItemValue(const QString &line, const TItemSource &source,
                             const TItemList &list, QString &output)
{
    switch (source.Kind) {
    case TItemSource::TKind::Quoted:
        output += source.Text;
        return;
    case TItemSource::TKind::Lookup: {
        // The lookup takes the position by reference, so it gets a copy and the item stays
        // unchanged.
        int position = source.Position;
        output += LookupCodeValue(line, position);
        return;
    }
    case TItemSource::TKind::Braced: {
        const QString key = Form(source.Text);
        if (key.startsWith(u"{BOX") || key.startsWith(u"{IMAGE")) {
            output = key;
            return;
        }
        const QString value = ClaimVariable(source.Text, source.Function, source.Width);
        // The adjustment words write whole segments, counted where they are written.
        if (Options.ANSI && SegmentWords().contains(key))
            SegmentCount += int(value.count(Options.RecordSeparator));
        output += value;
        return;
    }
    case TItemSource::TKind::Field:
        break;
    }
    TTable *table = ClaimDataSource(source.Word);
    if (!table)
        return;
    // Without a UB92 record for the bill the table may stand on another bill's row, so its fields
    // are left blank.
    if (table == Tables.UB92 && !HasUB92)
        return;
    const QString name = ClaimFieldName(table, source.Field);
    if (ValidationRun) {
        CheckClaimRule(table, source.Word, source.Field);
        return;
    }
    const TField field = table->FieldByName(name);
    // The notes of a bill or service line can run over several lines and are laid out at the end
    // of this method, not here with the plain values.
    const bool notes = (source.Word == u"DETAIL" || source.Word == u"BILL")
                       && source.Field == u"NOTES";
    const bool onRecord = StandsOnRecord(table);
    const bool empty = !onRecord || field.IsNull()
                       || (field.Def().IsText() && field.AsString().isEmpty());
    if (!empty && !(notes && Options.ANSI)) {
        QString value;
        if (name == u"PICTURE") {
            output = QStringLiteral("**PICTURE**");
        } else {
            // A function named in the template goes before the formats chosen by field name or
            // kind below.
            if (!source.Function.isEmpty()) {
                value = FieldFunctionValue(source.Function, source.Width, field);
            } else if (name == u"BALANCE" || name == u"PAYMENTS" || name == u"CHARGES"
                       || name == u"AMOUNT") {
                value = MoneyText(field.AsMoney());
            } else if (name == u"UNITS") {
                // Units are brought to two decimals whatever scale the field is stored with.
                value = field.AsDecimal().Rescaled(2).ToString();
            } else if (field.Def().Kind == TFieldKind::Date) {
                value = FormatClaimDate(field.AsDate(), Options.DateFormat);
            } else if (!notes) {
                value = field.AsString();
            }
            if (Options.ANSI) {
                // Data must not end an element, component or segment of the stream; the
                // template's own "*" and "~" are removed too, as the adjustment segments
                // are always written with them.
                for (const QChar c : {Options.FieldSeparator, Options.SubFieldSeparator,
                                      Options.RecordSeparator, QChar(u'*'), QChar(u'~')})
                    value.remove(c);
            }
            output += value;
        }
    }
    if (notes) {
        const int slot = FontSlot(list.Font);
        const QStringList lines =
            empty ? QStringList() : LayoutNotes(field.AsString(), list.Width, slot);
        if (lines.isEmpty()) {
            output.clear();
        } else if (Options.ANSI) {
            QString joined;
            for (const QString &text : lines)
                joined += u' ' + text;
            // The stream has no room for further lines, so the notes are joined with blanks and
            // cut to 80 characters.
            output += joined.left(80);
        } else {
            // The first line is printed with this item. The rest waits in PendingNotes, with the
            // item's place, width and font, until EndOutputLine prints it below.
            output = lines.first();
            if (lines.size() > 1)
                PendingNotes = {lines.mid(1), list.X, list.Width, slot, list.Justify};
        }
    }
    return;
}

// Places a finished item on the page. The text is looked at first for the markers ItemValue leaves
// for pictures, images and boxes; anything else is printed as text.
void TClaimEngine::OutputItemList(const TItemList &list, const QString &text)
{
    if (!Report)
        return;
    if (text == u"**PICTURE**") {
        static const QStringList words = {
            QStringLiteral("PATIENT"), QStringLiteral("EMPLOYEE"), QStringLiteral("PRACTICE"),
            QStringLiteral("PRIMARY"), QStringLiteral("SECONDARY"), QStringLiteral("TERTIARY"),
        };
        // A picture is printed for these files only; the same field of another file leaves the
        // place empty.
        if (!words.contains(list.FirstWord))
            return;
        TTable *table = ClaimDataSource(list.FirstWord);
        if (!StandsOnRecord(table))
            return;
        const QByteArray bytes = table->FieldByName(QStringLiteral("PICTURE")).AsBytes();
        QImage picture;
        // Empty or unreadable picture data prints nothing and does not stop the claim.
        if (!bytes.isEmpty() && picture.loadFromData(bytes))
            Report->PrintPicture(picture, list.X, list.Y, list.Width);
        return;
    }
    if (text.startsWith(u"{IMAGE") || text.startsWith(u"{BOX")) {
        QString inner = text.mid(1);
        if (inner.endsWith(u'}'))
            inner.chop(1);
        const QStringList values = inner.split(u',');
        const auto inches = [&values](int index) {
            // Templates give these measures in inches and the report takes points, 72 to the inch:
            // 0.5 becomes 36.
            return NearInt(TextToFloat(values.value(index)) * 72);
        };
        if (text.startsWith(u"{IMAGE")) {
            // An image needs the word itself, a file name and three measures; with fewer values it
            // is passed over.
            if (values.size() < 5 || ProgramFolder.isEmpty())
                return;
            QString name = values.at(1);
            name.replace(u'\\', u'/');
            // Only a picture of the program's own folder is printed.
            const QString path = FindFileAnyCase(ProgramFolder, QFileInfo(name).fileName());
            QImage picture;
            if (!path.isEmpty() && picture.load(path))
                Report->PrintPicture(picture, inches(2), inches(3), inches(4));
            return;
        }
        Report->PrintBox(inches(1), inches(2), inches(3), inches(4),
                         int(TextToFloat(values.value(5))), ColorFromName(values.value(6)),
                         ColorFromName(values.value(7)));
        return;
    }
    Report->PrintText(2, list.X, list.Y, list.Width, text, list.Justify, FontSlot(list.Font));
    // Free text that follows on the same template line starts where this item's text ends.
    CurrentX = list.X + TextWidthPoints(text, 0);
}

int TClaimEngine::TextWidthPoints(const QString &text, int slot) const
{
    return Report && !text.isEmpty() ? TextWidthInPoints(*Report, text, slot) : 0;
}

// Breaks notes into the lines to print. With a report they are wrapped to the item's width;
// without one they are split only at their own line breaks.
QStringList TClaimEngine::LayoutNotes(const QString &text, int width, int slot) const
{
    if (text.trimmed().isEmpty())
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = Report ? WrapToWidth(*Report, text, width, slot) : text.split(lineBreak);
    // Empty lines at the end are dropped, as each would otherwise take up a line under the item.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}
