/*
 * Carries an exam's template of words to and from a text file. Export runs ReadTemplate, Compose
 * and EncodeWindows1252 and then saves the bytes; Import goes the other way through
 * DecodeWindows1252 and Parse and hands the records to ReplaceTemplate, which rewrites the exam,
 * system and template rows. Compose and Parse share one fixed field order, so a change to either
 * must be made in both. Parse finishes before ReplaceTemplate starts, so a refused file never
 * reaches the tables.
 */
#include "emr/wordlistfile.h"

#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/systemroutines.h"
#include "framework/textroutines.h"

#include <QHash>
#include <QSaveFile>

#include <array>

namespace {

const QString RecordEnd = QStringLiteral("^^");
const QString FieldSeparator = QStringLiteral("~~");
// ExactKey pads and cuts codes to this width, and the ranges on exam codes are built from the
// result.
constexpr int CodeWidth = 10;

// These two words are the file's spelling of a logical; ReadLogical accepts no other, not even in
// another case.
QString LogicalText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Leaves value untouched when the text is neither word, so the caller has to test the result
// before using it.
bool ReadLogical(const QString &text, bool &value)
{
    if (text == u"True")
        value = true;
    else if (text == u"False")
        value = false;
    else
        return false;
    return true;
}

// The characters 0x80 to 0x9F of Windows-1252; 0 where the code page has none.
constexpr std::array<char16_t, 32> HighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The index is chosen before the table opens because the ranges set later give their key values in
// the order of that index's fields. A separate cursor also keeps those ranges and moves off the
// practice's shared table.
void OpenClone(TTable &table, const TTable &source, const QString &tag)
{
    CloneTableSettings(table, source);
    table.SetIndexName(tag);
    table.Open();
}

// The template rows of an exam: VISIT 0, blank PATIENT, in system code order.
void RangeTemplate(TTable &system, const QString &examCode)
{
    // The key covers the leading fields of the VISIT index: visit number, patient, exam. Using it
    // as both ends of the range leaves the system code free, so the rows come out sorted by it.
    const QVariantList key{0, TWordListFile::ExactKey(QString()), TWordListFile::ExactKey(examCode)};
    system.SetRange(key, key);
}

} // namespace

QString TWordListFile::ExactKey(const QString &code)
{
    // The last argument cuts a longer code to the width. "ENT" becomes "ENT" and seven blanks,
    // which differs from "ENT2" and six blanks at the fourth character; an empty code becomes ten
    // blanks.
    return code.trimmed().leftJustified(CodeWidth, u' ', true);
}

const QString TWordListFile::NotAWordList = QStringLiteral("The file is not a valid word list.");

QString TWordListFile::Compose(const QList<TWordListRecord> &records)
{
    QString text;
    for (const TWordListRecord &r : records) {
        // The position of a value here is its index in Parse: ShowNotRecorded is 4, SystemOrder 8,
        // Required 9, Word 10 and Expanded 11. Twelve fields are written even when Expanded is
        // empty.
        const QStringList fields{
            r.ExamCode,   r.ExamDesc,   r.ExamKind, QString::number(r.PrintOrder),
            LogicalText(r.ShowNotRecorded), r.SystemCode, r.SystemDesc, r.Category,
            QString::number(r.SystemOrder), LogicalText(r.Required), r.Word, r.Expanded,
        };
        text += fields.join(FieldSeparator) + RecordEnd;
    }
    return text;
}

QList<TWordListRecord> TWordListFile::Parse(const QString &text)
{
    QStringList parts;
    // Every record ends with the mark, so text split at the marks can leave a blank piece after
    // the last one. Only that piece is dropped; a blank one between two records fails the field
    // count below.
    SplitText(text, RecordEnd, parts);
    if (!parts.isEmpty() && parts.constLast().trimmed().isEmpty())
        parts.removeLast();
    // An empty or blank file ends up here, so a returned list holds at least one record.
    if (parts.isEmpty())
        throw EWordListError(NotAWordList);

    QList<TWordListRecord> records;
    records.reserve(parts.size());
    for (const QString &part : std::as_const(parts)) {
        QStringList fields;
        SplitText(part, FieldSeparator, fields);
        // Eleven fields reach up to Word; Expanded is optional, and fields beyond the twelfth are
        // ignored.
        if (fields.size() < 11)
            throw EWordListError(NotAWordList);
        TWordListRecord r;
        bool orderRead = false;
        r.SystemOrder = fields.at(8).trimmed().toLongLong(&orderRead);
        if (!orderRead || !ReadLogical(fields.at(4), r.ShowNotRecorded)
            || !ReadLogical(fields.at(9), r.Required))
            throw EWordListError(NotAWordList);
        r.ExamCode = fields.at(0);
        r.ExamDesc = fields.at(1);
        r.ExamKind = fields.at(2);
        // The print order is read leniently, unlike the system order: text that is no whole number
        // gives 0 and the file is still accepted.
        r.PrintOrder = fields.at(3).trimmed().toLongLong();
        r.SystemCode = fields.at(5);
        r.SystemDesc = fields.at(6);
        r.Category = fields.at(7);
        r.Word = fields.at(10);
        if (fields.size() > 11)
            r.Expanded = fields.at(11);
        records.append(r);
    }
    return records;
}

QByteArray TWordListFile::EncodeWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // In these two ranges the byte equals the character's code, so no lookup is needed.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes.append(char(c));
            continue;
        }
        // The position in the table gives the byte: the euro sign stands at 0 and becomes 0x80,
        // the right single quote 0x2019 stands at 18 and becomes 0x92. The zeros marking gaps
        // can't match, since character 0 was already written above.
        const auto found = std::find(HighControls.begin(), HighControls.end(), c);
        if (found != HighControls.end()) {
            bytes.append(char(0x80 + (found - HighControls.begin())));
            continue;
        }
        // One "?" per character, also for one outside the basic plane.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes.append('?');
    }
    return bytes;
}

QString TWordListFile::DecodeWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and miss the
        // range test.
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80 && b <= 0x9F) {
            const char16_t c = HighControls.at(b - 0x80);
            // A byte the code page leaves undefined, such as 0x81, reads as "?". Each byte gives
            // exactly one character.
            text.append(c ? QChar(c) : QChar(u'?'));
        } else {
            text.append(QChar(char16_t(b)));
        }
    }
    return text;
}

QList<TWordListRecord> TWordListFile::ReadTemplate(const QString &examCode)
{
    TFileForm &data = PracticeData();
    TTable system;
    TTable systems;
    TTable exams;
    OpenClone(system, *data.System, QStringLiteral("VISIT"));
    OpenClone(systems, *data.SystemLookup, QStringLiteral("CODE"));
    OpenClone(exams, *data.ExamLookup, QStringLiteral("CODE"));
    RangeTemplate(system, examCode);

    QList<TWordListRecord> records;
    // The range limits the loop to this exam's template. A word whose system or exam row isn't
    // found is still listed, with the descriptions empty, the orders 0 and the logicals false.
    for (system.First(); !system.Eof(); system.Next()) {
        TWordListRecord r;
        r.ExamCode = system.FieldByName(QStringLiteral("EXAM_TYPE")).AsString();
        r.SystemCode = system.FieldByName(QStringLiteral("CODE")).AsString();
        r.Category = system.FieldByName(QStringLiteral("CATEGORY")).AsString();
        r.Word = system.FieldByName(QStringLiteral("DESC")).AsString();
        r.Expanded = system.FieldByName(QStringLiteral("NOTES")).AsString();
        // A system is found by its code alone; the exam's own row is preferred when a code
        // stands in more than one exam.
        if (systems.Locate(QStringLiteral("CODE;EXAM"), {r.SystemCode, r.ExamCode})
            || systems.Locate(QStringLiteral("CODE"), {r.SystemCode})) {
            r.SystemDesc = systems.FieldByName(QStringLiteral("DESC")).AsString();
            r.SystemOrder = systems.FieldByName(QStringLiteral("SYS_ORDER")).AsInteger();
            r.Required = systems.FieldByName(QStringLiteral("REQUIRED")).AsBoolean();
        }
        if (exams.Locate(QStringLiteral("CODE"), {r.ExamCode})) {
            r.ExamDesc = exams.FieldByName(QStringLiteral("DESC")).AsString();
            r.ExamKind = exams.FieldByName(QStringLiteral("EXAM_TYPE")).AsString();
            r.PrintOrder = exams.FieldByName(QStringLiteral("PRINT_ORD")).AsInteger();
            r.ShowNotRecorded = exams.FieldByName(QStringLiteral("SHOWNR")).AsBoolean();
        }
        records.append(r);
    }
    return records;
}

bool TWordListFile::Export(const QString &examCode, const QString &fileName)
{
    // The content is complete before the file is opened, so an error while reading the tables
    // leaves an existing file alone.
    const QByteArray bytes = EncodeWindows1252(Compose(ReadTemplate(examCode)));
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so
    // the early returns keep the previous file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int TWordListFile::Import(const QString &examCode, const QString &fileName)
{
    // The template goes under the examCode passed in; the exam code inside the file is not used,
    // so a list can be imported under another code.
    const QList<TWordListRecord> records =
        Parse(DecodeWindows1252(ReadFileToString(fileName)));
    ReplaceTemplate(examCode, records);
    return int(records.size());
}

void TWordListFile::ReplaceTemplate(const QString &examCode,
                                    const QList<TWordListRecord> &records)
{
    TFileForm &data = PracticeData();
    const QString exam = examCode.trimmed();
    TTable system;
    TTable systems;
    TTable exams;
    OpenClone(system, *data.System, QStringLiteral("VISIT"));
    // The EXAM index serves the deletion by exam; the cursor changes to CODE before the search for
    // single systems.
    OpenClone(systems, *data.SystemLookup, QStringLiteral("EXAM"));
    OpenClone(exams, *data.ExamLookup, QStringLiteral("CODE"));

    // Deletions and insertions share this transaction, which is committed only after the last
    // record is posted.
    TTransaction transaction(*data.Database());
    // Empties whatever range is set on the table. It goes back to the first row before each
    // deletion because the range shrinks under the cursor, and it would clear the whole table if
    // no range were set.
    const auto deleteAll = [](TTable &table) {
        while (!table.IsEmpty()) {
            table.First();
            table.Delete();
        }
    };
    exams.SetRange({ExactKey(exam)}, {ExactKey(exam)});
    deleteAll(exams);
    exams.CancelRange();
    // The exam's own systems must go before the insert loop, or its search would find the old rows
    // and keep their descriptions and order.
    systems.SetRange({ExactKey(exam)}, {ExactKey(exam)});
    deleteAll(systems);
    systems.CancelRange();
    systems.SetIndexName(QStringLiteral("CODE"));
    RangeTemplate(system, exam);
    deleteAll(system);
    system.CancelRange();

    // The exam fields repeat in every record, so the exam row is written once, from the first.
    bool examWritten = false;
    for (const TWordListRecord &r : records) {
        // With three words under one system, the first inserts the row and the other two find it.
        // A system left over from another exam is also found, and keeps its own description, order
        // and flags.
        if (!systems.Locate(QStringLiteral("CODE"), {r.SystemCode.trimmed()})) {
            systems.Insert();
            systems.FieldByName(QStringLiteral("CODE")).SetAsString(r.SystemCode.trimmed());
            systems.FieldByName(QStringLiteral("DESC")).SetAsString(r.SystemDesc);
            systems.FieldByName(QStringLiteral("EXAM")).SetAsString(exam);
            systems.FieldByName(QStringLiteral("SYS_ORDER")).SetAsInteger(r.SystemOrder);
            systems.FieldByName(QStringLiteral("SHOWNR")).SetAsBoolean(r.ShowNotRecorded);
            systems.FieldByName(QStringLiteral("REQUIRED")).SetAsBoolean(r.Required);
            systems.Post();
        }
        if (!examWritten) {
            exams.Insert();
            exams.FieldByName(QStringLiteral("CODE")).SetAsString(exam);
            exams.FieldByName(QStringLiteral("DESC")).SetAsString(r.ExamDesc);
            exams.FieldByName(QStringLiteral("EXAM_TYPE")).SetAsString(r.ExamKind);
            exams.FieldByName(QStringLiteral("PRINT_ORD")).SetAsInteger(r.PrintOrder);
            exams.FieldByName(QStringLiteral("SHOWNR")).SetAsBoolean(r.ShowNotRecorded);
            exams.Post();
            examWritten = true;
        }
        system.Insert();
        system.FieldByName(QStringLiteral("VISIT")).SetAsInteger(0);
        system.FieldByName(QStringLiteral("EXAM_TYPE")).SetAsString(exam);
        system.FieldByName(QStringLiteral("CODE")).SetAsString(r.SystemCode.trimmed());
        system.FieldByName(QStringLiteral("CATEGORY")).SetAsString(r.Category);
        // LINE takes the system's order, so words with the same system order share the same value.
        system.FieldByName(QStringLiteral("LINE")).SetAsInteger(r.SystemOrder);
        system.FieldByName(QStringLiteral("DESC")).SetAsString(r.Word);
        if (!r.Expanded.isEmpty())
            system.FieldByName(QStringLiteral("NOTES")).SetAsString(r.Expanded);
        system.Post();
    }
    transaction.Commit();
}
