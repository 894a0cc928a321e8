/*
 * Connects the menu's maintenance runs, start-up's repair and the upgrade and conversion hooks to
 * two shared windows: RebuildForm, where the tables and choices are picked, and ReindexForm, which
 * shows the progress and is given the work through Process. RegisterMaintenanceForms has to run
 * first, because the other entry points obtain both windows through the factories it registers. A
 * run goes from the picker's answers through the refusals into settings on ReindexForm, and then
 * into Process. Both windows outlive a run, so a box or option left from one run is still there in
 * the next unless it is set again.
 */
#include "shell/maintenancecommands.h"

#include "data/datakey.h"
#include "data/defaultloaders.h"
#include "data/engine/errors.h"
#include "data/versionupgrade.h"
#include "data/fileform.h"
#include "data/oldformatconversion.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "shell/convertform.h"
#include "shell/datakeyform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"
#include "shell/rebuildform.h"
#include "shell/reindexform.h"
#include "shell/updateform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>

namespace {

constexpr int ReindexFormNumber = 3;
constexpr int RebuildFormNumber = 95;

// The comparison is with the English title, so callers pass it untranslated; it is translated
// later, when it goes onto the picker. A title that matches none of the three, such as "Data
// Encryption", selects Encrypt.
TMaintenanceMode ModeOfTitle(const QString &title)
{
    if (title == u"Rebuild Data Indexes")
        return TMaintenanceMode::Reindex;
    if (title == u"Rebuild Data Files")
        return TMaintenanceMode::Rebuild;
    if (title == u"Pack Data")
        return TMaintenanceMode::Pack;
    return TMaintenanceMode::Encrypt;
}

// Encrypting under the key every installation shares protects nothing: the practice's own
// key is asked for first. False when the administrator gave none.
bool PracticeKeyReady()
{
    // There is nothing to ask when no database is open, the engine cannot encrypt, the files are
    // encrypted already or the key is not the built-in one. The null test comes first because the
    // later tests use db.
    TDatabase *db = PracticeData().Database();
    if (!db || !db->SupportsEncryption() || db->IsEncrypted() || !DataKeyIsBuiltIn())
        return true;
    auto form = FreshLocalisedWindow<TDataKeyForm>();
    const int result = form->ShowModal();
    return result == TDataKeyForm::ResultOk;
}

// Gives both list loaders the same error handling: an EDatabaseError ends the loader and is shown
// as a message, while other exceptions pass on to the caller.
void RunLoader(void (*loader)(TFileForm &))
{
    try {
        loader(PracticeData());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

} // namespace

// No window is created here. The factories and hooks run later, when a command, an upgrade or a
// conversion first needs its window.
void RegisterMaintenanceForms()
{
    RegisterFormFactory(RebuildFormNumber, [] { return CreateLocalisedForm(RebuildForm); });
    RegisterFormFactory(ReindexFormNumber, [] { return CreateLocalisedForm(ReindexForm); });
    TUpgradeHooks upgrade;
    upgrade.AskUpdate = [] {
        auto form = FreshLocalisedWindow<TUpdateForm>();
        const int result = form->ShowModal();
        // The answer was copied before this point because the window is gone after Reset.
        form.Reset();
        return result;
    };
    upgrade.Progress = []() -> TMaintenanceProgress * {
        EnsureRegisteredForm(ReindexFormNumber);
        if (ReindexForm)
            ReindexForm->show();
        // Can be nullptr when the factory produced no window, so the upgrade may have to run
        // without a progress display.
        return ReindexForm;
    };
    SetUpgradeHooks(upgrade);
    TConversionHooks conversion;
    conversion.Progress = [](TOldFormat format) -> TMaintenanceProgress * {
        if (format == TOldFormat::FoxPro) {
            if (!ConvertForm)
                CreateLocalisedForm(ConvertForm);
            ConvertForm->show();
            // Lets the new window paint itself before the conversion starts to occupy the thread.
            QCoreApplication::processEvents();
            return ConvertForm;
        }
        EnsureRegisteredForm(ReindexFormNumber);
        if (!ReindexForm)
            return nullptr;
        ReindexForm->setWindowTitle(TranslateText(QStringLiteral("Converting Quillomar Data Files")));
        ReindexForm->show();
        return ReindexForm;
    };
    conversion.Done = [](TOldFormat format) {
        if (format == TOldFormat::FoxPro) {
            if (ConvertForm)
                DiscardWindow(ConvertForm);
            // With the pointer cleared, the next FoxPro conversion builds a new window instead of
            // showing the discarded one.
            ConvertForm = nullptr;
        } else if (ReindexForm) {
            // Hidden and not discarded, because the registered progress window also serves the
            // later maintenance runs.
            ReindexForm->hide();
        }
    };
    SetConversionHooks(conversion);
    RegisterCommandAction(QStringLiteral("MenuAddMedications"),
                          [] { RunLoader(&UpdateMedicationList); });
    RegisterCommandAction(QStringLiteral("MenuUpdateAdjustmentCodes"),
                          [] { RunLoader(&UpdateAdjustmentCodes); });
}

void RunMaintenanceCommand(TMainForm &main, const QString &title)
{
    const TMaintenanceMode mode = ModeOfTitle(title);
    EnsureRegisteredForm(RebuildFormNumber);
    EnsureRegisteredForm(ReindexFormNumber);
    // Without both windows and an open database there is nothing to run on, so the command ends
    // silently.
    if (!RebuildForm || !ReindexForm || !FileForm || !FileForm->Database())
        return;
    TRebuildForm &picker = *RebuildForm;
    picker.BitBtnAllClick();
    picker.setWindowTitle(TranslateText(title));
    picker.CheckBoxPalm->setVisible(mode == TMaintenanceMode::Rebuild);
    picker.CheckBoxEncrypt->setVisible(mode == TMaintenanceMode::Encrypt);
    // The box starts from the present state of the files, so confirming without a change keeps
    // them encrypted or plain as they are.
    if (mode == TMaintenanceMode::Encrypt)
        picker.CheckBoxEncrypt->setChecked(FileForm->Database()->IsEncrypted());
    picker.LabelWarning->show();
    const int result = picker.ShowModal();
    const bool encrypt = picker.CheckBoxEncrypt->isChecked();
    picker.CheckBoxEncrypt->hide();
    if (result != TRebuildForm::ResultOk)
        return;
    if (mode == TMaintenanceMode::Rebuild && picker.CheckBoxPalm->isChecked()
        && TranslatedMessageDlg(
               QStringLiteral("The \"Reset Palm Records\" feature is for users who synchronize "
                              "their records with the Palm organizer.  This feature should be "
                              "used with care and usually only after instructed to do so by an "
                              "Quillomar support representative.\r\n\r\nDo you wish to proceed "
                              "with this process?"),
               mtConfirmation, mbOK | mbCancel)
               != mrOk)
        return;
    // The key is needed only when encryption was ticked; removing it asks for none. Refusing the
    // key ends the command before the progress window appears and before any file is touched.
    if (mode == TMaintenanceMode::Encrypt && encrypt && !PracticeKeyReady())
        return;

    TReindexForm &progress = *ReindexForm;
    // Only the rebuild and reindex runs offer to close the program afterwards. For Pack and
    // Encrypt the picker's close choice is ignored, even if it was ticked in an earlier run.
    const bool closable = mode == TMaintenanceMode::Rebuild || mode == TMaintenanceMode::Reindex;
    progress.SetCheckBoxClose(closable);
    progress.SetCheckBoxVal(closable && picker.GetCloseVal());
    progress.ResetBalancesAfter = !picker.CheckBoxResetBalances->isChecked();
    progress.PlainCopy = false;
    picker.CheckBoxEncrypt->setVisible(mode == TMaintenanceMode::Encrypt);
    progress.show();
    progress.Process(mode);
    picker.CheckBoxEncrypt->hide();
    if (closable && progress.GetCheckBoxCloseVal()) {
        // Set before close(), so that the main window's close query does not stop at the backup
        // question. The return skips reopening files for a program that is ending.
        main.CloseWithoutAsking = true;
        main.close();
        return;
    }
    // After a rebuild the shared tables are opened again for the windows that use them; a failure
    // is shown and the program goes on.
    if (mode == TMaintenanceMode::Rebuild) {
        try {
            FileForm->OpenFiles();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
}

// Replaces the ticks of an earlier use with the given tags and returns the picker's modal result.
// The tags are rewritten from the picker even when the user cancels, so the caller has to test the
// result before acting on them.
int ShowRepairPicker(QList<int> &tags)
{
    EnsureRegisteredForm(RebuildFormNumber);
    if (!RebuildForm) {
        // No picker means no selection: the list is emptied so that the caller cannot take the
        // damaged tables for confirmed ones.
        tags.clear();
        return 0;
    }
    TRebuildForm &picker = *RebuildForm;
    picker.BitBtnNoneClick();
    for (int tag : std::as_const(tags))
        picker.SetTagSelected(tag, true);
    picker.setWindowTitle(TranslateText(QStringLiteral("Rebuild Data Files")));
    picker.CheckBoxPalm->show();
    picker.CheckBoxEncrypt->hide();
    const int result = picker.ShowModal();
    tags = picker.SelectedTags();
    return result;
}

// Rebuilds just the given tables through the progress window. Unlike the menu command, a missing
// window is reported by an exception, so start-up does not carry on as if the repair had been
// done.
void RepairTables(const QList<int> &tags)
{
    EnsureRegisteredForm(ReindexFormNumber);
    if (!ReindexForm)
        throw EDatabaseError(TranslateText(QStringLiteral("The repair of data files is not "
                                                          "available yet.")));
    ReindexForm->Tags = tags;
    ReindexForm->PlainCopy = false;
    // A repair offers no closing of the program.
    ReindexForm->SetCheckBoxClose(false);
    ReindexForm->show();
    ReindexForm->Process(TMaintenanceMode::Rebuild);
}
