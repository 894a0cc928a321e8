/*
 * Reads a comma-separated file into one practice table in two passes. The first decodes the bytes,
 * cuts them into lines, pairs the values with field names from the header or a conversion file,
 * and converts each value to the kind of its field, all in memory. The second writes the converted
 * rows in chunks, where the target table's tag and the kind read from the file name pick the rules
 * for a row. A mark for the file's content and target is updated with each chunk and removed at
 * the end, so a repeated run skips the lines already committed.
 */
#include "exchange/conversionimport.h"

#include "billing/ledgerrules.h"
#include "data/accessrights.h"
#include "data/dbasetable.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/textroutines.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace {

// Practice table numbers whose rows have rules of their own here.
constexpr int EmployeeTag = 2;
constexpr int PatientTag = 4;
constexpr int FeeDetailTag = 6;
constexpr int CodeTag = 10;
constexpr int InvoiceTag = 11;
constexpr int TranTag = 12;
constexpr int ContactTag = 16;
constexpr int DiagnosisTag = 21;


enum class TFileKind { Other, Guarantor, InsuranceCompany, Address, BillLine };

// The kind of a converted file is read from its own name: a folder named 2031 above an
// address file must not turn its addresses into guarantors.
TFileKind FileKindOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The order decides when a name holds more than one of these numbers: "3105.TXT" is a
    // guarantor file, because 31 is looked for first.
    if (name.contains(u"31"))
        return TFileKind::Guarantor;
    if (name.contains(u"05"))
        return TFileKind::InsuranceCompany;
    if (name.contains(u"03"))
        return TFileKind::Address;
    if (name.contains(u"08"))
        return TFileKind::BillLine;
    return TFileKind::Other;
}

bool IsBlankChar(QChar c)
{
    // Zero is not a blank: SplitValues takes it as the end of the line, and skipping it here would
    // read past that end.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// The values a line holds, without the padding.
QStringList SplitValues(const QString &line)
{
    // Traced on 7 , "a ""b""",,x the loop gives four values: 7, then a "b", then an empty one for
    // the two commas in a row, then x.
    QStringList values;
    const int n = int(line.size());
    int i = 0;
    while (i < n && IsBlankChar(line[i]))
        ++i;
    // At the top of a pass the character is neither blank nor zero, so each pass uses up at least
    // one character (a quote, a comma or part of a value) and the loop must end.
    while (i < n && line[i].unicode() != 0) {
        QString value;
        if (line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        value += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // A quote that is never closed takes the rest of the line, commas included.
                value += line[i++];
            }
        } else {
            const int start = i;
            while (i < n && line[i].unicode() > 32 && line[i] != u',')
                ++i;
            value = line.mid(start, i - start);
        }
        values << value;
        while (i < n && IsBlankChar(line[i]))
            ++i;
        // The comma is optional, so 12 34 gives two values. A comma at the very end adds nothing
        // after it: "a," gives one value, and the padding of SplitImportLine stands in for the
        // missing one.
        if (i < n && line[i] == u',') {
            do
                ++i;
            while (i < n && IsBlankChar(line[i]));
        }
    }
    return values;
}

bool HasControlCharacter(const QString &line)
{
    // FileLines has already cut the carriage return at the line's end. A tab is below 32 as well,
    // so Run passes over a line that holds one, even inside quotes.
    for (QChar c : line)
        if (c.unicode() < 32)
            return true;
    return false;
}

QString DecodeFile(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works only when its result is turned into a QString, so the type is spelled out
    // here; with auto the error flag would be read before any byte was decoded.
    const QString text = utf8(bytes);
    // Files written by older programs are in the Windows code page, whose quotes, dashes
    // and euro sign Latin-1 would read as control characters.
    return utf8.hasError() ? DecodeWindows1252(bytes) : text;
}

QStringList FileLines(const QString &text)
{
    // Splitting empty text still gives one empty string, so removing the last empty entry makes an
    // empty file yield no lines. Only one is removed: further empty lines at the end stay and
    // count.
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

QStringList ConversionNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // A blank line stays in the list as an empty name, because a name's position is also the
    // position of its value in the data lines.
    for (const QString &line : FileLines(DecodeFile(file.readAll())))
        names << line.left(12).trimmed();
    return names;
}

// What a value does to its field: nothing (nullopt), clear it (an invalid value) or store.
// Throws EDatabaseError where the import must stop.
std::optional<QVariant> ConvertValue(const TFieldDef &def, const QString &value)
{
    switch (def.Kind) {
    case TFieldKind::Numeric:
        try {
            return NormalizeFieldValue(def, value.trimmed());
        } catch (const EDatabaseError &) {
            // Text that cannot be stored as a number clears the field and lets the import go on,
            // unlike the Integer case below.
            return QVariant();
        }
    case TFieldKind::Date: {
        bool isNumber = false;
        const int ymd = value.trimmed().toInt(&isNumber);
        // A whole number from 1 up, such as 20240315, is taken as year, month and day; one that
        // forms no date clears the field.
        if (isNumber && ymd >= 1) {
            try {
                return QVariant(YMDToDate(ymd));
            } catch (const EConvertError &) {
                return QVariant();
            }
        }
        // Anything shorter than 03/15/24 cannot be a date, so an empty value or a lone 0 leaves
        // the field untouched. Longer text that fails to parse stops the import.
        if (value.trimmed().size() < 8)
            return std::nullopt;
        try {
            return QVariant(ShortTextToDate(value.trimmed()));
        } catch (const EConvertError &error) {
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date for field %2")
                                     .arg(value.trimmed(), def.Name),
                                 error.Message());
        }
    }
    case TFieldKind::DateTime: {
        // A date-time as this program writes it keeps its time of day; any other text is
        // read by the rules of a date, at midnight.
        const QString text = value.trimmed();
        if (StoredDateTime(text).isValid())
            return NormalizeFieldValue(def, text);
        // The copy differs from the field's definition in its kind alone, so an error message from
        // the date branch still names the right field.
        TFieldDef day = def;
        day.Kind = TFieldKind::Date;
        return ConvertValue(day, value);
    }
    case TFieldKind::Logical: {
        // Only the first letter counts, in either case: "True", "yes" and "T" are true. An empty
        // value stores false, not null.
        const QChar first = value.isEmpty() ? QChar() : value[0].toUpper();
        return QVariant(first == u'T' || first == u'Y');
    }
    case TFieldKind::Integer:
        // An error raised here is not caught: Run adds the line number and the whole import stops
        // before its first write.
        return NormalizeFieldValue(def, value.trimmed());
    case TFieldKind::Binary:
    case TFieldKind::Image:
        return QVariant(value.toUtf8());
    case TFieldKind::Char:
    case TFieldKind::Memo:
        break;
    }
    // Text is passed on untrimmed, so the code comparisons in ImportTextValue need an exact match.
    return QVariant(ImportTextValue(def.Name, value));
}

struct TImportLine
{
    int Number = 0;                          // from 1, in the file
    // Includes the five empty values SplitImportLine adds, so its size is not the count of values
    // in the line.
    QStringList Raw;                         // the values as split
    // Runs parallel to the field list built in Run; a name left blank there has nullopt here,
    // which keeps the two in step.
    QList<std::optional<QVariant>> Values;   // per name
};

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

void SetText(TTable &table, const char *field, const QString &value)
{
    table.FieldByName(QLatin1String(field)).SetAsString(value);
}

// The old system's numbered types, and the letters of the four types it spelled out; any
// other type was an insurance payment there.
QString CodeTypeOf(const QString &type)
{
    using namespace LineType;
    // Several numbers share one type, so the number cannot be worked back from the result;
    // ApplyRules keeps it in CUSTOM10 for that reason.
    if (type == u"00" || type == u"01")
        return Charge.toString();
    if (type == u"02")
        return InsurancePayment.toString();
    if (type == u"03" || type == u"07")
        return PatientPayment.toString();
    if (type == u"04")
        return PatientCharge.toString();
    if (type == u"05" || type == u"08")
        return WriteOff.toString();
    if (type == Charge || type == PatientPayment || type == PatientCharge || type == WriteOff)
        return type;
    return InsurancePayment.toString();
}

QString AddressTypeOf(const QString &stored)
{
    const QString type = stored.trimmed().toUpper();
    // Only the first letter is tested, but the whole text is returned. R and E below must stand
    // alone; any other text, such as "X", ends as an empty type.
    if (type.isEmpty() || QStringLiteral("ABCGIPS").contains(type[0]))
        return type;
    if (type == u"R")
        return QStringLiteral("P");
    if (type == u"E")
        return QStringLiteral("B");
    return QString();
}

QString DuplicateMessage(TTable &existing, TTable &added)
{
    // Reads the row still being inserted as well as the stored one, so it has to run before that
    // insert is cancelled.
    return QStringLiteral("** Duplicate Code Used in Address File **\n\nCode: '") +
           Text(added, "CODE") + QStringLiteral("' is already used by:") + u'\n' +
           Text(existing, "COMPANY") + u'\n' + Text(existing, "FIRSTNAME") + u' ' +
           Text(existing, "LASTNAME") + QStringLiteral("\n\n") +
           QStringLiteral("You will need to manually re-enter the information for:") + u'\n' +
           Text(added, "COMPANY") + u'\n' + Text(added, "FIRSTNAME") + u' ' +
           Text(added, "LASTNAME") + QStringLiteral("\n\n") +
           QStringLiteral("Please make a note of it.");
}

// How far an import that stopped got, per file and target.
class TImportMarks
{
public:
    TImportMarks(TDatabase &db, const QString &file, int target, const QString &size,
                 const QString &checksum)
        : m_db(db), m_file(file.left(120)), m_target(target), m_size(size), m_checksum(checksum)
    {}

    int LastLine()
    {
        // Line numbers start at 1, so 0 for a missing table or mark means that no line is skipped.
        if (!m_db.TableExists(ImportMarkTableName()))
            return 0;
        TTable marks(&m_db);
        marks.SetTableName(ImportMarkTableName());
        marks.Open();
        return Find(marks) ? int(marks.FieldByName(QStringLiteral("LASTLINE")).AsInteger()) : 0;
    }

    // Inside the chunk's transaction, so the mark and the rows stand or fall together.
    void Mark(int line)
    {
        TTable marks(&m_db);
        marks.SetTableName(ImportMarkTableName());
        marks.Open();
        // The first chunk adds the mark and later chunks only move LASTLINE, which keeps one row
        // per key.
        if (Find(marks)) {
            marks.Edit();
        } else {
            marks.Append();
            marks.FieldByName(QStringLiteral("FILENAME")).SetAsString(m_file);
            marks.FieldByName(QStringLiteral("TARGET")).SetAsInteger(m_target);
            marks.FieldByName(QStringLiteral("FILESIZE")).SetAsString(m_size);
            marks.FieldByName(QStringLiteral("CHECKSUM")).SetAsString(m_checksum);
        }
        marks.FieldByName(QStringLiteral("LASTLINE")).SetAsInteger(line);
        marks.Post();
    }

    void Clear()
    {
        if (!m_db.TableExists(ImportMarkTableName()))
            return;
        TTable marks(&m_db);
        marks.SetTableName(ImportMarkTableName());
        marks.Open();
        // A mark left behind would make the next import of the same file skip the lines up to it.
        // The loop goes on until no row with this key is found.
        while (Find(marks))
            marks.Delete();
    }

    // Made outside the chunks' transactions, which would otherwise take the table back with them.
    void Ensure()
    {
        if (m_db.TableExists(ImportMarkTableName()))
            return;
        // FILENAME is as wide as the cut made in the constructor, so the name Find looks for is
        // the name that was stored. The checksum column fits the 64 hex digits of a SHA-256 hash.
        const TFieldDefs fields{
            {QStringLiteral("FILENAME"), TFieldKind::Char, 120, 0},
            {QStringLiteral("TARGET"), TFieldKind::Integer, 0, 0},
            {QStringLiteral("FILESIZE"), TFieldKind::Char, 20, 0},
            {QStringLiteral("CHECKSUM"), TFieldKind::Char, 64, 0},
            {QStringLiteral("LASTLINE"), TFieldKind::Integer, 0, 0},
        };
        m_db.CreateTable(ImportMarkTableName(), fields);
    }

private:
    bool Find(TTable &marks)
    {
        // Size and checksum belong to the key: a file changed after a failure finds no mark and
        // starts again from its first line.
        return marks.Locate(QStringLiteral("FILENAME;TARGET;FILESIZE;CHECKSUM"),
                            {m_file, m_target, m_size, m_checksum});
    }

    TDatabase &m_db;
    QString m_file;
    int m_target;
    QString m_size;
    QString m_checksum;
};

class TImportRun
{
public:
    TImportRun(TTable &target, TFileKind kind, const QString &feeSchedule)
        : m_target(target), m_tag(target.Tag()), m_kind(kind), m_feeSchedule(feeSchedule)
    {
        // Only these four tables get a lookup cursor; for the others m_lookup stays null, so a
        // rule added for another tag must not use it without extending this choice.
        const char *index = nullptr;
        if (m_tag == CodeTag || m_tag == DiagnosisTag || m_tag == ContactTag)
            index = "CODE";
        else if (m_tag == FeeDetailTag)
            index = "BILL_CODE";
        if (index) {
            m_lookup = std::make_unique<TTable>();
            // A second cursor is needed because the target is in the middle of an insert whenever
            // the search is made; moving the target itself would disturb the pending row.
            CloneTableSettings(*m_lookup, target);
            m_lookup->SetIndexName(QLatin1String(index));
            m_lookup->Open();
        }
    }

    QStringList Duplicates;

    // Fills a new row from the line and applies the rules of its kind; true when a row was
    // stored or changed.
    bool Write(const QList<int> &fields, const TImportLine &line)
    {
        m_target.Append();
        try {
            // A blank name (-1) and a nullopt value both leave the field as Append made it; an
            // invalid value is still set, which clears the field.
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i] >= 0 && line.Values[i].has_value())
                    m_target.Fields(fields[i]).SetValue(*line.Values[i]);
            return ApplyRules(line);
        } catch (...) {
            // The error may come after the row was posted or cancelled, so the state is checked
            // before the insert is dropped.
            if (m_target.State() == TDataSetState::Insert)
                m_target.Cancel();
            throw;
        }
    }

private:
    bool ApplyRules(const TImportLine &line)
    {
        // Every branch has to end with the pending row posted or cancelled, because Write appends
        // the next one straight after.
        switch (m_tag) {
        case FeeDetailTag:
            return WriteFee();
        case PatientTag:
            // ImportTextValue has already turned a CLIENTTYPE of "1" into "S", so such a patient
            // gets its own code as CLIENT, whatever the file gave.
            if (Text(m_target, "CLIENTTYPE") == u"S")
                SetText(m_target, "CLIENT", Text(m_target, "CODE"));
            SetText(m_target, "FEE_CODE", QStringLiteral("0"));
            // Only a null is filled in; a false that came from the file stands.
            if (m_target.FieldByName(QStringLiteral("BILL_PAT")).IsNull())
                m_target.FieldByName(QStringLiteral("BILL_PAT")).SetAsBoolean(true);
            break;
        case ContactTag:
            return WriteContact();
        case CodeTag: {
            // The type is read before it is replaced: a file value of "02" ends up in CUSTOM10,
            // while CODE_TYPE gets the insurance payment letter.
            const QString type = m_target.FieldByName(QStringLiteral("CODE_TYPE")).AsString();
            SetText(m_target, "CUSTOM10", type);
            SetText(m_target, "CODE_TYPE", CodeTypeOf(type));
            for (const char *name : {"TAXABLE", "BILL_PAT", "BILL_INS"})
                m_target.FieldByName(QLatin1String(name)).SetAsBoolean(false);
            return WriteCodeOrDiagnosis();
        }
        case DiagnosisTag:
            return WriteCodeOrDiagnosis();
        case InvoiceTag:
            InvoiceRules();
            break;
        case TranTag:
            if (m_kind == TFileKind::BillLine)
                DiagnosisIndicator(line);
            break;
        default:
            break;
        }
        m_target.Post();
        return true;
    }

    bool WriteFee()
    {
        // Set before the search and the copy, so the schedule of this run replaces any FEE_CODE
        // from the file in new and existing rows alike.
        SetText(m_target, "FEE_CODE", m_feeSchedule);
        // A fee is known by its code and schedule together. An existing one takes over the new
        // values and the pending insert is dropped, so the table gains no second row for it.
        if (m_lookup->FindKey({Text(m_target, "BILL_CODE"), m_feeSchedule})) {
            m_lookup->Edit();
            CopyMatchingFields(*m_lookup, m_target);
            m_lookup->Post();
            m_target.Cancel();
            return true;
        }
        m_target.Post();
        return true;
    }

    bool WriteContact()
    {
        // These two kinds are stored without a look at existing codes, and the file kind overrides
        // any TYPE the line held.
        if (m_kind == TFileKind::Guarantor || m_kind == TFileKind::InsuranceCompany) {
            m_target.FieldByName(QStringLiteral("INDIVIDUAL"))
                .SetAsBoolean(m_kind == TFileKind::Guarantor);
            SetText(m_target, "TYPE",
                    m_kind == TFileKind::Guarantor ? QStringLiteral("G") : QStringLiteral("I"));
            m_target.Post();
            return true;
        }
        // The stored row wins: the new one is dropped, its message is kept for the result, and
        // false keeps it out of RowsWritten.
        if (m_lookup->FindKey({Text(m_target, "CODE")})) {
            Duplicates << DuplicateMessage(*m_lookup, m_target);
            m_target.Cancel();
            return false;
        }
        // A contact file of no known kind skips this step and keeps the TYPE and INDIVIDUAL it
        // came with.
        if (m_kind == TFileKind::Address) {
            m_target.FieldByName(QStringLiteral("INDIVIDUAL")).SetAsBoolean(true);
            SetText(m_target, "TYPE", AddressTypeOf(Text(m_target, "TYPE")));
        }
        m_target.Post();
        return true;
    }

    bool WriteCodeOrDiagnosis()
    {
        if (!m_lookup->FindKey({Text(m_target, "CODE")})) {
            m_target.Post();
            return true;
        }
        // Taken from the pending row before Cancel discards it. For a code already on file the
        // description is the only thing an import changes.
        const QString desc = m_target.FieldByName(QStringLiteral("DESC")).AsString();
        const bool changed = m_lookup->FieldByName(QStringLiteral("DESC")).AsString() != desc;
        if (changed) {
            m_lookup->Edit();
            m_lookup->FieldByName(QStringLiteral("DESC")).SetAsString(desc);
            m_lookup->Post();
        }
        // Both outcomes drop the insert; a row whose description was already the same returns
        // false and is not counted as written.
        m_target.Cancel();
        return changed;
    }

    void InvoiceRules()
    {
        // The balance must be above 0.001, so zero, a credit and 0.001 itself are not owing.
        const bool owing =
            m_target.FieldByName(QStringLiteral("BALANCE")).AsDecimal() >
            *TDecimal::Parse(QStringLiteral("0.001"), 3);
        for (int n = 1; n <= 3; ++n) {
            const auto field = [&](const char *suffix) {
                return m_target.FieldByName(QStringLiteral("INS%1_%2").arg(n).arg(
                    QLatin1String(suffix)));
            };
            // An insurance marked paid must have been billed. When PAID is false as well, this
            // stores a plain false in a BILL that may have been null.
            if (!field("BILL").AsBoolean())
                field("BILL").SetAsBoolean(field("PAID").AsBoolean());
            // With a balance of 25.00, a code in INS1_CODE and INS1_PAID false, INS1_BILL becomes
            // true and the next step copies the invoice's DATE into an empty INS1_DATE.
            if (owing && !field("CODE").AsString().trimmed().isEmpty() &&
                !field("PAID").AsBoolean())
                field("BILL").SetAsBoolean(true);
            if (field("BILL").AsBoolean() && field("DATE").IsNull())
                field("DATE").SetValue(m_target.FieldByName(QStringLiteral("DATE")).Value());
        }
    }

    // Values 8 to 11 of a bill line are its diagnosis codes, whatever the names say. A line
    // whose bill is not on file keeps its own DIAG and ITEM.
    void DiagnosisIndicator(const TImportLine &line)
    {
        QStringList codes;
        bool any = false;
        // Indexes 7 to 10 count from zero in the raw line. value() gives an empty string past the
        // end, so a short line simply has fewer codes.
        for (int i = 7; i < 11; ++i) {
            codes << line.Raw.value(i).left(10);
            any = any || !codes.last().trimmed().isEmpty();
        }
        if (!any)
            return;
        // This is the data module's own invoice table, so its cursor is left on the bill that was
        // found.
        TTable &bills = *PracticeData().Invoice;
        if (!bills.Locate(QStringLiteral("INVOICE"),
                          {m_target.FieldByName(QStringLiteral("INVOICE")).Value()}))
            return;
        QString indicator;
        for (int i = 1; i <= 4; ++i) {
            const QString code = codes[i - 1];
            if (code.trimmed().isEmpty())
                continue;
            TField diag = bills.FieldByName(QStringLiteral("DIAG%1").arg(i));
            // An empty place on the bill is filled with the line's code and then matches it just
            // below.
            if (diag.AsString().trimmed().isEmpty()) {
                bills.Edit();
                diag.SetAsString(code);
                bills.Post();
            }
            // A code is compared only with the bill's field of the same position, and the first
            // match ends the loop, so the indicator is one digit or empty. If DIAG1 differs from
            // the first code but DIAG2 equals the second, it is "2".
            if (code.trimmed() == diag.AsString().trimmed()) {
                indicator += QString::number(i);
                break;
            }
        }
        SetText(m_target, "DIAG", indicator);
        TField item = m_target.FieldByName(QStringLiteral("ITEM"));
        // Reached only when the line had a code and its bill was found: an ITEM of 0 becomes 1.
        item.SetValue(item.AsInteger() + 1);
    }

    TTable &m_target; // not owned
    int m_tag;
    TFileKind m_kind;
    QString m_feeSchedule;
    std::unique_ptr<TTable> m_lookup; // the table's other cursor, for existing codes
};

} // namespace

QStringList SplitImportLine(const QString &line)
{
    QStringList values = SplitValues(line);
    // Run subtracts the same 5 when it reports how many values a line holds; change both together.
    for (int i = 0; i < 5; ++i)
        values << QString();
    return values;
}

QString FormatImportPhone(const QString &value)
{
    QString digits = FilterChars(FilterChars(FilterChars(value, '('), ')'), '-');
    // Seven digits move right, so "555-1234" becomes "(   )555-1234"; "555-123-4567" gives
    // "(555)123-4567".
    digits = digits.size() > 10 ? digits.left(10) : digits.rightJustified(10, u' ');
    return u'(' + digits.mid(0, 3) + u')' + digits.mid(3, 3) + u'-' + digits.mid(6);
}

QString ImportTextValue(const QString &fieldName, const QString &value)
{
    const QString name = fieldName.trimmed().toUpper();
    // Position 5 is the character after a prefix such as INS1_, so INS1_GREL, INS2_GREL and
    // INS3_GREL share one rule. A value under two characters is kept as it is; a longer one
    // without a rule becomes "O".
    if (name.mid(5, 4) == u"GREL") {
        if (value.size() < 2)
            return value;
        if (value == u"01")
            return QStringLiteral("M");
        if (value == u"02")
            return QStringLiteral("S");
        if (value == u"03")
            return QStringLiteral("P");
        return QStringLiteral("O");
    }
    if (name == u"CLIENTTYPE" || name.mid(5, 5) == u"GTYPE") {
        if (value == u"1")
            return QStringLiteral("S");
        if (value == u"2")
            return QStringLiteral("P");
        if (value == u"3")
            return QStringLiteral("G");
        return value;
    }
    // INS1_GTYPE does not get here: its characters from position 5 read GTYP, and the rule above
    // has already returned.
    if (name.startsWith(u"INS") && name.mid(5, 4) == u"TYPE") {
        if (value == u"A" || value == u"B")
            return QStringLiteral("4");
        if (value == u"C" || value == u"D" || value == u"F")
            return QStringLiteral("8");
        if (value == u"E")
            return QStringLiteral("1");
        if (value == u"G")
            return QStringLiteral("0");
        return value;
    }
    // An empty value is formatted too, so the field gets the blank phone form rather than an empty
    // text.
    if (name.startsWith(u"PHONE") || name == u"FAX")
        return FormatImportPhone(value);
    return value;
}

QString ConversionFileName(int tableTag, const QString &importPath)
{
    switch (tableTag) {
    case PatientTag:
        return QStringLiteral("PATIENT.CVT");
    case ContactTag:
        // Contacts come in three layouts that share one table, so the tag alone cannot name the
        // conversion file.
        switch (FileKindOf(importPath)) {
        case TFileKind::Guarantor:
            return QStringLiteral("GUARANT.CVT");
        case TFileKind::InsuranceCompany:
            return QStringLiteral("INSCO.CVT");
        case TFileKind::Address:
            return QStringLiteral("ADDRESS.CVT");
        default:
            return QString();
        }
    case CodeTag:
        return QStringLiteral("CODES.CVT");
    case DiagnosisTag:
        return QStringLiteral("DIAG.CVT");
    case InvoiceTag:
        return QStringLiteral("BILLING.CVT");
    case TranTag:
        return QStringLiteral("TRAN.CVT");
    default:
        return QString();
    }
}

QString ImportMarkTableName()
{
    // Built from the practice name, which gives each practice its own marks.
    return TDatabase::SqlTableName(PracticeName) + QStringLiteral("imp");
}

TConversionImport::TConversionImport(TTable &target, const QString &path)
    : m_target(target), m_path(path)
{}

TImportResult TConversionImport::Run()
{
    TImportResult result;
    QFile file(m_path);
    // Comes before the clearance check, so a missing employee file gives an empty result and no
    // error.
    if (!QFileInfo::exists(m_path) || !file.open(QIODevice::ReadOnly))
        return result;
    // Importing employees writes whatever the file names, their access rights included.
    if (m_target.Tag() == EmployeeTag && !HasClearance(PasswordMaintenanceFeature))
        throw EDatabaseError(
            QStringLiteral("Password clearance does not allow access to this feature."));
    const QByteArray bytes = file.readAll();
    file.close();
    const QStringList lines = FileLines(DecodeFile(bytes));
    if (lines.isEmpty())
        return result;

    // Field names from the header line, or from the record kind's conversion file.
    QStringList names;
    int firstData = 1;
    // A first line that opens with a quote is data. ExportDelimitedText writes its field names
    // without quotes, so its header is recognised here.
    if (lines.first().startsWith(u'"')) {
        const QString cvt = ConversionFileName(m_target.Tag(), m_path);
        const QString cvtPath = cvt.isEmpty() ? QString() : FindFileAnyCase(DataRoot, cvt);
        if (cvtPath.isEmpty())
            return result;
        names = ConversionNames(cvtPath);
        firstData = 0;
    } else {
        names = SplitValues(lines.first());
    }
    // Blank names at the end take no value, so a line need not hold them.
    while (!names.isEmpty() && names.last().trimmed().isEmpty())
        names.removeLast();

    // Remembered so that every way out below, the error path included, gives the table back open
    // or closed as it was.
    const bool wasOpen = m_target.Active();
    if (!wasOpen)
        m_target.Open();
    try {
        QList<int> fields;
        // A blank name between others becomes -1 and keeps its place, so the values after it still
        // meet their own fields.
        for (const QString &name : names)
            fields << (name.trimmed().isEmpty() ? -1 : m_target.FieldByName(name.trimmed()).Index());

        // Everything is read and checked before the first write.
        QList<TImportLine> rows;
        for (int i = firstData; i < lines.size(); ++i) {
            const QString &text = lines[i];
            if (text.isEmpty() || HasControlCharacter(text))
                continue;
            TImportLine row;
            // The number is the line's place in the file, header and skipped lines included. Marks
            // are compared with it in a later run, so it must not become an index into rows.
            row.Number = i + 1;
            row.Raw = SplitImportLine(text);
            // The five padding values are in the size: with 12 names a line of 7 values passes and
            // one of 6 is refused.
            if (row.Raw.size() < names.size())
                throw EDatabaseError(
                    QStringLiteral("Line %1 holds %2 values where %3 fields are named")
                        .arg(row.Number)
                        .arg(row.Raw.size() - 5)
                        .arg(names.size()));
            for (int f = 0; f < fields.size(); ++f) {
                if (fields[f] < 0) {
                    row.Values << std::nullopt;
                    continue;
                }
                try {
                    row.Values << ConvertValue(m_target.FieldDefs()[fields[f]], row.Raw[f]);
                } catch (const EDatabaseError &error) {
                    // The error is thrown again with the line number in front, so the user can
                    // find the value; the detail text goes along unchanged.
                    throw EDatabaseError(
                        QStringLiteral("Line %1: %2").arg(row.Number).arg(error.Message()),
                        error.Detail());
                }
            }
            rows << row;
        }

        TDatabase &db = *m_target.Database();
        // The folder is not part of the key, so the same file continues from its mark after being
        // moved.
        TImportMarks marks(db, QFileInfo(m_path).fileName(), m_target.Tag(),
                           QString::number(bytes.size()),
                           QString::fromLatin1(
                               QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)
                                   .toHex()));
        marks.Ensure();
        result.ResumedAfterLine = marks.LastLine();
        TImportRun run(m_target, FileKindOf(m_path), FeeScheduleCode);
        int next = 0;
        // The rows are in ascending line order, so the first number past the mark is where work
        // starts; with no mark nothing is skipped.
        while (next < rows.size() && rows[next].Number <= result.ResumedAfterLine)
            ++next;
        while (next < rows.size()) {
            TTransaction transaction(db);
            // At least one row is taken per chunk, since a ChunkLines of zero would never move
            // next forward. For 600 rows and the default 250 the chunks are 250, 250 and 100.
            const int end = qMin(int(rows.size()), next + qMax(1, ChunkLines));
            int written = 0;
            for (; next < end; ++next) {
                if (Progress)
                    Progress(rows[next].Number);
                if (run.Write(fields, rows[next]))
                    ++written;
            }
            // Marks the last row tried, even one turned down as a duplicate. It must come before
            // Commit to be part of the same transaction as its rows.
            marks.Mark(rows[next - 1].Number);
            transaction.Commit();
            result.RowsWritten += written;
        }
        // Reached only after the last chunk is committed; an error earlier leaves the mark for the
        // next run.
        marks.Clear();
        result.DuplicateMessages = run.Duplicates;
        // Taken from the whole file, so lines skipped as empty or already imported count too; only
        // the header is left out.
        result.LinesRead = int(lines.size()) - (firstData == 1 ? 1 : 0);
    } catch (...) {
        // A row still being edited is dropped before the table may be closed, and the error then
        // goes on to the caller.
        if (m_target.State() != TDataSetState::Browse && m_target.Active())
            m_target.Cancel();
        if (!wasOpen)
            m_target.Close();
        throw;
    }
    if (!wasOpen)
        m_target.Close();
    return result;
}
