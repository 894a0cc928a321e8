#pragma once

#include "data/engine/database.h"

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
