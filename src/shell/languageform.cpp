/*
 * Lets the user edit the translation table in a modal window, with a filter, row deletion,
 * reindexing and bulk replacement. It works on its own table object, Table1, opened on the same
 * table that the running program translates from; the grid's model and the memo's binder both
 * follow Table1's current row. FormShow opens Table1 before the window appears. Filtering,
 * reindexing, replacing and the Close button first call PostPending and stop if the row cannot be
 * posted. On closing, done refreshes the program's own table and closes Table1.
 */
#include "shell/languageform.h"

#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dialogseam.h"
#include "framework/gridpainter.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/translation.h"
#include "shell/mainform.h"
#include "shell/replaceform.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The index that orders the grid. ReplaceAll drops it for its pass and must set it again
// afterwards.
const QString KeyTag = QStringLiteral("KEY");

} // namespace

// Builds one "contained in" term for each text that is not empty and joins two with AND; two empty
// texts give an empty filter. The columns are lowered but the texts are not, so callers must pass
// lower case: "Save" would never match, "save" finds "Save As".
QString LanguageFilterText(const QString &english, const QString &translation)
{
    QStringList terms;
    if (!english.isEmpty())
        terms << FilterLiteral(english) + QStringLiteral(" $ Lower(English)");
    if (!translation.isEmpty())
        terms << FilterLiteral(translation) + QStringLiteral(" $ Lower(Translate)");
    return terms.join(QStringLiteral(" AND "));
}

TLanguageForm::TLanguageForm(QWidget *parent)
    : QDialog(parent), Table1(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("LanguageForm"));
    setWindowTitle(QStringLiteral("Language Translation"));

    // The order of these fields fixes the column numbers used for the titles below.
    DSTable1 = new TDataGridModel(Table1.get(), {QStringLiteral("ENGLISH"),
                                                 QStringLiteral("TRANSLATE")}, this);
    DSTable1->SetColumnTitle(0, TranslateText(QStringLiteral("English")));
    DSTable1->SetColumnTitle(1, TranslateText(QStringLiteral("Translation")));
    DBGrid1 = new TDataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DSTable1);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    // The filter puts the row into edit state when the memo gains focus.
    DBMemo1->installEventFilter(this);
    Binder = new TFieldBinder(Table1.get(), this);
    Binder->Bind(DBMemo1, QStringLiteral("NOTE"));

    EditEnglish = new QLineEdit(this);
    EditEnglish->setObjectName(QStringLiteral("EditEnglish"));
    EditTranslate = new QLineEdit(this);
    EditTranslate->setObjectName(QStringLiteral("EditTranslate"));
    EditFilter = new QLineEdit(this);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    ButtonFilter = new QPushButton(QStringLiteral("Set Filter ON"), this);
    ButtonFilter->setObjectName(QStringLiteral("ButtonFilter"));
    ButtonDelete = new QPushButton(QStringLiteral("Delete Line"), this);
    ButtonDelete->setObjectName(QStringLiteral("ButtonDelete"));
    ButtonReindex = new QPushButton(QStringLiteral("Reindex"), this);
    ButtonReindex->setObjectName(QStringLiteral("ButtonReindex"));
    ButtonReplace = new QPushButton(QStringLiteral("Replace..."), this);
    ButtonReplace->setObjectName(QStringLiteral("ButtonReplace"));
    BitBtnClose = new QPushButton(QStringLiteral("&Close"), this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));

    auto *filters = new QFormLayout;
    filters->addRow(QStringLiteral("English Contains:"), EditEnglish);
    filters->addRow(QStringLiteral("Translation Contains:"), EditTranslate);
    filters->addRow(QStringLiteral("Filter:"), EditFilter);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {ButtonFilter, ButtonDelete, ButtonReindex, ButtonReplace})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(BitBtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Expanded Text"), this));
    layout->addWidget(DBMemo1, 1);
    layout->addLayout(filters);
    layout->addLayout(buttons);
    resize(640, 520);

    connect(ButtonFilter, &QPushButton::clicked, this, &TLanguageForm::ButtonFilterClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &TLanguageForm::ButtonDeleteClick);
    connect(ButtonReindex, &QPushButton::clicked, this, &TLanguageForm::ButtonReindexClick);
    connect(ButtonReplace, &QPushButton::clicked, this, &TLanguageForm::ButtonReplaceClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &TLanguageForm::BitBtnCloseClick);
}

// These three are children of the dialog, and Qt would delete them only in the base destructor,
// after the member Table1 is already gone. Deleting them here also takes them off the parent's
// list, so they are not deleted twice.
TLanguageForm::~TLanguageForm()
{
    // The grid, its model and the binder read the table: they go before it.
    delete DBGrid1;
    delete DSTable1;
    delete Binder;
    Table1->Close();
}

// FormShow throws when the translation table is not open; the error then reaches the caller and no
// window is shown.
int TLanguageForm::ShowModal()
{
    FormShow();
    return ExecModalDialog(*this);
}

void TLanguageForm::FormShow()
{
    TTable *language = TableLanguage();
    if (!language)
        throw EDatabaseError(QStringLiteral("The translation table is not open"));
    Table1->Close();
    // The connection carries the translation password.
    Table1->SetDatabase(TranslationDatabase());
    Table1->SetTableName(language->TableName());
    // An earlier showing may have left a filter on this table object; each showing starts with all
    // rows.
    Table1->SetFilter({});
    Table1->SetFiltered(false);
    Table1->SetIndexName(KeyTag);
    Table1->Open();
    Table1->First();
    ButtonFilter->setText(TranslateText(QStringLiteral("Set Filter ON")));
}

// Writes the memo's text into the row before posting, so that it is saved with the row it belongs
// to. A closed table or one in browse state has nothing to post and counts as success; false means
// the row was not posted, and callers must then leave the table as it is.
bool TLanguageForm::PostPending()
{
    Binder->WriteAll();
    if (Table1->Active() && Table1->State() != TDataSetState::Browse)
        return DBGrid1->PostRow();
    return true;
}

// Empties the three boxes and puts the button's caption back together with the filter, so that the
// window never shows conditions that no longer apply.
void TLanguageForm::FilterOff()
{
    EditEnglish->clear();
    EditTranslate->clear();
    EditFilter->clear();
    Table1->SetFiltered(false);
    ButtonFilter->setText(TranslateText(QStringLiteral("Set Filter ON")));
}

// The button is a toggle, and the table's own filtered state, not the caption, decides which way
// it goes.
void TLanguageForm::ButtonFilterClick()
{
    if (!PostPending())
        return;
    if (Table1->Filtered()) {
        FilterOff();
        Table1->First();
        return;
    }
    const QString english = EditEnglish->text().trimmed().toLower();
    const QString translation = EditTranslate->text().trimmed().toLower();
    EditEnglish->setText(english);
    EditTranslate->setText(translation);
    // The two "Contains" boxes take precedence and overwrite the filter line. Only when both are
    // empty does an expression typed there by hand apply.
    if (!english.isEmpty() || !translation.isEmpty())
        EditFilter->setText(LanguageFilterText(english, translation));
    try {
        Table1->SetFilter(EditFilter->text());
        Table1->SetFiltered(true);
        // Set only after the filter has been accepted: an exception skips this line, and the
        // caption still offers to switch the filter on.
        ButtonFilter->setText(TranslateText(QStringLiteral("Set Filter OFF")));
    } catch (const EDatabaseError &) {
        // A rejected expression leaves all rows showing, and its text stays in the box for
        // correction.
        Table1->SetFiltered(false);
        TranslatedMessageDlg(QStringLiteral("Invalid data filter entered."), mtError, mbOK);
        EditFilter->setFocus();
    }
    Table1->First();
}

void TLanguageForm::ButtonDeleteClick()
{
    if (!Table1->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        if (Table1->State() != TDataSetState::Browse)
            DBGrid1->CancelRow();
        // Asked again because cancelling the unposted row may have left the table without a
        // record.
        if (Table1->HasRecord())
            Table1->Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Reindexing needs the table exclusively, so both table objects on it are closed before Table1
// reopens in exclusive mode. Failures are only noted inside the try, because both tables must be
// reopened before anything is shown.
void TLanguageForm::ButtonReindexClick()
{
    if (!PostPending())
        return;
    FilterOff();
    TTable *language = TableLanguage();
    if (language)
        language->Close();
    Table1->Close();
    Table1->SetExclusive(true);
    QString failure;
    try {
        Table1->Open();
        Table1->Database()->ReindexTable(Table1->TableName());
    } catch (const ERecordLocked &) {
        failure = QStringLiteral("Cannot access file exclusively.");
    } catch (const EDatabaseError &error) {
        failure = error.Message();
    }
    // Both tables serve on, whatever became of the reindex; the message is translated
    // through the run's table, so it waits until that is open again.
    Table1->Close();
    // The mode is changed while the table is closed, so the reopening below is shared again and
    // the program's table can open beside it.
    Table1->SetExclusive(false);
    Table1->Open();
    if (language)
        language->Open();
    if (!failure.isEmpty())
        TranslatedMessageDlg(failure, mtError, mbOK);
}

void TLanguageForm::ButtonReplaceClick()
{
    if (!PostPending())
        return;
    // The replacement is meant for the whole table, and a filter still on would hide rows from the
    // loop.
    FilterOff();
    TReplaceForm *form = nullptr;
    CreateLocalisedForm(form, this);
    // Deletes the dialog on every way out of this method; otherwise it would stay a child of this
    // window until that closes.
    const std::unique_ptr<TReplaceForm> owned(form);
    // An installed RunReplaceForm takes the place of the modal run and must answer with the same
    // result codes.
    const int result = RunReplaceForm ? RunReplaceForm(*form) : form->ShowModal();
    if (result != TReplaceForm::ResultOk || form->EditSearch->text().trimmed().isEmpty())
        return;
    ReplaceAll(*form);
}

// Visits every row once and posts only those whose translation changes. The rows are posted one by
// one, so an error partway ends the loop but keeps the replacements made before it.
void TLanguageForm::ReplaceAll(const TReplaceForm &form)
{
    const TReplaceRequest request = form.Request();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The grid and the memo are detached for the pass, so they do not follow the cursor through
    // every row.
    DSTable1->SetEnabled(false);
    Binder->SetEnabled(false);
    try {
        // Physical order: rewriting a translation never moves a row past the visit.
        Table1->SetIndexName({});
        for (Table1->First(); !Table1->Eof(); Table1->Next()) {
            const std::optional<QString> replaced = ReplacedTranslation(
                Table1->FieldByName(QStringLiteral("TRANSLATE")).AsString(), request);
            // No value means the request does not change this row, so it is never put into edit
            // state.
            if (!replaced)
                continue;
            Table1->Edit();
            try {
                Table1->FieldByName(QStringLiteral("TRANSLATE")).SetAsString(*replaced);
                Table1->Post();
            } catch (...) {
                // Takes the row out of edit state before the error goes on to the outer handler,
                // so that the index change and First below start from a settled row.
                Table1->Cancel();
                throw;
            }
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    Table1->SetIndexName(KeyTag);
    Table1->First();
    DSTable1->SetEnabled(true);
    Binder->SetEnabled(true);
    QApplication::restoreOverrideCursor();
}

// The window stays open when the row cannot be posted, so the user can correct or cancel it.
void TLanguageForm::BitBtnCloseClick()
{
    if (!PostPending())
        return;
    accept();
}

// Qt's accept and reject both end here, so Escape takes this path as well as the Close button. The
// program's table is refreshed to pick up what was posted through Table1, and the binder is
// cleared while its table is still open.
void TLanguageForm::done(int result)
{
    if (TTable *language = TableLanguage(); language && language->Active())
        language->Refresh();
    Binder->Clear();
    Table1->Close();
    QDialog::done(result);
}

// Acts only in browse state, since a row already being edited or inserted must not be started
// again, and only when there is a row. If the edit is refused, the message is shown and the focus
// event still goes on.
bool TLanguageForm::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into the expanded text edits the current row, as typing into the grid does.
    if (watched == DBMemo1 && event->type() == QEvent::FocusIn && Table1->Active()
        && Table1->State() == TDataSetState::Browse && Table1->HasRecord()) {
        try {
            Table1->Edit();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLanguageForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    SizeGridColumns(*DBGrid1, 1, 1);
}

// Makes a new window for each call and deletes it on return, even when ShowModal throws; MainForm
// as parent would otherwise keep it until the program ends.
void OpenLanguageTranslation()
{
    TLanguageForm *form = nullptr;
    CreateLocalisedForm(form, MainForm);
    const std::unique_ptr<TLanguageForm> owned(form);
    form->ShowModal();
}
