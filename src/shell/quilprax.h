#pragma once

#include "data/engine/sqldriver.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TMainForm;

// What the program's start-up takes from its surroundings. main() fills it from the
// process; tests give their own folder, screen and message loop. Messages are answered
// through TMessageRecorder while one lives.
struct TStartupEnvironment
{
    QStringList Arguments;  // the command-line words, without the program's name
    QString ProgramFolder;  // empty: the folder of the program file
    int ScreenWidth = -1;   // negative: the primary screen's width
    // The connection to the practice data; unset: the data module derives it from the
    // data root and the server mode.
    std::optional<TConnectionParams> Connection;
    // Runs the message loop with the main window shown and answers the exit code; unset:
    // the application's own loop.
    std::function<int(TMainForm &)> MessageLoop;
    // Gives the form registry the windows of the subsystems built on top of the shell,
    // which the shell cannot name; called each time the registry is reset at start-up.
    std::function<void()> RegisterForms;
    // The questions of a first start, asked while their marker files are missing: the
    // interface language (sets LanguageName and writes its marker in the program folder)
    // and the practice type (writes its marker in the data root). Unset, start-up does not
    // ask: the run is in English, for a medical practice.
    std::function<void()> SelectLanguage;
    std::function<void()> SelectPracticeType;
};

// Exit code of a start-up that ended before the main window came up (narrow screen, a
// refused command line, practice data not opened).
constexpr int StartupEndedExitCode = 1;

// Brings the program up (program values, command line, screen, masks, main window,
// language, practice type, standing windows, practice data, sign-on), runs the message
// loop and frees everything again. Needs a QApplication. Answers the exit code.
int quilprax(const TStartupEnvironment &environment);
