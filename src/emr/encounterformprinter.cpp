/*
 * Prints patient visit forms into a TReportForm, for the visit row the caller stands on or for a
 * run of rows. PrintVisits opens the cursors, loads the fonts, builds the page heading and then
 * hands the names in PrintOrder one by one to PrintSection, which checks the section's switch in
 * Sections and calls the method that prints it. The section methods share the report's Row, the
 * cursors in m_c, VisitNumber and m_visitPatient, so the last two must be set before a section
 * runs. The calculated-field helpers at the end turn stored codes into the words the medication
 * and note sections print.
 */
#include "emr/encounterformprinter.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "emr/emrclock.h"
#include "emr/growthpercentiles.h"
#include "emr/notetext.h"
#include "emr/recordtext.h"
#include "emr/visitrecord.h"
#include "framework/dateroutines.h"
#include "framework/rtfdocument.h"
#include "reports/itemlayout.h"
#include "reports/reportform.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QScreen>

#include <algorithm>
#include <numeric>
#include <cmath>

namespace {

// Justification codes handed on to the report's PrintAt and AddHeading.
enum { Left = 0, Right = 2 };
// Font slots of the report. The values index the FontName, FontSize and FontStyle arrays that
// SetFonts fills, so their order must stay that of the fontSlots table there.
enum { Plain = 0, Bold = 1, Heading = 2, Company = 3 };

// Lab notes are read as the rich-text box of the form showed them, 640 pixels wide.
constexpr int LabNoteWidth = 640;

// Leaves spaces in place, which matters where the value goes on as a key: PATIENT, LOCATION and
// the diagnosis and procedure codes are passed to FindKey as they are stored.
QString Raw(TTable &table, const QString &name)
{
    return table.FieldByName(name).AsString();
}

QString Trimmed(TTable &table, const QString &name)
{
    return Raw(table, name).trimmed();
}

// A missing date prints as nothing, so callers can join the result into a line without testing it
// first.
QString ShortDate(const QDate &date)
{
    return date.isValid() ? date.toString(ShortDateFormat) : QString();
}

QString DateText(TTable &table, const QString &name)
{
    return ShortDate(table.FieldByName(name).AsDate());
}

// The vitals test this text for being empty to decide between a value and "(Not Recorded)".
QString Number(TTable &table, const char *name)
{
    return TVisitRecordWriter::NumberText(table, QLatin1String(name));
}

double Float(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsFloat();
}

// "hh:mmAM" of a time hhmm, as the record writes times.
QString ClockText(int hhmm)
{
    // With an invalid date the text still has three characters ahead of the clock time, and mid(3)
    // drops them. A change to the layout TimeText gives would cut this in the wrong place.
    return TVisitRecordWriter::TimeText(QDate(), hhmm).mid(3);
}

// Packs a time as the tables store it: 14:05 becomes 1405. It is not a count of minutes, so two
// such values must not be subtracted.
int HHMM(const QTime &time)
{
    return time.hour() * 100 + time.minute();
}

// The height in points of a picture printed that wide.
int PictureHeight(const QImage &picture, int width)
{
    // Keeps the proportions: a picture of 400 by 100 pixels printed 120 wide is 30 high. The
    // double keeps the division from truncating, and a picture without width gives 0 instead of
    // dividing by zero.
    return picture.width() > 0 ? int(std::lround(double(width) * picture.height() / picture.width()))
                               : 0;
}

// Room between the columns of the heading, and between a label and its value.
constexpr int HeadingGap = 12;
constexpr int LabelGap = 6;

// The width of a heading text in points, with room for the small differences of glyph
// widths between the device the heading is laid out on and the one it is printed on.
int HeadingTextWidth(const TReportForm &report, const QString &text, int font)
{
    // Adds five percent and one point: a measured 200 becomes 211. An empty text counts as 0,
    // without the extra point, so it never widens a column.
    return text.isEmpty() ? 0 : TextWidthInPoints(report, text, font) * 105 / 100 + 1;
}

// The lines of a text broken at words to print within width points; a word wider than that
// is broken where it must. No lines for an empty text.
QStringList FitLines(const TReportForm &report, const QString &text, int width, int font)
{
    // Uses the same padded measure that sizes the heading's columns, so a text whose own width set
    // the box fits that box on one line.
    const auto fits = [&](const QString &line) {
        return HeadingTextWidth(report, line, font) <= width;
    };
    if (text.trimmed().isEmpty())
        return {};
    // A text that fits is returned with its inner spacing intact, such as the two spaces before a
    // ZIP code. Only a text that must be broken goes through simplified, which reduces each run of
    // spaces to one.
    if (fits(text.trimmed()))
        return {text.trimmed()};
    QStringList lines;
    QString current;
    for (QString word : text.simplified().split(u' ', Qt::SkipEmptyParts)) {
        const QString candidate = current.isEmpty() ? word : current + u' ' + word;
        if (fits(candidate)) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty())
            lines << current;
        current.clear();
        // Splits a word too wide for a line of its own. A single character is accepted even when
        // it does not fit, as otherwise the loop would never end.
        while (!fits(word) && word.size() > 1) {
            qsizetype cut = word.size() - 1;
            // Looks for the longest beginning of the word that fits, but takes at least one
            // character, so that each pass shortens the word.
            while (cut > 1 && !fits(word.left(cut)))
                --cut;
            lines << word.left(cut);
            word = word.mid(cut);
        }
        // The rest of a split word opens the next line, and following words may still join it
        // there.
        current = word;
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// Lines of text in columns of the page heading, added row by row, each text in a box of
// its own: a column that needs more lines pushes the block down, never under its neighbour.
class THeadingBlock
{
public:
    // The lines one a row from row on, at col in a box width points wide; the row after
    // the last.
    int Column(int row, int col, int width, int justify, int font, const QStringList &lines)
    {
        // Two lines added from row 3 go into rows 3 and 4, and 5 is returned. An empty list
        // returns the starting row, so whatever is stacked below moves up.
        for (const QString &line : lines) {
            // Rows are made as they are needed. A column may start in a row that another column
            // has already filled, and its cells are then added beside the others.
            if (m_rows.size() <= row)
                m_rows.resize(row + 1);
            m_rows[row].append({col, width, line, justify, font});
            ++row;
        }
        return row;
    }

    // Writes the cells of a row into the same heading line and then closes that line. A row
    // without cells still takes up a line.
    void AddTo(TReportForm &report) const
    {
        for (const QList<TCell> &cells : m_rows) {
            for (const TCell &cell : cells)
                report.AddHeading(2, cell.Col, cell.Width, cell.Text, cell.Justify, cell.Font);
            report.AddHeadingLine();
        }
    }

private:
    // Filled by a braced list in Column, so the order of the members must stay the order of the
    // values there.
    struct TCell
    {
        int Col = 0;
        int Width = 0;
        QString Text;
        int Justify = Left;
        int Font = Plain;
    };
    // The outer index is the row and the inner list holds that row's cells from all columns, in
    // the order they were added.
    QList<QList<TCell>> m_rows;
};

} // namespace

// The form reads what the text record reads, and the patient's medications, immunizations,
// images and the visit's signing. A cursor that is only read through ranges keeps the range
// of its last section, as each section sets its own first: cancelling it would read a row
// nobody uses. Those also searched by key (Lookup, System) have theirs cancelled.
struct TEncounterFormPrinter::TCursors : TVisitRecordCursors
{
    // Opened in Open; the other cursors the sections use come from TVisitRecordCursors.
    TTable Meds, Immunization, Images, Archive;
};

// Only keeps the reference, so the report must outlive the printer. No table is opened before Open
// runs.
TEncounterFormPrinter::TEncounterFormPrinter(TReportForm &report) : m_report(report)
{}

// Defined here because TCursors is a complete type only in this source file, and destroying the
// cursors m_c owns needs the full type.
TEncounterFormPrinter::~TEncounterFormPrinter() = default;

void TEncounterFormPrinter::PrepareReport(TReportForm &report, bool preview)
{
    report.InitReport();
    report.SetMargins(0.5, 0.5, 0.5, 1);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A primary screen narrower than 700 pixels gets smaller type. Without a primary screen the
    // scale stays as it is.
    if (screen && screen->geometry().width() < 700)
        report.FontScale = 0.9;
    report.Preview = preview;
}

// May be called any number of times: once the cursors exist it returns at once, so later runs of
// PrintVisits use the same ones.
void TEncounterFormPrinter::Open()
{
    if (m_c)
        return;
    m_c = std::make_unique<TCursors>();
    TFileForm &data = *FileForm;
    // The index named for each clone has to fit the keys its section uses: medications and images
    // are ranged by patient, immunizations by patient and a second part, and the archive is
    // searched by visit and patient.
    TCursors::OpenClone(m_c->Meds, data.Medication, "PATIENT1");
    TCursors::OpenClone(m_c->Immunization, data.Immunization, "PATIENT2");
    TCursors::OpenClone(m_c->Images, data.Images, "KEY");
    TCursors::OpenClone(m_c->Archive, data.Archive, "VISIT");
    // The open left the practice's one row current.
    m_visionPractice = Trimmed(m_c->Firm, QStringLiteral("PRACT_TYPE")) == u"O";
}

// The width between the margins. The heading places its right-hand column by counting back from
// this value, and the signature rule spans it.
int TEncounterFormPrinter::FullWidth() const
{
    return m_report.RightLimit - m_report.LeftOrigin;
}

// Runs for each printed visit before BuildHeading, because the heading measures its texts in these
// fonts to find its column widths.
void TEncounterFormPrinter::SetFonts()
{
    struct TSlot
    {
        const char *Name;
        int Size;
        TFontStyles Style;
    };
    // The first four rows are Plain, Bold, Heading and Company, in that order; the fifth has no
    // name in the enum.
    static const TSlot fontSlots[] = {{"Arial", 8, {}},
                                      {"Arial", 8, fsBold},
                                      {"Arial", 10, fsBold},
                                      {"Times New Roman", 14, fsBold},
                                      {"Courier New", 8, {}}};
    int n = 0;
    for (const TSlot &slot : fontSlots) {
        m_report.FontName[n] = QLatin1String(slot.Name);
        m_report.FontSize[n] = slot.Size;
        m_report.FontStyle[n] = slot.Style;
        m_report.FontColor[n] = clBlack;
        ++n;
    }
    // The count is only ever raised: with these five slots a count of 3 becomes 5, while a count
    // of 8 stays 8 and the report keeps its further slots.
    m_report.FontCount = std::max(m_report.FontCount, n);
    m_report.PrintLogo = Sections.Logo;
    m_report.LogoCol = 0;
    m_report.LogoRow = 1;
    // BuildHeading starts its left column at 80 when the logo is on, which leaves 8 beside it.
    // Change the two numbers together.
    m_report.LogoWidth = 72;
}

// ---------------------------------------------------------------------------------------
// The visits

bool TEncounterFormPrinter::PrintVisits(TTable &visit)
{
    // Must come first, since the loop below dereferences m_c.
    Open();
    bool printedOne = false;
    // Starts at the row the caller left current, not at the first one. Without Ranged the loop
    // ends after that single row, whether or not its provider was accepted.
    for (; !visit.Eof(); visit.Next()) {
        // The notes and signature sections read the visit from this member rather than from the
        // visit table, so it is set before any of them runs.
        VisitNumber = visit.FieldByName(QStringLiteral("VISIT")).AsInteger();
        // A visit whose provider lies outside the range is passed over without leaving a page
        // behind.
        if (TVisitRecordWriter::ProviderInRange(Raw(visit, QStringLiteral("EMPLOYEE")), Provider1,
                                                Provider2)) {
            // The page break comes between two printed visits only, so skipped ones cause no blank
            // page. Resetting ClientPage starts the next visit's page numbering anew.
            if (printedOne) {
                m_report.ClientPage = 0;
                m_report.NewPage();
            }
            // Drops the heading lines of the visit before; without this the new heading would be
            // appended to the old one.
            m_report.HeadingCount = 0;
            SetFonts();
            TTable &patient = m_c->Patient;
            // The key for the patient row, the lab results and the exam answers of this visit.
            m_visitPatient = Raw(visit, QStringLiteral("PATIENT"));
            // A visit without a patient row ends the whole run: the notice is added, false is
            // returned and the visits after it are not printed. Pages already written stay in the
            // report.
            if (!patient.FindKey({m_visitPatient})) {
                Notices << TRunNotice{QStringLiteral("Invalid patient selected.")};
                return false;
            }
            BuildHeading(visit, patient);
            // The order of PrintOrder is the order on paper, and a name listed twice prints twice.
            for (const QString &name : std::as_const(PrintOrder))
                PrintSection(name.trimmed().toUpper(), visit, patient);
            printedOne = true;
        }
        if (!Ranged)
            break;
    }
    // True means that nothing failed, not that something was printed: a run in which no provider
    // matched also ends here.
    return true;
}

void TEncounterFormPrinter::BuildHeading(TTable &visit, TTable &patient)
{
    TReportForm &r = m_report;
    const int full = FullWidth();
    const int left = Sections.Logo ? 80 : 0;
    // Shorthand for the padded width; the column arithmetic below must use it rather than the bare
    // text width, or FitLines would wrap texts that were meant to fit.
    const auto width = [&r](const QString &text, int font) {
        return HeadingTextWidth(r, text, font);
    };

    const QString location = Raw(visit, QStringLiteral("LOCATION"));
    // The practice's details come from the visit's location when that has a contact row, and
    // otherwise from the firm's own row. The address fields have the same names in both tables;
    // only the name field differs.
    TTable *place = &m_c->Contact;
    QString company;
    if (!location.trimmed().isEmpty() && m_c->Contact.FindKey({location})) {
        company = Raw(*place, QStringLiteral("COMPANY"));
    } else {
        place = &m_c->Firm;
        company = Raw(*place, QStringLiteral("NAME"));
    }
    const auto city = [](TTable &t) {
        return Raw(t, QStringLiteral("CITY")).trimmed() + QStringLiteral(", ")
               + Raw(t, QStringLiteral("STATE")).trimmed() + QStringLiteral("  ")
               + Raw(t, QStringLiteral("ZIP")).trimmed();
    };
    // Read once, so that the date at the top and the time out, which both fall back to it, cannot
    // fall on different days around midnight.
    const QDateTime now = EMRNow();
    const QDate out = visit.FieldByName(QStringLiteral("DATE_OUT")).AsDate();

    // The practice on the left, the title, page and date on the right; a practice's lines
    // wrap short of the right column rather than run under it.
    const QString title = QStringLiteral("Patient Visit Record");
    const QString date =
        QLocale::c().toString(out.isValid() ? out : now.date(), QStringLiteral("MMMM d, yyyy"));
    // The page line is a placeholder whose final text is not known while the heading is laid out,
    // so the column is sized for a three-digit page number in the translated wording.
    const QString longestPage = TranslateText(QStringLiteral("Page")) + QStringLiteral(" 999");
    const int rightWidth =
        std::max({width(title, Heading), width(longestPage, Plain), width(date, Plain)});
    // With a full width of 540, a right column of 150 and no logo this gives 540 - 150 - 12 = 378,
    // and with the logo's 80 it gives 298. The lower limit of 72 keeps a usable box on a narrow
    // page.
    const int practiceWidth = std::max(72, full - rightWidth - HeadingGap - left);
    const QString street = (Raw(*place, QStringLiteral("ADDRESS1")).trimmed() + u' '
                            + Raw(*place, QStringLiteral("ADDRESS2")).trimmed())
                               .trimmed();
    THeadingBlock practice;
    int next = 0;
    const QString phone = Trimmed(*place, QStringLiteral("PHONE"));
    for (const auto &[text, font] :
         {std::pair{company, int(Company)}, std::pair{street, int(Plain)},
          std::pair{city(*place), int(Plain)}, std::pair{phone, int(Plain)}}) {
        // Each keeps its row when empty, so that the heading's height does not vary.
        const QStringList lines = FitLines(r, text, practiceWidth, font);
        // Each text starts in the row after the previous one's last line, so a wrapped company
        // name pushes the street, city and phone down.
        next = practice.Column(next, left, practiceWidth, Left, font,
                               lines.isEmpty() ? QStringList{QString()} : lines);
    }
    // The title, page and date take rows 0 to 2 beside the practice's lines. Those fill at least
    // four rows, so this column never makes the block longer.
    practice.Column(0, full - rightWidth, rightWidth, Right, Heading, {title});
    practice.Column(1, full - rightWidth, rightWidth, Right, Plain,
                    {QStringLiteral("[ClientPage]"), date});
    practice.AddTo(r);
    r.AddHeadingLine();
    r.AddHeading(2, 0, full, QStringLiteral("\\-"), Left, Plain);
    r.AddHeadingLine();
    r.AddHeadingLine();

    // The patient block: the name and address on the left (past the logo, under the
    // practice), the visit's place and times in the middle, the patient's particulars on the
    // right; each column as wide as its widest text, and the left one wraps in what is left.
    QStringList rightLabels{QStringLiteral("Patient ID:"), QStringLiteral("Birth Date:")};
    const QDate born = patient.FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
    QStringList rightValues{Raw(patient, QStringLiteral("CODE")).trimmed(), ShortDate(born)};
    // Labels and values must be added in pairs: they are printed as two separate columns that line
    // up only by row number. Without a birth date there is no age row at all.
    if (born.isValid()) {
        int years = 0, months = 0, days = 0;
        // The age is the one at check-in, not the one on the day of printing.
        DateDiffYMD(false, years, months, days, born,
                    visit.FieldByName(QStringLiteral("DATE_IN")).AsDate());
        rightLabels << QStringLiteral("Age:");
        rightValues << TVisitRecordWriter::AgeText(years, months, days);
    }
    const QString sex = Trimmed(patient, QStringLiteral("SEX"));
    // Any other value leaves the row out.
    if (sex == u"M" || sex == u"F") {
        rightLabels << QStringLiteral("Sex:");
        rightValues << TranslateText(sex == u"M" ? QStringLiteral("Male")
                                                 : QStringLiteral("Female"));
    }

    QStringList middleLabels;
    QString site;
    // A location is shown only when list "6" of the lookup table knows its code. The search also
    // leaves Lookup on the row from which the description is read just below.
    const bool hasSite =
        !location.trimmed().isEmpty() && m_c->Lookup.FindKey({QStringLiteral("6"), location});
    if (hasSite) {
        middleLabels << QStringLiteral("Location:");
        site = Trimmed(m_c->Lookup, QStringLiteral("DESC1"));
    }
    const QString timeIn =
        TVisitRecordWriter::TimeText(visit.FieldByName(QStringLiteral("DATE_IN")).AsDate(),
                                     int(visit.FieldByName(QStringLiteral("TIME_IN")).AsInteger()));
    // A visit without a date out shows the present moment as its time out.
    const QString timeOut =
        out.isValid() ? TVisitRecordWriter::TimeText(
                            out, int(visit.FieldByName(QStringLiteral("TIME_OUT")).AsInteger()))
                      : TVisitRecordWriter::TimeText(now.date(), HHMM(now.time()));
    middleLabels << QStringLiteral("Date/Time In:") << QStringLiteral("Date/Time Out:");

    const auto widest = [&width](const QStringList &texts, int font) {
        int most = 0;
        for (const QString &text : texts)
            most = std::max(most, width(text, font));
        return most;
    };
    const int rightLabelWidth = widest(rightLabels, Bold);
    const int rightValueWidth = widest(rightValues, Plain);
    // The columns are placed from the right edge inwards. With a full width of 540, values 60 wide
    // and labels 55 wide, the right column starts at 540 - 60 - 6 - 55 = 419.
    const int rightStart = full - rightValueWidth - LabelGap - rightLabelWidth;
    const int middleLabelWidth = widest(middleLabels, Bold);
    // A long location wraps in the width of the times below it.
    const int middleValueWidth =
        std::max({widest({timeIn, timeOut}, Plain), std::min(width(site, Plain), 144)});
    // Continuing with a right start of 419, values 90 wide and labels 80 wide: 419 - 12 - 90 - 6 -
    // 80 = 231. A location 200 wide counts as only 144 in the value width and wraps, though the
    // box is never narrower than the times.
    const int middleStart =
        rightStart - HeadingGap - middleValueWidth - LabelGap - middleLabelWidth;

    // A middle name gets a period after it, so "J" is printed as "J."; when it is blank, neither
    // the period nor an extra space appears.
    const QString middle = Trimmed(patient, QStringLiteral("MIDDLE"));
    const QString name = Raw(patient, QStringLiteral("FIRSTNAME")).trimmed()
                         + (middle.isEmpty() ? QString() : u' ' + middle + u'.') + u' '
                         + Raw(patient, QStringLiteral("LASTNAME")).trimmed();
    const QString address2 = Trimmed(patient, QStringLiteral("ADDRESS2"));
    const QString patientStreet =
        Raw(patient, QStringLiteral("ADDRESS1")).trimmed()
        + (address2.isEmpty() ? QString() : QStringLiteral(", ") + address2);
    // The name takes the room up to the right column when it does not fit beside the
    // middle one, which then starts below it.
    const int besideMiddle = std::max(72, middleStart - HeadingGap - left);
    // Decides the layout of the whole block. With the middle column at 231 and no logo the name
    // has 219 to itself; a wider one is given the space up to the right column instead.
    const bool nameBeside = width(name, Heading) <= besideMiddle;
    const int nameWidth =
        nameBeside ? besideMiddle : std::max(72, rightStart - HeadingGap - left);

    THeadingBlock block;
    // The left column is stacked by passing on the row each call returns. The street and city keep
    // to the narrower width even under a wide name, because the middle column then stands beside
    // them.
    const int nameRows = block.Column(0, left, nameWidth, Left, Heading,
                                      FitLines(r, name, nameWidth, Heading));
    const int streetRows = block.Column(nameRows, left, besideMiddle, Left, Plain,
                                        FitLines(r, patientStreet, besideMiddle, Plain));
    block.Column(streetRows, left, besideMiddle, Left, Plain,
                 FitLines(r, city(patient), besideMiddle, Plain));
    // Under a wide name the middle column starts at the first row the name leaves free.
    int row = nameBeside ? 0 : nameRows;
    const int middleValue = middleStart + middleLabelWidth + LabelGap;
    if (hasSite) {
        block.Column(row, middleStart, middleLabelWidth, Right, Bold, {middleLabels.first()});
        // The location may take several lines, so the times go below its last one. They move down
        // at least one row even if the description is empty, since the label occupies that row.
        row = std::max(row + 1, block.Column(row, middleValue, middleValueWidth, Left, Plain,
                                             FitLines(r, site, middleValueWidth, Plain)));
    }
    // Takes the last two labels, the times, whether or not the location label stands before them.
    block.Column(row, middleStart, middleLabelWidth, Right, Bold,
                 middleLabels.mid(middleLabels.size() - 2));
    block.Column(row, middleValue, middleValueWidth, Left, Plain, {timeIn, timeOut});
    // The right column starts in row 0 in either layout, because even a wide name ends short of
    // it.
    block.Column(0, rightStart, rightLabelWidth, Right, Bold, rightLabels);
    block.Column(0, full - rightValueWidth, rightValueWidth, Right, Plain, rightValues);
    block.AddTo(r);
    r.AddHeadingLine();
}

// ---------------------------------------------------------------------------------------
// Sections

void TEncounterFormPrinter::PrintSection(const QString &name, TTable &visit, TTable &patient)
{
    const TEncounterFormSections &s = Sections;
    const qint64 visitNumber = visit.FieldByName(QStringLiteral("VISIT")).AsInteger();
    const QDate born = patient.FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
    int years = 0, months = 0, days = 0;
    // Without a valid birth date the age stays zero for the sections that depend on it.
    if (born.isValid())
        DateDiffYMD(false, years, months, days, born,
                    visit.FieldByName(QStringLiteral("DATE_IN")).AsDate());
    // Three years and four months make 40. The days are left over and are used only for the
    // percentiles of the vitals.
    const int wholeMonths = years * 12 + months;

    // The comparison is exact against names already trimmed and upper-cased. An unknown name falls
    // through every branch and prints nothing, and this first section is the only one without a
    // switch.
    if (name == u"ATTENDING PROVIDER") {
        PrintAttending(visit);
    } else if (name == u"CHIEF COMPLAINT") {
        if (s.Complaint) {
            const QStringList lines =
                WrapMemoLines(Raw(visit, QStringLiteral("COMPLAINT")).trimmed());
            if (!lines.isEmpty())
                PrintLines(QStringLiteral("Chief Complaint:"), 100, lines);
        }
    } else if (name == u"VITALS") {
        // The percentiles want a fractional age: 40 months and 15 days become 40.5, counting 30
        // days to a month.
        if (s.Vitals)
            PrintVitals(visit, Raw(patient, QStringLiteral("SEX")), wholeMonths + days / 30.0);
    } else if (name == u"PATIENT HISTORY") {
        if (s.WellHistory) {
            // The age at the visit picks the history template. The three history sections pass 0
            // as the visit, because their answers are stored under visit 0 and the patient rather
            // than under a single visit.
            const QString code = TVisitRecordWriter::HistoryTemplateCode(wholeMonths);
            PrintTemplateSection(code, QStringLiteral("Patient History:"), 0,
                                 TemplateShowsNotRecorded(code), true);
        }
    } else if (name == u"PHYSICAL EXAM") {
        if (s.Physical)
            PrintPhysicalExam(visitNumber);
    } else if (name == u"ANTICIPATORY GUIDANCE") {
        if (s.Guidance)
            PrintGuidance(visitNumber);
    } else if (name == u"PROBLEM LIST") {
        if (s.Problem)
            PrintProblemList(QStringLiteral("P"), QStringLiteral("Problem List:"));
    } else if (name == u"ALLERGY LIST") {
        // The same rows of type "A" appear under another heading when the practice's type is "O",
        // which Open found out.
        if (s.Allergy)
            PrintProblemList(QStringLiteral("A"), m_visionPractice
                                                      ? QStringLiteral("Ocular Problems:")
                                                      : QStringLiteral("Allergy List:"));
    } else if (name == u"SOCIAL HISTORY") {
        if (s.SocHist)
            PrintTemplateSection(QStringLiteral("SOCIAL"), QStringLiteral("Social History:"), 0,
                                 TemplateShowsNotRecorded(QStringLiteral("SOCIAL")), false);
    } else if (name == u"FAMILY HISTORY") {
        if (s.FamHist)
            PrintTemplateSection(QStringLiteral("FAMILY"), QStringLiteral("Family History:"), 0,
                                 TemplateShowsNotRecorded(QStringLiteral("FAMILY")), false);
    } else if (name == u"DIAGNOSTIC STUDIES") {
        if (s.Dx)
            PrintDiagnostics(visit);
    } else if (name == u"ASSESSMENTS") {
        if (s.Assess)
            PrintCodes(visit, "DIAG%1", m_c->Diagnosis, QStringLiteral("Assessments:"));
    } else if (name == u"PLAN") {
        if (s.Plan) {
            // Unlike the complaint, the plan puts a line break before its label, and only when
            // there is text to print.
            const QStringList lines = WrapMemoLines(Raw(visit, QStringLiteral("PLAN")).trimmed());
            if (!lines.isEmpty()) {
                m_report.NewLine();
                PrintLines(QStringLiteral("Plan:"), 100, lines);
            }
        }
    } else if (name == u"PROCEDURES") {
        if (s.CPT)
            PrintCodes(visit, "CPT%1", m_c->Code, QStringLiteral("Procedures:"));
    } else if (name == u"CURRENT VISIT NOTES") {
        if (s.Notes)
            PrintCurrentNotes();
    } else if (name == u"PROVIDER SIGNATURE") {
        if (s.Sig)
            PrintSignature();
    } else if (name == u"OTHER VISIT NOTES") {
        if (s.AllNotes)
            PrintFileNotes();
    } else if (name == u"MEDICATIONS - CHRONIC") {
        if (s.CMeds)
            PrintMedications(true);
    } else if (name == u"MEDICATIONS - ACUTE") {
        if (s.Meds)
            PrintMedications(false);
    } else if (name == u"IMMUNIZATIONS") {
        if (s.Imm)
            PrintImmunizations();
    } else if (name == u"IMAGES") {
        if (s.Images)
            PrintImages();
    }
}

// The label in bold on its own line, then each line at 18.
void TEncounterFormPrinter::PrintLines(const QString &label, int labelWidth,
                                       const QStringList &lines)
{
    // The label width only bounds the label's box; the lines below always start at the same
    // column.
    m_report.PrintAt(0, labelWidth, label, Left, Bold);
    m_report.NewLine();
    for (const QString &line : lines) {
        m_report.PrintAt(18, 500, line, Left, Plain);
        m_report.NewLine();
    }
}

void TEncounterFormPrinter::PrintAttending(TTable &visit)
{
    TReportForm &r = m_report;
    TTable &employee = m_c->Employee;
    // Prints the line even when the value is empty, so these three labels appear on every form
    // that includes the section.
    const auto row = [&r](const QString &label, const QString &value) {
        r.PrintAt(0, 80, label, Left, Bold);
        r.PrintAt(90, 500, value, Left, Plain);
        r.NewLine();
    };
    row(QStringLiteral("Attending Provider:"),
        TVisitRecordWriter::ProviderName(employee, Raw(visit, QStringLiteral("EMPLOYEE"))));
    // VITALS holds an employee code and is turned into a name just as the attending provider's is,
    // while ACCOMP below is printed as it was typed.
    row(QStringLiteral("Vitals Recorded By:"),
        TVisitRecordWriter::ProviderName(employee, Raw(visit, QStringLiteral("VITALS"))));
    row(QStringLiteral("Accompanied By:"), Raw(visit, QStringLiteral("ACCOMP")));
    r.NewLine();
}

void TEncounterFormPrinter::PrintVitals(TTable &visit, const QString &sex, double ageMonths)
{
    TReportForm &r = m_report;
    TTable &chart = m_c->Chart;
    const QString notRecorded = QStringLiteral("(Not Recorded)");
    r.NewLine();
    r.PrintAt(0, 100, QStringLiteral("Vitals:"), Left, Bold);
    r.NewLine();
    // Remembered so that the second column can start at the same height after the first has been
    // printed.
    const int top = r.Row;

    const auto left = [&r](const QString &label, const QString &value, int width) {
        r.PrintAt(0, 80, label, Right, Plain);
        r.PrintAt(90, width, value, Left, Plain);
        r.NewLine();
    };
    // Height and weight count as recorded when they differ from zero; the small tolerance avoids
    // an exact comparison of floating-point values.
    const bool height = std::fabs(Float(visit, "HT_IN")) > 0.001;
    const bool weight = std::fabs(Float(visit, "WT_KGS")) > 0.001;
    left(QStringLiteral("Height:"),
         height ? Number(visit, "HT_IN") + QStringLiteral("in , ") + Number(visit, "HT_CM")
                      + QStringLiteral("cm  ")
                      + PercentilePlaceText(StatureForAgePercentile, chart, sex, ageMonths,
                                            Float(visit, "HT_CM"))
                : notRecorded,
         100);
    // Whole pounds are printed without an ounces part.
    const qint64 ounces = visit.FieldByName(QStringLiteral("WT_OZS")).AsInteger();
    left(QStringLiteral("Weight:"),
         weight ? Number(visit, "WT_LBS") + QStringLiteral(" lbs")
                      + (ounces >= 1
                             ? u' ' + Number(visit, "WT_OZS").trimmed() + QStringLiteral(" ozs")
                             : QString())
                      + QStringLiteral(", ") + Number(visit, "WT_KGS") + QStringLiteral(" kgs  ")
                      + PercentilePlaceText(WeightForAgePercentile, chart, sex, ageMonths,
                                            Float(visit, "WT_KGS"))
                : notRecorded,
         120);
    if (height && weight) {
        // Weight in kilograms over the square of the height in metres: 20 kg at 110 cm give 20 /
        // 1.21, printed as 16.5. A height present in inches but zero in centimetres yields 0
        // instead of a division by zero.
        const double metres = Float(visit, "HT_CM") / 100;
        const double bmi = metres <= 0.001 ? 0 : Float(visit, "WT_KGS") / (metres * metres);
        left(QStringLiteral("BMI:"), QString::asprintf("%.1f", bmi), 100);
    }
    // A missing head circumference drops the line altogether, where the other measurements say
    // "(Not Recorded)".
    if (std::fabs(Float(visit, "HC_IN")) > 0.001)
        left(QStringLiteral("Head Circ:"),
             Number(visit, "HC_IN") + QStringLiteral("in , ") + Number(visit, "HC_CM")
                 + QStringLiteral("cm  ")
                 + PercentilePlaceText(HeadCircumferenceForAgePercentile, chart, sex, ageMonths,
                                      Float(visit, "HC_CM")),
             100);
    left(QStringLiteral("Temperature:"),
         Number(visit, "TEMP_F").isEmpty()
             ? notRecorded
             : Number(visit, "TEMP_F") + QStringLiteral("F, ") + Number(visit, "TEMP_C") + u'C',
         100);
    const int below = r.Row;

    // Moves back up to print the right-hand column beside the left one. LineFontSize is cleared in
    // this method whenever Row is set by hand.
    r.Row = top;
    r.LineFontSize = 0;
    const auto right = [&r, &notRecorded](const QString &label, const QString &value) {
        r.PrintAt(198, 72, label, Right, Plain);
        r.PrintAt(280, 144, value.isEmpty() ? notRecorded : value, Left, Plain);
        r.NewLine();
    };
    // An empty value is the signal for "(Not Recorded)", so a missing systolic value must not
    // leave a lone slash behind.
    right(QStringLiteral("Blood Pressure:"),
          Number(visit, "BP_SYST").isEmpty()
              ? QString()
              : Number(visit, "BP_SYST") + QStringLiteral(" / ") + Number(visit, "BP_DIAS"));
    right(QStringLiteral("Respirations:"), Number(visit, "RESP"));
    right(QStringLiteral("Pulse:"), Number(visit, "PULSE"));
    // Printing continues below the longer of the two columns.
    r.Row = std::max(below, r.Row);
    r.LineFontSize = 0;

    // The first reading decides whether the oximetry table is printed.
    if (visit.FieldByName(QStringLiteral("PO1_SAT")).IsNull())
        return;
    // Left edges of five boxes, each 72 wide and set right, so headings and values line up at
    // their right edges. A row may hold five texts at most.
    static const int columns[] = {90, 162, 234, 306, 378};
    const auto cells = [&r](const QStringList &texts) {
        for (int i = 0; i < texts.size(); ++i)
            r.PrintAt(columns[i], 72, texts.at(i), Right, Plain);
        r.NewLine();
    };
    r.NewLine();
    r.PrintAt(0, 80, QStringLiteral("Pulse Oximetry:"), Right, Plain);
    cells({QStringLiteral("O2 Sat."), QStringLiteral("O2 Inhaled"), QStringLiteral("Respirations"),
           QStringLiteral("Time"), QStringLiteral("Treated")});
    r.PrintAt(22, 428, QStringLiteral("\\."), Left, Plain);
    r.NewLine();
    for (int n = 1; n <= 4; ++n) {
        const QString prefix = QStringLiteral("PO%1_").arg(n);
        // A reading without a saturation is skipped and the later ones move up, leaving no blank
        // row.
        if (visit.FieldByName(prefix + QStringLiteral("SAT")).IsNull())
            continue;
        cells({TVisitRecordWriter::NumberText(visit, prefix + QStringLiteral("SAT")),
               Trimmed(visit, prefix + QStringLiteral("INH")),
               Trimmed(visit, prefix + QStringLiteral("RESP")),
               Trimmed(visit, prefix + QStringLiteral("TIME")),
               visit.FieldByName(prefix + QStringLiteral("TREAT")).AsBoolean()
                   ? QStringLiteral("Yes")
                   : QStringLiteral("No")});
    }
}

// Prints one exam or history template. The questions come from SystemLookup and the answers from
// System, joined by the question code. With historyMode set, a question is printed mostly as a
// statement of its own, without its answer.
void TEncounterFormPrinter::PrintTemplateSection(const QString &code, const QString &heading,
                                                 qint64 visitNumber, bool showNotRecorded,
                                                 bool historyMode)
{
    TReportForm &r = m_report;
    TTable &items = m_c->SystemLookup;
    TTable &system = m_c->System;
    const QString exam = code.trimmed().toUpper();
    // The exam's questions and the visit's answers are each read once: a search a question
    // costs a statement (a round trip on a server), and a template has dozens of questions.
    struct TQuestion
    {
        QString Code, Desc;
    };
    // A question finds the first answer whose code starts with its own, as a search by the
    // key would.
    const TAnswers &answers = ExamAnswers(visitNumber, code);
    QString searched; // an empty code is left to the key search itself
    // Returns null when there is no answer row, and a pointer to an empty text when the row exists
    // but is blank; the check for any answer relies on that difference. The pointer leads into the
    // cached answers or to searched, which the next search by key overwrites.
    const auto answerOf = [&](const QString &question) -> const QString * {
        if (question.isEmpty()) {
            if (!system.FindKey({visitNumber, m_visitPatient, code, question}))
                return nullptr;
            searched = Raw(system, QStringLiteral("NOTES"));
            return &searched;
        }
        for (const auto &[answerCode, notes] : std::as_const(answers))
            if (answerCode.startsWith(question))
                return &notes;
        return nullptr;
    };
    if (answers.isEmpty())
        return; // no question can find an answer: the exam prints nothing
    QList<TQuestion> questions;
    // SetRange leaves a cursor on the range's first row: the loops of this printer start
    // there rather than read the first row again.
    items.SetRange({exam}, {exam});
    for (; !items.Eof(); items.Next())
        questions.append({Raw(items, QStringLiteral("CODE")), Trimmed(items, QStringLiteral("DESC"))});
    // The section appears as soon as one question has an answer row, even a blank one. An answer
    // whose code matches no question of the template does not bring up the heading.
    const bool any = std::any_of(questions.cbegin(), questions.cend(),
                                 [&](const TQuestion &q) { return answerOf(q.Code) != nullptr; });
    if (!any)
        return;
    r.NewLine();
    r.PrintAt(0, 100, heading, Left, Bold);
    r.NewLine();
    for (const TQuestion &question : std::as_const(questions)) {
        const QString *found = answerOf(question.Code);
        const QString answer = found ? found->trimmed() : QString();
        // With showNotRecorded off, only questions with a text in their answer are listed.
        if (!showNotRecorded && answer.isEmpty())
            continue;
        const QString &desc = question.Desc;
        r.PrintAt(18, 500, desc, Left, Plain);
        // In history mode the description alone is the finding. Only descriptions that begin with
        // a dash also show the answer text beside them.
        if (historyMode && !desc.startsWith(u'-')) {
            r.NewLine();
            continue;
        }
        // A blank answer gets this far only when showNotRecorded is set, so it is here that the
        // placeholder is printed.
        const QStringList lines = WrapMemoLines(answer);
        if (lines.isEmpty()) {
            r.PrintAt(144, 100, QStringLiteral("(Not Recorded)"), Left, Plain);
            r.NewLine();
            continue;
        }
        for (const QString &line : lines) {
            r.PrintAt(144, 400, line, Left, Plain);
            r.NewLine();
        }
    }
}

// Returns the answers of one exam for the visit and the current patient. All exams of that pair
// are read in one pass and grouped by EXAM_TYPE, so the many templates of a physical exam cost a
// single read. The reference stays good until a call for another visit or patient refills the
// cache.
const TEncounterFormPrinter::TAnswers &TEncounterFormPrinter::ExamAnswers(qint64 visitNumber,
                                                                         const QString &exam)
{
    // Both parts are compared, because the histories of all patients share visit 0 and the number
    // alone would return another patient's answers.
    if (visitNumber != m_answersVisit || m_visitPatient != m_answersPatient) {
        m_answers.clear();
        TTable &system = m_c->System;
        system.SetRange({visitNumber, m_visitPatient}, {visitNumber, m_visitPatient});
        // Appending keeps the cursor's order within each exam, which decides what counts as the
        // first matching answer.
        for (; !system.Eof(); system.Next())
            m_answers[Raw(system, QStringLiteral("EXAM_TYPE"))].append(
                {Raw(system, QStringLiteral("CODE")), Raw(system, QStringLiteral("NOTES"))});
        system.CancelRange();
        m_answersVisit = visitNumber;
        m_answersPatient = m_visitPatient;
    }
    // One shared empty list lets the method return a reference for an exam without answers and add
    // no entry to the cache.
    static const TAnswers none;
    const auto it = m_answers.constFind(exam);
    return it == m_answers.constEnd() ? none : *it;
}

// Looks for the template's row in list "9" by its DESC2 text, ignoring case and outer spaces. A
// template without such a row shows its unanswered questions.
bool TEncounterFormPrinter::TemplateShowsNotRecorded(const QString &code)
{
    TTable &lookup = m_c->Lookup;
    const QString key = code.trimmed().toUpper();
    lookup.SetRange({QStringLiteral("9")}, {QStringLiteral("9")});
    bool shows = true;
    for (; !lookup.Eof(); lookup.Next()) {
        if (Trimmed(lookup, QStringLiteral("DESC2")).toUpper() == key) {
            shows = lookup.FieldByName(QStringLiteral("SHOWNR")).AsBoolean();
            break;
        }
    }
    lookup.CancelRange();
    return shows;
}

void TEncounterFormPrinter::PrintPhysicalExam(qint64 visitNumber)
{
    TTable &types = m_c->VisitType;
    // Each row of type "9" is one exam: its code selects the template and its description becomes
    // the heading. They print in the order of the range.
    types.SetRange({QStringLiteral("9")}, {QStringLiteral("9")});
    for (; !types.Eof(); types.Next()) {
        const TField shows = types.FieldByName(QStringLiteral("SHOWNR"));
        // An empty SHOWNR counts as yes, so an exam lists its unanswered questions until the field
        // says otherwise.
        PrintTemplateSection(Trimmed(types, QStringLiteral("CODE")),
                             Trimmed(types, QStringLiteral("DESC1")) + u':', visitNumber,
                             shows.IsNull() || shows.AsBoolean(), false);
    }
}

void TEncounterFormPrinter::PrintGuidance(qint64 visitNumber)
{
    TTable &guide = m_c->Guide;
    // The guide table may not be open, and the section is then left out.
    if (!guide.Active())
        return;
    TReportForm &r = m_report;
    TTable &marks = m_c->Guidance;
    const quint16 age = GuidanceAge;
    // The upper bound adds a sequence number of 999999, so the range covers the sequences of this
    // age up to that number.
    guide.SetRange({QStringLiteral("Y"), age}, {QStringLiteral("Y"), age, 999999});
    // Tests the guide's current row: a row in the Guidance table for this visit, age and sequence
    // means the topic was reviewed.
    const auto reviewed = [&]() {
        return marks.FindKey(
            {visitNumber, age, guide.FieldByName(QStringLiteral("SEQUENCE")).AsInteger()});
    };
    bool any = false;
    // Only finds out whether there is anything to print. It leaves the guide somewhere inside the
    // range, which is why the printing loop goes back with First.
    for (; !guide.Eof() && !any; guide.Next())
        any = !Trimmed(guide, QStringLiteral("DESC")).isEmpty() && reviewed();
    if (any) {
        r.NewLine();
        r.PrintAt(0, 100, QStringLiteral("Anticipatory Guidance:"), Left, Bold);
        r.NewLine();
        QString previous;
        bool first = true;
        for (guide.First(); !guide.Eof(); guide.Next()) {
            const QString type = Raw(guide, QStringLiteral("TYPE"));
            // The rows are grouped by type, with a heading at each change. The separate flag makes
            // sure the first group gets one even if its type is empty, like the initial value of
            // previous.
            if (first || type != previous) {
                r.PrintAt(18, 100, TVisitRecordWriter::GuidanceTypeHeading(type), Left, Plain);
                r.NewLine();
            }
            first = false;
            previous = type;
            const QString desc = Trimmed(guide, QStringLiteral("DESC"));
            if (desc.isEmpty())
                continue;
            // Once one topic was reviewed, the others of that age are listed too and marked as not
            // reviewed.
            r.PrintAt(36, 100, desc, Left, Plain);
            r.PrintAt(144, 100,
                      reviewed() ? QStringLiteral("Reviewed") : QStringLiteral("(Not Reviewed)"),
                      Left, Plain);
            r.NewLine();
        }
    }
}

void TEncounterFormPrinter::PrintProblemList(const QString &type, const QString &heading)
{
    TReportForm &r = m_report;
    TTable &problems = m_c->Problem;
    // The type is the first part of the key, so problems and allergies live in one table but are
    // read apart.
    problems.SetRange({type, PatientCode}, {type, PatientCode});
    bool any = false;
    for (; !problems.Eof(); problems.Next()) {
        if (!problems.FieldByName(QStringLiteral("RESOLVED")).IsNull())
            continue;
        // The heading waits for the first unresolved entry, so a patient whose entries are all
        // resolved gets neither heading nor blank lines.
        if (!any) {
            r.NewLine();
            r.PrintAt(0, 100, heading, Left, Bold);
            r.NewLine();
            any = true;
        }
        const QDate onset = problems.FieldByName(QStringLiteral("DATE")).AsDate();
        r.PrintAt(
            18, 500,
            Raw(problems, QStringLiteral("DESC"))
                + (onset.isValid() ? QStringLiteral(" - onset ") + ShortDate(onset) : QString()),
            Left, Plain);
        r.NewLine();
    }
    if (any)
        r.NewLine();
}

// Turns a stored rich-text note into printable lines. A blank note returns before the parser is
// called, and an empty list tells the caller to print no label.
QStringList TEncounterFormPrinter::LabNoteLines(const QString &notes)
{
    const QString text = notes.trimmed();
    if (text.isEmpty())
        return {};
    QString plain = TRtfDocument::FromRtf(text.toUtf8()).PlainText();
    // Line breaks at the end of the document would otherwise come out as blank lines under the
    // note.
    while (plain.endsWith(u'\n'))
        plain.chop(1);
    return WrapMemoLines(plain, LabNoteWidth);
}

void TEncounterFormPrinter::PrintDiagnostics(TTable &visit)
{
    TReportForm &r = m_report;
    // This heading is printed even when no study follows, unlike those of the sections that first
    // look for content.
    r.NewLine();
    r.PrintAt(0, 100, QStringLiteral("Diagnostic Studies:"), Left, Bold);
    r.NewLine();
    r.NewLine();

    // One eye is enough for the line: with 40 on the right and nothing on the left it reads "Right
    // 20 / 40, Left 20 / ". With both blank it is left out.
    const auto vision = [&](const char *right, const char *left, const QString &label) {
        const QString a = Trimmed(visit, QLatin1String(right));
        const QString b = Trimmed(visit, QLatin1String(left));
        if (a.isEmpty() && b.isEmpty())
            return;
        r.PrintAt(0, 80, label, Right, Plain);
        r.PrintAt(90, 500, QStringLiteral("Right 20 / %1, Left 20 / %2").arg(a, b), Left, Plain);
        r.NewLine();
    };
    vision("VISIONR", "VISIONL", QStringLiteral("Far Vision Screen:"));
    vision("VISIONRN", "VISIONLN", QStringLiteral("Near Vision Screen:"));

    // Builds the field name from the side and the position: side R and 3 give RHEARING3.
    const auto hearing = [&visit](char side, int n) {
        return Trimmed(visit, QStringLiteral("%1HEARING%2").arg(QLatin1Char(side)).arg(n));
    };
    bool anyHearing = false;
    // A single filled field among the sixteen brings up the whole table with both ears.
    for (char side : {'R', 'L'})
        for (int n = 1; n <= 8; ++n)
            anyHearing = anyHearing || !hearing(side, n).isEmpty();
    if (anyHearing) {
        r.NewLine();
        r.PrintAt(0, 80, QStringLiteral("Hearing Screen:"), Right, Plain);
        static const char *const titles[] = {"250Hz",  "500Hz",  "1000Hz", "2000Hz",
                                             "3000Hz", "4000Hz", "5000Hz", "6000Hz"};
        // The columns start at 90 for the first frequency and at 342 for the eighth, 36 apart. The
        // titles must stay in the order of the numbered fields.
        for (int n = 1; n <= 8; ++n)
            r.PrintAt(36 * n + 54, 36, QLatin1String(titles[n - 1]), Right, Plain);
        r.NewLine();
        r.PrintAt(22, 354, QStringLiteral("\\."), Left, Plain);
        r.NewLine();
        for (const auto &[side, label] :
             {std::pair{'R', "Right Ear:"}, std::pair{'L', "Left Ear:"}}) {
            r.PrintAt(0, 80, QLatin1String(label), Right, Plain);
            // A frequency without a value leaves its cell blank; the position comes from n, so the
            // values after it stay under their titles.
            for (int n = 1; n <= 8; ++n) {
                const QString value = hearing(side, n);
                if (!value.isEmpty())
                    r.PrintAt(36 * n + 54, 36, value + QStringLiteral("Db"), Right, Plain);
            }
            r.NewLine();
        }
    }

    TTable &labs = m_c->Labs;
    const qint64 visitNumber = visit.FieldByName(QStringLiteral("VISIT")).AsInteger();
    labs.SetRange({m_visitPatient, visitNumber}, {m_visitPatient, visitNumber});
    for (; !labs.Eof(); labs.Next()) {
        const QStringList lines = LabNoteLines(Raw(labs, QStringLiteral("NOTES")));
        // A lab row without a readable note adds neither a label nor an empty line.
        if (lines.isEmpty())
            continue;
        r.NewLine();
        r.PrintAt(0, 40, QStringLiteral("Notes:"), Right, Plain);
        for (const QString &line : lines) {
            r.PrintAt(60, 500, line, Left, Plain);
            r.NewLine();
        }
    }
}

// Serves both diagnoses and procedures. The slot pattern gives the field names, so "DIAG%1" reads
// DIAG1 to DIAG8, and the descriptions come from the table passed in. The heading appears even
// when all eight are empty.
void TEncounterFormPrinter::PrintCodes(TTable &visit, const char *slot, TTable &codes,
                                       const QString &heading)
{
    TReportForm &r = m_report;
    r.NewLine();
    r.PrintAt(0, 100, heading, Left, Bold);
    r.NewLine();
    for (int n = 1; n <= 8; ++n) {
        const QString code = Raw(visit, QString::fromLatin1(slot).arg(n));
        // A code the table does not know is left out. A successful search leaves the table on the
        // row whose description is printed below.
        if (code.trimmed().isEmpty() || !codes.FindKey({code}))
            continue;
        r.PrintAt(18, 72, code, Left, Plain);
        r.PrintAt(90, 500, Raw(codes, QStringLiteral("DESC")), Left, Plain);
        r.NewLine();
    }
}

void TEncounterFormPrinter::PrintCurrentNotes()
{
    TTable &notes = m_c->Notes;
    notes.SetRange({PatientCode, VisitNumber}, {PatientCode, VisitNumber});
    QString joined;
    // The notes are joined before wrapping, each ended by a line break, so that one note never
    // runs on in the line of another.
    for (; !notes.Eof(); notes.Next())
        joined += Raw(notes, QStringLiteral("NOTES")) + QStringLiteral("\r\n");
    const QStringList lines = WrapMemoLines(joined);
    if (lines.isEmpty())
        return;
    m_report.NewLine();
    PrintLines(QStringLiteral("Notes:"), 100, lines);
}

void TEncounterFormPrinter::PrintSignature()
{
    TReportForm &r = m_report;
    r.NewLine();
    r.PrintAt(0, FullWidth(), QStringLiteral("\\-"), Left, Plain);
    r.NewLine();
    r.NewLine();
    r.NewLine();
    TTable &archive = m_c->Archive;
    QImage picture;
    // The picture is printed only if the visit's archive row has status S or R, its provider is a
    // known employee and that employee's SIGN field holds a readable image. If any of these fails,
    // picture stays null and the blank line for signing by hand is printed.
    if (archive.FindKey({VisitNumber, PatientCode})) {
        const QString status = Trimmed(archive, QStringLiteral("STATUS"));
        if ((status == u"S" || status == u"R")
            && m_c->Employee.FindKey({Raw(archive, QStringLiteral("PROVIDER"))})) {
            const QByteArray bytes =
                m_c->Employee.FieldByName(QStringLiteral("SIGN")).Value().toByteArray();
            if (!bytes.isEmpty())
                picture.loadFromData(bytes);
        }
    }
    // Taken before printing, because the space to keep free is counted from here: a picture of 240
    // by 80 pixels printed 120 wide reserves 40.
    const int top = r.Row;
    if (!picture.isNull()) {
        r.PrintPicture(picture, 50, r.Row, 120);
        // The name, date and time beside the picture come from the archive row, not from the
        // employee's present data.
        r.PrintAt(200, 200,
                  Raw(archive, QStringLiteral("PROV_NAME")) + QStringLiteral("  ")
                      + DateText(archive, QStringLiteral("DATE")) + u' '
                      + ClockText(int(archive.FieldByName(QStringLiteral("TIME")).AsInteger())),
                  Left, Plain);
    } else {
        r.PrintAt(18, 500,
                  QStringLiteral("Signature: ________________________________________  "
                                 "Date: ____________"),
                  Left, Plain);
    }
    r.NewLine();
    // What follows goes below the picture rather than over it.
    if (!picture.isNull())
        r.Row = std::max(r.Row, top + PictureHeight(picture, 120));
}

void TEncounterFormPrinter::PrintFileNotes()
{
    TTable &notes = m_c->Notes;
    // The lower bound names only the patient and the upper one adds the highest visit number, so
    // the range takes in the patient's notes for all visits up to it.
    notes.SetRange({PatientCode}, {PatientCode, qint64(999999999)});
    QString text;
    for (; !notes.Eof(); notes.Next()) {
        // The present visit's notes have a section of their own and would otherwise appear twice.
        if (notes.FieldByName(QStringLiteral("VISIT")).AsInteger() == VisitNumber)
            continue;
        const QString body = Raw(notes, QStringLiteral("NOTES"));
        if (body.trimmed().isEmpty())
            continue;
        // Each note is followed by an indented line with its provider, date and time, and then an
        // empty line.
        const TNoteStrings calc = TableNotesCalcFields(notes, m_c->Employee);
        text += body + QStringLiteral("\r\n    (") + calc.ProviderName + QStringLiteral(" - ")
                + DateText(notes, QStringLiteral("DATE")) + u' ' + calc.TimeStr
                + QStringLiteral(")\r\n\r\n");
    }
    // The general remark on the patient's own row goes last, without a signature line. It alone is
    // enough to bring up the section.
    if (m_c->Patient.FindKey({PatientCode}))
        text += Trimmed(m_c->Patient, QStringLiteral("NOTES"));
    const QStringList lines = WrapMemoLines(text);
    if (lines.isEmpty())
        return;
    TReportForm &r = m_report;
    r.NewLine();
    r.PrintAt(0, 400, QStringLiteral("File Notes:"), Left, Bold);
    r.NewLine();
    r.NewLine();
    for (const QString &line : lines) {
        r.PrintAt(0, 500, line, Left, Plain);
        r.NewLine();
    }
}

// Works in two passes: the first collects the record numbers and dates of the matching rows, the
// second visits them in date order, since the index does not have to deliver them that way.
void TEncounterFormPrinter::PrintMedications(bool chronic)
{
    TReportForm &r = m_report;
    TTable &meds = m_c->Meds;
    meds.SetRange({PatientCode}, {PatientCode});
    // Newest first; acute are those marked "N" and those left blank.
    QList<qint64> rows;
    QList<QDate> dates;
    for (; !meds.Eof(); meds.Next()) {
        const QString flag = Trimmed(meds, QStringLiteral("CHRONIC"));
        // A flag other than Y, N or blank puts the row in neither list.
        if (chronic ? flag != u"Y" : !(flag == u"N" || flag.isEmpty()))
            continue;
        rows << meds.RecNo();
        dates << meds.FieldByName(QStringLiteral("DATE")).AsDate();
    }
    // Sorts positions instead of the rows themselves, so that rows and dates stay matched:
    // order.at(0) is the place of the newest entry in both lists.
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Being stable, the sort keeps entries of the same day in table order. An invalid date
    // compares lower than any valid one, so undated entries come last.
    std::stable_sort(order.begin(), order.end(), [&dates](int a, int b) {
        return dates.at(a) > dates.at(b);
    });
    bool any = false;
    for (int i : std::as_const(order)) {
        meds.GotoRecord(rows.at(i));
        // Checked before the heading is printed, so a list made up only of withheld confidential
        // entries leaves no trace of itself.
        if (meds.FieldByName(QStringLiteral("CONFID")).AsBoolean() && !Sections.ShowConfMeds)
            continue;
        if (!any) {
            r.NewLine();
            r.PrintAt(0, 400,
                      chronic ? QStringLiteral("Chronic Medications:")
                              : QStringLiteral("Acute Medications:"),
                      Left, Bold);
            r.NewLine();
            r.NewLine();
            any = true;
        }
        const TMedicationStrings calc = TableMedsCalcFields(meds, m_c->Lookup);
        QString first = calc.MedStr.trimmed() + QStringLiteral("  ");
        if (chronic) {
            first += QStringLiteral("Start Date: ") + DateText(meds, QStringLiteral("START_DATE"));
            const QDate end = meds.FieldByName(QStringLiteral("END_DATE")).AsDate();
            // An end date is shown only when it is later than the entry's own date.
            if (end.isValid() && end > meds.FieldByName(QStringLiteral("DATE")).AsDate())
                first += QStringLiteral(" End Date: ") + ShortDate(end);
        } else {
            first += QStringLiteral("Date: ") + DateText(meds, QStringLiteral("DATE"));
        }
        r.PrintAt(0, 600, first, Left, Plain);
        r.NewLine();
        QString second = QStringLiteral("     ");
        const auto part = [&second](const char *label, const QString &value) {
            if (!value.trimmed().isEmpty())
                second += QLatin1String(label) + value.trimmed() + QStringLiteral(", ");
        };
        part("Formulation: ", Raw(meds, QStringLiteral("FORMULA")));
        part("Dose: ", Raw(meds, QStringLiteral("DOSE")));
        part("Frequency: ", calc.FreqStr);
        part("Dispense: ", calc.DispStr);
        part("Refill: ", Number(meds, "REFILL"));
        // Takes off the comma and space after the last part. When no part was added it shortens
        // the indent instead, and the line prints blank.
        second.chop(2);
        r.PrintAt(0, 600, second, Left, Plain);
        r.NewLine();
    }
}

void TEncounterFormPrinter::PrintImmunizations()
{
    TReportForm &r = m_report;
    TTable &imm = m_c->Immunization;
    // Only rows whose second key part is "1" are listed.
    imm.SetRange({PatientCode, QStringLiteral("1")}, {PatientCode, QStringLiteral("1")});
    if (!imm.Eof()) {
        r.NewLine();
        r.PrintAt(0, 400, QStringLiteral("Immunization History:"), Left, Bold);
        r.NewLine();
        r.NewLine();
        for (; !imm.Eof(); imm.Next()) {
            const QString desc = Raw(imm, QStringLiteral("DESC"));
            // Keeps what stands before the first hyphen, so "Polio - IPV" prints as "Polio"; a
            // description without one is printed whole.
            r.PrintAt(0, 130, desc.section(u'-', 0, 0).trimmed(), Left, Plain);
            QString given;
            // A refusal takes precedence over a past illness, and both over the date, so a refused
            // vaccine never shows a date as if it had been given.
            if (imm.FieldByName(QStringLiteral("REFUSED")).AsBoolean())
                given = QStringLiteral("Refused");
            else if (imm.FieldByName(QStringLiteral("ILLNESS")).AsBoolean())
                given = QStringLiteral("Had Illness");
            else
                given = DateText(imm, QStringLiteral("DATE"));
            r.PrintAt(144, 144, given, Left, Plain);
            r.NewLine();
        }
    }
}

void TEncounterFormPrinter::PrintImages()
{
    TReportForm &r = m_report;
    TTable &images = m_c->Images;
    images.SetRange({PatientCode}, {PatientCode});
    for (; !images.Eof(); images.Next()) {
        // Each image row starts a page of its own. If its picture cannot be read, the page still
        // carries the date and the notes.
        r.NewPage();
        r.NewLine();
        r.PrintAt(0, 400, QStringLiteral("Images:"), Left, Bold);
        r.NewLine();
        r.NewLine();
        for (const QString &line : WrapMemoLines(DateText(images, QStringLiteral("DATE"))
                                                 + Trimmed(images, QStringLiteral("NOTES")))) {
            r.PrintAt(0, 500, line, Left, Plain);
            r.NewLine();
        }
        r.NewLine();
        r.NewLine();
        const QByteArray bytes =
            images.FieldByName(QStringLiteral("PICTURE")).Value().toByteArray();
        QImage picture;
        if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
            r.PrintPicture(picture, 0, r.Row, 468);
            // Moves on by the printed height, so that later output goes below the picture: 936 by
            // 1200 pixels at a width of 468 take up 600.
            r.Row += PictureHeight(picture, 468);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Calculated fields

QString TEncounterFormPrinter::UnitText(const QString &code)
{
    // The printed form keeps shorter words than the panels for these; the shared codes read
    // as the panels read them.
    static const QHash<QString, const char *> own = {
        {"TAB", "Tablets"}, {"CAP", "Capsules"}, {"DRO", "Drops"}, {"PUF", "Puffs"},
        {"UNI", "Units"},   {"SPR", "Spray"},    {"GRA", "Grams"}};
    // Codes whose wording comes from MedicationUnitText. To give one a shorter word on paper, put
    // it in the table above, which is searched first.
    static const QStringList shared = {"MGS", "MLS", "MCG", "TSP", "TBL", "INH",
                                       "INX", "SUP", "MEQ", "APP", "APX"};
    const QString key = code.trimmed();
    const auto it = own.constFind(key);
    if (it != own.constEnd())
        return TranslateText(QLatin1String(*it));
    // An unlisted code gives an empty text rather than the code itself, so the amount then prints
    // without a unit.
    return shared.contains(key) ? MedicationUnitText(key) : QString();
}

// Turns a frequency code into words. An interval in hours takes precedence over the listed codes,
// and a code that is not recognised is returned as it is stored, so the form still shows
// something.
QString TEncounterFormPrinter::FrequencyWords(const QString &code, double hours)
{
    const QString key = code.trimmed();
    // Zero hours means that no interval was given, and the code alone decides.
    if (std::fabs(hours) > 0.001)
        return MedicationFrequencyText(key, hours);
    static const QStringList listed = {"1D",  "2D",  "3D", "4D", "5D", "6D",
                                       "BED", "QOD", "AC", "AD", "AN"};
    if (listed.contains(key))
        return MedicationFrequencyText(key, 0);
    // "2DN" becomes "2x Daily As Necessary". The digit is part of the text looked up, so each of
    // the four phrases needs a translation of its own.
    if (key == u"1DN" || key == u"2DN" || key == u"3DN" || key == u"4DN")
        return TranslateText(key.left(1) + QStringLiteral("x Daily As Necessary"));
    return code;
}

// Computes the display texts of the row the medication cursor stands on. It writes nothing back,
// so it must be called again after each move.
TMedicationStrings TEncounterFormPrinter::TableMedsCalcFields(TTable &meds, TTable &lookup)
{
    TMedicationStrings s;
    const QString code = Raw(meds, QStringLiteral("MED_CODE")).trimmed();
    // If the code has no entry in the lookup, the stored code is printed in place of the name.
    if (!FindMedication(lookup, code, &s.MedStr))
        s.MedStr = Raw(meds, QStringLiteral("MED_CODE"));
    s.DoseStr = QStringLiteral("%1 %2").arg(Raw(meds, QStringLiteral("DOSE")),
                                            UnitText(Raw(meds, QStringLiteral("DOSE_TYPE"))));
    const int supply = int(meds.FieldByName(QStringLiteral("SUPPLY")).AsInteger());
    // The days of supply stand in only when no amount to dispense was entered: a supply of 30
    // gives "30 Days". A supply of 0 falls through to the amount and its unit.
    if (Trimmed(meds, QStringLiteral("DISPENSE")).isEmpty() && supply >= 1)
        s.DispStr = Number(meds, "SUPPLY") + QStringLiteral(" Days");
    else
        s.DispStr = QStringLiteral("%1 %2").arg(Raw(meds, QStringLiteral("DISPENSE")),
                                                UnitText(Raw(meds, QStringLiteral("DISP_TYPE"))));
    s.FreqStr = FrequencyWords(Raw(meds, QStringLiteral("FREQUENCY")),
                               meds.FieldByName(QStringLiteral("HOURS")).AsFloat());
    return s;
}

TEncounterFormPrinter::TNoteStrings TEncounterFormPrinter::TableNotesCalcFields(TTable &notes,
                                                                                TTable &employee)
{
    // The result is built by position, so the time must stay the first member of TNoteStrings and
    // the provider's name the second.
    return {NoteTimeText(int(notes.FieldByName(QStringLiteral("TIME")).AsInteger())),
            NoteProviderName(employee, Raw(notes, QStringLiteral("PROVIDER")))};
}
