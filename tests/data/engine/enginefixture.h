#pragma once

#include "data/engine/database.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Where an engine test keeps its data: a fresh data folder on SQLite, a fresh
// schema on PostgreSQL (QUIL_TEST_ENGINE picks the engine, QUIL_TEST_PG holds
// the server's connection string). Every connection a test makes goes to the
// same place, so two connections act as two workstations.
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
        if (m_postgres && !m_conninfo.isEmpty() && m_used) {
            try {
                TConnectionParams params = Params(QStringLiteral("cleanup"));
                params.Schema.clear();
                TDatabase db(params);
                db.Driver().Execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE")
                                        .arg(TSqlDriver::QuoteIdentifier(m_schema)));
            } catch (...) {
                // The throw-away server goes away with the run anyway.
            }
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

    TConnectionParams Params(const QString &holder = QStringLiteral("TEST on WS1"))
    {
        m_used = true;
        TConnectionParams params;
        params.Holder = holder;
        if (m_postgres) {
            params.Kind = TConnectionParams::Engine::Postgres;
            params.ConnInfo = m_conninfo;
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
    QString m_schema;
    QTemporaryDir m_dir;
};

#define QUIL_REQUIRE_ENGINE(fixture)                                                              \
    do {                                                                                          \
        const QString why = (fixture).Unavailable();                                              \
        if (!why.isEmpty())                                                                       \
            QSKIP(qPrintable(why));                                                               \
    } while (false)
