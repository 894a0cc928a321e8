#pragma once

// Helpers the practice fixtures share: rows read and written through cursors of their own on
// a shared table's settings (so no rule of the data module runs and the shared table does not
// move), access rights, recorded messages and the other workstation of a test.

#include "practicefixture.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "framework/messagerecorder.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <iostream>

// While it stands, the stored table behind shared takes one row at most whose field holds
// value (a unique index): a write of a second one fails in the engine half-way through a
// post, as a full disk or a lost server would make it. Lift ends it; so does going out of
// scope.
class TSecondRowRefused
{
public:
    TSecondRowRefused(TTable &shared, const char *field, const QString &value)
        : m_db(*shared.Database()),
          m_index(QStringLiteral("qm_test_one_")
                  + value.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")),
                                            QStringLiteral("_")))
    {
        m_db.Driver().Execute(
            QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3) WHERE %3 = '%4'")
                .arg(m_index,
                     TSqlDriver::QuoteIdentifier(TDatabase::SqlTableName(shared.TableName())),
                     TSqlDriver::QuoteIdentifier(QLatin1String(field)), value));
    }
    TSecondRowRefused(const TSecondRowRefused &) = delete;
    TSecondRowRefused &operator=(const TSecondRowRefused &) = delete;
    ~TSecondRowRefused()
    {
        try {
            Lift();
        } catch (const EDatabaseError &) {
        }
    }

    void Lift()
    {
        if (m_lifted)
            return;
        m_lifted = true;
        m_db.Driver().Execute(QStringLiteral("DROP INDEX %1").arg(m_index));
    }

private:
    TDatabase &m_db;
    QString m_index;
    bool m_lifted = false;
};

inline int CountRows(TTable &shared)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    return cursor.RecordCount();
}

inline void ClearRows(TTable &shared)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    while (!cursor.IsEmpty()) {
        cursor.First();
        cursor.Delete();
    }
}

// The row with the key on the index tag, every field as text under its upper-case name (an
// empty map when there is none).
inline QVariantMap KeyedRow(TTable &shared, const QString &tag, const QVariantList &key)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.SetIndexName(tag);
    cursor.Open();
    QVariantMap row;
    if (!cursor.FindKey(key))
        return row;
    for (int i = 0; i < cursor.FieldCount(); ++i)
        row.insert(cursor.FieldDefs()[i].Name.toUpper(), cursor.Fields(i).AsString());
    return row;
}

// Writes the values into the first row (the practice's own row of FIRM) and refreshes the
// shared table.
inline void SetFirstRow(TTable &shared, const QVariantMap &values)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    cursor.First();
    cursor.Edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        cursor.FieldByName(it.key()).SetValue(it.value());
    cursor.Post();
    shared.Refresh();
}

// Security on, the employee holding exactly the features given; false when there is no such
// employee.
inline bool SetEmployeeRights(TTable &employees, const QString &code, const QList<int> &features)
{
    QString admin = PaddedAdmin(QString());
    for (int feature : features)
        SetAdminFlag(admin, feature + 1, true);
    TTable cursor;
    CloneTableSettings(cursor, employees);
    cursor.SetIndexName(QStringLiteral("EMPLOYEE"));
    cursor.Open();
    if (!cursor.FindKey({code}))
        return false;
    cursor.Edit();
    cursor.FieldByName(QStringLiteral("ADMIN")).SetAsString(admin);
    cursor.Post();
    SetPracticeSecuritySwitch(true);
    return true;
}

// The texts of the recorded messages, in order.
inline QStringList Texts(const TMessageRecorder &recorder)
{
    QStringList texts;
    for (const TRecordedMessage &message : recorder.Messages())
        texts << message.text;
    return texts;
}

// The test program started again with --child as the other workstation, connected where the
// engine's connections go, as the holder, doing what the mode says.
inline std::unique_ptr<QProcess> StartStation(TEngineFixture &engine, const QString &mode,
                                              const QString &holder)
{
    auto child = engine.Child(mode, holder);
    child->start();
    return child;
}

// In the child: holds the row QUIL_CHILD_RECNO of QUIL_CHILD_TABLE in edit, says READY and
// waits to be killed; 3 when the row is not there.
inline int HoldChildRow()
{
    TDatabase db(TEngineFixture::ChildParams());
    TTable table(&db);
    table.SetTableName(qEnvironmentVariable("QUIL_CHILD_TABLE"));
    table.Open();
    if (!table.GotoRecord(qEnvironmentVariable("QUIL_CHILD_RECNO").toLongLong()))
        return 3;
    table.Edit();
    std::cout << "READY" << std::endl;
    QThread::sleep(120);
    return 0;
}

// The given fields of every row of a stored table, in natural order, read through a cursor of
// its own on the connection.
inline QList<QVariantMap> TableRows(TDatabase &db, const QString &table,
                                    const QStringList &fields)
{
    TTable cursor(&db);
    cursor.SetTableName(table);
    cursor.Open();
    QList<QVariantMap> rows;
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        QVariantMap row;
        for (const QString &field : fields)
            row.insert(field, cursor.FieldByName(field).Value());
        rows << row;
    }
    return rows;
}

// In the child: keeps QUIL_CHILD_TABLE open, shared, as an open practice does (before the
// table exists, its open lock alone), says READY and waits to be killed; 2 when it cannot.
inline int HoldChildTableOpen()
{
    try {
        TDatabase db(TEngineFixture::ChildParams());
        const QString name = qEnvironmentVariable("QUIL_CHILD_TABLE");
        TTable table(&db);
        if (db.TableExists(TDatabase::SqlTableName(name))) {
            table.SetTableName(name);
            table.Open();
        } else if (!db.Driver().TryLockTable(TDatabase::SqlTableName(name), false)) {
            return 2;
        }
        std::cout << "READY" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    } catch (const EDatabaseError &error) {
        std::cerr << error.Message().toStdString() << std::endl;
        return 2;
    }
    return 0;
}
