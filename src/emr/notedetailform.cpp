/*
 * Runs a modal dialog that edits one free-text note, can add it to the patient's problem or
 * allergy list, and prints it. The hook registered at the end creates the form, copies the request
 * into its public fields, calls ShowModal and reads those fields back into the answer. NoteText
 * holds the text with CR LF, Memo1 with line feeds; FormShow converts it on the way in and Accept
 * on the way out. OK and the medications button both go through Accept, the one place that sets
 * ResultCode to 13. The form's state must therefore be set before ShowModal, which runs FormShow
 * first.
 */
#include "emr/notedetailform.h"

#include "billing/diagnosisform.h"

#include "billing/tablefields.h"
#include "data/datasetrules.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "emr/dictationform.h"
#include "emr/emrformprivate.h"
#include "emr/keyhook.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/notespage.h"
#include "framework/systemroutines.h"
#include "patients/notedialoghook.h"
#include "shell/standingforms.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using billing::OwnCursor;
using billing::Text;

const QString CrLf = QStringLiteral("\r\n");

// The memo's lines as a list box of lines holds them: a final line break ends the last
// line rather than starting an empty one.
QStringList MemoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // "a\nb\n" splits into "a", "b" and "", and the last is dropped, leaving two lines. "a\n\n"
    // keeps one empty line after "a", because no more than one trailing piece is removed.
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Stored notes break their lines with CR LF; the memo with line feeds.
QString MemoText(const QString &stored)
{
    // Works on a copy, because replace changes the string in place. Line feeds that stand alone
    // are left as they are, so text already in the memo's form passes through unchanged.
    QString text = stored;
    return text.replace(CrLf, QStringLiteral("\n"));
}

// [F5] in the edit runs the action, as its list button does.
void OnF5(QLineEdit *edit, std::function<void()> action)
{
    // The action is moved into the hook's lambda because it runs at a later key press, after this
    // function has returned. The lambda answers true just for [F5], once the action has run.
    new TKeyHook(edit, [action = std::move(action)](QKeyEvent &key) {
        if (key.key() != Qt::Key_F5)
            return false;
        action();
        return true;
    });
}

QLineEdit *CodeEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    // The limit holds for setText as well as for typing: a longer code put in by the program is
    // cut to ten characters.
    edit->setMaxLength(10);
    KeepUpperCase(edit);
    return edit;
}

} // namespace

// Builds the printed page: four heading lines, then the memo's lines, so a two-line note gives
// six. A blank or unknown patient or provider code leaves the name empty but keeps its heading
// line.
QStringList NotePrintLines(const QString &patientCode, const QString &providerCode,
                           const QDateTime &noteDate, const QStringList &memoLines)
{
    TFileForm &files = PracticeData();
    QString patient;
    if (!patientCode.trimmed().isEmpty()) {
        auto patients = OwnCursor(*files.Patient, QStringLiteral("CODE"));
        if (patients->FindKey({patientCode.trimmed()}))
            patient = Text(*patients, "FULLNAME");
    }
    QString provider;
    if (!providerCode.trimmed().isEmpty()) {
        auto employees = OwnCursor(*files.Employee, QStringLiteral("EMPLOYEE"));
        if (employees->FindKey({providerCode.trimmed()}))
            provider = Text(*employees, "LASTNAME") + QStringLiteral(", ")
                       + Text(*employees, "FIRSTNAME");
    }
    QStringList lines{QStringLiteral("Patient: \t") + patient,
                      QStringLiteral("Date/Time: \t") + DateToShortText(noteDate.date()),
                      QStringLiteral("Provider: \t") + provider, QString()};
    lines << memoLines;
    return lines;
}

// Builds the widgets and connects them to the handlers; the note's own data comes later, through
// FormCreate, the caller and FormShow.
TNoteDetailForm::TNoteDetailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NoteDetailForm"));
    setWindowTitle(QStringLiteral("Notes"));
    auto *layout = new QVBoxLayout(this);

    Memo1 = Named<QPlainTextEdit>(this, "Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab types a tab character into the note instead of moving on to the next field.
    Memo1->setTabChangesFocus(false);
    // Replaces the edit's built-in menu with the one below, whose Paste action is kept in
    // ActionPaste so that FormShow can switch it off for a read-only note.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *popup = new QMenu(this);
    popup->addAction(QStringLiteral("Cu&t"), Memo1, &QPlainTextEdit::cut);
    popup->addAction(QStringLiteral("&Copy"), Memo1, &QPlainTextEdit::copy);
    ActionPaste = popup->addAction(QStringLiteral("&Paste"), Memo1, &QPlainTextEdit::paste);
    popup->addAction(QStringLiteral("Select All"), this, [this] { SelectAllClick(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &at) { popup->popup(Memo1->mapToGlobal(at)); });
    layout->addWidget(Memo1, 1);

    PanelDx = Named<QFrame>(this, "PanelDx");
    {
        auto *grid = new QGridLayout(PanelDx);
        grid->setContentsMargins(0, 0, 0, 0);
        MaskEditDx = CodeEdit(PanelDx, "MaskEditDx");
        ButtonDxList = NamedToolButton(PanelDx, "ButtonDxList", QStringLiteral("..."),
                                       QStringLiteral("List all diagnosis codes [F5]"));
        EditSummary = Named<QLineEdit>(PanelDx, "EditSummary");
        MaskEditCategory = CodeEdit(PanelDx, "MaskEditCategory");
        ButtonCategoryList = NamedToolButton(PanelDx, "ButtonCategoryList", QStringLiteral("..."),
                                             QStringLiteral("List all categories [F5]"));
        grid->addWidget(new QLabel(QStringLiteral("Diagnosis Code"), PanelDx), 0, 0);
        grid->addWidget(MaskEditDx, 0, 1);
        grid->addWidget(ButtonDxList, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("Summary"), PanelDx), 0, 3);
        grid->addWidget(EditSummary, 0, 4);
        grid->addWidget(new QLabel(QStringLiteral("Category"), PanelDx), 1, 0);
        grid->addWidget(MaskEditCategory, 1, 1);
        grid->addWidget(ButtonCategoryList, 1, 2);
        // A child of PanelDx, so hiding that panel hides these boxes too, even though FormShow
        // calls show() on this one.
        PanelEMR = Named<QFrame>(PanelDx, "PanelEMR");
        auto *row = new QHBoxLayout(PanelEMR);
        row->setContentsMargins(0, 0, 0, 0);
        CheckBoxProblem = Named<QCheckBox>(PanelEMR, "CheckBoxProblem");
        CheckBoxProblem->setText(QStringLiteral("Add to Problem List"));
        CheckBoxAllergy = Named<QCheckBox>(PanelEMR, "CheckBoxAllergy");
        CheckBoxAllergy->setText(QStringLiteral("Add to Allergy List"));
        CheckBoxCritical = Named<QCheckBox>(PanelEMR, "CheckBoxCritical");
        CheckBoxCritical->setText(QStringLiteral("Mark as Critical"));
        ButtonMeds = NamedButton(PanelEMR, "ButtonMeds", QStringLiteral("Patient Medications..."));
        // The list's type is spelled out because the braces mix check boxes and a button, from
        // which the compiler can't deduce a common type.
        for (QWidget *w : std::initializer_list<QWidget *>{CheckBoxProblem, CheckBoxAllergy,
                                                          CheckBoxCritical, ButtonMeds})
            row->addWidget(w);
        grid->addWidget(PanelEMR, 2, 0, 1, 5);
    }
    layout->addWidget(PanelDx);

    AutoFill = CreateAutoFillPanel(this);
    AutoFill.LabelAutoDesc->setText(QStringLiteral("Press: [Enter] to accept, [F5] for more."));

    auto *buttons = new QHBoxLayout;
    SpeedButtonDictate = NamedButton(this, "SpeedButtonDictate", QStringLiteral("Voice Dictation"));
    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    BitBtnSpelling = NamedButton(this, "BitBtnSpelling", QStringLiteral("&Spelling"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    buttons->addWidget(SpeedButtonDictate);
    buttons->addStretch(1);
    for (QPushButton *b : {BitBtnPrint, BitBtnSpelling, BitBtnDelete, BitBtnHelp, BitBtnOK,
                           BitBtnCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Enter in the memo is a new line, so OK is the default only for the edits.
    BitBtnOK->setAutoDefault(false);

    // textEdited reports the user's typing but not setText, so a code filled in by the program
    // starts no lookup. editingFinished comes on Enter and when the edit loses the focus.
    connect(MaskEditDx, &QLineEdit::textEdited, this, [this] { MaskEditDxChange(); });
    connect(MaskEditDx, &QLineEdit::editingFinished, this, [this] { MaskEditDxExit(); });
    connect(ButtonDxList, &QToolButton::clicked, this, [this] { ButtonDxListClick(); });
    OnF5(MaskEditDx, [this] { ButtonDxListClick(); });
    connect(MaskEditCategory, &QLineEdit::textEdited, this, [this] { MaskEditCategoryChange(); });
    connect(MaskEditCategory, &QLineEdit::editingFinished, this,
            [this] { MaskEditCategoryExit(); });
    connect(ButtonCategoryList, &QToolButton::clicked, this,
            [this] { ButtonCategoryListClick(); });
    OnF5(MaskEditCategory, [this] { ButtonCategoryListClick(); });
    connect(ButtonMeds, &QPushButton::clicked, this, [this] { ButtonMedsClick(); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
    connect(BitBtnSpelling, &QPushButton::clicked, this, [this] { BitBtnSpellingClick(); });
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(); });
    connect(SpeedButtonDictate, &QPushButton::clicked, this, [this] { SpeedButtonDictateClick(); });
    resize(560, 400);
}

// Puts the form in its starting state. Whatever the caller sets must come afterwards, or it would
// be cleared here.
void TNoteDetailForm::FormCreate()
{
    NoteText.clear();
    PatientCode.clear();
    MaskEditCategory->clear();
    MemoHeight = Memo1->height();
}

// Prepares the dialog from the fields the caller has set; ShowModal runs it before each showing. A
// category set beforehand is kept, while diagnosis and summary start empty.
void TNoteDetailForm::FormShow()
{
    setWindowTitle(TranslateText(QStringLiteral("Notes")));
    const QString code = PatientCode.trimmed();
    bool known = false;
    if (!code.isEmpty()) {
        auto patients = OwnCursor(*PracticeData().Patient, QStringLiteral("CODE"));
        if (patients->FindKey({code})) {
            known = true;
            // Gives, for code 100, a title such as "Notes Detail - Last, First M(100)". The plain
            // "Notes" set above stays when the patient isn't found.
            setWindowTitle(TranslateText(QStringLiteral("Notes Detail")) + QStringLiteral(" - ")
                           + Text(*patients, "LASTNAME") + QStringLiteral(", ")
                           + Text(*patients, "FIRSTNAME") + u' ' + Text(*patients, "MIDDLE")
                           + u'(' + code + u')');
        }
    }
    // An unknown code is dropped, so Accept and printing treat the note as having no patient.
    if (!known)
        PatientCode.clear();
    // An empty NoteText leaves the memo's present text alone rather than clearing it.
    if (!NoteText.isEmpty())
        Memo1->setPlainText(MemoText(NoteText));
    // Cancel sets no result of its own, so this reset is what makes a cancelled dialog answer 0.
    ResultCode = 0;
    MedsRequested = 0;
    MaskEditDx->clear();
    EditSummary->clear();
    // The memo's read-only state must be settled before the form is shown, since the buttons
    // follow it here once.
    const bool writable = !Memo1->isReadOnly();
    BitBtnSpelling->setEnabled(writable);
    ActionPaste->setEnabled(writable);
    SpeedButtonDictate->setEnabled(writable);
    Memo1->resize(Memo1->width(), MemoHeight);
    // Rows for no patient would be orphans on the problem and allergy lists.
    for (QCheckBox *box : {CheckBoxProblem, CheckBoxAllergy}) {
        // For a known patient a tick set beforehand survives; without one it is removed as well as
        // disabled.
        box->setEnabled(known);
        if (!known)
            box->setChecked(false);
    }
    PanelEMR->show();
}

// Returns ResultCode, not the dialog's own result: 13 after a successful Accept, 0 when it is
// closed in another way.
int TNoteDetailForm::ShowModal()
{
    FormShow();
    ExecModalDialog(*this);
    return ResultCode;
}

// With false, hides the diagnosis panel and gives its space to the memo; with true, just records
// the memo's present height. FormShow applies the recorded height, so call this before ShowModal.
qint16 TNoteDetailForm::ShowDXPanel(bool show)
{
    if (!show) {
        // Measured before the panel is hidden. QRect's bottom() is the last row inside, hence the
        // + 1: a memo top at 10 and a panel bottom at 389 give 380.
        const int height = PanelDx->geometry().bottom() + 1 - Memo1->geometry().top();
        PanelDx->hide();
        Memo1->resize(Memo1->width(), height);
        setSizeGripEnabled(true);
    }
    MemoHeight = Memo1->height();
    return qint16(MemoHeight);
}

// ---------------------------------------------------------------------------
// Diagnosis and category

void TNoteDetailForm::MaskEditDxChange()
{
    // Offers suggestions just while the user is in the edit.
    if (MaskEditDx->hasFocus())
        AutoFillLookup(MaskEditDx, PracticeData().Diagnosis, QString(), afRight, AutoFill);
}

void TNoteDetailForm::MaskEditDxExit()
{
    // The suggestion is settled before the text is read, so the lookup below uses the code the
    // edit ends up with.
    AutoFillAccept(MaskEditDx, AutoFill.PanelAutoFill);
    FillFromDiagnosis(MaskEditDx->text().trimmed());
}

// Copies the diagnosis's description into the summary and the memo, each only if blank, so typed
// text is never overwritten. An unknown code is passed over silently here; Accept is where it is
// reported.
void TNoteDetailForm::FillFromDiagnosis(const QString &code)
{
    if (code.isEmpty())
        return;
    auto diagnoses = OwnCursor(*PracticeData().Diagnosis, QStringLiteral("CODE"));
    if (!diagnoses->FindKey({code.toUpper()}))
        return;
    const QString description = Text(*diagnoses, "DESC");
    if (EditSummary->text().trimmed().isEmpty())
        EditSummary->setText(description);
    if (Memo1->toPlainText().trimmed().isEmpty())
        Memo1->setPlainText(description);
}

void TNoteDetailForm::ButtonDxListClick()
{
    MaskEditDx->setFocus();
    TDiagnosisForm *list = nullptr;
    CreateLocalisedForm(list, this);
    std::unique_ptr<TDiagnosisForm> owner(list);
    if (list->SelectCode(QString()) != 13)
        return;
    // The choice is read from the current record of the shared Diagnosis table and copied before
    // the list form is destroyed.
    const QString code = Text(*PracticeData().Diagnosis, "CODE").trimmed();
    owner.reset();
    MaskEditDx->setText(code);
    // setText doesn't emit editingFinished, so the description is filled in by a direct call.
    FillFromDiagnosis(code);
}

void TNoteDetailForm::MaskEditCategoryChange()
{
    // The same "22" is passed to the list in ButtonCategoryListClick; change both together so that
    // typing and picking offer the same codes.
    if (MaskEditCategory->hasFocus())
        AutoFillLookup(MaskEditCategory, PracticeData().Lookup, QStringLiteral("22"),
                       afAboveRightAligned, AutoFill);
}

void TNoteDetailForm::MaskEditCategoryExit()
{
    AutoFillAccept(MaskEditCategory, AutoFill.PanelAutoFill);
}

void TNoteDetailForm::ButtonCategoryListClick()
{
    // No value means nothing was picked, and the category stays as it was.
    if (const std::optional<QString> code = EMRFormDetail::PickLookupCode(QStringLiteral("22")))
        MaskEditCategory->setText(*code);
}

// ---------------------------------------------------------------------------
// The buttons

bool TNoteDetailForm::Accept()
{
    // Each line gets its own CR LF, the last included: "a\nb" becomes "a\r\nb\r\n". An empty memo
    // gives an empty NoteText.
    NoteText.clear();
    for (const QString &line : MemoLines(Memo1->toPlainText()))
        NoteText += line + CrLf;
    const QString code = MaskEditDx->text().trimmed().toUpper();
    TFileForm &files = PracticeData();
    // A blank code is allowed; one that isn't in the table keeps the dialog open, before any row
    // is written.
    if (!code.isEmpty()) {
        auto diagnoses = OwnCursor(*files.Diagnosis, QStringLiteral("CODE"));
        if (!diagnoses->FindKey({code})) {
            TranslatedMessageDlg(QStringLiteral("Invalid diagnosis code entered."), mtError, mbOK);
            MaskEditDx->setFocus();
            return false;
        }
    }
    // One row is written for each kind, so ticking both boxes gives two rows that differ in TYPE.
    QStringList kinds;
    if (CheckBoxProblem->isChecked())
        kinds << QStringLiteral("P");
    if (CheckBoxAllergy->isChecked())
        kinds << QStringLiteral("A");
    // The boxes are off without a patient; ticked anyway, they make no orphan rows.
    if (!kinds.isEmpty() && !PatientCode.trimmed().isEmpty()) {
        const QString summary = EditSummary->text().trimmed();
        // Without a summary the whole memo becomes the description.
        const QString description = summary.isEmpty() ? Memo1->toPlainText() : summary;
        try {
            auto problems = OwnCursor(*files.Problem, QStringLiteral("PATIENT"));
            // Commit comes after the last Post, so two rows are committed together. A database
            // error jumps past it, shows its message and leaves the dialog open.
            TTransaction transaction(*problems->Database());
            for (const QString &kind : kinds) {
                problems->Append();
                AssignSyncKey(*problems, *files.Problem);
                billing::Field(*problems, "PATIENT").SetAsString(PatientCode.trimmed());
                billing::Field(*problems, "DESC").SetAsString(description);
                billing::Field(*problems, "DIAGNOSIS").SetAsString(code);
                billing::Field(*problems, "TYPE").SetAsString(kind);
                // CRITICAL is written just when ticked; otherwise the new row keeps what Append
                // gave it. The tick has no effect unless a problem or allergy row is made.
                if (CheckBoxCritical->isChecked())
                    billing::Field(*problems, "CRITICAL").SetAsString(QStringLiteral("Y"));
                problems->Post();
            }
            transaction.Commit();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return false;
        }
        // The rows went in through a separate cursor, so the shared table is refreshed once they
        // are committed.
        billing::RefreshShared(*files.Problem);
    }
    ResultCode = 13;
    accept();
    return true;
}

void TNoteDetailForm::BitBtnOKClick()
{
    Accept();
}

// Accepts the note like OK and leaves a request for the caller, who reads MedsRequested after the
// dialog has closed. A failed Accept takes the request back, so that a later OK doesn't carry it.
void TNoteDetailForm::ButtonMedsClick()
{
    MedsRequested = 13;
    if (!Accept())
        MedsRequested = 0;
}

void TNoteDetailForm::BitBtnCancelClick()
{
    reject();
}

// Empties the memo after a Yes but deletes no record and leaves the dialog open. OK then returns
// an empty NoteText.
void TNoteDetailForm::BitBtnDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        == mrYes)
        Memo1->clear();
}

void TNoteDetailForm::BitBtnSpellingClick()
{
    CheckNotesSpelling(Memo1);
}

void TNoteDetailForm::BitBtnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    // Prints the memo as it stands on screen, including changes not yet accepted.
    PrintStrings(NotePrintLines(PatientCode, ProviderCode, NoteDate,
                                MemoLines(Memo1->toPlainText())),
                 &printer);
}

void TNoteDetailForm::SpeedButtonDictateClick()
{
    if (Memo1->isReadOnly())
        return;
    // Dictation works on a copy, so the memo changes only when it reports success. Any CR LF in
    // the result is turned into the memo's line feeds.
    QString text = Memo1->toPlainText();
    if (DictateIntoText(this, text, QString()))
        Memo1->setPlainText(MemoText(text));
}

void TNoteDetailForm::SelectAllClick()
{
    Memo1->selectAll();
}

// ---------------------------------------------------------------------------

void RegisterNoteDetailForm()
{
    SetNoteDialogHook([](QWidget *parent, const TNoteDialogRequest &request) {
        TNoteDetailForm *form = nullptr;
        CreateLocalisedForm(form, parent);
        // Owned here although it also has a parent: the form goes when the handler returns, and a
        // QObject removes itself from its parent, so it isn't deleted twice.
        const std::unique_ptr<TNoteDetailForm> owned(form);
        form->NoteText = request.NoteText;
        form->PatientCode = request.PatientCode;
        form->ProviderCode = request.ProviderCode;
        form->NoteDate = request.NoteDate;
        form->MaskEditCategory->setText(request.Category);
        // Must come before ShowModal, because FormShow sets the buttons from the read-only state.
        form->Memo1->setReadOnly(request.ReadOnly);
        if (!request.ShowDXPanel)
            form->ShowDXPanel(false);
        TNoteDialogAnswer answer;
        // Blocks until the dialog closes; the fields below are read afterwards, while the form
        // still exists.
        answer.ResultCode = form->ShowModal();
        answer.MedsRequested = form->MedsRequested;
        answer.NoteText = form->NoteText;
        answer.Category = form->MaskEditCategory->text().trimmed();
        return answer;
    });
}
