/*
 * Connects the shell's menu commands and the upgrade hook to the backup, restore, archive,
 * synchronization and encounter-copy windows. Backup, restore and encounter copy share one helper
 * that builds a backup window, lets a callback set its mode flags and shows it modally. A restore
 * first collects table tags in the shared rebuild window and passes them on, while the encounter
 * copy takes only a folder from the window and does its own work afterwards.
 * RegisterBackupCommands has to run before the menu actions or the upgrade hook can reach this
 * code.
 */
#include "exchange/backupcommands.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "exchange/archiveform.h"
#include "exchange/backupform.h"
#include "exchange/backuptablefile.h"
#include "exchange/syncform.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"
#include "shell/rebuildform.h"
#include "shell/updateform.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int RebuildFormNumber = 95;
constexpr int ArchiveTableTag = 42;

// A fresh backup window in one mode, shown modally; returns its result and, on 13, the
// folder typed.
int RunBackupForm(const std::function<void(TBackupForm &)> &mode, QString *folder = nullptr)
{
    auto form = FreshLocalisedWindow<TBackupForm>(MainForm);
    // The flags must be set before ShowModal, which picks the caption, the label and the
    // remembered folder from them.
    if (mode)
        mode(*form);
    const int result = form->ShowModal();
    // The text is copied whatever the result, so a caller has to test the result before using the
    // folder.
    if (folder)
        *folder = form->Edit1->text();
    return result;
}

} // namespace

void ShowBackupForm()
{
    RunBackupForm({});
}

void RestoreDataFiles()
{
    EnsureRegisteredForm(RebuildFormNumber);
    // The picker is one shared window behind a global pointer; if the pointer is still null after
    // the call above, the command ends without a message.
    if (!RebuildForm)
        return;
    TRebuildForm &picker = *RebuildForm;
    // Every table is ticked to begin with: the restore takes those both ticked and in the
    // archive.
    picker.BitBtnAllClick();
    picker.setWindowTitle(TranslateText(QStringLiteral("Restore Data File From Backup")));
    picker.CheckBoxPalm->hide();
    picker.CheckBoxEncrypt->hide();
    picker.LabelWarning->hide();
    const int result = picker.ShowModal();
    // The picker is shared, so its warning label comes back before the result is tested, and a
    // cancelled restore puts it back too.
    picker.LabelWarning->show();
    if (result != TRebuildForm::ResultOk)
        return;
    const QList<int> tags = picker.SelectedTags();
    // Capturing tags by reference works because RunBackupForm calls the lambda before it returns.
    RunBackupForm([&](TBackupForm &form) {
        form.RestoreMode = true;
        form.RestoreTags = tags;
    });
}

void CopySignedEncounters(const QString &location)
{
    QString folder = location.trimmed();
    if (folder.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Invalid location selected."), mtError, mbOK);
        return;
    }
    // Either separator is accepted at the end: "D:\" stays as it is, while "D:\out" becomes
    // "D:\out/" and gives the target "D:\out/VISITS.adt".
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    // Used only in the error message; the rows are read through the database by table name.
    const QString source = DataRoot + TableFileName(PracticeName, ArchiveTableTag);
    const QString target = folder + QStringLiteral("VISITS.adt");
    if (QFileInfo::exists(target)
        && TranslatedMessageDlg(TranslateText(QStringLiteral("File ")) + target
                                    + TranslateText(QStringLiteral(" already exists.  Do you "
                                                                   "wish to overwrite this file?")),
                                mtConfirmation, mbOK | mbCancel)
               != mrOk)
        return;
    TDatabase *db = FileForm ? FileForm->Database() : nullptr;
    const QString table = TDatabase::SqlTableName(TableFileName(PracticeName, ArchiveTableTag));
    // Tested before anything is written, so a target that already exists is left alone when the
    // table is not there.
    if (!db || !db->TableExists(table)) {
        TranslatedMessageDlg(TranslateText(QStringLiteral("Cannot find file: ")) + source,
                             mtError, mbOK);
        return;
    }
    bool written = false;
    try {
        // An older target may already exist, so finding the file proves nothing by itself: written
        // becomes true only when the write has also returned without throwing.
        WriteTableFile(*db, table, ReadTableFileLayout(*db, table), target, db->Params().Key);
        written = QFileInfo::exists(target);
    } catch (const EDatabaseError &) {
        // told below, as the copy that did not arrive
    }
    if (!written)
        TranslatedMessageDlg(TranslateText(QStringLiteral("Cannot create file: ")) + target,
                             mtError, mbOK);
}

void ReopenWorkingTables(QString &failure)
{
    if (!FileForm)
        return;
    try {
        FileForm->OpenFiles();
    } catch (const EDatabaseError &error) {
        // The first error is the cause the user should see; a failure to reopen may only follow
        // from it.
        if (failure.isEmpty())
            failure = error.Message();
    }
}

void RegisterBackupCommands()
{
    SetUpgradeBackup([] { RunBackupForm([](TBackupForm &form) { form.UpgradeMode = true; }); });
    RegisterCommandAction(QStringLiteral("MenuBackup"), [] { ShowBackupForm(); });
    RegisterCommandAction(QStringLiteral("MenuRestore"), [] { RestoreDataFiles(); });
    RegisterCommandAction(QStringLiteral("MenuArchiveBillings"), [] {
        auto form = FreshLocalisedWindow<TArchiveForm>(MainForm);
        ExecModalDialog(*form);
    });
    RegisterCommandAction(QStringLiteral("MenuSynchronization"), [] {
        auto form = FreshLocalisedWindow<TSyncForm>(MainForm);
        form->FormShow();
        ExecModalDialog(*form);
    });
    RegisterCommandAction(QStringLiteral("MenuArchiveEncounters"), [] {
        QString location;
        if (RunBackupForm([](TBackupForm &form) { form.CopyEncountersMode = true; }, &location)
            == TBackupForm::ResultOk)
            CopySignedEncounters(location);
    });
}
