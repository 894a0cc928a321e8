#pragma once

#include <QFlags>
#include <QList>
#include <QString>

// What the practice start-up asks of the program around it. The data module opens no
// window itself: the shell implements this interface with its message dialogs, splash,
// main window and maintenance windows, and tests implement it with scripted answers.

enum class THostMessageKind { Warning, Error, Information, Confirmation };

enum class THostButton {
    Yes = 0x0001,
    No = 0x0002,
    OK = 0x0004,
    Cancel = 0x0008,
};
Q_DECLARE_FLAGS(THostButtons, THostButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(THostButtons)

// Results of ShowMessage, numbered as the message dialogs number them.
constexpr int HostResultOk = 1;
constexpr int HostResultCancel = 2;
constexpr int HostResultYes = 6;
constexpr int HostResultNo = 7;

// The result of a modal window closed with its OK button.
constexpr int HostModalOk = 13;

class TFileFormHost
{
public:
    virtual ~TFileFormHost() = default;

    // The text in the interface language, for messages built from separately
    // translated fragments.
    virtual QString Translate(const QString &text) = 0;
    // Shows the text (translated as a whole) and answers the button chosen, as one of
    // the HostResult values; closing without a button answers HostResultCancel.
    virtual int ShowMessage(const QString &text, THostMessageKind kind, THostButtons buttons) = 0;
    // Takes the splash window down; called at most once per start-up.
    virtual void ReleaseSplash() = 0;

    // The rebuild picker for a damaged table: tags holds the table numbers to tick on
    // entry and the ticked ones on return. HostModalOk means rebuild them.
    virtual int ShowRebuildPicker(QList<int> &tags) = 0;
    // Rebuilds the given tables (by number). An EDatabaseError thrown here is taken as a
    // failed repair: start-up tries the tables again and asks once more.
    virtual void RebuildTables(const QList<int> &tags) = 0;

    // The main window's caption for the open practice.
    virtual void SetMainCaption() = 0;
    // The practice's font override, read from the practice record at the end of start-up.
    virtual void SetFontOverride(const QString &name, int size) = 0;
    // The patient window that stays open when only one may exist (LinuxMode).
    virtual void CreatePatientWindow() = 0;
    // The menus and toolbar of the open practice, then the user-defined programs menu.
    virtual void SetStandardFeatures() = 0;
    virtual void SetProgramMenus() = 0;
};
