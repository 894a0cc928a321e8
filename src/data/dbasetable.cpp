/*
 * Reads a dBase or FoxPro table from front to back, one record at a time, and turns its fields
 * into QVariant values. The constructor takes in the header and field list, opens a memo file
 * beside the table when a field needs one, and leaves the file at the first record. Next then
 * fills the record buffer that Value and MemoBytes slice, so it has to succeed before they are
 * asked. Memo fields hold just a block number, which Memo follows into the companion file. A
 * broken file structure throws EOldTableError, while field content that cannot be read mostly
 * comes back as an invalid QVariant.
 */
#include "data/dbasetable.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// The upper halves of the code pages old tables were written in.
constexpr std::array<char16_t, 128> Windows1252{
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
    u'\u00A0', u'\u00A1', u'\u00A2', u'\u00A3', u'\u00A4', u'\u00A5', u'\u00A6', u'\u00A7',
    u'\u00A8', u'\u00A9', u'\u00AA', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u00AF',
    u'\u00B0', u'\u00B1', u'\u00B2', u'\u00B3', u'\u00B4', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u00B8', u'\u00B9', u'\u00BA', u'\u00BB', u'\u00BC', u'\u00BD', u'\u00BE', u'\u00BF',
    u'\u00C0', u'\u00C1', u'\u00C2', u'\u00C3', u'\u00C4', u'\u00C5', u'\u00C6', u'\u00C7',
    u'\u00C8', u'\u00C9', u'\u00CA', u'\u00CB', u'\u00CC', u'\u00CD', u'\u00CE', u'\u00CF',
    u'\u00D0', u'\u00D1', u'\u00D2', u'\u00D3', u'\u00D4', u'\u00D5', u'\u00D6', u'\u00D7',
    u'\u00D8', u'\u00D9', u'\u00DA', u'\u00DB', u'\u00DC', u'\u00DD', u'\u00DE', u'\u00DF',
    u'\u00E0', u'\u00E1', u'\u00E2', u'\u00E3', u'\u00E4', u'\u00E5', u'\u00E6', u'\u00E7',
    u'\u00E8', u'\u00E9', u'\u00EA', u'\u00EB', u'\u00EC', u'\u00ED', u'\u00EE', u'\u00EF',
    u'\u00F0', u'\u00F1', u'\u00F2', u'\u00F3', u'\u00F4', u'\u00F5', u'\u00F6', u'\u00F7',
    u'\u00F8', u'\u00F9', u'\u00FA', u'\u00FB', u'\u00FC', u'\u00FD', u'\u00FE', u'\u00FF',
};

constexpr std::array<char16_t, 128> Ibm437{
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

constexpr std::array<char16_t, 128> Ibm850{
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00F8', u'\u00A3', u'\u00D8', u'\u00D7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u00AE', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u00C1', u'\u00C2', u'\u00C0',
    u'\u00A9', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u00A2', u'\u00A5', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u00E3', u'\u00C3',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u00A4',
    u'\u00F0', u'\u00D0', u'\u00CA', u'\u00CB', u'\u00C8', u'\u0131', u'\u00CD', u'\u00CE',
    u'\u00CF', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u00A6', u'\u00CC', u'\u2580',
    u'\u00D3', u'\u00DF', u'\u00D4', u'\u00D2', u'\u00F5', u'\u00D5', u'\u00B5', u'\u00FE',
    u'\u00DE', u'\u00DA', u'\u00DB', u'\u00D9', u'\u00FD', u'\u00DD', u'\u00AF', u'\u00B4',
    u'\u00AD', u'\u00B1', u'\u2017', u'\u00BE', u'\u00B6', u'\u00A7', u'\u00F7', u'\u00B8',
    u'\u00B0', u'\u00A8', u'\u00B7', u'\u00B9', u'\u00B3', u'\u00B2', u'\u25A0', u'\u00A0',
};

// The code page of the header's language mark; the DOS pages by their marks, every
// other mark (and none) read as Windows-1252, the page these tables were written in.
const std::array<char16_t, 128> *CodePageOfMark(quint8 mark)
{
    switch (mark) {
    case 0x01:
        return &Ibm437;
    case 0x02:
        return &Ibm850;
    default:
        return &Windows1252;
    }
}

// Each byte gives exactly one character, so the text can be sized up front and left uninitialized
// until the loop fills it. Bytes below 0x80 are the same in all three pages; the others index the
// upper half, 0x80 being entry 0.
QString Decode(const QByteArray &bytes, const std::array<char16_t, 128> &upperHalf)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = quint8(c);
        *out++ = b < 0x80 ? QChar(b) : QChar(upperHalf[b - 0x80]);
    }
    return text;
}

constexpr int HeaderSize = 32;
// The most digits a numeric field may be given in EngineFields, decimals included and the point
// not counted.
constexpr int MaxDigits = 18;
constexpr int DescriptorSize = 32;
constexpr char DeletedMark = '*';
// Ends the records in Next and also the text of a dBase III memo in Memo.
constexpr char EndOfFile = 0x1A;
// The versions that mark a FoxPro table (Visual FoxPro, and FoxPro 2 with a memo).
bool FoxProVersion(quint8 version)
{
    // The answer settles two things later: whether a field of type B is an eight-byte double or a
    // memo reference, and which memo extension is looked for first.
    return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5
           || version == 0xFB;
}

// Callers rely on this not returning: they go on to use the bytes or sizes they have just checked.
// The message carries the file's name without its folder.
[[noreturn]] void Fail(const QString &fileName, const QString &why)
{
    throw EOldTableError(QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), why));
}

// A memo file beside the table with one of the given extensions, in any case.
QString Companion(const QString &tableFile, const QStringList &extensions)
{
    const QFileInfo info(tableFile);
    const QDir dir = info.dir();
    const QString base = info.completeBaseName();
    // The folder is listed and compared by hand because a file system may be case-sensitive, and
    // old files come as .DBT as well as .dbt. The order of the extensions decides before the order
    // of the entries; an empty string means no match.
    const QStringList entries = dir.entryList(QDir::Files);
    for (const QString &extension : extensions)
        for (const QString &entry : entries)
            if (entry.compare(base + u'.' + extension, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
    return {};
}

// "?" and blank mean not entered.
QVariant LogicalValue(char mark)
{
    switch (mark) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        return {};
    }
}

} // namespace

TDbaseTable::TDbaseTable(const QString &fileName) : m_file(fileName)
{
    if (!m_file.open(QIODevice::ReadOnly))
        Fail(fileName, m_file.errorString());
    const QByteArray header = m_file.read(HeaderSize);
    if (header.size() < HeaderSize)
        Fail(fileName, QStringLiteral("not a table file"));
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    const quint8 version = bytes[0];
    m_foxPro = FoxProVersion(version);
    // Byte 15 is the encryption flag. The check comes before anything else is read, as the records
    // of such a table would only yield garbage.
    if (bytes[15] != 0)
        Fail(fileName, QStringLiteral("the table is encrypted"));
    m_recordCount = qFromLittleEndian<quint32>(bytes + 4);
    m_headerLength = qFromLittleEndian<quint16>(bytes + 8);
    m_recordLength = qFromLittleEndian<quint16>(bytes + 10);
    m_codePage = CodePageOfMark(bytes[29]);
    // The shortest possible header is the 32 fixed bytes and the mark that ends the field list. A
    // record has at least its deletion mark.
    if (m_headerLength < HeaderSize + 1 || m_recordLength < 1)
        Fail(fileName, QStringLiteral("not a table file"));

    // Field offsets start at 1 because byte 0 of every record is the deletion mark.
    int offset = 1;
    bool hasMemo = false;
    for (;;) {
        const QByteArray descriptor = m_file.read(DescriptorSize);
        // A carriage return in place of a name ends the list; so does the end of the file.
        if (descriptor.isEmpty() || descriptor.at(0) == '\r')
            break;
        if (descriptor.size() < DescriptorSize)
            Fail(fileName, QStringLiteral("the field list is cut short"));
        const auto *d = reinterpret_cast<const uchar *>(descriptor.constData());
        TField field;
        // The name takes up to 11 bytes and stops at the first zero byte, since what follows the
        // zero may be leftovers.
        field.Name = QString::fromLatin1(
                         descriptor.constData(),
                         qstrnlen(descriptor.constData(), 11))
                         .trimmed()
                         .toUpper();
        field.Type = char(std::toupper(d[11]));
        field.Length = d[16];
        field.Decimals = d[17];
        // A stored length of 44 with 1 in the decimals byte is a text of 44 + 256 = 300
        // characters. This has to happen before the offset advances, or every later field would be
        // read from the wrong place.
        if (field.Type == 'C' && field.Decimals > 0) {
            // Clipper and FoxPro keep the high byte of a long text's length here.
            field.Length += field.Decimals * 256;
            field.Decimals = 0;
        }
        field.Offset = offset;
        offset += field.Length;
        // Checked for each field as it is added, so that Value and MemoBytes can cut any field out
        // of a full record without a range check.
        if (offset > m_recordLength)
            Fail(fileName, QStringLiteral("field %1 lies outside the record").arg(field.Name));
        // Visual FoxPro's own field of null flags is no field of the table.
        if (field.Type == '0')
            continue;
        if (field.Type == 'M' || field.Type == 'G'
            || (field.Type == 'B' && !m_foxPro))
            hasMemo = true;
        m_fields.append(field);
    }
    if (hasMemo) {
        // The extension usual for the table's kind is tried first, then the other one. A table
        // without its memo file still opens; its memo fields then read as empty.
        const QString memo = Companion(fileName, m_foxPro ? QStringList{QStringLiteral("fpt"),
                                                                        QStringLiteral("dbt")}
                                                          : QStringList{QStringLiteral("dbt"),
                                                                        QStringLiteral("fpt")});
        if (!memo.isEmpty())
            OpenMemo(memo);
    }
    // The loop reads whole 32-byte blocks, so the one that held the end mark may already have run
    // into the records, and a header can also be longer than its field list. The stated header
    // length is what counts.
    if (!m_file.seek(m_headerLength))
        Fail(fileName, QStringLiteral("the records are missing"));
}

TDbaseTable::~TDbaseTable() = default;

// Tests the same flag the constructor refuses, but without throwing. A file that cannot be opened
// or is too short for a header answers false, so false does not mean that it is a readable table.
bool TDbaseTable::IsEncrypted(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(HeaderSize);
    return header.size() == HeaderSize && header.at(15) != 0;
}

void TDbaseTable::OpenMemo(const QString &fileName)
{
    m_memo = std::make_unique<QFile>(fileName);
    if (!m_memo->open(QIODevice::ReadOnly))
        Fail(fileName, m_memo->errorString());
    const QByteArray header = m_memo->read(32);
    // Bytes 20 and 21 are the last ones looked at below, hence at least 22.
    if (header.size() < 22)
        Fail(fileName, QStringLiteral("not a memo file"));
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    // The extension decides the layout, not the table's version, because Companion may have fallen
    // back to the other kind of memo file.
    m_memoFoxPro = fileName.endsWith(QStringLiteral(".fpt"), Qt::CaseInsensitive);
    if (m_memoFoxPro) {
        // FoxPro memo files store their numbers high byte first, unlike the table itself and the
        // dBase memo files.
        m_memoBlock = qFromBigEndian<quint16>(bytes + 6);
    } else {
        // dBase IV names its block size; dBase III blocks are always 512 bytes.
        m_memoBlock = qFromLittleEndian<quint16>(bytes + 20);
        if (m_memoBlock == 0)
            m_memoBlock = 512;
    }
    // A FoxPro header may also say zero. Without a positive size every block number would lead to
    // the start of the file, and the dBase III loop in Memo would read nothing.
    if (m_memoBlock <= 0)
        m_memoBlock = 512;
}

// The first match wins. The -1 for an unknown name can be passed on to Value or MemoBytes, which
// answer it with an empty result.
int TDbaseTable::FieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TDbaseTable::Next()
{
    // The header's count is the upper limit, but an end mark or the end of the file stops the
    // reading earlier. Bytes after the last counted record are not looked at.
    while (m_recno < m_recordCount) {
        m_record = m_file.read(m_recordLength);
        if (m_record.isEmpty() || m_record.at(0) == EndOfFile)
            return false;
        if (m_record.size() < m_recordLength)
            Fail(m_file.fileName(), QStringLiteral("record %1 is cut short").arg(m_recno + 1));
        // Deleted records are counted before they are skipped, so m_recno follows the position in
        // the file, not the number of records handed out.
        ++m_recno;
        if (m_record.at(0) != DeletedMark)
            return true;
    }
    return false;
}

QString TDbaseTable::Text(const QByteArray &bytes) const
{
    return Decode(bytes, *m_codePage);
}

QByteArray TDbaseTable::Memo(const QByteArray &reference) const
{
    qint64 block = 0;
    // Visual FoxPro stores the block number as four binary bytes, the older formats as digits
    // padded with blanks. A blank or unreadable reference becomes block 0, which holds the memo
    // file's header and so stands for no memo.
    if (reference.size() == 4) {
        block = qFromLittleEndian<qint32>(reference.constData());
    } else {
        bool ok = false;
        block = reference.trimmed().toLongLong(&ok);
        if (!ok)
            block = 0;
    }
    if (block <= 0 || !m_memo)
        return {};
    // Block numbers count from the start of the file: block 5 with 512-byte blocks begins at byte
    // 2560.
    if (!m_memo->seek(block * m_memoBlock))
        Fail(m_memo->fileName(), QStringLiteral("memo block %1 is missing").arg(block));
    const QByteArray head = m_memo->read(8);
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    if (m_memoFoxPro) {
        if (head.size() < 8)
            Fail(m_memo->fileName(), QStringLiteral("memo block %1 is cut short").arg(block));
        // Eight bytes lead the block: a type, which is ignored here, and the length of the data
        // alone. A short read throws, so a FoxPro memo is returned whole or not at all.
        const quint32 length = qFromBigEndian<quint32>(h + 4);
        const QByteArray data = m_memo->read(length);
        if (data.size() != qsizetype(length))
            Fail(m_memo->fileName(), QStringLiteral("memo block %1 is cut short").arg(block));
        return data;
    }
    // These four bytes mark a dBase IV block. The size is tested first because a block at the end
    // of the file may give fewer than eight bytes.
    if (head.size() == 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
        // dBase IV: the length counts the block's own eight leading bytes.
        const quint32 length = qFromLittleEndian<quint32>(h + 4);
        // A stored length of 108 therefore means 100 bytes of text; 8 or less means an empty memo.
        return length > 8 ? m_memo->read(length - 8) : QByteArray();
    }
    // dBase III: the text runs to its end mark.
    QByteArray data = head;
    for (;;) {
        const qsizetype end = data.indexOf(EndOfFile);
        if (end >= 0) {
            data.truncate(end);
            return data;
        }
        // Text without an end mark runs on over the following blocks up to the end of the file,
        // and is then returned as it stands.
        const QByteArray more = m_memo->read(m_memoBlock);
        if (more.isEmpty())
            return data;
        data += more;
    }
}

// Gives the stored bytes without decoding them through the code page, for memo texts as well as
// binary fields. Other field types give an empty array, as does a type B field of a FoxPro table,
// which holds a double and no block number.
QByteArray TDbaseTable::MemoBytes(int i) const
{
    if (i < 0 || i >= m_fields.size() || m_record.isEmpty())
        return {};
    const TField &field = m_fields[i];
    if (field.Type != 'M' && field.Type != 'G' && (field.Type != 'B' || m_foxPro))
        return {};
    return Memo(m_record.mid(field.Offset, field.Length));
}

// An invalid QVariant stands for a field not filled in. The index is that of FieldIndex, which can
// differ from a position in EngineFields.
QVariant TDbaseTable::Value(int i) const
{
    if (i < 0 || i >= m_fields.size() || m_record.isEmpty())
        return {};
    const TField &field = m_fields[i];
    const QByteArray raw = m_record.mid(field.Offset, field.Length);
    const auto *b = reinterpret_cast<const uchar *>(raw.constData());
    switch (field.Type) {
    case 'C': {
        QByteArray bytes = raw;
        // Only the padding at the end goes; leading blanks belong to the text. A field of nothing
        // but padding counts as empty.
        while (!bytes.isEmpty() && (bytes.endsWith(' ') || bytes.endsWith('\0')))
            bytes.chop(1);
        return bytes.isEmpty() ? QVariant() : QVariant(Text(bytes));
    }
    case 'N':
    case 'F': {
        const QString text = QString::fromLatin1(raw).trimmed();
        // Asterisks are what dBase writes when a number did not fit its field, so the value is
        // lost and reads as empty.
        if (text.isEmpty() || text.startsWith(u'*'))
            return {};
        // The exact decimal is preferred, with no more decimals than the engine can hold. Text
        // that Parse does not accept gets a second chance as a double, where infinities and NaN
        // are turned away.
        if (const auto number = TDecimal::Parse(text, std::min(field.Decimals, TDecimal::MaxScale)))
            return QVariant::fromValue(*number);
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok && std::isfinite(value) ? QVariant(value) : QVariant();
    }
    case 'D': {
        const QDate date = QDate::fromString(QString::fromLatin1(raw).trimmed(),
                                             QStringLiteral("yyyyMMdd"));
        // A blank date field, eight spaces, fails to parse and so ends up here as empty.
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case 'T': {
        if (raw.size() < 8)
            return {};
        // The first four bytes are a Julian day number, the next four the time: 43200000
        // milliseconds is 12:00. A time outside the day is read as midnight and the date is kept.
        const qint32 day = qFromLittleEndian<qint32>(b);
        const qint32 msecs = qFromLittleEndian<qint32>(b + 4);
        const QDate date = day > 0 ? QDate::fromJulianDay(day) : QDate();
        if (!date.isValid())
            return {};
        // The day and the milliseconds since its midnight, in no time zone.
        const QTime time = msecs > 0 && msecs < 86400000 ? QTime(0, 0).addMSecs(msecs) : QTime(0, 0);
        // UTC serves as a neutral choice: it has no daylight saving gaps, so every stored time of
        // day exists and stays as it was written.
        return QDateTime(date, time, Qt::UTC);
    }
    case 'L':
        return LogicalValue(raw.isEmpty() ? ' ' : raw.at(0));
    case 'I':
        return raw.size() == 4 ? QVariant(qint64(qFromLittleEndian<qint32>(b))) : QVariant();
    case 'Y':
        // Currency is a whole number of ten-thousandths: a stored 123456 is 12.3456. No double is
        // involved, so no digit is lost.
        return raw.size() == 8
                   ? QVariant::fromValue(TDecimal(qFromLittleEndian<qint64>(b), 4))
                   : QVariant();
    case 'B':
        if (m_foxPro) {
            if (raw.size() != 8)
                return {};
            const quint64 bits = qFromLittleEndian<quint64>(b);
            double value = 0;
            // The bits are copied rather than read through a cast pointer, as the field may lie at
            // any address and the byte order has just been adjusted.
            std::memcpy(&value, &bits, sizeof value);
            return std::isfinite(value) ? QVariant(value) : QVariant();
        }
        // Outside FoxPro, type B is a reference to binary data in the memo file, just like type G.
        [[fallthrough]];
    case 'G': {
        const QByteArray data = Memo(raw);
        return data.isEmpty() ? QVariant() : QVariant(data);
    }
    case 'M': {
        const QByteArray data = Memo(raw);
        // Same lookup as for the binary types, but the bytes are text and go through the table's
        // code page.
        return data.isEmpty() ? QVariant() : QVariant(Text(data));
    }
    default:
        return {};
    }
}

// Fields of a type not handled here are left out, so positions in the result can fall behind the
// indexes Value takes. Match the two by name.
TFieldDefs TDbaseTable::EngineFields() const
{
    TFieldDefs defs;
    for (const TField &field : m_fields) {
        TFieldDef def;
        def.Name = field.Name;
        switch (field.Type) {
        case 'C':
            def.Kind = TFieldKind::Char;
            def.Length = std::max(1, field.Length);
            break;
        case 'N':
        case 'F': {
            // The engine holds eighteen digits, nine of them decimals.
            def.Kind = TFieldKind::Numeric;
            def.Decimals = std::min(field.Decimals, TDecimal::MaxScale);
            // The stored width includes the decimal point. A field of width 10 with 2 decimals has
            // 10 - 3 = 7 whole digits, and its engine length comes back to 7 + 2 + 1 = 10.
            const int whole = field.Length - (field.Decimals > 0 ? field.Decimals + 1 : 0);
            // At least one whole digit stays, and whole digits and decimals together stay within
            // eighteen. A field of width 20 without decimals is cut to 18.
            const int kept = std::clamp(whole, 1, MaxDigits - def.Decimals);
            def.Length = kept + def.Decimals + (def.Decimals > 0 ? 1 : 0);
            break;
        }
        case 'Y':
            def.Kind = TFieldKind::Numeric;
            // Fourteen whole digits, the point and four decimals.
            def.Length = 19;
            def.Decimals = 4;
            break;
        case 'B':
            if (m_foxPro) {
                def.Kind = TFieldKind::Numeric;
                def.Decimals = std::min(field.Decimals, TDecimal::MaxScale);
                // A stored double has no width in digits, so it gets all the digits the engine
                // allows, with one more place for the point if there are decimals.
                def.Length = MaxDigits + (def.Decimals > 0 ? 1 : 0);
            } else {
                def.Kind = TFieldKind::Binary;
            }
            break;
        case 'I':
            def.Kind = TFieldKind::Integer;
            break;
        case 'D':
            def.Kind = TFieldKind::Date;
            break;
        case 'T':
            def.Kind = TFieldKind::DateTime;
            break;
        case 'L':
            def.Kind = TFieldKind::Logical;
            break;
        case 'M':
            def.Kind = TFieldKind::Memo;
            break;
        case 'G':
            def.Kind = TFieldKind::Binary;
            break;
        default:
            continue;
        }
        defs.append(def);
    }
    return defs;
}

// For bytes whose page is known without a table: no language mark is consulted, unlike in Text.
QString DecodeWindows1252(const QByteArray &bytes)
{
    return Decode(bytes, Windows1252);
}
