#pragma once

#include "../../app/registerforms.h"
#include "../data/engine/enginefixture.h"

#include "framework/messagedlg.h"
#include "framework/messagerecorder.h"
#include "shell/mainform.h"
#include "shell/quilprax.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

// Starts the program on a new medical practice of the engine as staff start it, every
// library registered, from a program folder of its own, and runs loop as its message loop
// (the practice's data files are created on the way: the recorder answers that question);
// false when the start did not reach the loop or the program ended with an error.
inline bool RunStartedProgram(TEngineFixture &engine, TMessageRecorder &recorder,
                              const std::function<void(TMainForm &)> &loop, int screenWidth = -1)
{
    QTemporaryDir dataDir;
    QTemporaryDir programDir;
    const QDir built(TestProgramDir());
    for (const QString &name : built.entryList(QDir::Files))
        QFile::copy(built.filePath(name), programDir.filePath(name));
    const QString dataRoot = engine.IsPostgres() ? dataDir.path() : engine.Params().DataRoot;
    QFile medical(dataRoot + QStringLiteral("/MED.SET"));
    if (!medical.open(QIODevice::WriteOnly))
        return false;
    medical.write("*\r\n");
    medical.close();

    TStartupEnvironment environment;
    environment.Arguments = {QStringLiteral("ENGLISH"), QStringLiteral("PATH=") + dataRoot};
    if (engine.IsPostgres()) {
        environment.Arguments << QStringLiteral("CLIENTSERVER");
        environment.Connection = engine.Params();
    }
    environment.ProgramFolder = programDir.path() + QLatin1Char('/');
    environment.ScreenWidth = screenWidth;
    environment.RegisterForms = RegisterEveryLibrary;
    bool loopRan = false;
    recorder.Answer(mrOk); // create the practice's data files
    environment.MessageLoop = [&](TMainForm &mainForm) {
        loopRan = true;
        loop(mainForm);
        mainForm.CloseWithoutAsking = true;
        return 0;
    };
    const int result = quilprax(environment);
    if (result != 0 || !loopRan)
        qWarning("the program ended with %d%s", result, loopRan ? "" : " before its loop");
    return result == 0 && loopRan;
}
