/*
 * Runs the laptop synchronization dialog: it shows the options kept in the practice record, checks
 * what the user entered, stores it and starts the merge. FormShow fills the controls and
 * StoreSettings writes them back, so the two must agree on fields and their form. ButtonOKClick
 * drives the rest in a fixed order: folders and sync ID are checked and the settings stored, then
 * the working tables are closed, the desktop's practice table is opened exclusively and TSyncRun
 * does the merging. After a database error the working tables are reopened as well, before the
 * user is told the outcome.
 */
#include "exchange/syncform.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/maintenancehooks.h"
#include "data/tableservices.h"
#include "exchange/backupcommands.h"
#include "exchange/backuptablefile.h"
#include "exchange/syncrun.h"
#include "framework/messagedlg.h"
#include "reports/reportprocessform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Goes with PracticeName into the table's file name. The folder check and the exclusive open both
// use it, so they mean the same table.
constexpr int FirmTag = 1;

const char *const SyncIdReminder =
    "** IMPORTANT REMINDER **\r\n\r\nLaptop Sync ID 01 is reserved for the main (desktop) "
    "computer and should\r\nnever be assigned to a laptop.  \r\nId's 02-99 may be used for "
    "separate laptops.  If you are entering a sync id \r\nfor a laptop computer, make sure that "
    "the id has not already been \r\nassigned or used by another laptop.\r\n";

// Takes off repeated separators of either kind: "/srv/practice//" becomes "/srv/practice". A lone
// "/" stays, since the loop stops at one character.
QString WithoutSlash(const QString &folder)
{
    QString text = folder.trimmed();
    while (text.size() > 1 && (text.endsWith(u'/') || text.endsWith(u'\\')))
        text.chop(1);
    return text;
}

// Whether a folder holds a practice: its practice record table, reached without making a
// data file where there is none.
bool HoldsPractice(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    // Uses the same choice of connection as the run itself, so a folder that passes here is
    // reached the same way later.
    const TConnectionParams params = TSyncForm::DesktopConnection
                                         ? TSyncForm::DesktopConnection(folder)
                                         : TSyncForm::DefaultDesktopConnection(folder);
    // Opening an SQLite database can create the file, so a mistyped folder must be turned away
    // before TDatabase is made. A server connection has no local file to look for.
    if (params.Kind == TConnectionParams::Engine::Sqlite
        && !QFile::exists(QDir(params.DataRoot).filePath(TSqliteDriver::DatabaseFileName())))
        return false;
    try {
        TDatabase db(params);
        // The table must exist; an empty or foreign database in the folder is not enough.
        return db.TableExists(TDatabase::SqlTableName(TableFileName(PracticeName, FirmTag)));
    } catch (const EDatabaseError &) {
        // A database error while connecting or looking counts as no practice, so the user gets the
        // invalid path message and not the engine's own text.
        return false;
    }
}

} // namespace

// The marker file alone decides between server and embedded data. For the server, DataRoot stays
// unset, so the folder has no further part in the connection.
TConnectionParams TSyncForm::DefaultDesktopConnection(const QString &folder)
{
    TConnectionParams params;
    if (FileExistsAnyCase(folder, QStringLiteral("SERVER.SET"))) {
        // The marker only says that the desktop's data is on the server; its contents are
        // never read. The server is the one this workstation's own client/server
        // connection reaches: the IPADDR= host over libpq's environment and service files,
        // which also hold any password, so none passes through the program's settings.
        params.Kind = TConnectionParams::Engine::Postgres;
        if (IpAddrGiven)
            params.Host = IpServerAddress();
    } else {
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = folder;
        // The desktop's file is opened with the key of the practice open here, so both must have
        // been made with the same one. Without an open database the key is left at its default.
        if (FileForm && FileForm->Database())
            params.Key = FileForm->Database()->Params().Key;
    }
    params.Holder = QStringLiteral("Laptop Synchronization");
    return params;
}

// Only builds the controls; the stored values come in with FormShow. The widgets are children of
// the dialog, which deletes them.
TSyncForm::TSyncForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncForm"));
    setWindowTitle(TranslateText(QStringLiteral("Laptop Synchronization")));
    const auto edit = [this](const char *name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(name));
        line->setMaxLength(80);
        return line;
    };
    EditDesktopPath = edit("EditDesktopPath");
    EditLaptopPath = edit("EditLaptopPath");
    MaskEditSyncID = edit("MaskEditSyncID");
    // Lets eventFilter notice when the user leaves the field, as a line edit has no signal for
    // every loss of focus.
    MaskEditSyncID->installEventFilter(this);
    const auto box = [this](const char *name, const char *caption) {
        auto *check = new QCheckBox(TranslateText(QLatin1String(caption)), this);
        check->setObjectName(QLatin1String(name));
        return check;
    };
    CheckBoxPatient = box("CheckBoxPatient", "Patients");
    CheckBoxAddress = box("CheckBoxAddress", "Guarantors, Insurance and Contacts");
    CheckBoxNote = box("CheckBoxNote", "Notes");
    CheckBoxBilling = box("CheckBoxBilling", "Billing");
    CheckBoxAppt = box("CheckBoxAppt", "Appointments");
    CheckBoxTask = box("CheckBoxTask", "Tasks");
    CheckBoxReminders = box("CheckBoxReminders", "Reminders");
    CheckBoxImage = box("CheckBoxImage", "Images");
    CheckBoxEMR = box("CheckBoxEMR", "Medical Records");
    ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    Button1 = new QPushButton(QStringLiteral("&Backup"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ButtonOK, &QPushButton::clicked, this, &TSyncForm::ButtonOKClick);
    connect(Button1, &QPushButton::clicked, this, [] { ShowBackupForm(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(TranslateText(QStringLiteral("Desktop Data Path:")), EditDesktopPath);
    form->addRow(TranslateText(QStringLiteral("Laptop Data Path:")), EditLaptopPath);
    form->addRow(TranslateText(QStringLiteral("Laptop Sync ID:")), MaskEditSyncID);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The order of this list is the order on the screen.
    for (QCheckBox *check : {CheckBoxPatient, CheckBoxAddress, CheckBoxNote, CheckBoxBilling,
                             CheckBoxAppt, CheckBoxTask, CheckBoxReminders, CheckBoxImage,
                             CheckBoxEMR})
        layout->addWidget(check);
    layout->addLayout(buttons);
}

bool TSyncForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event still goes on to the base class, so the edit handles its loss of focus as usual.
    if (watched == MaskEditSyncID && event->type() == QEvent::FocusOut)
        MaskEditSyncIDExit();
    return QDialog::eventFilter(watched, event);
}

void TSyncForm::MaskEditSyncIDExit()
{
    TranslatedMessageDlg(QLatin1String(SyncIdReminder), mtWarning, mbOK);
}

// Without an open practice record the controls stay as they are, blank and unticked in a new
// dialog.
void TSyncForm::FormShow()
{
    TTable *firm = FileForm ? FileForm->Firm : nullptr;
    if (!firm || !firm->Active())
        return;
    const auto flag = [&](const char *field) {
        return firm->FieldByName(QLatin1String(field)).AsBoolean();
    };
    // Three of the options are kept as the letter T or F and not as a boolean. Anything but T, a
    // blank included, shows as unticked.
    const auto letter = [&](const char *field) {
        return firm->FieldByName(QLatin1String(field)).AsString().trimmed() == u"T";
    };
    CheckBoxPatient->setChecked(flag("DS_PATIENT"));
    CheckBoxAddress->setChecked(letter("DS_ADDR"));
    CheckBoxNote->setChecked(flag("DS_NOTE"));
    CheckBoxBilling->setChecked(flag("DS_BILLING"));
    CheckBoxAppt->setChecked(flag("DS_APPT"));
    CheckBoxTask->setChecked(flag("DS_TASK"));
    CheckBoxReminders->setChecked(flag("DS_RECALL"));
    CheckBoxImage->setChecked(letter("DS_IMAGE"));
    CheckBoxEMR->setChecked(letter("DS_EMR"));
    // Shown as a plain number, without a leading zero: 2 appears as "2", though "02" is accepted
    // when typed.
    MaskEditSyncID->setText(
        QString::number(firm->FieldByName(QStringLiteral("DS_SYNC_ID")).AsInteger()));
    EditDesktopPath->setText(firm->FieldByName(QStringLiteral("DS_DESKTOP")).AsString());
    EditLaptopPath->setText(firm->FieldByName(QStringLiteral("DS_LAPTOP")).AsString());
}

bool TSyncForm::StoreSettings()
{
    TTable &firm = *FileForm->Firm;
    try {
        // All fields change in one edit that Post writes, so the record never holds half of the
        // dialog's settings.
        firm.Edit();
        const auto flag = [&](const char *field, QCheckBox *box) {
            firm.FieldByName(QLatin1String(field)).SetAsBoolean(box->isChecked());
        };
        // Must cover the same three fields that FormShow reads as letters: DS_ADDR, DS_IMAGE and
        // DS_EMR.
        const auto letter = [&](const char *field, QCheckBox *box) {
            firm.FieldByName(QLatin1String(field))
                .SetAsString(box->isChecked() ? QStringLiteral("T") : QStringLiteral("F"));
        };
        flag("DS_PATIENT", CheckBoxPatient);
        letter("DS_ADDR", CheckBoxAddress);
        flag("DS_NOTE", CheckBoxNote);
        flag("DS_BILLING", CheckBoxBilling);
        flag("DS_APPT", CheckBoxAppt);
        flag("DS_TASK", CheckBoxTask);
        flag("DS_RECALL", CheckBoxReminders);
        letter("DS_IMAGE", CheckBoxImage);
        letter("DS_EMR", CheckBoxEMR);
        firm.FieldByName(QStringLiteral("DS_SYNC_ID")).SetAsInteger(MaskEditSyncID->text().toInt());
        firm.FieldByName(QStringLiteral("DS_DESKTOP")).SetAsString(EditDesktopPath->text());
        firm.FieldByName(QStringLiteral("DS_LAPTOP")).SetAsString(EditLaptopPath->text());
        firm.Post();
        return true;
    } catch (const EDatabaseError &error) {
        // An error after Edit leaves the record in edit state with some fields changed; Cancel
        // drops them so that the table can be used again. When Edit itself failed there may be
        // nothing to cancel.
        if (firm.State() != TDataSetState::Browse)
            firm.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
}

void TSyncForm::ButtonOKClick()
{
    if (!FileForm || !FileForm->Database())
        return;
    // The trimmed folder serves both the check and the connection further down, while
    // StoreSettings keeps the text as typed.
    const QString desktopFolder = WithoutSlash(EditDesktopPath->text());
    if (!HoldsPractice(desktopFolder)) {
        EditDesktopPath->setFocus();
        TranslatedMessageDlg(QStringLiteral("Invalid desktop data path."), mtError, mbOK);
        return;
    }
    // The laptop's folder is only checked and stored. The merge works on the database that is
    // already open.
    if (!HoldsPractice(WithoutSlash(EditLaptopPath->text()))) {
        EditLaptopPath->setFocus();
        TranslatedMessageDlg(QStringLiteral("Invalid laptop data path."), mtError, mbOK);
        return;
    }
    // Text that is not a number, or none at all, reads as 0 and fails the range check just as 1
    // does, the ID reserved for the desktop.
    const int station = MaskEditSyncID->text().trimmed().toInt();
    if (station < 2 || station > 99) {
        MaskEditSyncID->blockSignals(true);
        MaskEditSyncID->removeEventFilter(this);
        MaskEditSyncID->setFocus();
        MaskEditSyncID->installEventFilter(this);
        MaskEditSyncID->blockSignals(false);
        TranslatedMessageDlg(QStringLiteral("Laptop Sync ID must be 2-99"), mtError, mbOK);
        return;
    }
    // Done while the working tables are still open, because it writes through the practice record.
    // If the settings cannot be stored, nothing is synchronized.
    if (!StoreSettings())
        return;
    // The choices come from the boxes and not from the record, which may be closed by the time the
    // run needs them.
    TSyncGroups groups;
    groups.Patients = CheckBoxPatient->isChecked();
    groups.Address = CheckBoxAddress->isChecked();
    groups.Notes = CheckBoxNote->isChecked();
    groups.Billing = CheckBoxBilling->isChecked();
    groups.Appointments = CheckBoxAppt->isChecked();
    groups.Tasks = CheckBoxTask->isChecked();
    groups.Reminders = CheckBoxReminders->isChecked();
    groups.Images = CheckBoxImage->isChecked();
    groups.MedicalRecords = CheckBoxEMR->isChecked();

    // Paused before the first table closes and resumed only after the tables are open again,
    // further down.
    const TDayBookResume resumeBook = PauseDayBook();
    for (TTable *table : FileForm->Tables())
        table->Close();
    QString failure;
    // Tells a failure before the merge began from one during it; the end of the method treats the
    // two differently.
    bool ran = false;
    QList<qint64> unadjusted;
    try {
        TDatabase desktop(DesktopConnection ? DesktopConnection(desktopFolder)
                                            : DefaultDesktopConnection(desktopFolder));
        // Held for the whole run: no desktop workstation can open the practice meanwhile.
        TTable practice(&desktop);
        practice.SetTableName(TableFileName(PracticeName, FirmTag));
        practice.SetExclusive(true);
        try {
            // Has its own handler so that a practice in use gives a plain message instead of the
            // engine's text. Execution goes on, and the filled failure text skips the run.
            practice.Open();
        } catch (const EDatabaseError &) {
            failure = TranslateText(QStringLiteral("Cannot open data files exclusively."));
        }
        if (failure.isEmpty()) {
            ran = true;
            TReportProcessForm progress(this);
            progress.setWindowTitle(TranslateText(QStringLiteral("Laptop Syncronization")));
            if (auto *label = progress.findChild<QLabel *>(QStringLiteral("Label1")))
                label->setText(TranslateText(QStringLiteral("Synchronizing files"))
                               + TranslateText(QStringLiteral("..."))
                               + TranslateText(QStringLiteral("please wait.")));
            progress.show();
            // Lets the window paint once before the merge takes over this thread.
            QApplication::processEvents();
            TSyncRun run(desktop, *FileForm->Database(), PracticeName);
            // The callback keeps the window alive during the merge, which runs on this same
            // thread, and answers whether the user has cancelled.
            run.Run(groups, [&] {
                QApplication::processEvents();
                return progress.Cancelled;
            });
            // Not reached when Run throws, so the list then stays empty and no bill warning
            // follows the error.
            unadjusted = run.UnadjustedBills();
        }
    } catch (const EDatabaseError &error) {
        failure = error.Message();
    }
    // By now the desktop's table and connection are gone, as they belong to the block above. The
    // tables come back before a message box can hold things up.
    ReopenWorkingTables(failure);
    resumeBook();
    if (!failure.isEmpty()) {
        // If the run never started, the dialog stays open so that the user can try again. Once it
        // had started, the dialog closes even after an error.
        TranslatedMessageDlg(failure, mtError, mbOK);
        if (!ran)
            return;
    }
    // These bills do not count as a failure: the user gets their numbers in one warning, such as
    // "12, 15", and the dialog still closes as accepted.
    if (!unadjusted.isEmpty()) {
        QStringList numbers;
        for (const qint64 bill : unadjusted)
            numbers << QString::number(bill);
        TranslatedMessageDlg(TranslateText(QStringLiteral("Totals not adjusted for these bills: "))
                                 + numbers.join(QStringLiteral(", ")),
                             mtWarning, mbOK);
    }
    accept();
}
