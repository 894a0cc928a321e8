#pragma once

#include "data/engine/database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <vector>

// Runs one statement on the server outside any practice (the database the connection string
// names); false with the server's reason in error when it fails. The connection stays open for
// the next statement: on a loaded machine a new server session costs tens of milliseconds, and
// every case copies and drops a practice through here. It is never closed, since the practices
// kept for the whole program are dropped while static objects are destroyed.
inline bool ExecuteOnServer(const QString &conninfo, const QString &sql, QString *error = nullptr)
{
    static auto *open = new QHash<QString, PGconn *>;
    PGconn *&conn = (*open)[conninfo];
    if (conn && PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        conn = nullptr;
    }
    if (!conn) {
        conn = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            if (error)
                *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            PQfinish(conn);
            conn = nullptr;
            return false;
        }
        PQclear(PQexec(conn, "SET client_min_messages = warning"));
    }
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    return ok;
}

// A session of its own on a test server, for the fixtures' housekeeping.
class TServerSession
{
public:
    explicit TServerSession(const QString &conninfo)
        : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
    }
    ~TServerSession() { PQfinish(m_conn); }
    TServerSession(const TServerSession &) = delete;
    TServerSession &operator=(const TServerSession &) = delete;

    bool Ok() const { return PQstatus(m_conn) == CONNECTION_OK; }

    // The first row's first value; empty when there is none or the statement failed.
    QString Value(const QString &sql)
    {
        PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
        QString value;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
            && PQnfields(result) > 0)
            value = QString::fromUtf8(PQgetvalue(result, 0, 0));
        PQclear(result);
        return value;
    }

    static QString Literal(const QString &text)
    {
        return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
    }

private:
    PGconn *m_conn;
};

// Where an engine test keeps its data: a fresh data folder on SQLite, a fresh
// schema on PostgreSQL (QUIL_TEST_ENGINE picks the engine, QUIL_TEST_PG holds
// the server's connection string), or a database of its own when the fixture is
// moved to one before its first connection. Every connection a test makes goes to
// the same place, so two connections act as two workstations.
class TEngineFixture
{
public:
    TEngineFixture()
    {
        m_postgres = qEnvironmentVariable("QUIL_TEST_ENGINE") == u"pg";
        if (m_postgres) {
            m_conninfo = qEnvironmentVariable("QUIL_TEST_PG");
            m_schema = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        }
    }
    ~TEngineFixture()
    {
        // A failed drop leaves garbage on the throw-away server only.
        if (!m_postgres || m_conninfo.isEmpty())
            return;
        if (!m_database.isEmpty()) {
            // FORCE: a child the case left running must not keep the copy alive.
            ExecuteOnServer(m_conninfo, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                            .arg(TSqlDriver::QuoteIdentifier(m_database)));
        } else if (m_used) {
            ExecuteOnServer(m_conninfo, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE")
                                            .arg(TSqlDriver::QuoteIdentifier(m_schema)));
        }
    }

    bool IsPostgres() const { return m_postgres; }
    // Empty when the engine can be used, else why not (the test then skips).
    QString Unavailable() const
    {
        if (m_postgres && m_conninfo.isEmpty())
            return QStringLiteral("QUIL_TEST_PG is not set: no PostgreSQL server for this run");
        return {};
    }

    // Whether connections were made or asked for: the place is fixed from then on.
    bool Used() const { return m_used; }
    // The SQLite data folder (PostgreSQL fixtures have one too, unused by the engine).
    QString Folder() const { return m_dir.path(); }

    // From now on connections go to the given database and schema, which the fixture owns
    // and drops; false once a connection was made or on SQLite.
    bool MoveTo(const QString &database, const QString &schema)
    {
        if (!m_postgres || m_used || database.isEmpty())
            return false;
        m_database = database;
        m_schema = schema;
        return true;
    }

    // The server's connection string, naming the fixture's database when it has one (the
    // last dbname in a libpq string wins).
    QString ConnInfo() const
    {
        return m_database.isEmpty() ? m_conninfo
                                    : m_conninfo + QStringLiteral(" dbname=") + m_database;
    }

    TConnectionParams Params(const QString &holder = QStringLiteral("TEST on WS1"))
    {
        m_used = true;
        TConnectionParams params;
        params.Holder = holder;
        if (m_postgres) {
            params.Kind = TConnectionParams::Engine::Postgres;
            params.ConnInfo = ConnInfo();
            params.Schema = m_schema;
        } else {
            params.Kind = TConnectionParams::Engine::Sqlite;
            params.DataRoot = m_dir.path();
        }
        return params;
    }

    std::unique_ptr<TDatabase> Connect(const QString &holder = QStringLiteral("TEST on WS1"))
    {
        return std::make_unique<TDatabase>(Params(holder));
    }

    // The test program doubles as another workstation: started with --child,
    // it connects where this fixture's connections go, as the given holder, and
    // does what the mode says; null unless it says READY.
    std::unique_ptr<QProcess> StartChild(const QString &mode, const QString &holder,
                                         const QHash<QString, QString> &values = {})
    {
        auto child = Child(mode, holder, values);
        child->start();
        if (!child->waitForReadyRead(20000) || !child->readAllStandardOutput().contains("READY")) {
            qWarning() << child->readAllStandardError();
            return nullptr;
        }
        return child;
    }

    // Ends a workstation started by StartChild or Child and returns once the server has ended
    // its sessions too: the server lets a killed client's session, and the locks it held, go
    // only when it notices the closed connection, on a loaded machine a moment after the
    // process. False when the process or its sessions outlive 20 seconds, or the server
    // cannot be asked. Its sessions are those that registered its holder in the fixture's
    // schema (as the engine does on every connection), so the test's own connections must
    // hold under other names.
    bool StopChild(QProcess &child)
    {
        std::optional<TServerSession> server;
        QString sessions; // process ids on the server, comma-separated
        if (m_postgres) {
            server.emplace(ConnInfo());
            // Taken while the child lives: a process id the server gives out again after the
            // kill is not the child's.
            const QString holder = child.processEnvironment().value("QUIL_CHILD_HOLDER");
            sessions = server->Value(
                QStringLiteral("SELECT string_agg(a.pid::text, ',') FROM pg_stat_activity a "
                               "JOIN %1.\"_qm_holders\" h ON h.\"PID\" = a.pid "
                               "WHERE h.\"HOLDER\" = %2")
                    .arg(TSqlDriver::QuoteIdentifier(m_schema), TServerSession::Literal(holder)));
        }
        child.kill();
        if (child.state() != QProcess::NotRunning && !child.waitForFinished(20000))
            return false;
        if (!server)
            return true;
        if (!server->Ok())
            return false;
        if (sessions.isEmpty())
            return true;
        const QString left =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid IN (%1)").arg(sessions);
        for (QDeadlineTimer deadline(20000); server->Value(left) != u"0"; QThread::msleep(20)) {
            if (deadline.hasExpired())
                return false;
        }
        return true;
    }

    // Workstations that act at the same moment: one child a holder (StartChild), all let go
    // at once by a line on their input. Answers what each said on its output, trimmed, once
    // all have ended; empty, with why set, when one did not start or did not end with exit
    // code 0. A child still running when this returns is killed.
    QStringList RunChildrenAtOnce(const QString &mode, const QStringList &holders,
                                  const QHash<QString, QString> &values, QString &why)
    {
        std::vector<std::unique_ptr<QProcess>> children;
        const auto stop = qScopeGuard([&children] {
            for (auto &child : children)
                if (child && child->state() != QProcess::NotRunning) {
                    child->kill();
                    child->waitForFinished(10000);
                }
        });
        for (const QString &holder : holders) {
            children.push_back(StartChild(mode, holder, values));
            if (!children.back()) {
                why = holder + QStringLiteral(" did not start");
                return {};
            }
        }
        for (auto &child : children) {
            child->write("GO\n");
            if (!child->waitForBytesWritten(10000)) {
                why = QStringLiteral("a child did not read its start");
                return {};
            }
        }
        QStringList said;
        for (auto &child : children) {
            if (!child->waitForFinished(240000)) {
                why = QStringLiteral("a child did not end");
                return {};
            }
            const QString output = QString::fromLocal8Bit(child->readAllStandardOutput());
            if (child->exitCode() != 0) {
                why = QString::number(child->exitCode()) + u' ' + output
                      + QString::fromLocal8Bit(child->readAllStandardError());
                return {};
            }
            said << output.trimmed();
        }
        return said;
    }

    // The same workstation, not started yet.
    std::unique_ptr<QProcess> Child(const QString &mode, const QString &holder,
                                    const QHash<QString, QString> &values = {})
    {
        const TConnectionParams params = Params();
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUIL_CHILD_MODE", mode);
        env.insert("QUIL_CHILD_HOLDER", holder);
        env.insert("QUIL_CHILD_ENGINE", m_postgres ? "pg" : "sqlite");
        env.insert("QUIL_CHILD_DATAROOT", params.DataRoot);
        env.insert("QUIL_CHILD_SCHEMA", params.Schema);
        // The child reads the server from here: the string names this fixture's database.
        if (m_postgres)
            env.insert("QUIL_TEST_PG", params.ConnInfo);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            env.insert(it.key(), it.value());
        child->setProcessEnvironment(env);
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({QStringLiteral("--child")});
        return child;
    }

    // In the child: the connection StartChild asked for.
    static TConnectionParams ChildParams()
    {
        TConnectionParams params;
        params.Holder = qEnvironmentVariable("QUIL_CHILD_HOLDER");
        if (qEnvironmentVariable("QUIL_CHILD_ENGINE") == u"pg") {
            params.Kind = TConnectionParams::Engine::Postgres;
            params.ConnInfo = qEnvironmentVariable("QUIL_TEST_PG");
            params.Schema = qEnvironmentVariable("QUIL_CHILD_SCHEMA");
        } else {
            params.DataRoot = qEnvironmentVariable("QUIL_CHILD_DATAROOT");
        }
        return params;
    }

private:
    bool m_postgres = false;
    bool m_used = false;
    QString m_conninfo;
    QString m_database; // empty: the one the connection string names
    QString m_schema;
    QTemporaryDir m_dir;
};

#define QUIL_REQUIRE_ENGINE(fixture)                                                              \
    do {                                                                                          \
        const QString why = (fixture).Unavailable();                                              \
        if (!why.isEmpty())                                                                       \
            QSKIP(qPrintable(why));                                                               \
    } while (false)
