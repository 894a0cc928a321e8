/*
 * Carries out the requests the data module's start-up makes of the program, by passing each one to
 * the message dialogs, the form registry, the maintenance commands or the main window. Nothing is
 * kept in the host itself: its calls work on globals such as LogoForm, MainForm and the font
 * override. Requests to the main window do nothing while MainForm is null.
 */
#include "shell/startuphost.h"

#include "data/engine/errors.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/standinform.h"
#include "shell/maintenancecommands.h"
#include "shell/mainform.h"
#include "shell/standingforms.h"

namespace {

// The switch has no default, so a compiler can warn when a new kind is left out; a value outside
// the enumeration ends as mtCustom.
TMsgDlgType DialogType(THostMessageKind kind)
{
    switch (kind) {
    case THostMessageKind::Warning:
        return mtWarning;
    case THostMessageKind::Error:
        return mtError;
    case THostMessageKind::Information:
        return mtInformation;
    case THostMessageKind::Confirmation:
        return mtConfirmation;
    }
    return mtCustom;
}

// Each flag is carried over separately, so Yes with No gives mbYes and mbNo, and no flags give an
// empty set.
TMsgDlgButtons DialogButtons(THostButtons buttons)
{
    TMsgDlgButtons result;
    if (buttons.testFlag(THostButton::Yes))
        result |= mbYes;
    if (buttons.testFlag(THostButton::No))
        result |= mbNo;
    if (buttons.testFlag(THostButton::OK))
        result |= mbOK;
    if (buttons.testFlag(THostButton::Cancel))
        result |= mbCancel;
    return result;
}

constexpr int PatientFormNumber = 69;

} // namespace

QString TStartupHost::Translate(const QString &text)
{
    return TranslateText(text);
}

int TStartupHost::ShowMessage(const QString &text, THostMessageKind kind, THostButtons buttons)
{
    // The message dialogs number their answers as the host results do.
    return TranslatedMessageDlg(text, DialogType(kind), DialogButtons(buttons));
}

void TStartupHost::ReleaseSplash()
{
    if (LogoForm) {
        DiscardWindow(LogoForm);
        // Cleared so that a second call finds no splash and does not discard the same window
        // twice.
        LogoForm = nullptr;
    }
}

int TStartupHost::ShowRebuildPicker(QList<int> &tags)
{
    return ShowRepairPicker(tags);
}

void TStartupHost::RebuildTables(const QList<int> &tags)
{
    RepairTables(tags);
}

void TStartupHost::SetMainCaption()
{
    if (MainForm)
        MainForm->SetMainCaption();
}

void TStartupHost::SetFontOverride(const QString &name, int size)
{
    FontOverrideName = name;
    // A size of zero or below is stored as 0, since a negative number would wrap to a large one in
    // the unsigned 16 bits.
    FontOverrideSize = size > 0 ? quint16(size) : 0;
}

void TStartupHost::CreatePatientWindow()
{
    EnsureRegisteredForm(PatientFormNumber);
}

void TStartupHost::SetStandardFeatures()
{
    if (MainForm)
        MainForm->SetStandardFeatures();
}

void TStartupHost::SetProgramMenus()
{
    if (MainForm)
        MainForm->SetProgramMenus();
}
