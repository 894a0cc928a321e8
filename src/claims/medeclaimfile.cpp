/*
 * Builds the fixed-column records of a dental claim file from table rows the caller has
 * positioned, and writes them out. The first character tells the kind of record: 5 practice or
 * dentist, 1 patient, 2 insured party, 3 claim, 4 service line. The builders return text and write
 * nothing; the caller hands their results to Write, between Open, which writes the practice record
 * itself, and Close. Missing rows and fields mostly become blanks, because every column must keep
 * its place.
 */
#include "claims/medeclaimfile.h"

#include "claims/claimformats.h"
#include "claims/claimengine.h"
#include "data/engine/table.h"
#include <QDir>
#include <QSettings>

namespace {

bool OnRow(TTable *table)
{
    return table && TClaimEngine::StandsOnRecord(table);
}

// A column the table lacks reads like an empty one. This lets the same builder read rows of
// different tables, such as insured parties from contacts or patients.
QString Text(TTable *table, const char *field)
{
    if (!OnRow(table) || table->FieldIndex(QLatin1String(field)) < 0)
        return {};
    return table->FieldByName(QLatin1String(field)).AsString();
}

bool Truth(TTable *table, const char *field)
{
    return OnRow(table) && table->FieldIndex(QLatin1String(field)) >= 0
           && table->FieldByName(QLatin1String(field)).AsBoolean();
}

QString Date(TTable *table, const char *field)
{
    // An invalid date goes through the same formatter, so that a missing row and an empty date
    // come out alike.
    if (!OnRow(table) || table->FieldIndex(QLatin1String(field)) < 0)
        return FormatDateMMDDYY(QDate());
    return FormatDateMMDDYY(table->FieldByName(QLatin1String(field)).AsDate());
}

QString Blanks(int width)
{
    return QString(width, u' ');
}

QString BillField(const TMedEClaimRows &rows, const QString &prefix, const char *suffix)
{
    if (!OnRow(rows.Bill))
        return {};
    // Joins prefix and suffix into the column name, "INS1" and "_CODE" giving "INS1_CODE", so both
    // payers share one code path.
    const QString name = prefix + QLatin1String(suffix);
    return rows.Bill->FieldIndex(name) >= 0 ? rows.Bill->FieldByName(name).AsString() : QString();
}

// The address-file row of a code, or none.
TTable *AddressRow(const TMedEClaimRows &rows, const QString &code)
{
    if (!rows.Addresses || code.trimmed().isEmpty())
        return nullptr;
    // Returns the shared address cursor itself, not a copy. The next call moves it, so values must
    // be read out before another lookup.
    return rows.Addresses->FindKey({code.trimmed()}) ? rows.Addresses : nullptr;
}

// Case and surrounding blanks do not matter; an empty or unlisted code gives two blanks, which
// keeps the column's width.
QString Relation(const QString &code)
{
    const QString c = code.trimmed().toUpper();
    if (c == u"M")
        return QStringLiteral("01");
    if (c == u"S")
        return QStringLiteral("02");
    if (c == u"P")
        return QStringLiteral("03");
    if (c == u"O")
        return QStringLiteral("04");
    return Blanks(2);
}

// The layout shared by the practice and dentist records. The middle part must be exactly 26
// characters: 1 + 46 + 30 + 30 + 2 + 9 + 26 + 14 + 8 + 2 + 2 makes PracticeLength, 170.
QString FrameRecord(const QString &name, TTable *row, const QString &middle,
                    const QString &phone, const QString &facility)
{
    return u'5' + TMedEClaimFile::Left(name, 46)
           + TMedEClaimFile::Left(Text(row, "ADDRESS1"), 30)
           + TMedEClaimFile::Left(Text(row, "CITY"), 30)
           + TMedEClaimFile::Left(Text(row, "STATE"), 2)
           + TMedEClaimFile::Left(Text(row, "ZIP"), 9) + middle
           + TMedEClaimFile::Left(phone, 14) + TMedEClaimFile::Left(facility, 8) + Blanks(2)
           + QStringLiteral("10");
}

} // namespace

// Cuts first and then pads, so the result is exactly width characters: with width 4, "AB" gives
// "AB" and two blanks, "ABCDE" gives "ABCD".
QString TMedEClaimFile::Left(const QString &text, int width)
{
    return text.left(width).leftJustified(width, u' ');
}

// Pads on the left, but text that is too long still keeps its beginning: with width 2, "7" becomes
// a blank and 7, while "123" becomes "12".
QString TMedEClaimFile::Right(const QString &text, int width)
{
    return text.left(width).rightJustified(width, u' ');
}

QString TMedEClaimFile::Flag(bool on)
{
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

// Drops brackets, dashes and blanks, except between double quotes, where they stay along with the
// quotes. "(555) 123-4567" becomes 5551234567 with one blank before it, to fill 11 columns.
QString TMedEClaimFile::Phone(const QString &text)
{
    QString digits;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && (c == u'(' || c == u')' || c == u'-' || c == u' '))
            continue;
        digits += c;
    }
    return Right(digits, 11);
}

// Six digits hold 0 to 999999 cents, so 9999.99 is the largest amount that fits.
bool TMedEClaimFile::AmountFits(const TMoney &amount)
{
    const qint64 cents = amount.Cents();
    return cents >= 0 && cents <= 999999;
}

// 45.50 gives "004550". An amount that does not fit gives no characters at all, which would pull
// later columns forward, so AmountFits has to be asked before a service record is built.
QString TMedEClaimFile::Cents(const TMoney &amount)
{
    if (!AmountFits(amount))
        return {};
    return QString::number(amount.Cents()).rightJustified(6, u'0');
}

QString TMedEClaimFile::PracticeRecord(const TMedEClaimRows &rows) const
{
    // The phone goes in as stored, cut or padded to 14, without the stripping that Phone does for
    // the other records.
    return FrameRecord(Text(rows.Firm, "NAME"), rows.Firm, Blanks(26), Text(rows.Firm, "PHONE"),
                       FacilityCode);
}

QString TMedEClaimFile::DentistRecord(const TMedEClaimRows &rows) const
{
    TTable *p = rows.Provider;
    const QString name = Text(p, "FIRSTNAME").trimmed() + u' ' + Text(p, "MIDDLE").trimmed()
                         + u' ' + Text(p, "LASTNAME").trimmed();
    // License and tax number, 15 + 11, fill the 26 middle columns. The phone is the practice's,
    // not the provider's.
    return FrameRecord(name, p, Left(Text(p, "LICENSE"), 15) + Left(Text(p, "TAX_ID"), 11),
                       Text(rows.Firm, "PHONE"), FacilityCode);
}

QString TMedEClaimFile::PatientRecord(const TMedEClaimRows &rows) const
{
    TTable *p = rows.Patient;
    // Whether the patient counts as a student rests on this lookup: without a school row the flag
    // is N, and FULL_TIME only chooses between F and P once a school is found.
    TTable *school = AddressRow(rows, Text(p, "SCHOOL"));
    const QString schoolText =
        school ? Text(school, "COMPANY") + QStringLiteral(", ") + Text(school, "CITY") : QString();
    const QString student = school ? (Truth(p, "FULL_TIME") ? QStringLiteral("F")
                                                            : QStringLiteral("P"))
                                   : QStringLiteral("N");
    const QString status = Text(p, "STATUS").trimmed().isEmpty() ? QStringLiteral("U")
                                                                 : Text(p, "STATUS");
    // Another payer exists when the bill has a code in the second prefix's column, INS2_CODE by
    // default.
    const bool otherPayer = !BillField(rows, rows.Prefixes[1], "_CODE").trimmed().isEmpty();
    // The widths add up to PatientLength, 198, with six characters for the date, so widening a
    // field means taking the same number from another. The record ends in "X X " for an estimate
    // and in "XX  " otherwise.
    return u'1' + Left(Text(p, "LASTNAME"), 15) + Left(Text(p, "FIRSTNAME"), 12)
           + Left(Text(p, "MIDDLE"), 1) + Left(Text(p, "SEX"), 1) + Date(p, "BIRTHDATE")
           + Left(schoolText, 13) + Left(status, 1) + Left(Text(p, "ADDRESS1"), 20)
           + Left(Text(p, "ADDRESS2"), 20) + Blanks(20) + Left(Text(p, "CITY"), 15)
           + Left(Text(p, "STATE"), 2) + Left(Text(p, "ZIP"), 10) + Phone(Text(p, "PHONE"))
           + Blanks(1) + student + Blanks(40) + u'N' + Flag(otherPayer) + Blanks(2) + u'X'
           + (rows.Estimate ? QStringLiteral(" X ") : QStringLiteral("X  "));
}

QStringList TMedEClaimFile::InsuredRecords(const TMedEClaimRows &rows) const
{
    QStringList records;
    TTable *patient = rows.Patient;
    for (int n = 0; n < 2; ++n) {
        TTable *insured = rows.Insured[size_t(n)];
        // A party without a row is skipped but numbering follows the slot: if only the second is
        // present, the list holds one record with sequence 2.
        if (!OnRow(insured))
            continue;
        TTable *insurer = rows.Insurers[size_t(n)];
        const QString &prefix = rows.Prefixes[size_t(n)];
        const QString cityLine = Text(insurer, "CITY") + QStringLiteral(", ")
                                 + Text(insurer, "STATE") + u' ' + Text(insurer, "ZIP");
        // Both signature flags come from the patient, for the second insured party too; the flag
        // after the relation is Y when either is set.
        const bool info = Truth(patient, "SIG_INFO");
        const bool assign = Truth(patient, "SIG_ASSIGN");
        QString record = u'2' + QString::number(n + 1) + u'F' + Blanks(9)
                         + Left(BillField(rows, prefix, "_ID"), 17)
                         + Left(Text(insurer, "COMPANY"), 25)
                         + Left(Text(insurer, "ADDRESS1"), 25)
                         + Left(Text(insurer, "ADDRESS2"), 25) + Left(cityLine, 25)
                         + Left(BillField(rows, prefix, "_NAME"), 25)
                         + Left(BillField(rows, prefix, "_GROUP"), 17)
                         + Left(Text(insured, "LASTNAME"), 20)
                         + Left(Text(insured, "FIRSTNAME"), 12) + Left(Text(insured, "MIDDLE"), 1)
                         // The patient's sex, as the files already sent carry it.
                         + Left(Text(patient, "SEX"), 1) + Flag(info) + Flag(assign)
                         + Relation(BillField(rows, prefix, "_GREL")) + Flag(info || assign)
                         + Date(insured, "BIRTHDATE") + Blanks(21) + u'X'
                         + Left(Text(insured, "ADDRESS1"), 20)
                         + Left(Text(insured, "ADDRESS2"), 20) + Left(Text(insured, "CITY"), 20)
                         + Left(Text(insured, "STATE"), 2) + Left(Text(insured, "ZIP"), 10);
        // Read before the employer lookup, which may move a cursor, although it goes last in the
        // record. The employer part between takes 99 columns, 25 + 25 + 25 + 2 + 10 + 12, and is
        // blank when no employer is found, so the phone starts at the same column either way.
        const QString phone = Phone(Text(insured, "PHONE"));
        // The employer row is looked up last: it moves the address cursor the insurer may be.
        if (TTable *employer = AddressRow(rows, Text(insured, "EMPLOYER")))
            record += Left(Text(employer, "COMPANY"), 25) + Left(Text(employer, "ADDRESS1"), 25)
                      + Left(Text(employer, "CITY"), 25) + Left(Text(employer, "STATE"), 2)
                      + Left(Text(employer, "ZIP"), 10) + Blanks(12);
        else
            record += Blanks(99);
        records << record + phone;
    }
    return records;
}

QString TMedEClaimFile::ClaimRecord(const TMedEClaimRows &rows) const
{
    TTable *b = rows.Bill;
    // Six months give "06"; a missing bill row or column gives "00".
    const QString months = QString::number(OnRow(b) && b->FieldIndex(QStringLiteral("ORTHO_MOS")) >= 0
                                               ? b->FieldByName(QStringLiteral("ORTHO_MOS")).AsInteger()
                                               : 0)
                               .rightJustified(2, u'0')
                               .left(2);
    // The flags and descriptions of the three accident kinds keep their columns even when not set.
    // The closing 84 blanks bring the record to ClaimLength, 233.
    return u'3' + Flag(Truth(b, "ACC_OCCUP")) + Left(Text(b, "ACC_DESC1"), 25)
           + Flag(Truth(b, "ACC_AUTO")) + Left(Text(b, "ACC_DESC2"), 25)
           + Flag(Truth(b, "ACC_OTHER")) + Left(Text(b, "ACC_DESC3"), 25) + Date(b, "ACC_DATE")
           + Flag(Truth(b, "ORTHO")) + Date(b, "ORTHO_DATE") + Flag(Truth(b, "PROS_INIT"))
           + Left(Text(b, "PROS_REAS"), 25) + months + Date(b, "CURR_DATE")
           + Left(BillField(rows, rows.Prefixes[0], "_PRIOR"), 20) + QStringLiteral("D01")
           + Blanks(84);
}

QString TMedEClaimFile::ServiceRecord(const TMedEClaimRows &rows, int lineNumber) const
{
    TTable *line = rows.Line;
    const QString location = Text(rows.Bill, "LOCATION").trimmed().toUpper();
    // The default stands for an empty or unlisted location as well; only O leaves the two columns
    // blank.
    QString place = QStringLiteral("OL");
    if (location == u"O")
        place = Blanks(2);
    else if (location == u"H")
        place = QStringLiteral("IH");
    else if (location == u"E")
        place = QStringLiteral("EX");
    const QString tooth = Text(line, "TOOTH").trimmed().toUpper();
    // Two characters starting with F, L or U name an area of the mouth rather than a tooth and go
    // into a later column. "UR" leaves the tooth blank and fills the area, "7" does the reverse,
    // and a single letter "F" counts as a tooth.
    const bool area = tooth.size() == 2
                      && (tooth.at(0) == u'F' || tooth.at(0) == u'L' || tooth.at(0) == u'U');
    // A record is one line, so a line break inside the notes would split it in two.
    QString notes = Text(line, "NOTES");
    notes.replace(u'\r', u' ').replace(u'\n', u' ');
    // Without a line row the amount is zero and prints as "000000". The column is not checked for
    // here as in Text, so the line table must have EXTENDED.
    const TMoney amount = OnRow(line) ? line->FieldByName(QStringLiteral("EXTENDED")).AsMoney()
                                      : TMoney();
    return u'4' + QString::number(lineNumber).rightJustified(2, u'0').right(2) + place
           + (area ? Blanks(2) : Right(tooth, 2)) + Left(Text(line, "SURFACE"), 5)
           + (rows.Estimate ? QStringLiteral("000000") : Date(line, "DATE"))
           + Left(Text(rows.Fee, "ADA_CODE").trimmed().toUpper(), 5) + Cents(amount)
           + Left(area ? tooth : QString(), 2) + Blanks(16) + Left(notes, 25);
}

void TMedEClaimFile::Open(const QString &fileName, const TMedEClaimRows &rows)
{
    // Ends a file still open from before; if its last bytes cannot be written, this throws and the
    // new file is not started.
    Close();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EMedEFileError(QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(fileName), m_file.errorString()));
    // The practice record is built here, so FacilityCode and the Firm row must be set before Open
    // is called.
    Write({PracticeRecord(rows)});
}

void TMedEClaimFile::Write(const QStringList &records)
{
    QByteArray bytes;
    // Latin-1 gives one byte per character, so columns counted in characters are also right in
    // bytes. The file is opened without text mode, so CR LF is written as it stands.
    for (const QString &record : records)
        bytes += record.toLatin1() + "\r\n";
    if (m_file.write(bytes) != bytes.size())
        throw EMedEFileError(m_file.errorString());
}

void TMedEClaimFile::Close()
{
    if (!m_file.isOpen())
        return;
    // QFile buffers what it writes, so a full disk may show only at this flush. The file is closed
    // before the error is thrown, so the object can open another one.
    const bool flushed = m_file.flush();
    m_file.close();
    if (!flushed)
        throw EMedEFileError(m_file.errorString());
}

QString TMedESettings::FileName() const
{
    if (Facility.isEmpty() || Folder.isEmpty())
        return {};
    // Facility "AB12" and folder "C:/out" give "C:/out/AB12.REC".
    return QDir(Folder).filePath(Facility + QStringLiteral(".REC"));
}

TMedESettings ReadMedESettings()
{
    // A setting that was never stored reads as empty, and one of blanks becomes empty by trimming;
    // FileName then returns an empty name.
    const QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    return {settings.value(QStringLiteral("MedEAmerica/FacilityCode")).toString().trimmed(),
            settings.value(QStringLiteral("MedEAmerica/CarrierFolder")).toString().trimmed()};
}
