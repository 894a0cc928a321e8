#pragma once

#include "data/engine/errors.h"
#include "data/engine/fielddef.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>

// An old table file that cannot be read: damaged, cut short or encrypted.
class EOldTableError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// Text in Windows-1252, the code page of old tables and of the files the programs that wrote
// them exported; bytes the page leaves undefined read as the control characters of Latin-1.
QString DecodeWindows1252(const QByteArray &bytes);

// A table of the old dBase and FoxPro formats, read record by record: the header, the
// field types C, N, F, D, L, M and FoxPro's I, B, Y, T, G, the memo file (.dbt or .fpt
// beside the table), text in the code page the header names (Windows-1252 when it names
// none). Records marked deleted are skipped. Index files are not read: the tags are made
// again from the schema. Every fault of the files throws EOldTableError.
class TDbaseTable
{
public:
    struct TField
    {
        QString Name;
        char Type = 'C';
        int Length = 0;
        int Decimals = 0;
        int Offset = 0; // within the record, after the deletion mark
    };

    // Opens the table file; throws when it cannot be read or is encrypted.
    explicit TDbaseTable(const QString &fileName);
    ~TDbaseTable();
    TDbaseTable(const TDbaseTable &) = delete;
    TDbaseTable &operator=(const TDbaseTable &) = delete;

    const QList<TField> &Fields() const { return m_fields; }
    int FieldIndex(const QString &name) const; // case ignored; -1 when absent
    // Records the header counts, deleted ones included.
    qint64 RecordCount() const { return m_recordCount; }
    bool IsFoxPro() const { return m_foxPro; }
    // The encryption flag of the header: such a table cannot be read here.
    static bool IsEncrypted(const QString &fileName);

    // Moves to the next record that is not deleted; false at the end.
    bool Next();
    // The physical number (from 1) of the current record.
    qint64 RecNo() const { return m_recno; }
    // The current record's value of field i, as the engine's field kinds carry values:
    // QString, TDecimal, qint64, QDate, QDateTime, bool, QByteArray; invalid when empty.
    QVariant Value(int i) const;
    // The bytes of a memo field as stored, for binary fields kept in a text memo.
    QByteArray MemoBytes(int i) const;

    // The engine fields that hold this table's fields as they are.
    TFieldDefs EngineFields() const;

private:
    QString Text(const QByteArray &bytes) const;
    QByteArray Memo(const QByteArray &reference) const;
    void OpenMemo(const QString &fileName);

    QFile m_file;
    std::unique_ptr<QFile> m_memo;
    bool m_memoFoxPro = false;
    int m_memoBlock = 512;
    bool m_foxPro = false;
    QList<TField> m_fields;
    qint64 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    const std::array<char16_t, 128> *m_codePage = nullptr; // upper half; null: Latin-1
    qint64 m_recno = 0;
    QByteArray m_record;
};
