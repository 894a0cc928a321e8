#pragma once

#include "engine/enginefixture.h"

#include "data/accessrights.h"
#include "data/fileform.h"
#include "data/fileformhost.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "testpaths.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>

#include <functional>
#include <memory>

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

// A practice in a fresh data folder (SQLite) or schema (PostgreSQL), with the program
// values put back to their start and the program folder holding the shipped defaults.
class TPracticeFixture
{
public:
    TPracticeFixture()
    {
        ResetProgramValues();
        ProgramFolder = TestDefaultsDir() + u'/';
        const TConnectionParams params = m_engine.Params();
        DataRoot = (params.Kind == TConnectionParams::Engine::Sqlite ? params.DataRoot
                                                                     : m_pgDataRoot.path())
                   + u'/';
    }
    ~TPracticeFixture() { ResetProgramValues(); }

    TEngineFixture &Engine() { return m_engine; }
    QString Unavailable() const { return m_engine.Unavailable(); }

    // A data module on this fixture's connection, its start-up run.
    std::unique_ptr<TFileForm> Start(TFakeFileFormHost &host,
                                     TFileFormSender sender = TFileFormSender::ProgramStart)
    {
        auto form = std::make_unique<TFileForm>(&host);
        form->SetConnectionParams(m_engine.Params());
        form->FileFormCreate(sender);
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
    TEngineFixture m_engine;
    QTemporaryDir m_pgDataRoot;
};

#define QUIL_REQUIRE_PRACTICE(fixture)                                                            \
    do {                                                                                          \
        const QString why = (fixture).Unavailable();                                              \
        if (!why.isEmpty())                                                                       \
            QSKIP(qPrintable(why));                                                               \
    } while (false)
