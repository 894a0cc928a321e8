#pragma once

class QAbstractButton;

// The program ships no help file: every Help button and command says so in the same words.
void ShowNoHelpFile();

// Connects a window's Help button to ShowNoHelpFile.
void ConnectHelpButton(QAbstractButton *button);
