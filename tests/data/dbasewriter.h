/*
 * Builds a table in memory and writes it out in one go. Add turns each row of values into a
 * fixed-width record straight away, and memo values go into a growing block buffer at that moment,
 * so the record can hold the block number where its text will land. Write then derives the header,
 * column descriptors and offsets from the column list and puts the collected records after them,
 * followed by the memo buffer in its own file. Rows must therefore be added before Write, which
 * changes nothing in the object.
 */
#pragma once

// Writes tables of the old dBase and FoxPro formats (with their memo files) for tests and
// benchmarks: only what the reader needs, not a full implementation of either format.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtEndian>

#include <cmath>
#include <cstring>

class TDbaseWriter
{
public:
    struct TColumn
    {
        QByteArray Name;
        char Type;
        // The width in the record. It goes into one descriptor byte, and for D and L it must be 8
        // and 1, for I 4, and for Y, B and T 8, because Field emits those sizes whatever is given
        // here.
        int Length;
        int Decimals = 0;
    };

    // 0x03: dBase III without memo, 0x83: dBase III with a .dbt memo, 0x30: Visual
    // FoxPro (memos in a .fpt).
    TDbaseWriter(quint8 version, QList<TColumn> columns)
        : m_version(version), m_columns(std::move(columns))
    {}

    quint8 CodePageMark = 0x03;
    // Sets only the flag byte in the header; the records themselves are written unchanged.
    bool Encrypted = false;

    // Values by column: QString (or QByteArray, written as it is) for C and M, numbers for
    // N, F, I, B and Y, QDate for D and T, bool for L, QByteArray for G; invalid for empty.
    void Add(const QVariantList &values, bool deleted = false)
    {
        // The first byte of a record is its deletion mark: an asterisk for deleted, a blank for
        // live.
        QByteArray record(1, deleted ? '*' : ' ');
        for (int i = 0; i < m_columns.size(); ++i)
            record += Field(m_columns[i], i < values.size() ? values[i] : QVariant());
        m_records << record;
    }

    // Writes the table and, when it has memo columns, its memo file beside it.
    void Write(const QString &fileName) const
    {
        const bool fox = m_version == 0x30;
        int recordLength = 1;
        for (const TColumn &column : m_columns)
            recordLength += column.Length;
        // The main header, one descriptor per column and the closing carriage return; Visual
        // FoxPro adds 263 bytes. Two columns give 32 + 64 + 1 = 97, or 360 for FoxPro.
        const int headerLength = 32 + 32 * int(m_columns.size()) + 1 + (fox ? 263 : 0);
        QByteArray header(32, '\0');
        header[0] = char(m_version);
        // The date of the last change, as year, month and day in one byte each.
        header[1] = char(99);
        header[2] = 1;
        header[3] = 1;
        qToLittleEndian<quint32>(quint32(m_records.size()), header.data() + 4);
        qToLittleEndian<quint16>(quint16(headerLength), header.data() + 8);
        qToLittleEndian<quint16>(quint16(recordLength), header.data() + 10);
        header[15] = Encrypted ? 1 : 0;
        header[29] = char(CodePageMark);
        // Starts at 1 because byte 0 of the record is the deletion mark.
        int offset = 1;
        for (const TColumn &column : m_columns) {
            // The name takes at most 10 of its 11 bytes, so the zero fill always ends it.
            QByteArray descriptor(32, '\0');
            std::memcpy(descriptor.data(), column.Name.constData(),
                        std::min<qsizetype>(10, column.Name.size()));
            descriptor[11] = column.Type;
            qToLittleEndian<quint32>(quint32(offset), descriptor.data() + 12);
            descriptor[16] = char(column.Length);
            descriptor[17] = char(column.Decimals);
            header += descriptor;
            offset += column.Length;
        }
        header += '\r';
        if (fox)
            header += QByteArray(263, '\0');
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(header);
        for (const QByteArray &record : m_records)
            file.write(record);
        file.write(QByteArray(1, 0x1A));
        file.close();
        // The buffer fills only from valid memo values, so a table whose memos are all null gets
        // no memo file.
        if (m_memo.isEmpty())
            return;
        const QFileInfo info(fileName);
        QFile memo(info.dir().filePath(info.completeBaseName() + (fox ? ".fpt" : ".dbt")));
        if (!memo.open(QIODevice::WriteOnly))
            return;
        memo.write(MemoHeader() + m_memo);
    }

private:
    static constexpr int FoxBlock = 64;
    static constexpr int DbtBlock = 512;

    QByteArray MemoHeader() const
    {
        const bool fox = m_version == 0x30;
        QByteArray header(fox ? 512 : DbtBlock, '\0');
        if (fox)
            qToBigEndian<quint16>(FoxBlock, header.data() + 6);
        return header;
    }

    static QByteArray Bytes(const QVariant &value)
    {
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                       : value.toString().toLatin1();
    }

    // Appends the value to the memo buffer and returns what the record stores: the block number,
    // as four binary bytes when the column is 4 wide, else as right-justified text. A null value
    // takes no block.
    QByteArray Memo(const QVariant &value, int length)
    {
        if (!value.isValid())
            return QByteArray(length, length == 4 ? '\0' : ' ');
        const bool fox = m_version == 0x30;
        const int block = fox ? FoxBlock : DbtBlock;
        // Blocks count from the start of the file, header included: the first memo is block 512 /
        // 64 = 8 in a .fpt and 512 / 512 = 1 in a .dbt.
        const qint64 number = (MemoHeader().size() + m_memo.size()) / block;
        QByteArray data = Bytes(value);
        if (fox) {
            QByteArray head(8, '\0');
            qToBigEndian<quint32>(1, head.data());
            qToBigEndian<quint32>(quint32(data.size()), head.data() + 4);
            data = head + data;
        } else {
            // A .dbt stores no length, so two 0x1A bytes mark the end of the text.
            data += QByteArray(2, 0x1A);
        }
        // Rounds up to whole blocks so the next memo starts on a boundary: 10 bytes of FoxPro text
        // plus the 8-byte head make 18, padded to 64.
        data.resize((data.size() + block - 1) / block * block, '\0');
        m_memo += data;
        if (length == 4) {
            QByteArray reference(4, '\0');
            qToLittleEndian<qint32>(qint32(number), reference.data());
            return reference;
        }
        return QByteArray::number(number).rightJustified(length, ' ');
    }

    QByteArray Field(const TColumn &column, const QVariant &value)
    {
        const int length = column.Length;
        QByteArray bytes;
        switch (column.Type) {
        case 'C':
            bytes = Bytes(value).leftJustified(length, ' ', true);
            break;
        case 'N':
        case 'F':
            bytes = value.isValid()
                        ? QByteArray::number(value.toDouble(), 'f', column.Decimals)
                              .rightJustified(length, ' ', true)
                        : QByteArray(length, ' ');
            break;
        case 'D':
            bytes = value.isValid() ? value.toDate().toString("yyyyMMdd").toLatin1()
                                    : QByteArray(8, ' ');
            break;
        case 'L':
            bytes = QByteArray(1, !value.isValid() ? '?' : value.toBool() ? 'T' : 'F');
            break;
        case 'I':
            bytes.resize(4);
            qToLittleEndian<qint32>(qint32(value.toLongLong()), bytes.data());
            break;
        case 'Y':
            bytes.resize(8);
            // Currency is a 64-bit count of ten-thousandths: 12.34 is stored as 123400. Rounding
            // keeps a product just under the whole number from losing a unit.
            qToLittleEndian<qint64>(qint64(std::llround(value.toDouble() * 10000)), bytes.data());
            break;
        case 'B': {
            bytes.resize(8);
            const double number = value.toDouble();
            std::memcpy(bytes.data(), &number, 8);
            break;
        }
        case 'T':
            bytes = QByteArray(8, '\0');
            if (value.isValid()) {
                const QDateTime moment = value.typeId() == QMetaType::QDateTime
                                             ? value.toDateTime()
                                             : QDateTime(value.toDate(), QTime(0, 0));
                // A Julian day number, then the milliseconds since midnight: noon gives 43200000.
                // A null moment leaves all eight bytes zero.
                qToLittleEndian<qint32>(qint32(moment.date().toJulianDay()), bytes.data());
                qToLittleEndian<qint32>(qint32(moment.time().msecsSinceStartOfDay()),
                                        bytes.data() + 4);
            }
            break;
        case 'M':
        case 'G':
            bytes = Memo(value, length);
            break;
        default:
            bytes = QByteArray(length, ' ');
        }
        return bytes;
    }

    quint8 m_version;
    QList<TColumn> m_columns;
    QList<QByteArray> m_records;
    QByteArray m_memo;
};
