#pragma once

#include <QList>

class QKeySequence;
class QObject;
class QWidget;

// A key that two commands of a window hold fires the first of them in menu order, as the
// class library of the system has it; Qt finds such a key ambiguous and fires neither. The
// rule is asked only when Qt finds a key ambiguous, so a key on one command and a key that
// a window keeps for itself (KeepOwnShortcuts claims it first) never reach it. Installed
// once for the run; the main window installs it when it is made.
void SettleSharedShortcuts();

// The commands (actions and shortcuts) under window that the key fires where the focus is
// now, in menu order: the items of the window's menu bars from the first menu down, then
// the others in the order they were made. For a window hosted in another, its own commands.
QList<QObject *> CommandsOfKey(QWidget *window, const QKeySequence &key);

// Runs a command as its key would: an action is triggered, a shortcut activated.
void FireCommand(QObject *command);
