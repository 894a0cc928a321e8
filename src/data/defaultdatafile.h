#pragma once

#include "data/engine/errors.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class TTable;

// A default data file of the program folder could not be read.
class EDefaultDataError : public EDatabaseError
{
public:
    EDefaultDataError(const QString &fileName, const QString &message)
        : EDatabaseError(message), m_fileName(fileName)
    {}
    // The file's name without its folder, as the user is told it.
    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
};

// One default data file shipped in the program folder: a JSON array of objects, each a
// row of the table it is loaded into, field name to value. Texts are strings, logical
// fields true or false, numbers numbers (or strings, for exact decimals), dates
// "yyyy-MM-dd" and binary or image fields base64 text.
class TDefaultDataFile
{
public:
    // Reads ProgramFolder + fileName; throws EDefaultDataError when the file is missing or
    // is not an array of objects.
    explicit TDefaultDataFile(const QString &fileName);

    const QString &FileName() const { return m_fileName; }
    const QList<QJsonObject> &Rows() const { return m_rows; }
    // The rows whose text field has the given value (trailing blanks ignored), sorted by
    // the numeric field.
    QList<QJsonObject> RowsWhere(const QString &field, const QString &value,
                                 const QString &orderField) const;
    // The rows sorted by a text field.
    QList<QJsonObject> RowsSortedBy(const QString &field) const;

    // A text value of a row, trailing blanks trimmed; empty when absent.
    static QString Text(const QJsonObject &row, const QString &field);
    // Sets every field of the table's record in insert or edit that the row names (field
    // names compared without regard to case). A value the field cannot take is left
    // empty, as the engine's table copy leaves it.
    // Appends every row to the table, field by field, in one transaction.
    void AppendRowsTo(TTable &table) const;
    static void CopyRow(const QJsonObject &row, TTable &table);

private:
    QString m_fileName;
    QList<QJsonObject> m_rows;
};

// Keeps a table's open state across a loader: a table that was closed is closed again,
// and a record left in insert or edit by an error is cancelled.
class TOpenStateGuard
{
public:
    explicit TOpenStateGuard(TTable &table);
    ~TOpenStateGuard();
    TOpenStateGuard(const TOpenStateGuard &) = delete;
    TOpenStateGuard &operator=(const TOpenStateGuard &) = delete;

private:
    TTable &m_table;
    bool m_wasOpen;
};
