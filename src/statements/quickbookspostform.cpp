/*
 * Posts the ledger lines of a date range to QuickBooks, either directly over an accounting
 * connection or into an IIF import file. Each time the form is shown, it loads the accounts and
 * the posting method from the firm record and presets the current month. OK checks the accounts
 * and hands over to PostIif or PostDirect, which set up a posting run on FileForm's tables and
 * report its errors. SaveSettings writes the choices back to the firm record, where the next
 * showing finds them. The end of the file ties the form to its registry number and menu command.
 */
#include "statements/quickbookspostform.h"

#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "platform/accountingconnection.h"
#include "reports/outputfilename.h"
#include "shell/maincommands.h"
#include "statements/inventorycost.h"
#include "statements/quickbooksposting.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Needs FileForm to be set; the callers test for that first.
QString FirmText(const char *field)
{
    return FileForm->Firm->FieldByName(QLatin1String(field)).AsString().trimmed();
}

// Ties the wait cursor to a scope. Qt stacks override cursors, so each one set must be restored,
// and the destructor does so on an early return or an exception as well.
class TBusyCursor
{
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Callers keep this inside a try block, because text that is no date surfaces as EConvertError.
QDate EditDate(const QLineEdit *edit)
{
    return EditTextToDate(DateEditText(edit));
}

} // namespace

TQuickBooksPostForm::TQuickBooksPostForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QuickBooksPostForm"));
    setWindowTitle(TranslateText(QStringLiteral("Post to QuickBooks")));
    const auto edit = [this](const char *name) { return Named<QLineEdit>(this, name); };
    EditAR = edit("EditAR");
    EditIncome = edit("EditIncome");
    EditBank = edit("EditBank");
    EditInventory = edit("EditInventory");
    EditCOGS = edit("EditCOGS");
    EditFileName = edit("EditFileName");
    MaskEditDate1 = Named<TMaskEdit>(this, "MaskEditDate1");
    MaskEditDate2 = Named<TMaskEdit>(this, "MaskEditDate2");
    for (TMaskEdit *date : {MaskEditDate1, MaskEditDate2}) {
        date->SetEditMask(DateEditMask);
        AttachDateEditKeys(date);
    }
    ComboBox1 = Named<QComboBox>(this, "ComboBox1");
    // The item order must agree with PostDirectly and CreateIifFile, which are used as indexes
    // into this list.
    ComboBox1->addItems({TranslateText(QStringLiteral("Post Directly")),
                         TranslateText(QStringLiteral("Create IIF import file"))});
    LabelFileName = Named<QLabel>(this, "LabelFileName");
    LabelProgress = Named<QLabel>(this, "LabelProgress");
    BitBtnOK = NamedButton(this, "BitBtnOK", TranslateText(QStringLiteral("&OK")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));

    auto *grid = new QGridLayout;
    int row = 0;
    // Each call fills the next grid row. The counter is captured by reference, so the file name
    // row added by hand below carries on from it.
    const auto add = [&](const char *caption, QWidget *field) {
        grid->addWidget(new QLabel(TranslateText(QLatin1String(caption)), this), row, 0);
        grid->addWidget(field, row++, 1);
    };
    add("Accounts Receivable Account", EditAR);
    add("Default Income Account", EditIncome);
    add("Default Bank Account", EditBank);
    add("Default Inventory Account", EditInventory);
    add("Default Cost of Goods Sold Account", EditCOGS);
    add("Post from Date", MaskEditDate1);
    add("Post to Date", MaskEditDate2);
    add("Posting Method", ComboBox1);
    grid->addWidget(LabelFileName, row, 0);
    grid->addWidget(EditFileName, row++, 1);
    auto *note = new QLabel(TranslateText(QStringLiteral(
                                "Please select the Help button to read important instructions "
                                "before posting to QuickBooks for the first time.")),
                            this);
    note->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addWidget(LabelProgress);
    layout->addLayout(buttons);

    // Connected only after the list is filled: adding the first item changes the current index and
    // would otherwise call the slot while the controls were still being built.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            &TQuickBooksPostForm::ComboBox1Change);
    connect(BitBtnOK, &QPushButton::clicked, this, &TQuickBooksPostForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(BitBtnHelp);
}

// The fields are loaded before the base class handles the event, so the form comes up already
// filled. Text left from an earlier showing is replaced.
void TQuickBooksPostForm::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TQuickBooksPostForm::FormShow()
{
    // The form can be shown again, so the outcome and progress text of the previous run are
    // cleared.
    Finished = false;
    LabelProgress->clear();
    if (FileForm) {
        EditAR->setText(FirmText("GL_AR"));
        EditIncome->setText(FirmText("GL_INCOME"));
        EditBank->setText(FirmText("GL_BANK"));
        EditInventory->setText(FirmText("GL_INV"));
        EditCOGS->setText(FirmText("GL_COGS"));
    }
    // "X" is the mark SaveSettings writes for the import file method; with other text, or without
    // FileForm, the form starts on direct posting.
    const bool iif = FileForm && FirmText("GL_TYPE") == u"X";
    // The signal is held back and the slot called by hand, so it runs exactly once. Relying on the
    // signal would miss the case where the index doesn't change, leaving the label and file name
    // unset.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setCurrentIndex(iif ? CreateIifFile : PostDirectly);
    ComboBox1Change();
    const QDate today = Today();
    // On 17 April the range is preset to 1 to 30 April.
    MaskEditDate1->setText(DateToShortText(QDate(today.year(), today.month(), 1)));
    MaskEditDate2->setText(DateToShortText(
        QDate(today.year(), today.month(), MonthLength(today.year(), today.month()))));
}

// One edit serves both methods: it names the file to create, built from today's date, or the
// company file kept in the firm record. Switching the method overwrites whatever was typed there.
void TQuickBooksPostForm::ComboBox1Change()
{
    if (ComboBox1->currentIndex() == CreateIifFile) {
        LabelFileName->setText(TranslateText(QStringLiteral("Quickbooks Import File")));
        EditFileName->setText(QString::asprintf("%d.IIF", DateToYMD(Today())));
    } else {
        LabelFileName->setText(TranslateText(QStringLiteral("Quickbooks Company File")));
        EditFileName->setText(FileForm ? FileForm->Firm->FieldByName(QStringLiteral("GL_FILE"))
                                             .AsString()
                                             .trimmed()
                                       : QString());
    }
}

// Checks the input, runs the chosen method and closes only when it succeeded. After a refusal or
// an error the form stays open with its fields intact, so the user can correct them and try again.
void TQuickBooksPostForm::BitBtnOKClick()
{
    if (!FileForm)
        return;
    // The first blank account stops the posting and gets the focus. EditCOGS isn't among those
    // required here.
    for (QLineEdit *edit : {EditAR, EditIncome, EditBank, EditInventory})
        if (edit->text().trimmed().isEmpty()) {
            TranslatedMessageDlg(QStringLiteral("Account field may not be blank."), mtError,
                                 mbOK);
            edit->setFocus();
            return;
        }
    const bool average = AverageCosting(FirmText("INV_COST"));
    bool done = false;
    if (ComboBox1->currentIndex() == CreateIifFile) {
        const QString name = EditFileName->text().trimmed();
        // The existence test and the writing use the same resolved path, while the question shows
        // the name as the user typed it.
        const QString path = ResolveOutputFileName(name);
        if (QFile::exists(path)
            && TranslatedMessageDlg(QStringLiteral("The file ") + name
                                        + QStringLiteral(" already exists.") + u'\n'
                                        + QStringLiteral("Do you wish to replace this file?"),
                                    mtWarning, mbOK | mbCancel)
                   != mrOk)
            return;
        done = PostIif(path, average);
    } else {
        done = PostDirect(average);
    }
    if (!done)
        return;
    // Set before accept so that it already holds when the modal call returns to its caller.
    Finished = true;
    accept();
}

// Returns true only when the run ends without an error text. A bad date is reported before the run
// starts, so in that case no file is written and the settings stay unchanged.
bool TQuickBooksPostForm::PostIif(const QString &fileName, bool average)
{
    TPostingAccounts accounts{EditAR->text().trimmed(), EditIncome->text().trimmed(),
                              EditBank->text().trimmed(), EditInventory->text().trimmed(),
                              EditCOGS->text().trimmed()};
    TIifPostingRun run(*FileForm->Tran, *FileForm->Code, accounts, average);
    try {
        run.From = EditDate(MaskEditDate1);
        run.To = EditDate(MaskEditDate2);
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    run.ChunkSize = ChunkSize;
    // Called during the run, which holds up the normal event loop; without processEvents the label
    // would not repaint until the run was over.
    run.Progress = [this](int sent) {
        LabelProgress->setText(QStringLiteral("%1 lines sent").arg(sent));
        QApplication::processEvents();
    };
    QString error;
    {
        const TBusyCursor busy;
        error = run.Run(fileName);
    }
    // Lines went into the file: the settings are kept also when the run stopped.
    SaveSettings(true);
    if (!error.isEmpty()) {
        TranslatedMessageDlg(error, mtError, mbOK);
        return false;
    }
    return true;
}

// Posts over a connection made for this one call. Failure arrives in three ways: a refusal from
// OpenAndCheck before anything is posted, an error text from Post, or an exception. Each is shown
// to the user and returns false.
bool TQuickBooksPostForm::PostDirect(bool average)
{
    TPostingAccounts accounts{EditAR->text().trimmed(), EditIncome->text().trimmed(),
                              EditBank->text().trimmed(), EditInventory->text().trimmed(),
                              EditCOGS->text().trimmed()};
    // Declared ahead of the run that is given it, so it is destroyed after the run.
    std::unique_ptr<TAccountingConnection> connection = CreateAccountingConnection();
    TDirectPostingRun run(*FileForm->Tran, *FileForm->Code, *connection, accounts, average);
    // Indexed by the TAccountField that OpenAndCheck reports, so the order must match that enum.
    QLineEdit *edits[] = {EditAR, EditIncome, EditBank, EditInventory, EditCOGS};
    QString error;
    try {
        run.From = EditDate(MaskEditDate1);
        run.To = EditDate(MaskEditDate2);
        const TBusyCursor busy;
        TDirectPostingRun::TAccountField field = TDirectPostingRun::NoField;
        const QString refusal = run.OpenAndCheck(EditFileName->text(), &field);
        if (!refusal.isEmpty()) {
            connection->Close();
            TranslatedMessageDlg(refusal, mtError, mbOK);
            // NoField remains when the refusal concerns no particular account, and the focus then
            // stays where it is.
            if (field >= 0)
                edits[field]->setFocus();
            return false;
        }
        error = run.Post();
        // The connection is closed before the result is judged, so it isn't held open behind an
        // error message.
        connection->Close();
    } catch (const EConvertError &e) {
        TranslatedMessageDlg(e.Message(), mtError, mbOK);
        return false;
    } catch (const EAccountingError &e) {
        connection->Close();
        TranslatedMessageDlg(e.Message(), mtError, mbOK);
        return false;
    }
    if (!error.isEmpty()) {
        // The lines sent before the error stay marked; say so rather than close quietly.
        TranslatedMessageDlg(error, mtError, mbOK);
        SaveSettings(false);
        return false;
    }
    SaveSettings(false);
    return true;
}

// Stores the accounts and the method. For an import file GL_TYPE becomes "X" and GL_FILE is
// emptied, as the dated file name isn't worth keeping as a company file; for direct posting
// GL_TYPE is emptied and GL_FILE keeps the company file. FileForm must be set.
void TQuickBooksPostForm::SaveSettings(bool iif)
{
    TTable &firm = *FileForm->Firm;
    try {
        firm.Edit();
        firm.FieldByName(QStringLiteral("GL_AR")).SetAsString(EditAR->text());
        firm.FieldByName(QStringLiteral("GL_INCOME")).SetAsString(EditIncome->text());
        firm.FieldByName(QStringLiteral("GL_BANK")).SetAsString(EditBank->text());
        firm.FieldByName(QStringLiteral("GL_INV")).SetAsString(EditInventory->text());
        firm.FieldByName(QStringLiteral("GL_COGS")).SetAsString(EditCOGS->text());
        firm.FieldByName(QStringLiteral("GL_TYPE")).SetAsString(iif ? QStringLiteral("X")
                                                                    : QString());
        firm.FieldByName(QStringLiteral("GL_FILE")).SetAsString(iif ? QString()
                                                                    : EditFileName->text());
        firm.Post();
    } catch (const EDatabaseError &error) {
        // Edit itself may be what failed, so the change is cancelled only if the record really is
        // in edit state. The error is shown but not passed on: the posting's own result stands.
        if (firm.State() == TDataSetState::Edit)
            firm.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Must run before the menu command can work. The factory builds the form under the active window,
// and the command makes sure the registered form exists, then shows it modally. If the registered
// form is missing or of another class, the cast gives null and nothing opens.
void RegisterQuickBooksPostForm()
{
    RegisterFormFactory(TQuickBooksPostForm::RegistryNumber, []() -> QWidget * {
        TQuickBooksPostForm *form = nullptr;
        return CreateLocalisedForm(form, QApplication::activeWindow());
    });
    RegisterCommandAction(QStringLiteral("MenuQuickBooks"), [] {
        EnsureRegisteredForm(TQuickBooksPostForm::RegistryNumber);
        if (auto *form = qobject_cast<TQuickBooksPostForm *>(
                RegisteredForm(TQuickBooksPostForm::RegistryNumber)))
            ExecModalDialog(*form);
    });
}
