/*
 * A dialog that takes two optional cutoff dates and, on OK, archives paid invoices and then purges
 * old appointments; a blank date skips its step. The work itself is done by TArchiveRun, while the
 * form supplies the tables, the cutoff and the progress window. Invoices run on cursors opened for
 * the step, appointments on the practice's shared table. Errors in a step hide the progress window
 * first and then travel up to BitBtnOKClick, which shows the message.
 */
#include "exchange/archiveform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/archiverun.h"
#include "exchange/backupcommands.h"
#include "exchange/backuptablefile.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "shell/reindexform.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ReindexFormNumber = 3;

// The reindex progress window for one step, hidden again when the step ends.
TReindexForm *ShowProgress(const QString &caption, const TTable &table)
{
    // The form is created on first use and kept, so later steps show the same window again. If it
    // still doesn't exist, null is returned and the step runs without a visible window.
    EnsureRegisteredForm(ReindexFormNumber);
    if (!ReindexForm)
        return nullptr;
    ReindexForm->setWindowTitle(TranslateText(caption));
    ReindexForm->SetCheckBoxClose(false);
    ReindexForm->show();
    ReindexForm->ShowTable(TableFileName(PracticeName, table.Tag()).toUpper(),
                           TranslateText(TableTitles.value(table.Tag())));
    return ReindexForm;
}

// Accepts null, which ShowProgress may return and which ProcessInvoices still holds if opening a
// table fails.
void HideProgress(TReindexForm *progress)
{
    if (progress)
        progress->hide();
}

} // namespace

TArchiveForm::TArchiveForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ArchiveForm"));
    setWindowTitle(TranslateText(QStringLiteral("Archive Form")));
    // Builds one date row: the masked edit and its three buttons. The widgets are handed back
    // through the reference parameters, so one piece of code fills both sets of members.
    const auto dateRow = [this](const char *edit, const char *down, const char *up,
                                const char *pick, TMaskEdit *&editField, QToolButton *&downButton,
                                QToolButton *&upButton, QToolButton *&pickButton) {
        editField = Named<TMaskEdit>(this, edit);
        editField->SetEditMask(DateEditMask);
        // Routes the edit's key presses through eventFilter, where the date keys are handled.
        editField->installEventFilter(this);
        downButton = NamedToolButton(this, down, QStringLiteral("-"),
                                     QStringLiteral("Select previous date"));
        upButton = NamedToolButton(this, up, QStringLiteral("+"), QStringLiteral("Select next date"));
        pickButton = NamedToolButton(this, pick, QStringLiteral("..."),
                                     QStringLiteral("Select date from calendar [F5]"));
        // The click handlers run long after this lambda has returned, so they capture a copy of
        // the pointer and not the reference parameter.
        TMaskEdit *target = editField;
        connect(downButton, &QToolButton::clicked, this, [this, target] { StepDate(target, -1); });
        connect(upButton, &QToolButton::clicked, this, [this, target] { StepDate(target, 1); });
        connect(pickButton, &QToolButton::clicked, this, [this, target] { Pick(target); });
    };
    dateRow("MaskEditDateInvoice", "SpinButtonDateInvoiceDown", "SpinButtonDateInvoiceUp",
            "SpeedButtonDateInvoice", MaskEditDateInvoice, SpinButtonDateInvoiceDown,
            SpinButtonDateInvoiceUp, SpeedButtonDateInvoice);
    dateRow("MaskEditDateAppt", "SpinButtonDateApptDown", "SpinButtonDateApptUp",
            "SpeedButtonDateAppt", MaskEditDateAppt, SpinButtonDateApptDown, SpinButtonDateApptUp,
            SpeedButtonDateAppt);
    Label2 = new QLabel(QStringLiteral("NOTE:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Memo1 = Named<QPlainTextEdit>(this, "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringList{QStringLiteral("It is strongly recommended that you make a "),
                                    QStringLiteral("backup "),
                                    QStringLiteral("before proceeding .")}
                            .join(u'\n'));
    Memo1->setMaximumHeight(70);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnCancel->setShortcut(Qt::Key_Escape);
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    ButtonBackup = NamedButton(this, "ButtonBackup", QStringLiteral("&Backup"));
    connect(BitBtnOK, &QPushButton::clicked, this, &TArchiveForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonBackup, &QPushButton::clicked, this, &TArchiveForm::ButtonBackupClick);

    // The two source cursors belong to the form but stay closed here; ProcessInvoices gives them
    // their settings and opens them for each run.
    TableInvoice = new TTable(nullptr, this);
    TableTran = new TTable(nullptr, this);

    auto *dates = new QGridLayout;
    int row = 0;
    // The tuples copy the widget pointers, so both dateRow calls must come first. Each pass lays
    // out one grid row: label, edit, "-", "+", calendar.
    for (const auto &[caption, edit, down, up, pick] :
         {std::tuple{"Archive Paid Invoices Older Than", MaskEditDateInvoice,
                     SpinButtonDateInvoiceDown, SpinButtonDateInvoiceUp, SpeedButtonDateInvoice},
          std::tuple{"Purge Appointments Older Than", MaskEditDateAppt, SpinButtonDateApptDown,
                     SpinButtonDateApptUp, SpeedButtonDateAppt}}) {
        auto *label = new QLabel(TranslateText(QLatin1String(caption)), this);
        label->setBuddy(edit);
        dates->addWidget(label, row, 0);
        dates->addWidget(edit, row, 1);
        dates->addWidget(down, row, 2);
        dates->addWidget(up, row, 3);
        dates->addWidget(pick, row, 4);
        ++row;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonBackup);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addWidget(Label2);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
}

TArchiveForm::~TArchiveForm() = default;

// Gives the date helpers the first look at keys typed in the two date edits; other objects and
// events go straight to the base class. A key passes two stages, first as a key code and then as a
// character, and either can consume it.
bool TArchiveForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<TMaskEdit *>(watched);
    if (edit && (edit == MaskEditDateInvoice || edit == MaskEditDateAppt)) {
        try {
            if (event->type() == QEvent::KeyPress) {
                auto *press = static_cast<QKeyEvent *>(event);
                // A local copy that DateEditKeyDown can set to 0 to say it has dealt with the key.
                // Returning true then keeps the edit from handling it as well.
                int key = press->key();
                DateEditKeyDown(edit, key, press->modifiers());
                if (key == 0)
                    return true;
                // Keys without text, such as the arrows, give a null character and skip the second
                // stage. There a null character afterwards means the key was used up.
                QChar character = press->text().isEmpty() ? QChar() : press->text().at(0);
                if (!character.isNull()) {
                    DateEditKeyPress(edit, character);
                    if (character.isNull())
                        return true;
                }
            }
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(QString::fromStdString(error.what()), mtError, mbOK);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Moves the date by whole days across month ends: one day back from 1 March 2024 is 29 February
// 2024. Where the text yields no valid date, both buttons put in today's date and the step isn't
// added.
void TArchiveForm::StepDate(TMaskEdit *edit, int days)
{
    edit->setFocus();
    QDate date;
    try {
        date = EditTextToDate(DateEditText(edit));
    } catch (const EConvertError &) {
        date = QDate();
    }
    edit->setText(DateToShortText(date.isValid() ? date.addDays(days) : Today()));
}

// The text goes to PickDate as the starting date and comes back as the chosen one. If it can't be
// read as a date, the calendar is opened again from a blank date.
void TArchiveForm::Pick(TMaskEdit *edit)
{
    edit->setFocus();
    QString text = DateEditText(edit);
    try {
        PickDate(text);
    } catch (const EConvertError &) {
        text = BlankDate;
        PickDate(text);
    }
    edit->setText(text);
}

void TArchiveForm::ButtonBackupClick()
{
    ShowBackupForm();
}

// Invoices are processed before appointments. With both dates blank nothing runs and the dialog
// simply closes as accepted.
void TArchiveForm::BitBtnOKClick()
{
    try {
        if (DateEditText(MaskEditDateInvoice) != BlankDate)
            ProcessInvoices();
        if (DateEditText(MaskEditDateAppt) != BlankDate)
            ProcessAppts();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(QString::fromStdString(error.what()), mtError, mbOK);
        // Leaves the dialog open so that the date can be corrected.
        return;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    accept();
}

void TArchiveForm::ProcessInvoices()
{
    // The date is converted before a table is touched, so unreadable text throws with nothing
    // opened or shown.
    const QDate cutoff = ShortTextToDate(DateEditText(MaskEditDateInvoice));
    if (!FileForm)
        return;
    TTable archiveInvoice;
    TTable archiveTran;
    // Clones have their own index and position, so the invoice and transaction tables used
    // elsewhere in the program aren't moved.
    CloneTableSettings(*TableInvoice, *FileForm->Invoice);
    CloneTableSettings(*TableTran, *FileForm->Tran);
    CloneTableSettings(archiveInvoice, *FileForm->ArchiveInvoice);
    CloneTableSettings(archiveTran, *FileForm->ArchiveTran);
    // ShowProgress looks up the file name and title by the table's tag, so the clone needs the tag
    // of the real invoice table.
    TableInvoice->SetTag(FileForm->Invoice->Tag());
    TableInvoice->SetIndexName(QStringLiteral("INVOICE"));
    TableTran->SetIndexName(QStringLiteral("INVOICE"));
    TReindexForm *progress = nullptr;
    // Shared by the normal and the failing exit. It captures progress by reference and so sees the
    // window assigned later. After a failed Open it also runs over tables that were not opened
    // yet.
    const auto close = [&] {
        for (TTable *table : {TableInvoice, TableTran, &archiveInvoice, &archiveTran})
            table->Close();
        HideProgress(progress);
    };
    try {
        for (TTable *table : {TableInvoice, TableTran, &archiveInvoice, &archiveTran})
            table->Open();
        progress = ShowProgress(QStringLiteral("Purging Paid Billings"), *TableInvoice);
        TArchiveRun::ArchiveBills(*TableInvoice, *TableTran, archiveInvoice, archiveTran, cutoff,
                                  progress);
    } catch (...) {
        close();
        throw;
    }
    close();
}

void TArchiveForm::ProcessAppts()
{
    const QDate cutoff = ShortTextToDate(DateEditText(MaskEditDateAppt));
    if (!FileForm)
        return;
    // This is the shared appointment table itself, not a clone, so it is neither opened nor closed
    // here; only the progress window needs tidying up on both exits.
    TTable &appt = *FileForm->Appt;
    TReindexForm *progress = ShowProgress(QStringLiteral("Purging Old Appointments"), appt);
    try {
        TArchiveRun::PurgeAppointments(appt, cutoff, progress);
    } catch (...) {
        HideProgress(progress);
        throw;
    }
    HideProgress(progress);
}
