#pragma once

#include "engine/enginefixture.h"

#include "data/accessrights.h"
#include "data/fileform.h"
#include "data/fileformhost.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/engine/sqlitedriver.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Appends a row with the given field values and posts it.
inline void AddRow(TTable &table, const QVariantMap &values)
{
    table.Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table.FieldByName(it.key()).SetValue(it.value());
    table.Post();
}

// Adds a row through a cursor of its own on the shared table's settings and returns its
// record number: no rule of the data module runs and the shared table does not move.
inline qint64 AddThroughOwnCursor(TTable &shared, const QVariantMap &values)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    AddRow(cursor, values);
    return cursor.RecNo();
}

// Adds an employee whose ADMIN grants exactly the access features given.
inline void AddEmployeeWithFeatures(TTable &employees, const QString &code,
                                    const QList<int> &features)
{
    QString admin = PaddedAdmin(QString());
    for (int feature : features)
        SetAdminFlag(admin, feature + 1, true);
    TTable cursor(employees.Database());
    cursor.SetTableName(employees.TableName());
    cursor.Open();
    AddRow(cursor, {{"EMPLOYEE", code}, {"LASTNAME", code}, {"ADMIN", admin}});
}

// Switches the practice's security on or off: with it on, the rights of CurrentEmployee
// decide.
inline bool SetPracticeSecuritySwitch(bool on)
{
    TPracticeOptionSet options;
    options.Load();
    options.SetFlag(SecuritySwitchPosition, on);
    return options.Save();
}

// The host side of start-up for tests: records every message and call, and answers
// from queued answers (a message with none queued gets OK when offered, else Yes).
class TFakeFileFormHost : public TFileFormHost
{
public:
    struct TMessage
    {
        QString Text;
        THostMessageKind Kind;
        THostButtons Buttons;
        int Result;
    };

    QList<TMessage> Messages;
    QList<int> Answers;
    QList<int> PickerAnswers;       // results of ShowRebuildPicker; HostModalOk when empty
    QList<QList<int>> PickerTags;   // the tags each picker was shown with
    QList<QList<int>> Rebuilt;      // the tags of each rebuild
    std::function<void(const QList<int> &)> OnRebuild;
    int SplashReleases = 0;
    int Captions = 0;
    int PatientWindows = 0;
    int StandardFeatures = 0;
    int ProgramMenus = 0;
    int FontOverrides = 0;
    QString FontName;
    int FontSize = -1;

    QString Translate(const QString &text) override { return text; }
    int ShowMessage(const QString &text, THostMessageKind kind, THostButtons buttons) override
    {
        int result = 0;
        if (!Answers.isEmpty())
            result = Answers.takeFirst();
        else if (buttons.testFlag(THostButton::OK))
            result = HostResultOk;
        else if (buttons.testFlag(THostButton::Yes))
            result = HostResultYes;
        else
            result = HostResultCancel;
        Messages.append({text, kind, buttons, result});
        return result;
    }
    void ReleaseSplash() override { ++SplashReleases; }
    int ShowRebuildPicker(QList<int> &tags) override
    {
        PickerTags.append(tags);
        return PickerAnswers.isEmpty() ? HostModalOk : PickerAnswers.takeFirst();
    }
    void RebuildTables(const QList<int> &tags) override
    {
        Rebuilt.append(tags);
        if (OnRebuild)
            OnRebuild(tags);
    }
    void SetMainCaption() override { ++Captions; }
    void SetFontOverride(const QString &name, int size) override
    {
        ++FontOverrides;
        FontName = name;
        FontSize = size;
    }
    void CreatePatientWindow() override { ++PatientWindows; }
    void SetStandardFeatures() override { ++StandardFeatures; }
    void SetProgramMenus() override { ++ProgramMenus; }

    QStringList Texts() const
    {
        QStringList texts;
        for (const TMessage &message : Messages)
            texts << message.Text;
        return texts;
    }
};

// One practice per test program, made by a first start; each case starts on a copy of it,
// made far faster than a first start creates hundreds of tables and indexes and loads the
// shipped rows: on PostgreSQL the server copies the first's database from its files, on
// SQLite the first's closed data file is copied into the case's empty data folder.
// A first start reads the program values, so a practice is kept per set of them.
// Within a run of scripts/test (QUIL_TEST_SHARED names a folder of the run's own) the test
// programs share them: the first program to need one makes it, on the run's throw-away server
// or in that folder, and the others copy it; a first start per program cost more than a
// second of server and program time.
class TPracticeTemplates
{
public:
    struct TCopy
    {
        QString Database; // PostgreSQL only
        QString Schema;
        QList<TFakeFileFormHost::TMessage> FirstStartMessages;
    };

    static TPracticeTemplates &Instance()
    {
        static TPracticeTemplates templates;
        return templates;
    }

    // Whether cases start on copies; a program that tests the first start itself says no.
    static bool Enabled() { return EnabledFlag(); }
    static void SetEnabled(bool on) { EnabledFlag() = on; }

    // A fresh copy of the practice for the program values now in force, made first if need
    // be; nothing when it cannot be made, and the caller makes a practice itself.
    // On SQLite the copy is put in the engine's data folder, which must be empty.
    std::optional<TCopy> Copy(const TEngineFixture &engine)
    {
        const QString key = ProgramValuesKey();
        auto it = m_templates.find(key);
        const bool shared = !SharedFolder().isEmpty();
        // A program that makes one practice would pay for a copy on top of the first start,
        // unless the run's other programs share it.
        if (it == m_templates.end()) {
            it = m_templates.insert(key, TTemplate{});
            if (!shared)
                return std::nullopt;
        }
        if (!it->Tried) {
            if (engine.IsPostgres())
                *it = shared ? SharedDatabase(engine.ConnInfo(), key) : Make(engine.ConnInfo());
            else
                *it = shared ? SharedFile(key) : MakeFile();
        }
        if (!engine.IsPostgres()) {
            const QString folder = it->Folder ? it->Folder->path() : it->SharedPath;
            if (folder.isEmpty())
                return std::nullopt;
            const QString name = TSqliteDriver::DatabaseFileName();
            if (!QFile::copy(QDir(folder).filePath(name),
                             QDir(engine.Folder()).filePath(name))) {
                qWarning() << "practice copy failed, making one instead";
                QFile::remove(QDir(engine.Folder()).filePath(name));
                return std::nullopt;
            }
            return TCopy{QString(), QString(), it->Messages};
        }
        if (it->Database.isEmpty())
            return std::nullopt;
        const QString conninfo = engine.ConnInfo();
        const QString copy = UniqueName();
        QString error;
        // FILE_COPY copies the files as they are instead of logging every block of them.
        if (!ExecuteOnServer(conninfo, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 "
                                                      "STRATEGY FILE_COPY")
                                           .arg(copy, it->Database),
                             &error)) {
            qWarning() << "practice copy failed, making one instead:" << error;
            return std::nullopt;
        }
        return TCopy{copy, it->Schema, it->Messages};
    }

    ~TPracticeTemplates()
    {
        for (const TTemplate &made : std::as_const(m_templates))
            if (!made.Database.isEmpty() && !made.Shared)
                ExecuteOnServer(m_conninfo, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                                .arg(made.Database));
    }

private:
    struct TTemplate
    {
        QString Database; // PostgreSQL; empty: no practice to copy for these values
        QString Schema;
        std::shared_ptr<QTemporaryDir> Folder; // SQLite; null: no practice to copy
        QString SharedPath; // SQLite: the run's folder holding the practice, instead of Folder
        bool Shared = false; // the run's: another program may still copy it
        bool Tried = false;
        QList<TFakeFileFormHost::TMessage> Messages;
    };

    // The run's folder, where its programs meet; empty outside scripts/test.
    static QString SharedFolder() { return qEnvironmentVariable("QUIL_TEST_SHARED"); }

    static QString SharedName(const QString &key)
    {
        return QString::fromLatin1(
            QCryptographicHash::hash((SharedFolder() + u'\n' + key).toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex()
                .left(20));
    }

    static QJsonArray Said(const QList<TFakeFileFormHost::TMessage> &messages)
    {
        QJsonArray said;
        for (const TFakeFileFormHost::TMessage &message : messages)
            said.append(QJsonObject{{"text", message.Text},
                                    {"kind", int(message.Kind)},
                                    {"buttons", message.Buttons.toInt()},
                                    {"result", message.Result}});
        return said;
    }

    static QList<TFakeFileFormHost::TMessage> ReadSaid(const QJsonArray &said)
    {
        QList<TFakeFileFormHost::TMessage> messages;
        for (const QJsonValue &value : said) {
            const QJsonObject message = value.toObject();
            messages.append({message.value("text").toString(),
                             THostMessageKind(message.value("kind").toInt()),
                             THostButtons::fromInt(message.value("buttons").toInt()),
                             message.value("result").toInt()});
        }
        return messages;
    }

    // The run's practice for these values on its server: made under a lock by the first
    // program that needs it, its schema and what its first start said kept as the database's
    // comment; an empty comment tells the others it could not be made.
    TTemplate SharedDatabase(const QString &conninfo, const QString &key)
    {
        m_conninfo = conninfo;
        TTemplate made;
        made.Tried = true;
        made.Shared = true;
        TServerSession session(conninfo);
        if (!session.Ok())
            return made;
        const QString name = QStringLiteral("q_run_") + SharedName(key);
        const QString lock = QStringLiteral("hashtext(%1)").arg(TServerSession::Literal(name));
        session.Value(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(lock));
        // "=" and the comment where the database is there.
        const QString comment = QStringLiteral(
            "SELECT '=' || coalesce(shobj_description(oid, 'pg_database'), '') FROM pg_database "
            "WHERE datname = %1").arg(TServerSession::Literal(name));
        QString kept = session.Value(comment);
        if (kept.isEmpty()) {
            const TTemplate own = Make(conninfo, name);
            const QJsonObject said{{"schema", own.Schema},
                                   {"said", Said(own.Messages)}};
            if (!own.Database.isEmpty())
                ExecuteOnServer(conninfo, QStringLiteral("COMMENT ON DATABASE %1 IS %2")
                                              .arg(name, TServerSession::Literal(QString::fromUtf8(
                                                             QJsonDocument(said).toJson(
                                                                 QJsonDocument::Compact)))));
            kept = session.Value(comment);
        }
        session.Value(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(lock));
        const QJsonObject said = QJsonDocument::fromJson(kept.mid(1).toUtf8()).object();
        if (!said.value("schema").toString().isEmpty()) {
            made.Database = name;
            made.Schema = said.value("schema").toString();
            made.Messages = ReadSaid(said.value("said").toArray());
        }
        return made;
    }

    // The same in the run's folder: the practice's data file and what its first start said,
    // moved into place whole under a lock; "said.json" alone tells it could not be made.
    static TTemplate SharedFile(const QString &key)
    {
        TTemplate made;
        made.Tried = true;
        made.Shared = true;
        const QString folder = QDir(SharedFolder()).filePath(QStringLiteral("practice-")
                                                             + SharedName(key));
        // A lock left by a program killed while making it is taken over after half a minute.
        QLockFile lock(folder + QStringLiteral(".lock"));
        if (!lock.tryLock(120000))
            return made;
        const QString saidFile = QDir(folder).filePath(QStringLiteral("said.json"));
        const QString name = TSqliteDriver::DatabaseFileName();
        if (!QFile::exists(saidFile)) {
            const TTemplate own = MakeFile();
            QTemporaryDir partial(folder + QStringLiteral(".XXXXXX"));
            partial.setAutoRemove(false);
            QFile said(QDir(partial.path()).filePath(QStringLiteral("said.json")));
            // The data file is moved, not copied: the program's own copy is not used again.
            const QByteArray text =
                QJsonDocument(Said(own.Messages)).toJson(QJsonDocument::Compact);
            const bool whole =
                partial.isValid()
                && (!own.Folder
                    || QFile::rename(QDir(own.Folder->path()).filePath(name),
                                     QDir(partial.path()).filePath(name)))
                && said.open(QIODevice::WriteOnly) && said.write(text) > 0 && said.flush();
            said.close();
            if (!whole || !QDir().rename(partial.path(), folder)) {
                QDir(partial.path()).removeRecursively();
                return made;
            }
        }
        QFile said(saidFile);
        if (!said.open(QIODevice::ReadOnly) || !QFile::exists(QDir(folder).filePath(name)))
            return made;
        made.Messages = ReadSaid(QJsonDocument::fromJson(said.readAll()).array());
        made.SharedPath = folder;
        return made;
    }

    static bool &EnabledFlag()
    {
        // QUIL_TEST_NEW_PRACTICES=1 makes every case make its own, to compare the two.
        static bool enabled = qEnvironmentVariable("QUIL_TEST_NEW_PRACTICES") != u"1";
        return enabled;
    }

    // Unique on the server that every test program of the run shares.
    static QString UniqueName()
    {
        return QStringLiteral("q_%1_%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate64(), 0, 16);
    }

    // The program values a first start reads or writes into the practice.
    static QString ProgramValuesKey()
    {
        const QList<bool> switches{IpAddrGiven,   ClientServerMode,        LocalServerMode,
                                   FormSetupMode, DemoMode,                DentalMode,
                                   MultiUseMode,  LinuxMode,               TerminalServerMode,
                                   LanguageFixed, VisionPractice,          ChiroPractice,
                                   AutoFillOff,   DrugInteractionsEnabled};
        const QStringList parts{PracticeName,    ProgramFolder,   IpDataRoot,
                                LanguageName,    ShortDateFormat, SystemDate.date().toString(Qt::ISODate),
                                CurrentEmployee, CurrentLocation, DefaultProvider};
        // Lengths first: no two sets of values read alike.
        QString key;
        for (const QString &part : parts)
            key += QString::number(part.size()) + u':' + part;
        for (bool on : switches)
            key += on ? u'1' : u'0';
        return key;
    }

    TTemplate Make(const QString &conninfo, const QString &database = UniqueName())
    {
        m_conninfo = conninfo;
        TTemplate made;
        made.Tried = true;
        QString error;
        if (!ExecuteOnServer(conninfo, QStringLiteral("CREATE DATABASE %1").arg(database), &error)) {
            qWarning() << "no practice to copy:" << error;
            return made;
        }
        const QString schema = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(),
                                                          0, 16);
        // The first start looks into the data folder: it runs in an empty one of its own, and
        // a practice that left anything there is not copied, since its copies would lack it.
        QTemporaryDir folder;
        const QString dataRoot = std::exchange(DataRoot, folder.path() + u'/');
        bool usable = false;
        try {
            TConnectionParams params;
            params.Kind = TConnectionParams::Engine::Postgres;
            params.ConnInfo = conninfo + QStringLiteral(" dbname=") + database;
            params.Schema = schema;
            params.Holder = QStringLiteral("TEST on WS1");
            usable = FirstStart(params, made) && QDir(folder.path()).isEmpty();
            if (usable) {
                // The first start's own session has ended: a copy holds no holder of it.
                TDatabase db(params);
                db.Driver().Execute(QStringLiteral("DELETE FROM \"_qm_holders\""));
            }
        } catch (...) {
            usable = false;
        }
        DataRoot = dataRoot;
        // Nothing connects to the practice again, so the copies never wait for a session.
        if (usable
            && ExecuteOnServer(conninfo, QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false")
                                             .arg(database),
                               &error)) {
            made.Database = database;
            made.Schema = schema;
        } else {
            ExecuteOnServer(conninfo, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                          .arg(database));
        }
        return made;
    }

    // A first start on the connection given, what it said kept; whether it made a practice
    // without asking anything or rebuilding a table.
    static bool FirstStart(const TConnectionParams &params, TTemplate &made)
    {
        TFakeFileFormHost host;
        bool usable = false;
        {
            TFileForm form(&host);
            form.SetConnectionParams(params);
            form.FileFormCreate(TFileFormSender::ProgramStart);
            usable = !form.Aborted && host.Rebuilt.isEmpty();
        }
        made.Messages = host.Messages;
        return usable;
    }

    // The practice as a first start leaves it in a data folder of its own, kept only when the
    // folder then holds the engine's own files alone: its copies would lack anything else.
    // Every connection is closed by then, so the file is whole without its log.
    static TTemplate MakeFile()
    {
        TTemplate made;
        made.Tried = true;
        auto folder = std::make_shared<QTemporaryDir>();
        if (!folder->isValid())
            return made;
        const QString dataRoot = std::exchange(DataRoot, folder->path() + u'/');
        bool usable = false;
        try {
            TConnectionParams params;
            params.Kind = TConnectionParams::Engine::Sqlite;
            params.DataRoot = folder->path();
            params.Holder = QStringLiteral("TEST on WS1");
            usable = FirstStart(params, made);
        } catch (...) {
            usable = false;
        }
        DataRoot = dataRoot;
        const QStringList left =
            QDir(folder->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        if (usable && left.contains(TSqliteDriver::DatabaseFileName())
            && QSet<QString>(left.cbegin(), left.cend())
                   .subtract({TSqliteDriver::DatabaseFileName(),
                              TSqliteDriver::PresenceFileName(), QStringLiteral("locks")})
                   .isEmpty())
            made.Folder = std::move(folder);
        return made;
    }

    QString m_conninfo;
    QHash<QString, TTemplate> m_templates;
};

// A practice in a fresh data folder (SQLite) or schema (PostgreSQL), with the program
// values put back to their start and the program folder holding the shipped defaults.
class TPracticeFixture
{
public:
    TPracticeFixture()
    {
        ResetProgramValues();
        ProgramFolder = TestDefaultsDir() + u'/';
        DataRoot = (m_engine.IsPostgres() ? m_pgDataRoot.path() : m_engine.Folder()) + u'/';
    }
    ~TPracticeFixture() { ResetProgramValues(); }

    TEngineFixture &Engine() { return m_engine; }
    QString Unavailable() const { return m_engine.Unavailable(); }

    // A data module on this fixture's connection, its start-up run. The first start of a
    // practice that nothing was asked of or put in place for runs on a copy of the program's
    // practice where there is one: the host then hears what the first start said.
    std::unique_ptr<TFileForm> Start(TFakeFileFormHost &host,
                                     TFileFormSender sender = TFileFormSender::ProgramStart)
    {
        std::optional<TPracticeTemplates::TCopy> copy;
        if (CopyServes(host, sender))
            copy = TPracticeTemplates::Instance().Copy(m_engine);
        if (copy && m_engine.IsPostgres() && !m_engine.MoveTo(copy->Database, copy->Schema))
            copy.reset();
        const qsizetype heard = host.Messages.size();
        auto form = std::make_unique<TFileForm>(&host);
        form->SetConnectionParams(m_engine.Params());
        form->FileFormCreate(sender);
        if (copy) {
            // The copy's start finds the practice made and skips what the first start asked.
            const QList<TFakeFileFormHost::TMessage> said = host.Messages.mid(heard);
            if (IsSublist(said, copy->FirstStartMessages))
                host.Messages = host.Messages.mid(0, heard) + copy->FirstStartMessages;
            else
                qWarning() << "a copied practice started unlike a new one";
        }
        return form;
    }

    // The files in the data folder other than the embedded engine's own.
    QStringList ForeignFiles() const
    {
        QStringList names;
        const QStringList entries =
            QDir(DataRoot).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &name : entries)
            if (!name.startsWith(QStringLiteral("quillomar.db")) && name != u"locks")
                names << name;
        return names;
    }

private:
    bool CopyServes(const TFakeFileFormHost &host, TFileFormSender sender) const
    {
        return TPracticeTemplates::Enabled() && !m_engine.Used()
               && sender == TFileFormSender::ProgramStart && host.Answers.isEmpty()
               && host.PickerAnswers.isEmpty() && !host.OnRebuild
               && QDir(DataRoot).isEmpty();
    }

    static bool IsSublist(const QList<TFakeFileFormHost::TMessage> &part,
                          const QList<TFakeFileFormHost::TMessage> &whole)
    {
        qsizetype at = 0;
        for (const TFakeFileFormHost::TMessage &message : part) {
            while (at < whole.size()
                   && (whole[at].Text != message.Text || whole[at].Kind != message.Kind
                       || whole[at].Buttons != message.Buttons
                       || whole[at].Result != message.Result))
                ++at;
            if (at == whole.size())
                return false;
            ++at;
        }
        return true;
    }

    TEngineFixture m_engine;
    QTemporaryDir m_pgDataRoot;
};

#define QUIL_REQUIRE_PRACTICE(fixture)                                                            \
    do {                                                                                          \
        const QString why = (fixture).Unavailable();                                              \
        if (!why.isEmpty())                                                                       \
            QSKIP(qPrintable(why));                                                               \
    } while (false)
