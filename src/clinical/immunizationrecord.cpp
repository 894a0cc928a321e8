/*
 * Lays out a patient's immunization record on a report form and turns stored codes into readable
 * words. Print sets the fonts, registers the heading, walks two immunization cursors side by side
 * and ends with the signature block. The heading draws on the patient's row and on either the
 * visit location's contact or the practice's own row. Which doses appear depends on the vaccine
 * schedule held in memory: with none loaded, no dose is printed. IncludePending must be set before
 * Print, since heading and body both lay out their columns by it.
 */
#include "clinical/immunizationrecord.h"

#include "clinical/immunizationschedule.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/confirmpasswordform.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "reports/reportform.h"

#include <QImage>
#include <QLocale>
#include <QTime>

namespace {

constexpr int Left = 0;
constexpr int Centre = 1;
constexpr int Right = 2;
constexpr int SignatureRow = 600;
const QString Rule = QStringLiteral("\\-");

QString FieldText(TTable &table, const char *name)
{
    const TField field = table.FindField(QLatin1String(name));
    return field.IsValid() ? field.AsString() : QString();
}

QString Word(const char *text)
{
    return TranslateText(QLatin1String(text));
}

// The locale is fixed, so month names stay English whatever language the workstation runs in.
QString EnglishDate(const QDate &date, const QString &format)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, format);
}

QString CityLine(TTable &table)
{
    return FieldText(table, "CITY").trimmed() + QStringLiteral(", ")
           + FieldText(table, "STATE").trimmed() + QStringLiteral("  ")
           + FieldText(table, "ZIP").trimmed();
}

// The practice block: the location of the current visit when it is a contact, else the
// practice record.
struct TPracticeBlock
{
    QString Name, Address, City, Phone;
};

// Starts from the practice row and switches to a contact only when an open visit names a location
// that is found there. The texts are copied into the block before returning, because the contact
// cursor is local and ends with the function.
TPracticeBlock PracticeBlock()
{
    TFileForm &files = PracticeData();
    TPracticeBlock block;
    const QString location = files.Visit->Active() && files.Visit->HasRecord()
                                 ? FieldText(*files.Visit, "LOCATION").trimmed()
                                 : QString();
    TTable contacts;
    CloneTableSettings(contacts, *files.Contact);
    contacts.SetIndexName(QStringLiteral("CODE"));
    TTable *source = files.Firm;
    const char *nameField = "NAME";
    if (!location.isEmpty()) {
        contacts.Open();
        // The row found has to carry exactly the location's code; otherwise the practice row stays
        // the source. The name is read from COMPANY in a contact but from NAME in the practice
        // row, so the field changes along with the source.
        if (contacts.FindKey({location}) && FieldText(contacts, "CODE").trimmed() == location) {
            source = &contacts;
            nameField = "COMPANY";
        }
    }
    if (source == files.Firm && !files.Firm->Active())
        files.Firm->Open();
    if (source == files.Firm && !files.Firm->HasRecord())
        files.Firm->First();
    block.Name = FieldText(*source, nameField).trimmed();
    block.Address = FieldText(*source, "ADDRESS1").trimmed() + u' '
                    + FieldText(*source, "ADDRESS2").trimmed();
    block.City = CityLine(*source);
    block.Phone = FieldText(*source, "PHONE").trimmed();
    return block;
}

// The text of a given dose up to its first "-", which drops the refusal or illness suffix.
QString DoseText(const QString &desc)
{
    const qsizetype dash = desc.indexOf(u'-');
    return dash < 0 ? desc : desc.left(dash);
}

} // namespace

// Days count only while years and months are both zero; from the first full month on they are
// dropped. Zero parts are left out: 2 years, 0 months and 12 days gives "2 Years".
QString ImmunizationAgeText(const QDate &birth, const QDate &today)
{
    int years = 0, months = 0, days = 0;
    DateDiffYMD(false, years, months, days, birth, today);
    if (years == 0 && months == 0)
        return QStringLiteral("%1 %2").arg(days).arg(Word("Days"));
    QString text;
    if (years != 0)
        text = QStringLiteral("%1 %2").arg(years).arg(Word("Years"));
    if (months != 0) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QStringLiteral("%1 %2").arg(months).arg(Word("Months"));
    }
    return text;
}

QString ImmunizationSiteName(const QString &site)
{
    // The position is the stored site number less one, so "3" reads names[2], "Deltoid, left arm".
    // Reordering or inserting entries would change what stored records say; a new site has to go
    // at the end.
    static const char *const names[] = {
        "Antero-lateral aspect upper left thigh",
        "Antero-lateral aspect upper right thigh",
        "Deltoid, left arm",
        "Deltoid, right arm",
        "Gluteus, right",
        "Gluteus, left",
        "Mid lateral aspect upper left thigh",
        "Mid lateral aspect upper right thigh",
        "Oral",
        "Volar surface left forearm",
        "Volar surface right forearm",
        "Lateral aspect of upper left arm",
        "Lateral aspect of upper right arm",
    };
    bool ok = false;
    const int number = site.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > int(std::size(names)))
        return {};
    return Word(names[number - 1]);
}

QString ImmunizationRouteWord(const QString &route)
{
    // The match is case-sensitive on the trimmed code, so "inm" comes back as it was stored.
    const QString code = route.trimmed();
    if (code == u"INM")
        return Word("Intramuscularly");
    if (code == u"ORA")
        return Word("Orally");
    if (code == u"SUB")
        return Word("Subcutaneously");
    if (code == u"NAS")
        return Word("Intranasally");
    return route;
}

QString ImmunizationCellText(const QString &fieldName, const QString &text)
{
    if (fieldName == u"SITE")
        return ImmunizationSiteName(text);
    if (fieldName == u"ROUTE")
        return ImmunizationRouteWord(text);
    return text;
}

// Fonts come first because heading and body refer to them by slot number, and the heading must be
// registered before the first item is printed. Afterwards given and open keep the index and range
// set by PrintBody.
void TImmunizationRecord::Print(TReportForm &report, TTable &patient, TTable &given,
                                TTable &open)
{
    SetFonts(report);
    const int pageWidth = report.RightLimit - report.LeftOrigin;
    BuildHeading(report, patient, pageWidth);
    const QDateTime now(Today(), QTime::currentTime());
    report.FooterText1 = QStringLiteral("Print Date: ") + DateToShortText(now.date())
                         + u' '
                         + QLocale(QLocale::English).toString(now.time(), QStringLiteral("hh:mm ap"));
    PrintBody(report, FieldText(patient, "CODE").trimmed(), given, open);
    // The heading comes with a page's first item; a record without doses on the
    // certificate still gets it before the signature, which is placed on a row of its own.
    if (report.Page == 0)
        report.PrintAt(0, 0, QString(), Left, 0);
    PrintSignature(report);
}

void TImmunizationRecord::SetFonts(TReportForm &report)
{
    // The position in this list is the slot number that the heading and print calls pass as their
    // last argument: 3 for the practice name, 4 and 5 for plain and bold body text. Inserting a
    // font in the middle would shift the later numbers.
    const struct
    {
        const char *Name;
        int Size;
        bool Bold;
    } fonts[] = {{"Arial", 10, false},          {"Arial", 10, true},
                 {"Arial", 12, true},           {"Times New Roman", 18, true},
                 {"Times New Roman", 10, false}, {"Times New Roman", 10, true}};
    int slot = 0;
    for (const auto &font : fonts) {
        report.FontName[slot] = QLatin1String(font.Name);
        report.FontSize[slot] = font.Size;
        report.FontStyle[slot] = font.Bold ? TFontStyles(fsBold) : TFontStyles();
        report.FontColor[slot] = clBlack;
        ++slot;
    }
    report.FontCount = slot;
}

void TImmunizationRecord::BuildHeading(TReportForm &report, TTable &patient, int pageWidth)
{
    int start = 0;
    // The logo is 72 wide from column 0, so the practice texts start at 80, leaving a gap of 8.
    if (IncludeLogo) {
        report.PrintLogo = true;
        report.LogoCol = 0;
        report.LogoRow = 1;
        report.LogoWidth = 72;
        start = 80;
    }
    const TPracticeBlock practice = PracticeBlock();
    report.AddHeading(2, start, 360, practice.Name, Left, 3);
    report.AddHeadingLine();
    report.AddHeading(2, start, 360, practice.Address, Left, 0);
    report.AddHeadingLine();
    report.AddHeading(2, start, 360, practice.City, Left, 0);
    report.AddHeadingLine();
    report.AddHeading(2, start, 144, practice.Phone, Left, 0);
    report.AddHeadingLine();
    report.AddHeadingLine();
    report.AddHeading(2, 0, pageWidth, Rule, Left, 0);
    for (int i = 0; i < 3; ++i)
        report.AddHeadingLine();
    report.AddHeading(2, 0, pageWidth, Word("Patient Immunization Record"), Centre, 2);
    report.AddHeadingLine();
    report.AddHeading(2, 0, pageWidth, EnglishDate(Today(), QStringLiteral("MMMM d, yyyy")),
                      Centre, 0);
    for (int i = 0; i < 4; ++i)
        report.AddHeadingLine();

    report.AddHeading(2, 0, 216, FieldText(patient, "FULLNAME").trimmed(), Left, 1);
    // Label and value are both right-aligned on one line: the label ends 108 short of the right
    // edge, the value at the edge itself. The birth date and age lines use the same two stops.
    report.AddHeading(2, 0, pageWidth - 108, Word("Patient ID:"), Right, 1);
    report.AddHeading(2, 0, pageWidth, FieldText(patient, "CODE").trimmed(), Right, 1);
    report.AddHeadingLine();

    QString address = FieldText(patient, "ADDRESS1").trimmed();
    const QString address2 = FieldText(patient, "ADDRESS2").trimmed();
    if (!address2.isEmpty())
        address += QStringLiteral(", ") + address2;
    const QDate birth = patient.FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
    report.AddHeading(2, 0, 288, address, Left, 1);
    report.AddHeading(2, 0, pageWidth - 108, Word("Birth Date:"), Right, 1);
    report.AddHeading(2, 0, pageWidth, birth.isValid() ? DateToShortText(birth) : QString(),
                      Right, 1);
    report.AddHeadingLine();

    report.AddHeading(2, 0, 288, CityLine(patient), Left, 1);
    if (birth.isValid()) {
        report.AddHeading(2, 0, pageWidth - 108, Word("Age:"), Right, 1);
        report.AddHeading(2, 0, pageWidth, ImmunizationAgeText(birth, Today()), Right, 1);
    }
    report.AddHeadingLine();

    // Used above and below the column titles. With pending doses there are two blocks, 0 to 216
    // and 252 to 468, matching the columns PrintBody fills; without them one rule spans the page.
    const auto rules = [&] {
        if (IncludePending) {
            report.AddHeading(2, 0, 216, Rule, Left, 1);
            report.AddHeading(2, 252, 216, Rule, Left, 1);
        } else {
            report.AddHeading(2, 0, pageWidth, Rule, Right, 1);
        }
    };
    report.AddHeadingLine();
    rules();
    report.AddHeadingLine();
    report.AddHeading(2, 0, 144, Word("Received"), Left, 1);
    report.AddHeading(2, 72, 144, Word("Immunization Date"), Right, 1);
    if (IncludePending) {
        report.AddHeading(2, 252, 144, Word("Pending"), Left, 1);
        report.AddHeading(2, 396, 72, Word("Due Date"), Right, 1);
    }
    report.AddHeadingLine();
    rules();
    report.AddHeadingLine();
}

// Pairs the two cursors by position, not by vaccine: each pass takes one row from either side and
// puts them on one line. With 3 given and 1 open row there are three passes, and the open half
// stays blank in the last two.
void TImmunizationRecord::PrintBody(TReportForm &report, const QString &patientCode,
                                    TTable &given, TTable &open)
{
    if (!given.Active())
        given.Open();
    if (!open.Active())
        open.Open();
    given.SetIndexName(QStringLiteral("PATIENT2"));
    // Status 1 selects the given doses, 2 to 4 the open ones. The patient code leads both bounds,
    // so neither range leaves this patient.
    given.SetRange({patientCode, QStringLiteral("1")}, {patientCode, QStringLiteral("1")});
    open.SetIndexName(QStringLiteral("PATIENT2"));
    open.SetRange({patientCode, QStringLiteral("2")}, {patientCode, QStringLiteral("4")});
    given.First();
    open.First();
    const auto bool_ = [](TTable &table, const char *name) {
        return table.FieldByName(QLatin1String(name)).AsBoolean();
    };
    // The open cursor counts only when pending doses are wanted, because only then is it advanced
    // below; testing it regardless would keep the loop from ending.
    while (!given.Eof() || (IncludePending && !open.Eof())) {
        bool printed = false;
        if (!given.Eof() && IsOnImmunizationCertificate(FieldText(given, "IMM_CODE"))) {
            report.PrintAt(0, 144, DoseText(FieldText(given, "DESC")), Left, 4);
            // Refusal is tested before illness, so a row with both flags reads "Refused"; the date
            // is printed only when neither is set.
            if (bool_(given, "REFUSED"))
                report.PrintAt(144, 72, Word("Refused"), Right, 5);
            else if (bool_(given, "ILLNESS"))
                report.PrintAt(144, 72, Word("Had Illness"), Right, 5);
            else
                report.PrintAt(144, 72, DateToShortText(given.FieldByName("DATE").AsDate()),
                               Right, 4);
            printed = true;
        }
        if (IncludePending && !open.Eof()
            && IsOnImmunizationCertificate(FieldText(open, "IMM_CODE"))) {
            report.PrintAt(252, 144, FieldText(open, "DESC"), Left, 4);
            if (bool_(open, "REFUSED"))
                report.PrintAt(396, 72, Word("Refused"), Right, 5);
            else
                report.PrintAt(396, 72, DateToShortText(open.FieldByName("DUE_DATE").AsDate()),
                               Right, 4);
            printed = true;
        }
        // A line is used up only when at least one half was printed, so a pass that skips both
        // rows leaves no gap.
        if (printed)
            report.NewLine();
        if (!given.Eof())
            given.Next();
        if (IncludePending && !open.Eof())
            open.Next();
    }
}

// Prints the stored signature only when the signed-on employee's row is found, its SIGN image
// loads and the PIN is confirmed. If one of these fails, a blank line for signing by hand is
// printed instead.
void TImmunizationRecord::PrintSignature(TReportForm &report)
{
    TTable employees;
    CloneTableSettings(employees, *PracticeData().Employee);
    employees.SetIndexName(QStringLiteral("EMPLOYEE"));
    employees.Open();
    const QString code = CurrentEmployee.trimmed();
    QImage signature;
    bool found = !code.isEmpty() && employees.FindKey({code})
                 && FieldText(employees, "EMPLOYEE").trimmed() == code;
    if (found) {
        const QByteArray bytes = employees.FieldByName(QStringLiteral("SIGN")).AsBytes();
        // The image is decoded before the PIN is asked, so an employee without a usable image is
        // not asked for one.
        found = !bytes.isEmpty() && signature.loadFromData(bytes);
    }
    bool confirmed = false;
    if (found) {
        if (ConfirmSignature) {
            confirmed = ConfirmSignature();
        } else {
            TConfirmPasswordForm *pin = nullptr;
            CreateLocalisedForm(pin);
            confirmed = pin->ConfirmPIN();
        }
    }
    if (!confirmed) {
        report.PrintText(2, 0, SignatureRow, 500,
                         QStringLiteral("Signature: ________________________________________  "
                                        "Date: ____________"),
                         Left, 0);
        return;
    }
    report.PrintText(2, 0, SignatureRow, 500, Word("Signature:"), Left, 0);
    report.PrintAt(360, 500, Word("Date") + QStringLiteral(": ____________"), Left, 0);
    // The picture takes its row from the report, so it has to follow the PrintText call that
    // places the signature line.
    report.PrintPicture(signature, 120, report.Row, 50);
    // Column 388 lies 28 past the start of the date label at 360, so the date is written over the
    // blank that follows the label.
    report.PrintAt(388, 300, EnglishDate(Today(), QStringLiteral("MMM d, yyyy")), Left, 0);
    QString name = FieldText(employees, "FIRSTNAME").trimmed();
    const QString middle = FieldText(employees, "MIDDLE").trimmed();
    if (!middle.isEmpty())
        name += u' ' + middle + u'.';
    name += u' ' + FieldText(employees, "LASTNAME").trimmed();
    report.PrintAt(200, 200, name, Left, 0);
}
