#pragma once

#include <QString>

#include <array>
#include <functional>

class TMainForm;

// How a command guards its access features.
enum class TRightCheck {
    None,    // no check
    Message, // refusal shown ("Password clearance does not allow access to this feature.")
    Silent,  // refused without a word
};

// When the start-up sign-on window is up, some commands must not run.
enum class TSignOnRule { Any, MenuOnly, Always };

// One command of the menu bar and, where it has one, its toolbar button.
struct TMainCommand
{
    const char *Menu;     // object name of the menu or submenu holding the item
    const char *Name;     // object name of the menu item
    const char *Caption;
    const char *Shortcut; // portable key sequence text; empty for none
    std::array<int, 3> Rights; // access features checked in order; -1 for none
    TRightCheck Check;
    bool Hidden;          // shown by the set-up for an open practice
    TSignOnRule SignOn;
    const char *Button;   // toolbar button object name; nullptr for none
    const char *Hint;     // toolbar button hint
    int Registry;         // registered window opened; 0 for none
    void (TMainForm::*Handler)(); // logic of its own; nullptr for the plain opening
};

// Features that guard commands which copy or change the whole practice's data; held at
// ADMIN positions 90 to 93 and granted in the security window.
inline constexpr int BackupFeature = 89;
inline constexpr int SystemDateFeature = 90;
inline constexpr int LanguageTranslationFeature = 91;
inline constexpr int CustomProgramsFeature = 92;

// Windows of the subsystems built on top of the shell open for a command: the action
// registered under its menu item's object name (a toolbar-only command's button name) takes
// the place of the command's opening step
// only. The sign-on and rights checks run first, then the command's own refusals and
// preparation; the action runs where the command would have opened its window. Commands that open no window (Exit, Cut, Copy, Paste, adding the
// forms and immunization schedules) never run an action.
using TCommandAction = std::function<void()>;
void RegisterCommandAction(const QString &menuItemName, TCommandAction action);
// The main window's "Send E-mail" command, as its toolbar button runs it; for the e-mail
// buttons of the file windows. Nothing without a main window.
void RunMainEmailCommand();
// Whether the main window shows its e-mail button, which the file windows' e-mail buttons
// follow; false without a main window.
bool MainEmailCommandShown();
// Forgets every registered action (tests build several runs in one process).
void ResetCommandActions();
// Runs the action registered under a menu item's name for a window that offers the command
// itself (the exit reminder's backup), once the command's rights allow it; false when none
// is registered.
bool RunCommandAction(const QString &menuItemName);
// The action registered under a menu item's name; empty when none.
TCommandAction RegisteredCommandAction(const QString &menuItemName);
