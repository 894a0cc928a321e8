/*
 * Asks for a folder and runs the practice's backup or restore from it; the same dialog also serves
 * as a plain folder prompt for the encounter copy and the EKG and spirometer paths. The mode flags
 * are set by the caller before ShowModal, which has FormShow fill the window from them. OK then
 * either returns the folder at once or validates it and enters Run. Run takes the tables, drives
 * TBackupRun behind a progress window, and then undoes its preparations in a fixed order before it
 * tells the user the outcome.
 */
#include "exchange/backupform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/maintenancehooks.h"
#include "exchange/backuparchive.h"
#include "exchange/backupcommands.h"
#include "exchange/backuprun.h"
#include "exchange/progressform.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An MDI child taller than the toolbar panel plus 20 pixels is open; closed ones are
// parked at size 0.
bool OtherWindowsOpen()
{
    if (!MainForm)
        return false;
    for (const QMdiSubWindow *child : MainForm->MdiArea->subWindowList()) {
        // The comparison is strict: with a panel 30 pixels high, a child of 50 does not count as
        // open and one of 51 does.
        if (child->isVisible() && child->height() > MainForm->Panel1->height() + 20)
            return true;
    }
    return false;
}

// The practice's tables that are stored, in the data module's order.
QList<TTable *> StoredPracticeTables()
{
    QList<TTable *> tables;
    TDatabase *db = FileForm ? FileForm->Database() : nullptr;
    if (!db)
        return tables;
    for (TTable *table : FileForm->Tables()) {
        // Tables with a tag of zero or below take no part in backup or restore. Storage is asked
        // of the database, so a table that is closed at the moment still counts.
        if (table->Tag() > 0 && db->TableExists(table->SqlName()))
            tables << table;
    }
    return tables;
}

// The fragments are translated one by one; file goes in as it is, so the caller passes a caption
// already translated.
QString InUseQuestion(const QString &file)
{
    return TranslateText(QStringLiteral("The data file ")) + file
           + TranslateText(QStringLiteral(" is currently in use.  "))
           + TranslateText(QStringLiteral("It is recommended that you have all other users exit the "))
           + TranslateText(QStringLiteral("system prior to performing a backup.  ")) + "\n\r\n\r"
           + TranslateText(QStringLiteral("Do you wish to proceed with the backup?"));
}

// The data files of tags by the names the user knows them by, joined for a message.
QString DataFileNames(const QList<int> &tags, const QList<TTable *> &tables)
{
    // Names follow the order of tags. A tag that matches no table adds nothing, so the text can
    // hold fewer names than there are tags.
    QStringList names;
    for (const int tag : tags) {
        for (const TTable *table : tables) {
            if (table->Tag() == tag) {
                names << TranslateText(TableCaption(*table));
                break;
            }
        }
    }
    return names.join(QStringLiteral(", "));
}

QString WithCount(const QString &text, int count)
{
    // The text is translated with %d still in it, so the phrase looked up does not vary with the
    // count; 12 then turns "%d data files" into "12 data files".
    return TranslateText(text).replace(QStringLiteral("%d"), QString::number(count));
}

QString OverwriteQuestion(const QString &archive, bool whole)
{
    return TranslateText(QStringLiteral("Restoring from ")) + archive
           + TranslateText(whole ? QStringLiteral(" replaces all of the practice's data.  ")
                                 : QStringLiteral(" replaces the chosen data files.  "))
           + TranslateText(QStringLiteral("Everything entered since that backup was made will "
                                          "be lost."))
           + "\n\n" + TranslateText(QStringLiteral("Do you wish to proceed with the restore?"));
}

// What the user is told when a restore has ended without an error.
void SayRestore(const TBackupRun::TRestoreReport &report, const QString &archive, bool whole,
                const QList<TTable *> &tables)
{
    // A refusal is tested first because its report names the reason: Table for the first two
    // cases, Missing for the remaining one.
    if (report.Refused) {
        QString why;
        switch (report.Refusal) {
        case TBackupRun::TRefusal::Twice:
            why = TranslateText(QStringLiteral(" holds the data file "))
                  + DataFileNames({report.Table}, tables)
                  + TranslateText(QStringLiteral(" twice."));
            break;
        case TBackupRun::TRefusal::NotThatTable:
            why = TranslateText(QStringLiteral(" holds another table under the name of the data "
                                               "file "))
                  + DataFileNames({report.Table}, tables) + ".";
            break;
        default:
            why = TranslateText(report.Missing.size() == 1
                                    ? QStringLiteral(" does not hold the data file ")
                                    : QStringLiteral(" does not hold the data files "))
                  + DataFileNames(report.Missing, tables) + ".";
        }
        TranslatedMessageDlg(TranslateText(QStringLiteral("Nothing was restored: the backup "))
                                 + archive + why,
                             mtError, mbOK);
        return;
    }
    // An archive can be accepted and still hold none of the ticked tables; this gets a warning,
    // not an empty list of names.
    if (report.Restored.isEmpty()) {
        TranslatedMessageDlg(TranslateText(QStringLiteral("Nothing was restored: the backup "))
                                 + archive
                                 + TranslateText(QStringLiteral(" holds none of the chosen data "
                                                                "files.")),
                             mtWarning, mbOK);
        return;
    }
    // A whole restore gives only a count, as listing the practice's tables by name would make a
    // very long message.
    if (whole) {
        TranslatedMessageDlg(WithCount(QStringLiteral("Restore complete: %d data files restored "
                                                      "from "),
                                       int(report.Restored.size()))
                                 + archive + ".",
                             mtInformation, mbOK);
        return;
    }
    QString text = TranslateText(QStringLiteral("Restored from ")) + archive + ": "
                   + DataFileNames(report.Restored, tables) + ".";
    // With three tables ticked and two in the archive, the text names the two restored, then the
    // one left alone, and the box becomes a warning.
    if (!report.Missing.isEmpty())
        text += "\n\n" + TranslateText(QStringLiteral("Not in the backup, left as they were: "))
                + DataFileNames(report.Missing, tables) + ".";
    TranslatedMessageDlg(text, report.Missing.isEmpty() ? mtInformation : mtWarning, mbOK);
}

} // namespace

TBackupForm::TBackupForm(QWidget *parent) : QDialog(parent)
{
    // The English texts set here are starting values; FormShow replaces the window title and the
    // label with translated ones for the current mode.
    setObjectName(QStringLiteral("BackupForm"));
    setWindowTitle(QStringLiteral("Backup Data Files"));
    Label1 = new QLabel(QStringLiteral("Backup Location:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(80);
    Label1->setBuddy(Edit1);
    SpeedButtonIns1Co = new QPushButton(QStringLiteral("..."), this);
    SpeedButtonIns1Co->setObjectName(QStringLiteral("SpeedButtonIns1Co"));
    // Without focus the browse button is left out of the Tab order, and clicking it keeps the
    // focus where it was.
    SpeedButtonIns1Co->setFocusPolicy(Qt::NoFocus);
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    // As the default button, OK is what Enter in the folder field triggers.
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    connect(SpeedButtonIns1Co, &QPushButton::clicked, this, &TBackupForm::SpeedButtonIns1CoClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TBackupForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TBackupForm::BitBtnCancelClick);

    auto *edit = new QHBoxLayout;
    edit->addWidget(Edit1, 1);
    edit->addWidget(SpeedButtonIns1Co);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(edit);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

int TBackupForm::ShowModal()
{
    // Resets the result and fills the fields from the mode flags, so flags changed after this
    // point would not show in the window.
    FormShow();
    // The folder is the window's one field: Enter there runs OK at once, as the practice's
    // Enter-as-Tab would only move to the OK button.
    const QScopedValueRollback<bool> enter(EnterAsTab, false);
    ExecModalDialog(*this);
    // Callers get ResultCode, not the accept or reject value of the dialog itself.
    return ResultCode;
}

void TBackupForm::FormShow()
{
    ResultCode = 0;
    TTable *firm = FileForm ? FileForm->Firm : nullptr;
    const bool firmOpen = firm && firm->Active();
    // Gives an empty text when the practice table is missing or closed, so the window still opens,
    // with nothing filled in.
    const auto field = [&](const char *name) {
        return firmOpen ? firm->FieldByName(QLatin1String(name)).AsString() : QString();
    };
    QString caption;
    QString label = QStringLiteral("Backup Location:");
    QString text;
    // The first flag that is set decides, so the copy mode wins over the path modes, and backup or
    // restore is what remains. The copy mode has no stored folder and starts with an empty field.
    if (CopyEncountersMode) {
        caption = QStringLiteral("Copy Signed Encounters");
        label = QStringLiteral("Copy Location:");
    } else if (ECGPathMode) {
        caption = QStringLiteral("Update EKG Data");
        label = QStringLiteral("EKG Location:");
        text = field("ECG_PATH");
    } else if (SpiroPathMode) {
        caption = QStringLiteral("Update Spirometer Data");
        label = QStringLiteral("Data Location:");
        text = field("SPIRO_PATH");
    } else {
        caption = RestoreMode ? QStringLiteral("Restore Data Files")
                              : QStringLiteral("Backup Data Files");
        text = field("BACK_PATH");
    }
    setWindowTitle(TranslateText(caption));
    Label1->setText(TranslateText(label));
    Edit1->setText(text);
}

void TBackupForm::SpeedButtonIns1CoClick()
{
    const QString folder = BrowseForFolder(TranslateText(QStringLiteral("Select Backup Directory")),
                                           Edit1->text(), QApplication::activeWindow());
    // An empty answer means no folder was chosen, and the text already in the field stays.
    if (!folder.isEmpty())
        Edit1->setText(folder);
}

void TBackupForm::BitBtnCancelClick()
{
    reject();
}

void TBackupForm::StorePracticeField(const QString &field)
{
    TTable *firm = FileForm ? FileForm->Firm : nullptr;
    if (!firm || !firm->Active())
        return;
    // The three calls form one edit of the shared practice record. If one of them throws, the
    // record may be left in edit state, so the handler cancels it back to browsing for the table's
    // other users.
    try {
        firm->Edit();
        firm->FieldByName(field).SetAsString(Edit1->text());
        firm->Post();
    } catch (const EDatabaseError &) {
        // The folder is only remembered for the next time; the run does not depend on it.
        if (firm->State() != TDataSetState::Browse)
            firm->Cancel();
    }
}

void TBackupForm::BitBtnOKClick()
{
    ResultCode = ResultOk;
    // The copy itself is done by the caller, which reads the folder from the window after it
    // closes.
    if (CopyEncountersMode) {
        accept();
        return;
    }
    // The path modes only remember the folder; no table is taken and no archive is touched.
    if (ECGPathMode || SpiroPathMode) {
        StorePracticeField(ECGPathMode ? QStringLiteral("ECG_PATH") : QStringLiteral("SPIRO_PATH"));
        accept();
        return;
    }
    // This comes before the folder is stored or a table is taken, because Run needs the tables
    // that other windows may be working with.
    if (OtherWindowsOpen()) {
        TranslatedMessageDlg(QStringLiteral("Please close all forms prior to performing this "
                                            "operation."),
                             mtError, mbOK);
        reject();
        return;
    }
    // An upgrade backup leaves the practice's remembered backup folder unchanged.
    if (!UpgradeMode)
        StorePracticeField(QStringLiteral("BACK_PATH"));
    if (Edit1->text().trimmed().isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Invalid backup location."), mtError, mbOK);
        Edit1->setFocus();
        return;
    }
    // Backup and restore derive the archive's path from the folder through the same function, so a
    // restore looks where a backup to that folder wrote.
    const QString archive = TBackupRun::ArchivePath(Edit1->text());
    // Only a restore needs the file to exist, since a backup creates it. The window stays open so
    // that the folder can be corrected.
    if (RestoreMode && !QFileInfo(archive).isFile()) {
        TranslatedMessageDlg(QStringLiteral("Invalid backup location."), mtError, mbOK);
        Edit1->setFocus();
        return;
    }
    // Any answer but Yes returns to the open window with nothing changed.
    if (RestoreMode
        && TranslatedMessageDlg(OverwriteQuestion(archive, WholeRestore()), mtConfirmation,
                                mbYes | mbNo)
               != mrYes)
        return;
    Run(archive);
}

bool TBackupForm::WholeRestore() const
{
    // An empty list stands for the whole practice, as it does when no picker has set one.
    if (RestoreTags.isEmpty())
        return true;
    // Only stored tables matter: with tags 1, 2 and 3 stored, a choice of 1, 2, 3 and 9 is whole,
    // while 1 and 2 is not. The answer sets the question, the scope of the restore and the closing
    // message, so these agree.
    for (const TTable *table : StoredPracticeTables()) {
        if (!RestoreTags.contains(table->Tag()))
            return false;
    }
    return true;
}

void TBackupForm::Run(const QString &archivePath)
{
    TDatabase *db = FileForm ? FileForm->Database() : nullptr;
    if (!db)
        return;
    // The day book stays paused until resumeBook is called, so a new return below this line must
    // call it, as the early return and the normal end do.
    const TDayBookResume resumeBook = PauseDayBook();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<TTable *> tables = StoredPracticeTables();
    // A restore keeps every table to itself from the test to the end, so no workstation
    // can open one halfway through.
    TExclusiveHold hold;
    if (!UpgradeMode) {
        // Take gives back a table it could not have, or null when it has them. An upgrade backup
        // skips this step and the matching reopening at the end.
        if (TTable *busy = hold.Take(tables, RestoreMode)) {
            // Override cursors stack in Qt: each set needs its own restore. The wait cursor is
            // lifted for the question and set again if the user goes on.
            QApplication::restoreOverrideCursor();
            const QString file = TranslateText(TableCaption(*busy));
            bool goOn = false;
            if (RestoreMode) {
                TranslatedMessageDlg(TranslateText(QStringLiteral("Could not open ")) + file
                                         + TranslateText(QStringLiteral(" exclusively.")),
                                     mtError, mbOK);
            } else {
                // A backup may go ahead with a table in use if the user agrees; a restore has no
                // such choice, since it replaces what others may be reading.
                goOn = TranslatedMessageDlg(InUseQuestion(file), mtConfirmation,
                                            mbYes | mbNo | mbCancel)
                       == mrYes;
            }
            if (!goOn) {
                // The hold is given up before the working tables are reopened, as they could
                // otherwise meet this run's own exclusive use. The window is not hidden yet, so
                // the user can try again from it.
                hold.Release();
                QString failure;
                ReopenWorkingTables(failure);
                resumeBook();
                if (!failure.isEmpty())
                    TranslatedMessageDlg(failure, mtError, mbOK);
                return;
            }
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }

    // The idle log-off must not strike during a long run. Its state is remembered so that a timer
    // that was off is not started afterwards.
    const bool logOffWasOn = MainForm && MainForm->LogOffTimer->isActive();
    if (MainForm)
        MainForm->LogOffTimer->stop();
    hide();
    // The parent is this window's own parent, because this window has just been hidden.
    ProgressWindow = new TProgressForm(parentWidget());
    ProgressWindow->BackupProg->setRange(0, 100);
    ProgressWindow->BackupProg->setValue(0);
    ProgressWindow->show();
    // The run below blocks the event loop, so pending events are handled here to let the progress
    // window appear first.
    QApplication::processEvents();

    QString failure;
    const bool whole = WholeRestore();
    TBackupRun::TRestoreReport restored;
    int written = 0;
    try {
        const auto step = [this](const QString &) { ProgressWindow->Step(); };
        QList<int> tags;
        for (const TTable *table : tables) {
            // A backup takes every stored table, and so does a whole restore. Otherwise only
            // ticked tables that are stored pass: ticks on 2 and 9 with 1, 2 and 3 stored give
            // just 2.
            if (!RestoreMode || whole || RestoreTags.contains(table->Tag()))
                tags << table->Tag();
        }
        if (RestoreMode) {
            TJvZlibMultiple reader;
            QStringList names;
            // The names serve only to size the progress bar, but an archive whose entries cannot
            // be read already throws here, before Restore is called.
            reader.ReadEntryNames(archivePath, names);
            ProgressWindow->BackupProg->setMaximum(int(names.size()));
            restored = TBackupRun::Restore(*db, PracticeName, tags, archivePath,
                                           whole ? TBackupRun::TScope::WholePractice
                                                 : TBackupRun::TScope::ChosenTables,
                                           step);
        } else {
            ProgressWindow->BackupProg->setMaximum(int(tags.size()));
            written = TBackupRun::Backup(*db, PracticeName, tags, archivePath, step);
        }
    } catch (const EArchiveError &error) {
        // Errors are kept as text instead of leaving the function, so that the tables, day book,
        // timer and cursor are put back before the message is shown.
        failure = error.Message();
    } catch (const EDatabaseError &error) {
        failure = error.Message();
    }
    // A restore loads in one transaction, after every entry was read and checked: one that
    // fails has changed nothing.
    if (RestoreMode && !failure.isEmpty())
        failure = TranslateText(QStringLiteral("Nothing was restored: ")) + failure;

    // Released first so that the tables can be reopened. The "Nothing was restored" prefix is
    // already set by now, so an error in reopening after a good restore is shown without that
    // claim; after a failed run, the earlier error is kept.
    hold.Release();
    if (!UpgradeMode)
        ReopenWorkingTables(failure);
    resumeBook();
    if (MainForm) {
        // The time the run took would otherwise count as idle, and the restarted timer could log
        // the user off at once.
        MainForm->IdleLogOff.SetLastActivity(MainForm->IdleLogOff.Now());
        if (logOffWasOn)
            MainForm->LogOffTimer->start();
    }
    // The cursor and the progress window go before the closing message, so the box is not shown
    // under a wait cursor or beside a finished bar.
    QApplication::restoreOverrideCursor();
    delete ProgressWindow;
    ProgressWindow = nullptr;
    if (!failure.isEmpty())
        TranslatedMessageDlg(failure, mtError, mbOK);
    else if (RestoreMode)
        SayRestore(restored, archivePath, whole, tables);
    else
        TranslatedMessageDlg(WithCount(QStringLiteral("Backup complete: %d data files written "
                                                      "to "),
                                       written)
                                 + archivePath + ".",
                             mtInformation, mbOK);
    // The window closes after a failed run as well, once the user has read the message; it was
    // hidden when the run began.
    accept();
}
