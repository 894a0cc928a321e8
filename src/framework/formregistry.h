#pragma once

#include <QString>

#include <functional>

class QWidget;

// Windows used again and again are registered under a number from 1 to 99: the first
// request creates the window, which then lives for the rest of the run and is prepared
// for each use by its FormSetup.

enum class TRegistryKind { MdiChild, Window, Dialog };

struct TRegistryEntry
{
    int Number = 0;
    const char *Variable = "";  // the global variable that holds the window
    const char *ClassName = "";
    const char *Caption = "";   // empty where the window sets it when prepared, or has none
    TRegistryKind Kind = TRegistryKind::Window;
    int Subsystem = 0;          // the subsystem that builds the window
};

// The entry of a number; nullptr for a number without one.
const TRegistryEntry *FindRegistryEntry(int number);

// Creates the window of a number through CreateLocalisedForm into its subsystem's global
// variable and returns it, for example
//     RegisterFormFactory(8, [] { return CreateLocalisedForm(ContactList); });
// (number 92 shows its loading window itself before it creates the dictation window).
using TFormFactory = std::function<QWidget *()>;
// Replaces the factory of a number that has a registry entry; false for one without.
bool RegisterFormFactory(int number, TFormFactory factory);

// With mode 1, creates the window of the number (through its factory, or a stand-in
// saying that the window is not included when its library did not register one). Any
// mode returns the window that the number holds; nullptr for a number without an entry
// or whose window does not exist.
QWidget *FormRegistry(int number, int mode);

// Makes sure the registered window of the number exists, without showing it; a number
// without an entry creates nothing and is marked created all the same; a released window
// is created again. An error while the window is created passes to the caller and leaves
// the number unmarked, so the next request tries again.
void EnsureRegisteredForm(int number);

// The registered window of the number when it exists (FormRegistry with mode 0).
QWidget *RegisteredForm(int number);

// Forgets every registered window and factory (the windows are not freed) and marks
// every number as not created. For tests, which build several runs in one process.
void ResetFormRegistry();
