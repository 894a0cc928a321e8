/*
 * Writes the patients as a comma-separated contact file, one line of quoted values per patient,
 * with a notes column gathered from related tables. Export walks its own clone of the patients
 * table, drops the rows that RecordMatches refuses and asks TNotesWriter for the last column. The
 * notes writer keeps further clones open for the whole run and moves them for each patient, so it
 * must be created before the loop. Filter rows pass through FilterFieldMatches, which picks a
 * text, number, logical or date comparison by the field's type. Failures to open, write or flush
 * the file leave as EDatabaseError.
 */
#include "exchange/patientcsvexport.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "exchange/delimitedexport.h"
#include "framework/dateroutines.h"
#include "framework/textroutines.h"
#include "reports/comparenumbers.h"

#include <QFile>

#include <memory>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The index name is set after the settings are copied and before Open, so the table opens in the
// order that the callers' FindKey and SetRange values are written for.
std::unique_ptr<TTable> Clone(TTable &shared, const QString &index)
{
    auto table = std::make_unique<TTable>();
    CloneTableSettings(*table, shared);
    table->SetIndexName(index);
    table->Open();
    return table;
}

QString Text(TTable &table, const QString &field)
{
    return table.FieldByName(field).AsString();
}

// An empty or invalid date gives an empty string, which lets the callers drop the date part of a
// line.
QString IsoDate(TTable &table, const QString &field)
{
    const QDate date = table.FieldByName(field).AsDate();
    return date.isValid() ? DateToISOText(date) : QString();
}

// Tests that the word found in the text has a separator on both sides. The blank added at each end
// gives a word at the very start or end a neighbour too. For "BACK PAIN" and "PAIN" the padded
// text has the word at 6, with blanks at 5 and 10, so it matches; "AIN" is found at 7 after a "P"
// and does not.
bool WholeWordAt(const QString &text, const QString &word)
{
    static const QString separators = QStringLiteral(" !\"#,-.:;?{}|");
    const QString padded = u' ' + text + u' ';
    const qsizetype at = word.isEmpty() ? -1 : padded.indexOf(word);
    // Covers an empty word, no match, and a match that takes in one of the added blanks, so both
    // neighbours read below exist.
    if (at < 1 || at + word.size() >= padded.size())
        return false;
    return separators.contains(padded[at - 1]) && separators.contains(padded[at + word.size()]);
}

// The value must arrive in upper case, since for equality and containment only the stored text is
// converted here. Less and greater compare as text, so "10" is less than "9". An operator outside
// 0 to 5 lets the record pass.
bool TextMatches(const QString &stored, int op, const QString &value)
{
    const QString text = stored.trimmed();
    switch (op) {
    case 0:
        return text.toUpper() == value;
    case 1:
        return text.toUpper() != value;
    case 2:
        return text.compare(value, Qt::CaseInsensitive) < 0;
    case 3:
        return text.compare(value, Qt::CaseInsensitive) > 0;
    case 4:
        return text.toUpper().contains(value);
    case 5:
        return WholeWordAt(text.toUpper(), value);
    default:
        return true;
    }
}

// Builds the notes column. It keeps a reference to the options, so they must outlive it, and it
// opens its tables once instead of once per patient.
class TNotesWriter
{
public:
    explicit TNotesWriter(const TPatientCsvOptions &options) : m_options(options)
    {
        TFileForm &data = PracticeData();
        m_contacts = Clone(*data.Contact, QStringLiteral("CODE"));
        m_diagnoses = Clone(*data.Diagnosis, QStringLiteral("CODE"));
        m_problems = Clone(*data.Problem, QStringLiteral("PATIENT"));
        m_medications = Clone(*data.Medication, QStringLiteral("PATIENT1"));
        m_lookup = Clone(*data.Lookup, QStringLiteral("KEY"));
    }

    // Starts with the chart number and adds the sections chosen in the options. A section opens
    // with an empty line and adds nothing at all when it finds no entry. The result holds line
    // breaks, so it stays one CSV value only when quoted.
    QString Notes(TTable &patient)
    {
        const QString code = Text(patient, QStringLiteral("CODE")).trimmed();
        QStringList lines{QStringLiteral("Chart: ") + code};
        if (m_options.Pharmacy)
            Company(lines, Text(patient, QStringLiteral("PHARMACY")),
                    QStringLiteral("Pharmacy: "));
        if (m_options.Insurance) {
            const char *titles[] = {"Primary Insurance: ", "Secondary Insurance: ",
                                    "Tertiary Insurance: "};
            // The field names count from 1 and the titles from 0: INS1_CODE goes with titles[0].
            for (int n = 1; n <= 3; ++n)
                Company(lines, Text(patient, QStringLiteral("INS%1_CODE").arg(n)),
                        QLatin1String(titles[n - 1]));
        }
        if (m_options.Diagnosis)
            Diagnoses(lines, patient);
        if (m_options.Problems)
            Problems(lines, code);
        if (m_options.Medications)
            Medications(lines, code);
        return lines.join(kCrLf) + kCrLf;
    }

private:
    void Company(QStringList &lines, const QString &code, const QString &title)
    {
        // An empty or unknown code adds neither title nor phone. The search also places m_contacts
        // on the row that the next statement reads.
        if (code.trimmed().isEmpty() || !m_contacts->FindKey({code.trimmed()}))
            return;
        lines << QString() << title + Text(*m_contacts, QStringLiteral("COMPANY"))
              << QStringLiteral("Phone: ") + Text(*m_contacts, QStringLiteral("PHONE"));
    }

    void Diagnoses(QStringList &lines, TTable &patient)
    {
        bool first = true;
        for (int n = 1; n <= 8; ++n) {
            const QString code = Text(patient, QStringLiteral("DIAG%1").arg(n)).trimmed();
            if (code.isEmpty() || !m_diagnoses->FindKey({code}))
                continue;
            // The heading waits for the first diagnosis that is found, so a patient whose eight
            // codes are empty or unknown gets no bare heading.
            if (first)
                lines << QString() << QStringLiteral("Permanent Diagonsis:");
            first = false;
            lines << Text(*m_diagnoses, QStringLiteral("DESC")).trimmed() + QStringLiteral(" (") +
                         Text(*m_diagnoses, QStringLiteral("CODE")).trimmed() + u')';
        }
    }

    void Problems(QStringList &lines, const QString &code)
    {
        bool first = true;
        TTable &problems = *m_problems;
        // Both bounds are the same pair, so the range holds one patient's problems. The code is
        // tested again in the loop, where problems with a RESOLVED value are also left out.
        problems.SetRange({QStringLiteral("P"), code}, {QStringLiteral("P"), code});
        for (problems.First(); !problems.Eof(); problems.Next()) {
            if (Text(problems, QStringLiteral("PATIENT")).trimmed() != code ||
                !problems.FieldByName(QStringLiteral("RESOLVED")).IsNull())
                continue;
            if (first)
                lines << QString() << QStringLiteral("Problem List:");
            first = false;
            QString line = Text(problems, QStringLiteral("DESC"));
            const QString onset = IsoDate(problems, QStringLiteral("DATE"));
            if (!onset.isEmpty())
                line += QStringLiteral(" - Date of Onset: ") + onset;
            // A critical problem is indented by four blanks and marked at the end: "Asthma"
            // without an onset date becomes "    Asthma (Critical)".
            if (Text(problems, QStringLiteral("CRITICAL")).trimmed() == u"Y")
                line = QStringLiteral("    ") + line + QStringLiteral(" (Critical)");
            lines << line;
        }
    }

    void Medications(QStringList &lines, const QString &code)
    {
        bool first = true;
        TTable &meds = *m_medications;
        // This index takes the patient first and the chronic mark second, the reverse of the
        // problem range, where the patient's code comes second.
        meds.SetRange({code, QStringLiteral("Y")}, {code, QStringLiteral("Y")});
        for (meds.First(); !meds.Eof(); meds.Next()) {
            if (Text(meds, QStringLiteral("PATIENT")).trimmed() != code ||
                Text(meds, QStringLiteral("CHRONIC")).trimmed() != u"Y")
                continue;
            if (first)
                lines << QString() << QStringLiteral("Chronic Medications:");
            first = false;
            // A medication missing from the lookup file is named by its own code.
            const QString medCode = Text(meds, QStringLiteral("MED_CODE"));
            QString line = m_lookup->FindKey({QStringLiteral("15"), medCode.trimmed()})
                               ? Text(*m_lookup, QStringLiteral("DESC1"))
                               : medCode;
            const QString start = IsoDate(meds, QStringLiteral("START_DATE"));
            if (!start.isEmpty())
                line += QStringLiteral(" - Start Date: ") + start;
            lines << line;
        }
    }

    const TPatientCsvOptions &m_options;
    std::unique_ptr<TTable> m_contacts, m_diagnoses, m_problems, m_medications, m_lookup;
};

// The length is compared in UTF-8 bytes, not characters, as "é" is one character but two bytes.
void Write(QFile &file, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        throw EDatabaseError(file.errorString());
}

} // namespace

// The 14 names must keep the order and number of the values built in Export: the last name, the 11
// fields of its loop, the birthday and the notes.
const QString TPatientCsvExport::Header = QStringLiteral(
    "Last Name,First Name,Middle,Home Phone,Mobile Phone,Business Phone,E-mail Address,"
    "Home Street,Home Street 2,Home City,Home State,Home Postal Code,Birthday,Notes");

bool FilterFieldMatches(TTable &table, const QString &fieldName, int op, const QString &value)
{
    TField field = table.FindField(fieldName.trimmed());
    // A field name the table does not have lets the record pass, so such a row filters nothing.
    if (!field.IsValid())
        return true;
    switch (field.Def().Kind) {
    case TFieldKind::Char:
    case TFieldKind::Memo:
        return TextMatches(field.AsString(), op, value);
    case TFieldKind::Integer: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        // Text that is not a number is compared as 0, here and for decimal fields.
        return CompareNumbers(op, field.AsInteger(), ok ? number : 0);
    }
    case TFieldKind::Numeric: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return CompareNumbers(op, field.AsDecimal().ToString().toDouble(), ok ? number : 0);
    }
    case TFieldKind::Logical:
        return field.AsBoolean() == IsTruthWord(value);
    case TFieldKind::Date: {
        const QDate date = field.AsDate();
        // More than five characters are read as a full date; anything shorter compares month and
        // day in any year, which suits birthdays. A missing date counts as 0.
        if (value.size() > 5) {
            const QDate wanted = TextToDate(value);
            return CompareNumbers(op, date.isValid() ? date.toJulianDay() : 0,
                                  wanted.isValid() ? wanted.toJulianDay() : 0);
        }
        QString monthDay = value;
        for (QChar separator : {u'/', u'-', u'.'})
            monthDay.remove(separator);
        // Month and day need two digits each. "03/15" becomes "0315" and then 3 * 100 + 15 = 315,
        // the number a date of 15 March gives in any year.
        const int wanted = monthDay.left(2).toInt() * 100 + monthDay.mid(2, 2).toInt();
        return CompareNumbers(op, date.isValid() ? date.month() * 100 + date.day() : 0, wanted);
    }
    default:
        return true;
    }
}

bool TPatientCsvExport::RecordMatches(TTable &patients) const
{
    for (const TCsvFilterRow &row : Filters) {
        // The file word is compared without blanks or case. Rows for another file or without a
        // field are skipped, so an empty filter list lets every patient pass.
        if (row.File.simplified().remove(u' ').toUpper() != u"PATIENT" ||
            row.Field.trimmed().isEmpty())
            continue;
        const QString value = row.Value.trimmed().toUpper().left(20);
        if (!FilterFieldMatches(patients, row.Field.left(20), row.Operator, value))
            return false;
    }
    return true;
}

int TPatientCsvExport::Export(const QString &path)
{
    QFile file(path);
    // Opened before the tables, so a bad path fails early. Truncation empties an existing file at
    // this point, even if the run is then cancelled.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDatabaseError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    auto patients = Clone(*PracticeData().Patient, QStringLiteral("CODE"));
    TNotesWriter notes(Options);
    Write(file, Header + kCrLf);
    int count = 0;
    for (patients->First(); !patients->Eof(); patients->Next()) {
        if (Cancelled && Cancelled())
            break;
        const QString code = Text(*patients, QStringLiteral("CODE")).trimmed();
        if (code == u"0" || !RecordMatches(*patients))
            continue;
        // The code follows the last name in the same value, as in "Smith (12)".
        QStringList values{Text(*patients, QStringLiteral("LASTNAME")) + QStringLiteral(" (") +
                           code + u')'};
        for (const char *name : {"FIRSTNAME", "MIDDLE", "PHONE_HOME", "PHONE_CELL", "PHONE",
                                 "EMAIL", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP"})
            values << Text(*patients, QLatin1String(name));
        values << IsoDate(*patients, QStringLiteral("BIRTHDATE")) << notes.Notes(*patients);
        for (QString &value : values)
            value = CsvQuote(value);
        Write(file, values.join(u',') + kCrLf);
        ++count;
    }
    // QFile buffers its writes, so a full disk may show only here; the count is returned after the
    // flush has succeeded.
    if (!file.flush())
        throw EDatabaseError(file.errorString());
    return count;
}
