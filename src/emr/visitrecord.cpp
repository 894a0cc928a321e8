/*
 * Renders visits as a plain-text record, handing it line by line to the caller's sink. Open makes
 * a set of cursors, WriteVisit or WriteRange places the visit cursor, and RenderCurrentVisit
 * checks provider and patient before calling the section writers in their printed order. The
 * writers share m_c, m_sink and m_patient, so they work only between Open and Close and after the
 * patient has been found. Most of them look for something to print before writing a heading, and
 * they narrow shared cursors by ranges that have to be lifted where another reader seeks on the
 * same cursor.
 */
#include "emr/visitrecord.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/referencetableloader.h"
#include "data/tableservices.h"
#include "emr/growthpercentiles.h"
#include "emr/guidancerules.h"
#include "emr/recordtext.h"
#include "framework/dateroutines.h"


#include <cmath>

namespace {

const QString SeparatorLine = QStringLiteral("-----------");
const QString Indent = QStringLiteral("    ");

TField Field(TTable &table, const QString &name)
{
    return table.FieldByName(name);
}

// A text field as the table returns it (fixed-width texts come without trailing blanks).
QString Raw(TTable &table, const QString &name)
{
    return table.FieldByName(name).AsString();
}

QString Trimmed(TTable &table, const QString &name)
{
    return Raw(table, name).trimmed();
}

QString ShortDate(const QDate &date)
{
    return date.isValid() ? date.toString(ShortDateFormat) : QString();
}

// "%-n.ns": cut or padded with blanks to n characters.
QString Column(const QString &text, int width)
{
    return text.left(width).leftJustified(width, u' ');
}

} // namespace

// ---------------------------------------------------------------------------------------

QString SectionOptions(const QString &options)
{
    // Padding to 250 characters guarantees that each position FromOptions reads exists, however
    // short the stored text is.
    QString o = options.leftJustified(250, u' ');
    // Zero-based 57 to 68 are the positions 58 to 69. When they are all blank they are filled with
    // X, so options never chosen print the main sections; one X among them is enough to keep the
    // choice as stored. Positions 86, 87, 91 and 92 lie outside and stay off unless marked.
    if (o.mid(57, 12).trimmed().isEmpty())
        o.replace(57, 12, QString(12, u'X'));
    return o;
}

TVisitRecordSections TVisitRecordSections::FromOptions(const QString &options)
{
    const QString o = SectionOptions(options);
    // Positions are counted from 1, and a capital X alone switches a section on.
    const auto on = [&o](int n) { return o.at(n - 1) == u'X'; };
    TVisitRecordSections s;
    s.Complaint = on(58);
    s.Vitals = on(59);
    s.WellHistory = on(60);
    s.Guidance = on(61);
    s.Physical = on(62);
    s.Dx = on(63);
    s.Assess = on(64);
    s.Plan = on(65);
    s.CPT = on(66);
    s.Notes = on(67);
    s.SocHist = on(86);
    s.FamHist = on(87);
    s.Allergy = on(91);
    s.Problem = on(92);
    return s;
}

// ---------------------------------------------------------------------------------------

void TVisitRecordCursors::OpenClone(TTable &cursor, TTable *source, const char *index)
{
    CloneTableSettings(cursor, *source);
    // The index is named before the cursor opens, so that the first seek already runs in the right
    // order.
    cursor.SetIndexName(QLatin1String(index));
    // Each reader finds its rows by key at once.
    OpenToSeek(cursor);
}

TVisitRecordCursors::TVisitRecordCursors()
{
    // FileForm has to exist, with its tables created, before a set of cursors is constructed.
    TFileForm &data = *FileForm;
    OpenClone(Patient, data.Patient, "CODE");
    OpenClone(Contact, data.Contact, "CODE");
    OpenClone(Firm, data.Firm, "");
    OpenClone(Employee, data.Employee, "EMPLOYEE");
    OpenClone(Lookup, data.Lookup, "KEY");
    // A second cursor on the Lookup table: WriteExam walks this one while it ranges the other
    // inside the loop, so neither loses its place.
    OpenClone(VisitType, data.Lookup, "ENCOUNTER");
    OpenClone(System, data.System, "VISIT");
    OpenClone(SystemLookup, data.SystemLookup, "EXAM");
    OpenClone(Guidance, data.Guidance, "VISIT");
    OpenClone(Problem, data.Problem, "PATIENT");
    OpenClone(Labs, data.Labs, "VISIT");
    OpenClone(Diagnosis, data.Diagnosis, "CODE");
    OpenClone(Code, data.Code, "CODE");
    OpenClone(Notes, data.NotesHistory, "VISIT");
    // The answers of the two reference opens are not looked at here; WriteGuidance tests for
    // itself whether Guide is active.
    OpenReference(Chart, QStringLiteral("chart.adt"), QStringLiteral("MASTER"));
    OpenReference(Guide, QStringLiteral("aguide.adt"), QStringLiteral("MASTER"));
}

bool TVisitRecordCursors::OpenReference(TTable &cursor, const QString &name,
                                        const QString &index)
{
    // The open reads a first row that no reader keeps.
    const TOneRowReads oneRow(cursor);
    return OpenReferenceTable(cursor, name, index);
}

// ---------------------------------------------------------------------------------------

struct TVisitRecordWriter::TCursors : TVisitRecordCursors
{
    // Added to the reading cursors because the writer moves through the visits itself and switches
    // this cursor's index for a date range.
    TTable Visit;
};

// Constructor and destructor are defined here, where TCursors is a complete type, as destroying
// the object m_c owns requires.
TVisitRecordWriter::TVisitRecordWriter() = default;
TVisitRecordWriter::~TVisitRecordWriter() = default;

void TVisitRecordWriter::Open()
{
    m_c = std::make_unique<TCursors>();
    TCursors::OpenClone(m_c->Visit, FileForm->Visit, "VISIT");
}

// Drops the cursors and the sink together; line writing needs a new Open and a new sink
// afterwards.
void TVisitRecordWriter::Close()
{
    m_c.reset();
    m_sink = nullptr;
}

bool TVisitRecordWriter::ProviderInRange(const QString &provider, const QString &first,
                                         const QString &second)
{
    const QString code = provider.toUpper();
    const QString low = first.trimmed().toUpper();
    const QString high = second.trimmed().toUpper();
    // Bounds are inclusive and compared as upper-case text. An empty low bound excludes nobody and
    // an empty high bound sets no limit. From AB to CD, "cd" passes, while CDE sorts after CD and
    // is left out.
    if (code < low)
        return false;
    return high.isEmpty() || code <= high;
}

bool TVisitRecordWriter::WriteVisit(qint64 visitRecordNo, const TLineSink &sink)
{
    Open();
    m_sink = sink;
    bool written = false;
    // False means that no line was written: the number was below 1, the row was not found, or
    // RenderCurrentVisit turned the visit down for its provider or patient.
    if (visitRecordNo >= 1 && GotoRecordNumber(m_c->Visit, visitRecordNo))
        written = RenderCurrentVisit();
    Close();
    return written;
}

int TVisitRecordWriter::WriteRange(const TLineSink &sink)
{
    Open();
    m_sink = sink;
    TTable &visit = m_c->Visit;
    // Open leaves the cursor on VISIT; the date range needs the DATE order, which also sets the
    // order of the records written.
    visit.SetIndexName(QStringLiteral("DATE"));
    // Without a first date the start key stays empty and the range begins at the first row;
    // without a last date it runs to the end of the year 9999.
    QVariantList start;
    if (Date1.isValid())
        start << Date1;
    // Every patient of the last day belongs to the range, whatever the code's case.
    visit.SetRange(start, {Date2.isValid() ? Date2 : QDate(9999, 12, 31)});
    int count = 0;
    // RenderCurrentVisit answers true for a visit it wrote, which adds one; visits passed over add
    // nothing.
    for (visit.First(); !visit.Eof(); visit.Next())
        count += RenderCurrentVisit();
    Close();
    return count;
}

QString TVisitRecordWriter::VisitText(qint64 visitRecordNo)
{
    // Every line gets a line break, the last one included. A visit that cannot be written leaves
    // the text empty.
    QString text;
    WriteVisit(visitRecordNo, [&text](const QString &line) {
        text += line;
        text += QStringLiteral("\r\n");
    });
    return text;
}

void TVisitRecordWriter::Line(const QString &text)
{
    // The member writers reach the sink through here, so the conversion to Windows-1252 text
    // applies to the record as a whole.
    m_sink(Windows1252Text(text));
}

void TVisitRecordWriter::Separator()
{
    Line(SeparatorLine);
}

void TVisitRecordWriter::MemoLines(const QString &text, const QString &indent)
{
    // The text is wrapped first and indented afterwards, so an indented line can be longer than
    // the wrap width by the indent.
    for (const QString &line : WrapMemoLines(text))
        Line(indent + line);
}

// ---------------------------------------------------------------------------------------
// Pieces

QString TVisitRecordWriter::AgeText(int years, int months, int days)
{
    // Days are shown only below one full month. 2 years 3 months gives "2 Years, 3 Months", 2
    // years 0 months gives "2 Years", and 0, 0, 12 gives "12 Days".
    if (years * 12 + months != 0) {
        QString text;
        if (years != 0)
            text = QStringLiteral("%1 Years").arg(years);
        if (!text.isEmpty() && months != 0)
            text += QStringLiteral(", ");
        if (months != 0)
            text += QStringLiteral("%1 Months").arg(months);
        return text;
    }
    return QStringLiteral("%1 Days").arg(days);
}

QString TVisitRecordWriter::HistoryTemplateCode(int months)
{
    // Ordered from the oldest band down, as the first lower bound reached decides: 30 months
    // passes over 36 and gives HIST024, 170 gives HIST204, and 0 or 1 falls through to HIST001.
    static const std::pair<int, const char *> bands[] = {
        {168, "HIST204"}, {108, "HIST108"}, {84, "HIST084"}, {72, "HIST072"},
        {60, "HIST060"},  {48, "HIST048"},  {36, "HIST036"}, {24, "HIST024"},
        {18, "HIST018"},  {15, "HIST015"},  {12, "HIST012"}, {9, "HIST009"},
        {6, "HIST006"},   {4, "HIST004"},   {2, "HIST002"}};
    for (const auto &[from, code] : bands)
        if (months >= from)
            return QLatin1String(code);
    return QStringLiteral("HIST001");
}

QString TVisitRecordWriter::TimeText(const QDate &date, int hhmm)
{
    const int hours = hhmm / 100;
    const int minutes = hhmm % 100;
    // Hours 0 and 12 both become 12: 30 reads 12:30 AM, 1215 reads 12:15 PM and 1330 reads 01:30
    // PM.
    int clock = hours % 12;
    if (clock == 0)
        clock = 12;
    return ShortDate(date)
           + QStringLiteral(" - %1:%2%3")
                 .arg(clock, 2, 10, QLatin1Char('0'))
                 .arg(minutes, 2, 10, QLatin1Char('0'))
                 .arg(hours < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString TVisitRecordWriter::NumberText(TTable &table, const QString &field)
{
    const TField f = table.FieldByName(field);
    if (f.IsNull())
        return QString();
    // Formats with the decimals the field declares, then drops trailing zeros: with two decimals,
    // 98.60 becomes 98.6 and 70.00 becomes 70.
    QString text = QString::number(f.AsFloat(), 'f', std::max(0, f.Def().Decimals));
    // The test for a point protects whole numbers; without it, 100 from a field without decimals
    // would be cut to 1.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString TVisitRecordWriter::ProviderName(const QString &code)
{
    return ProviderName(m_c->Employee, code);
}

QString TVisitRecordWriter::ProviderName(TTable &employee, const QString &code)
{
    // Moves the employee cursor it is given. An empty code or one not on file yields an empty
    // name, so the caller's label is printed alone.
    if (code.isEmpty() || !employee.FindKey({code}))
        return QString();
    const QString middle = Trimmed(employee, QStringLiteral("MIDDLE"));
    return Trimmed(employee, QStringLiteral("LASTNAME")) + QStringLiteral(", ")
           + Trimmed(employee, QStringLiteral("FIRSTNAME")) + u' ' + middle
           + (middle.isEmpty() ? QString() : QStringLiteral("."));
}

QString TVisitRecordWriter::GuidanceTypeHeading(const QString &type)
{
    if (type == QLatin1String("DIET"))
        return QStringLiteral("Diet:");
    if (type == QLatin1String("DEV"))
        return QStringLiteral("Development:");
    if (type == QLatin1String("SAFETY"))
        return QStringLiteral("Safety:");
    if (type == QLatin1String("MEDED"))
        return QStringLiteral("Medical Education:");
    // A type without a heading of its own is shown by its code, so new types in the guide still
    // get a title.
    return type + u':';
}

// ---------------------------------------------------------------------------------------
// One visit

bool TVisitRecordWriter::RenderCurrentVisit()
{
    TTable &visit = m_c->Visit;
    // Both tests come before the first line is written, so a visit that is turned down leaves
    // nothing in the sink.
    if (!ProviderInRange(Raw(visit, QStringLiteral("EMPLOYEE")), Provider1, Provider2))
        return false;
    TTable &patient = m_c->Patient;
    // Kept in the member because the history, exam, problem, laboratory and note readers use it as
    // part of their keys.
    m_patient = Raw(visit, QStringLiteral("PATIENT"));
    if (!patient.FindKey({m_patient}))
        return false;

    const qint64 visitNumber = Field(visit, QStringLiteral("VISIT")).AsInteger();
    const QDate born = Field(patient, QStringLiteral("BIRTHDATE")).AsDate();
    const QDate dateIn = Field(visit, QStringLiteral("DATE_IN")).AsDate();
    int years = 0, months = 0, days = 0;
    // Without a birth date the age stays 0, which selects the HIST001 template and the age group
    // of a newborn.
    if (born.isValid())
        DateDiffYMD(false, years, months, days, born, dateIn);
    const int wholeMonths = years * 12 + months;
    // Days count as thirtieths of a month for the growth charts: 1 year, 2 months and 15 days is
    // 14.5. The history template and the guidance go by whole months.
    const double ageMonths = wholeMonths + days / 30.0;

    WriteHead(visit, patient);
    const TVisitRecordSections &s = Sections;
    if (s.Complaint) {
        // This separator is written even when the complaint is blank, whereas the plan writes its
        // own only when there is text.
        Separator();
        const QStringList lines = WrapMemoLines(Raw(visit, QStringLiteral("COMPLAINT")).trimmed());
        if (!lines.isEmpty()) {
            Line(QStringLiteral("CHIEF COMPLAINT:"));
            for (const QString &line : lines)
                Line(line);
        }
    }
    if (s.Vitals) {
        Separator();
        Line(QStringLiteral("VITALS:"));
        WriteVitals(visit, Raw(patient, QStringLiteral("SEX")), ageMonths);
    }
    if (s.WellHistory)
        WriteHistorySection(HistoryTemplateCode(wholeMonths), QStringLiteral("PATIENT HISTORY:"));
    if (s.Physical)
        WriteExam(visitNumber);
    if (s.Guidance)
        WriteGuidance(visitNumber, Guidance::AgeGroupCode(Guidance::AgeGroupItem(wholeMonths)));
    if (s.Problem)
        WriteProblemList(QStringLiteral("P"), QStringLiteral("PROBLEM LIST:"));
    if (s.Allergy)
        WriteProblemList(QStringLiteral("A"), QStringLiteral("ALLERGY LIST:"));
    if (s.SocHist)
        WriteHistorySection(QStringLiteral("SOCIAL"), QStringLiteral("SOCIAL HISTORY:"));
    if (s.FamHist)
        WriteHistorySection(QStringLiteral("FAMILY"), QStringLiteral("FAMILY HISTORY:"));
    if (s.Dx)
        WriteDiagnostics(visit);
    // The pattern names the visit's numbered slots, which are looked up in the cursor passed
    // along; WriteCodes serves diagnoses and procedures alike this way.
    if (s.Assess)
        WriteCodes(visit, "DIAG%1", m_c->Diagnosis, QStringLiteral("ASSESSMENTS:"), QString());
    if (s.Plan) {
        const QStringList lines = WrapMemoLines(Raw(visit, QStringLiteral("PLAN")).trimmed());
        if (!lines.isEmpty()) {
            Separator();
            Line(QStringLiteral("PLAN:"));
            for (const QString &line : lines)
                Line(Indent + line);
        }
    }
    if (s.CPT)
        WriteCodes(visit, "CPT%1", m_c->Code, QStringLiteral("PROCEDURES:"), Indent);
    if (s.Notes)
        WriteNotes(visitNumber);
    return true;
}

void TVisitRecordWriter::WriteHead(TTable &visit, TTable &patient)
{
    Line(QStringLiteral("PATIENT VISIT RECORD"));
    Separator();

    const QString location = Raw(visit, QStringLiteral("LOCATION"));
    TTable &contact = m_c->Contact;
    // A visit's location is first taken as an address-file code. If it is blank or not on file,
    // the practice's own row heads the record. place then points at the table used, so the address
    // lines below are the same for both.
    const bool atContact = !location.trimmed().isEmpty() && contact.FindKey({location});
    TTable *place = &contact;
    QString name;
    if (atContact) {
        name = Raw(contact, QStringLiteral("COMPANY"));
    } else {
        place = &m_c->Firm;
        // Firm is opened without a named index and is not searched by key; its first row is the
        // one used.
        place->First();
        name = Raw(*place, QStringLiteral("NAME"));
    }
    const auto address = [](TTable &t) {
        return Raw(t, QStringLiteral("ADDRESS1")) + u' ' + Raw(t, QStringLiteral("ADDRESS2"));
    };
    const auto city = [](TTable &t) {
        return Raw(t, QStringLiteral("CITY")) + QStringLiteral(", ")
               + Raw(t, QStringLiteral("STATE")) + QStringLiteral("  ")
               + Raw(t, QStringLiteral("ZIP"));
    };
    Line(name);
    Line(address(*place));
    Line(city(*place));
    Line(Raw(*place, QStringLiteral("PHONE")));
    Separator();

    const QString middle = Trimmed(patient, QStringLiteral("MIDDLE"));
    Line(QStringLiteral("PATIENT NAME: ") + Raw(patient, QStringLiteral("FIRSTNAME"))
         + (middle.isEmpty() ? QString() : u' ' + middle + u'.') + u' '
         + Raw(patient, QStringLiteral("LASTNAME")));
    Line(QStringLiteral("PATIENT ID: ") + Raw(patient, QStringLiteral("CODE")));
    TTable &lookup = m_c->Lookup;
    // The location's description comes from the Lookup rows of type "6", apart from the address
    // file above; the line is left out when there is none.
    if (!location.trimmed().isEmpty() && lookup.FindKey({QStringLiteral("6"), location}))
        Line(QStringLiteral("LOCATION: ") + Raw(lookup, QStringLiteral("DESC1")));
    Line(address(patient));
    Line(city(patient));
    Separator();

    Line(QStringLiteral("Date/Time In: ")
         + TimeText(Field(visit, QStringLiteral("DATE_IN")).AsDate(),
                    int(Field(visit, QStringLiteral("TIME_IN")).AsInteger())));
    // A visit not yet checked out has no valid DATE_OUT; its label is then printed without a time.
    const QDate out = Field(visit, QStringLiteral("DATE_OUT")).AsDate();
    Line(QStringLiteral("Date/Time Out: ")
         + (out.isValid()
                ? TimeText(out, int(Field(visit, QStringLiteral("TIME_OUT")).AsInteger()))
                : QString()));
    const QDate born = Field(patient, QStringLiteral("BIRTHDATE")).AsDate();
    Line(QStringLiteral("Birth Date: ") + ShortDate(born));
    // The age line is left out without a birth date, as no difference can be worked out.
    if (born.isValid()) {
        int years = 0, months = 0, days = 0;
        DateDiffYMD(false, years, months, days, born,
                    Field(visit, QStringLiteral("DATE_IN")).AsDate());
        Line(QStringLiteral("Age at Visit: ") + AgeText(years, months, days));
    }
    Separator();

    Line(QStringLiteral("Attending Provider: ")
         + ProviderName(Raw(visit, QStringLiteral("EMPLOYEE"))));
    Line(QStringLiteral("Vitals Recorded By: ")
         + ProviderName(Raw(visit, QStringLiteral("VITALS"))));
    Line(QStringLiteral("Accompanied By: ") + Raw(visit, QStringLiteral("ACCOMP")));
}

void TVisitRecordWriter::WriteVitals(TTable &visit, const QString &sex, double ageMonths)
{
    for (const QString &line : VitalsLines(visit, m_c->Chart, sex, ageMonths))
        Line(line);
}

QStringList TVisitRecordWriter::VitalsLines(TTable &visit)
{
    // The empty sex and the age of 0 are never read, because without a chart no percentile is
    // looked up.
    return VitalsLines(visit, nullptr, QString(), 0);
}

QStringList TVisitRecordWriter::VitalsLines(TTable &visit, TTable &chart, const QString &sex,
                                            double ageMonths)
{
    return VitalsLines(visit, &chart, sex, ageMonths);
}

QStringList TVisitRecordWriter::VitalsLines(TTable &visit, TTable *chart, const QString &sex,
                                            double ageMonths)
{
    // No chart: no percentile after the measure.
    const auto place = [chart, &sex, ageMonths](TGrowthLookup lookup, double measure) {
        return chart ? PercentilePlaceText(lookup, *chart, sex, ageMonths, measure) : QString();
    };
    QStringList lines;
    // Hides the member of the same name on purpose of scope: inside this function a line goes into
    // the list and not to the sink, so the texts can be had without a writer being open.
    const auto Line = [&lines](const QString &text) { lines.append(text); };
    const auto value = [&visit](const char *name) {
        return NumberText(visit, QLatin1String(name));
    };
    const auto number = [&visit](const char *name) {
        return Field(visit, QLatin1String(name)).AsFloat();
    };

    // Values within 0.001 of zero count as not recorded, which avoids comparing floating-point
    // numbers for equality.
    if (std::fabs(number("HT_IN")) <= 0.001) {
        Line(QStringLiteral("Height: (Not Recorded)"));
    } else {
        // The percentile uses the inches times 2.54, not the stored HT_CM that is printed: 40 in
        // is looked up as 101.6 cm.
        Line(QStringLiteral("Height: ") + value("HT_IN") + QStringLiteral("in , ") + value("HT_CM")
             + QStringLiteral("cm  ")
             + place(StatureForAgePercentile, number("HT_IN") * 2.54));
    }

    if (std::fabs(number("WT_KGS")) <= 0.001) {
        Line(QStringLiteral("Weight: (Not Recorded)"));
    } else {
        const qint64 pounds = Field(visit, QStringLiteral("WT_LBS")).AsInteger();
        const qint64 ounces = Field(visit, QStringLiteral("WT_OZS")).AsInteger();
        // WT_KGS decides whether a weight was recorded and is the figure printed, but the
        // percentile is taken from pounds and ounces: 20 lbs 8 ozs is 20.5 × 0.45359237, about
        // 9.30 kg.
        const double kilograms = (double(pounds) + double(ounces) / 16.0) * 0.45359237;
        Line(QStringLiteral("Weight: ") + value("WT_LBS") + QStringLiteral(" lbs")
             + (ounces >= 1 ? u' ' + value("WT_OZS").trimmed() + QStringLiteral(" ozs")
                            : QString())
             + QStringLiteral(", ") + value("WT_KGS") + QStringLiteral(" kgs  ")
             + place(WeightForAgePercentile, kilograms));
    }

    // Unlike height and weight, a missing head circumference gives no line at all.
    if (std::fabs(number("HC_IN")) > 0.001)
        Line(QStringLiteral("Head Circ: ") + value("HC_IN") + QStringLiteral("in , ")
             + value("HC_CM") + QStringLiteral("cm  ")
             + place(HeadCircumferenceForAgePercentile, number("HC_CM")));

    const auto labelled = [&Line](const QString &label, const QString &text) {
        Line(label + (text.isEmpty() ? QStringLiteral("(Not Recorded)") : text));
    };
    // TEMP_F alone decides whether a temperature was recorded; TEMP_C is then printed as it
    // stands. BP_SYST does the same for the blood pressure.
    labelled(QStringLiteral("Temperature: "),
             value("TEMP_F").isEmpty()
                 ? QString()
                 : value("TEMP_F") + QStringLiteral("F, ") + value("TEMP_C") + u'C');
    labelled(QStringLiteral("Blood Pressure: "),
             value("BP_SYST").isEmpty()
                 ? QString()
                 : value("BP_SYST") + QStringLiteral(" / ") + value("BP_DIAS"));
    labelled(QStringLiteral("Respirations: "), value("RESP"));
    labelled(QStringLiteral("Pulse: "), value("PULSE"));

    // The first reading opens the block: with PO1_SAT null, readings 2 to 4 are not looked at.
    // Within the block, a later reading without a saturation is skipped.
    if (!Field(visit, QStringLiteral("PO1_SAT")).IsNull()) {
        Line(SeparatorLine);
        Line(QStringLiteral("PULSE OXIMETRY:"));
        for (int n = 1; n <= 4; ++n) {
            const QString prefix = QStringLiteral("PO%1_").arg(n);
            if (Field(visit, prefix + QStringLiteral("SAT")).IsNull())
                continue;
            Line(QStringLiteral("Sat: ") + NumberText(visit, prefix + QStringLiteral("SAT")));
            Line(QStringLiteral("Inhaled: ") + Raw(visit, prefix + QStringLiteral("INH")));
            Line(QStringLiteral("Respirations: ") + Raw(visit, prefix + QStringLiteral("RESP")));
            Line(QStringLiteral("Time: ") + Raw(visit, prefix + QStringLiteral("TIME")));
            Line(QStringLiteral("Treated: ")
                 + (Field(visit, prefix + QStringLiteral("TREAT")).AsBoolean()
                        ? QStringLiteral("Yes")
                        : QStringLiteral("No")));
            Line(QStringLiteral("."));
        }
    }
    return lines;
}

void TVisitRecordWriter::WriteHistorySection(const QString &templateCode, const QString &heading)
{
    TTable &items = m_c->SystemLookup;
    TTable &system = m_c->System;
    const QString exam = templateCode.trimmed().toUpper();
    // The items are ranged by the template code in upper case, while the answers are sought by the
    // code as it was passed in.
    items.SetRange({exam}, {exam});
    const auto answerFound = [&]() {
        // The key starts with visit 0, so the answers are those kept for the patient and not for
        // one visit. A hit leaves system on the answer's row, from which the notes are read
        // afterwards.
        return system.FindKey({0, m_patient, templateCode, Raw(items, QStringLiteral("CODE"))});
    };
    bool any = false;
    // A first pass that stops at the first answer; a template without any answer prints neither
    // separator nor heading.
    for (items.First(); !items.Eof() && !any; items.Next())
        any = answerFound();
    if (any) {
        Separator();
        Line(heading);
        for (items.First(); !items.Eof(); items.Next()) {
            // The search has to come before the read, since it places system on the row whose
            // NOTES are taken.
            const QString answer = answerFound() ? Raw(system, QStringLiteral("NOTES"))
                                                 : QStringLiteral("(Not Recorded)");
            const QString desc = Trimmed(items, QStringLiteral("DESC"));
            // A description beginning with "-" is a question and gets its answer after a column of
            // 40 characters; other descriptions are printed alone as subheadings.
            if (desc.startsWith(u'-'))
                Line(Column(desc, 40) + u' ' + answer);
            else
                Line(desc);
        }
    }
    // The cursor also serves the other history sections, which set ranges of their own.
    items.CancelRange();
}

void TVisitRecordWriter::WriteExam(qint64 visitNumber)
{
    TTable &types = m_c->VisitType;
    TTable &lookup = m_c->Lookup;
    TTable &system = m_c->System;
    // The outer loop takes the Lookup rows of type "9" as exams; the inner one takes those of type
    // "12" as the body systems of an exam, matched by DESC2.
    types.SetRange({QStringLiteral("9")}, {QStringLiteral("9")});
    for (types.First(); !types.Eof(); types.Next()) {
        const QString exam = Trimmed(types, QStringLiteral("CODE"));
        // DESC2 is compared exactly with the upper-case code, while the search for findings uses
        // the code as stored.
        const QString key = exam.toUpper();
        struct TSystem
        {
            QString Desc;
            bool Recorded;
            QString Notes;
        };
        // The systems are gathered before anything is printed, because the heading depends on
        // whether at least one of them has a finding. Once one has, the systems without findings
        // are listed too.
        QList<TSystem> systems;
        bool anyRecorded = false;
        lookup.SetRange({QStringLiteral("12")}, {QStringLiteral("12")});
        for (lookup.First(); !lookup.Eof(); lookup.Next()) {
            if (Trimmed(lookup, QStringLiteral("DESC2")) != key)
                continue;
            const bool recorded = system.FindKey(
                {visitNumber, m_patient, exam, Raw(lookup, QStringLiteral("CODE"))});
            anyRecorded = anyRecorded || recorded;
            // The notes are copied now, since the next search moves system to another row.
            systems.append({Trimmed(lookup, QStringLiteral("DESC1")), recorded,
                            recorded ? Raw(system, QStringLiteral("NOTES")) : QString()});
        }
        // WriteHead seeks location rows of type "6" on this same cursor for the next visit, which
        // a range left on type "12" would hide.
        lookup.CancelRange();
        if (!anyRecorded)
            continue;
        Separator();
        Line(Raw(types, QStringLiteral("DESC1")) + u':');
        for (const TSystem &s : std::as_const(systems)) {
            Line(s.Desc + u':');
            // A finding stored with blank notes reads the same as one that was never recorded.
            if (!s.Notes.trimmed().isEmpty())
                MemoLines(s.Notes, Indent);
            else
                Line(Indent + QStringLiteral("(Not Recorded)"));
        }
    }
    types.CancelRange();
}

void TVisitRecordWriter::WriteGuidance(qint64 visitNumber, quint16 age)
{
    TTable &guide = m_c->Guide;
    // The guide is a reference table that may not have opened; the section is then left out
    // without a message.
    if (!guide.Active())
        return;
    TTable &marks = m_c->Guidance;
    guide.SetRange({QStringLiteral("Y"), age}, {QStringLiteral("Y"), age});
    const auto reviewed = [&]() {
        // An item counts as reviewed when a row exists for this visit, age group and sequence
        // number; no field of that row is read.
        return marks.FindKey(
            {visitNumber, age, Field(guide, QStringLiteral("SEQUENCE")).AsInteger()});
    };
    bool any = false;
    // Looks for one reviewed item that has a text. A mark on an item with a blank description does
    // not bring the section up.
    for (guide.First(); !guide.Eof() && !any; guide.Next())
        any = !Trimmed(guide, QStringLiteral("DESC")).isEmpty() && reviewed();
    if (!any)
        return;
    Separator();
    Line(QStringLiteral("ANTICIPATORY GUIDANCE:"));
    QString previous;
    bool first = true;
    for (guide.First(); !guide.Eof(); guide.Next()) {
        const QString type = Raw(guide, QStringLiteral("TYPE"));
        // A heading is written at each change of type, so the grouping relies on the order of the
        // guide's index. The first flag gives an empty type at the start its heading too, since
        // previous is empty then as well.
        if (first || type != previous)
            Line(GuidanceTypeHeading(type));
        first = false;
        previous = type;
        const QString desc = Trimmed(guide, QStringLiteral("DESC"));
        if (!desc.isEmpty())
            Line(Indent + desc
                 + (reviewed() ? QStringLiteral(" - Reviewed")
                               : QStringLiteral(" - (Not Reviewed)")));
    }
}

void TVisitRecordWriter::WriteProblemList(const QString &type, const QString &heading)
{
    TTable &problems = m_c->Problem;
    problems.SetRange({type, m_patient}, {type, m_patient});
    bool any = false;
    for (problems.First(); !problems.Eof(); problems.Next()) {
        // Any value in RESOLVED closes a problem; rows where it is null are the ones listed.
        if (!Field(problems, QStringLiteral("RESOLVED")).IsNull())
            continue;
        // The heading waits for the first open row, so a patient whose entries are all resolved
        // gets no section.
        if (!any) {
            Separator();
            Line(heading);
            any = true;
        }
        const QDate onset = Field(problems, QStringLiteral("DATE")).AsDate();
        Line(Indent + Raw(problems, QStringLiteral("DESC"))
             + (onset.isValid() ? QStringLiteral(" - onset ") + ShortDate(onset) : QString()));
    }
    problems.CancelRange();
}

void TVisitRecordWriter::WriteDiagnostics(TTable &visit)
{
    // This section is printed whenever it is chosen: vision labels stand even without values, and
    // hearing falls back to "(Not Recorded)".
    Separator();
    Line(QStringLiteral("DIAGNOSTIC STUDIES:"));
    Line(QStringLiteral("Far Vision Screen: "));
    Line(QStringLiteral("    Right Eye: ") + Trimmed(visit, QStringLiteral("VISIONR")));
    Line(QStringLiteral("    Left Eye: ") + Trimmed(visit, QStringLiteral("VISIONL")));
    Line(QStringLiteral("Near Vision Screen: "));
    Line(QStringLiteral("    Right Eye: ") + Trimmed(visit, QStringLiteral("VISIONRN")));
    Line(QStringLiteral("    Left Eye: ") + Trimmed(visit, QStringLiteral("VISIONLN")));

    Line(QStringLiteral("Hearing Screen: "));
    const auto hearing = [](const char *side, int n) {
        // The side comes first in the field name: right ear, third frequency is RHEARING3.
        return QStringLiteral("%1HEARING%2").arg(QLatin1String(side)).arg(n);
    };
    bool anyHearing = false;
    for (const char *side : {"R", "L"})
        for (int n = 1; n <= 8; ++n)
            anyHearing = anyHearing || !Trimmed(visit, hearing(side, n)).isEmpty();
    // One value in either ear is enough to print all eight frequencies of both, the blank ones
    // included. The labels follow the field numbers, so label n - 1 belongs to field n.
    if (anyHearing) {
        static const char *const labels[] = {"         250Hz ", "         500Hz ",
                                             "        1000Hz ", "        2000Hz ",
                                             "        3000Hz ", "        4000Hz ",
                                             "        5000Hz ", "        6000Hz "};
        for (const auto &[side, title] : {std::pair{"R", "    Right Ear:"},
                                          std::pair{"L", "    Left Ear:"}}) {
            Line(QLatin1String(title));
            for (int n = 1; n <= 8; ++n)
                Line(QLatin1String(labels[n - 1]) + Raw(visit, hearing(side, n)));
        }
    } else {
        Line(Indent + QStringLiteral("(Not Recorded)"));
    }

    TTable &labs = m_c->Labs;
    const qint64 visitNumber = Field(visit, QStringLiteral("VISIT")).AsInteger();
    // The key takes the patient and the visit together, as the VISIT index of the laboratory table
    // is ordered by both.
    labs.SetRange({m_patient, visitNumber}, {m_patient, visitNumber});
    for (labs.First(); !labs.Eof(); labs.Next()) {
        const QStringList lines = WrapMemoLines(Raw(labs, QStringLiteral("NOTES")).trimmed());
        if (lines.isEmpty())
            continue;
        // An empty line sets each result apart from what stands above it; results with blank notes
        // are passed over before it is written.
        Line(QString());
        for (const QString &line : lines)
            Line(Indent + line);
    }
    labs.CancelRange();
}

void TVisitRecordWriter::WriteCodes(TTable &visit, const char *slot, TTable &codes,
                                    const QString &heading, const QString &indent)
{
    Separator();
    Line(heading);
    for (int n = 1; n <= 8; ++n) {
        // The number completes the pattern: "DIAG%1" with 3 reads DIAG3. Blank and unknown codes
        // are skipped, while the heading above is printed even if none remains.
        const QString code = Raw(visit, QString::fromLatin1(slot).arg(n));
        if (code.trimmed().isEmpty() || !codes.FindKey({code}))
            continue;
        // The code is cut or padded to 20 characters, which lines the descriptions up.
        Line(indent + Column(code, 20) + u' ' + Raw(codes, QStringLiteral("DESC")));
    }
}

void TVisitRecordWriter::WriteNotes(qint64 visitNumber)
{
    TTable &notes = m_c->Notes;
    notes.SetRange({m_patient, visitNumber}, {m_patient, visitNumber});
    // The visit's notes are joined and wrapped as one text; the line break after each note makes
    // the next one start on a new line.
    QString joined;
    for (notes.First(); !notes.Eof(); notes.Next())
        joined += Raw(notes, QStringLiteral("NOTES")) + QStringLiteral("\r\n");
    notes.CancelRange();
    const QStringList lines = WrapMemoLines(joined);
    if (lines.isEmpty())
        return;
    Separator();
    Line(QStringLiteral("NOTES:"));
    for (const QString &line : lines)
        Line(Indent + line);
}
