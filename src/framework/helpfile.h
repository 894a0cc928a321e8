#pragma once

#include <functional>

class QAbstractButton;

// The program ships no help file: every Help button and command says so in the same words.
void ShowNoHelpFile();

// What Help does wherever it is asked for: the toolbar's Help and every window's Help
// button run this one action (ShowNoHelpFile unless replaced).
void RunHelp();

// Replaces the help action (an empty one puts ShowNoHelpFile back) and returns the one it
// replaced, for tests that count what Help runs.
std::function<void()> SetHelpAction(std::function<void()> action);

// Connects a window's Help button to RunHelp.
void ConnectHelpButton(QAbstractButton *button);
