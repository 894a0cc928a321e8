/*
 * Runs a spelling check on a text control, from finding a dictionary to asking the user about each
 * word. The form keeps one checker across checks, loaded when first needed, and gives each check
 * its own prompts object. That object selects the word in the control, runs the dialog and turns
 * the dialog's result code into the answer the checking loop acts on.
 */
#include "framework/spellingform.h"

#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/spellchecker.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

TSpellingForm *SpellingForm = nullptr;

namespace {

// Clicking the button ends the dialog with the given answer as its result code, which AskWord
// later switches on.
QPushButton *AnswerButton(TSpellCheckDialog *dialog, const char *name, const char *caption,
                          int answer)
{
    auto *button = new QPushButton(QLatin1String(caption), dialog);
    button->setObjectName(QLatin1String(name));
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer] {
        dialog->done(answer);
    });
    return button;
}

} // namespace

TSpellCheckDialog::TSpellCheckDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SpellCheckDialog"));
    setWindowTitle(QStringLiteral("Spelling"));
    LabelWord = new QLabel(this);
    LabelWord->setObjectName(QStringLiteral("LabelWord"));
    EditReplacement = new QLineEdit(this);
    EditReplacement->setObjectName(QStringLiteral("EditReplacement"));
    ListSuggestions = new QListWidget(this);
    ListSuggestions->setObjectName(QStringLiteral("ListSuggestions"));
    ButtonIgnore = AnswerButton(this, "ButtonIgnore", "&Ignore", Ignore);
    ButtonIgnoreAll = AnswerButton(this, "ButtonIgnoreAll", "I&gnore All", IgnoreAll);
    ButtonChange = AnswerButton(this, "ButtonChange", "&Change", Change);
    ButtonChangeAll = AnswerButton(this, "ButtonChangeAll", "Change A&ll", ChangeAll);
    ButtonAdd = AnswerButton(this, "ButtonAdd", "&Add", AddWord);
    ButtonCancel = AnswerButton(this, "ButtonCancel", "Cancel", Cancelled);
    ButtonChange->setDefault(true);

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Not in dictionary:"), this), 0, 0);
    layout->addWidget(LabelWord, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Change to:"), this), 1, 0);
    layout->addWidget(EditReplacement, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Suggestions:"), this), 2, 0);
    layout->addWidget(ListSuggestions, 2, 1, 6, 1);
    int row = 0;
    for (QPushButton *button :
         {ButtonIgnore, ButtonIgnoreAll, ButtonChange, ButtonChangeAll, ButtonAdd, ButtonCancel})
        layout->addWidget(button, row++, 2);

    // Moving through the list overwrites the replacement box, so Replacement() needs to read the
    // box alone, whether its text was picked or typed.
    connect(ListSuggestions, &QListWidget::currentTextChanged, EditReplacement,
            &QLineEdit::setText);
    // A newly picked item becomes current on the first press, so its text is already in the
    // replacement box when this ends the dialog with Change.
    connect(ListSuggestions, &QListWidget::itemDoubleClicked, this, [this] { done(Change); });
}

void TSpellCheckDialog::ShowWord(const QString &word, const QStringList &suggestions)
{
    LabelWord->setText(word);
    ListSuggestions->clear();
    ListSuggestions->addItems(suggestions);
    // With suggestions "the" and "tea" the box starts at "the". With none it starts at the word
    // itself, ready to be corrected by hand; Change without an edit then puts the same word back.
    EditReplacement->setText(suggestions.isEmpty() ? word : suggestions.first());
    if (!suggestions.isEmpty())
        ListSuggestions->setCurrentRow(0);
}

QString TSpellCheckDialog::Replacement() const
{
    return EditReplacement->text();
}

// One of plain and rich is expected to be set and the other null; MarkWord takes the rich edit
// whenever plain is null.
TControlSpellingPrompts::TControlSpellingPrompts(QPlainTextEdit *plain, QTextEdit *rich,
                                                 QWidget *parent)
    : m_plain(plain), m_rich(rich), m_parent(parent)
{}

TControlSpellingPrompts::~TControlSpellingPrompts() = default;

void TControlSpellingPrompts::MarkWord(const QTextCursor &word)
{
    if (m_plain)
        m_plain->setTextCursor(word);
    else
        m_rich->setTextCursor(word);
}

TSpellingAnswer TControlSpellingPrompts::AskWord(const QString &word,
                                                 const QStringList &suggestions)
{
    // Built at the first question and reused for the rest of the check, so a text without unknown
    // words never creates a dialog. ShowWord therefore has to replace everything left from the
    // word before.
    if (!m_dialog)
        m_dialog = std::make_unique<TSpellCheckDialog>(m_parent);
    m_dialog->ShowWord(word, suggestions);
    switch (ExecModalDialog(*m_dialog)) {
    case TSpellCheckDialog::Ignore:
        return {TSpellingAnswer::Ignore, {}};
    case TSpellCheckDialog::IgnoreAll:
        return {TSpellingAnswer::IgnoreAll, {}};
    case TSpellCheckDialog::AddWord:
        return {TSpellingAnswer::AddWord, {}};
    case TSpellCheckDialog::Change:
        return {TSpellingAnswer::Change, m_dialog->Replacement()};
    case TSpellCheckDialog::ChangeAll:
        return {TSpellingAnswer::ChangeAll, m_dialog->Replacement()};
    // Cancelled is 0, the same value as QDialog::Rejected, so Esc and closing the dialog end up
    // here with the Cancel button. The empty answer's kind defaults to Cancel, which stops the
    // check.
    default:
        return {};
    }
}

void TControlSpellingPrompts::Say(const QString &message)
{
    TranslatedMessageDlg(message, mtInformation, mbOK);
}

TSpellingForm::TSpellingForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SpellingForm"));
}

// Defined here because the header only declares TSpellChecker, and the unique_ptr needs the
// complete type to delete it.
TSpellingForm::~TSpellingForm() = default;

// Both steps are needed: with m_tried left true, EnsureChecker would not load again and would
// report no checker. Words ignored so far are lost with the old checker.
void TSpellingForm::ReloadDictionary()
{
    m_checker.reset();
    m_tried = false;
}

bool TSpellingForm::EnsureChecker()
{
    // One attempt is made and its failure remembered, so later checks don't search the folders
    // again until ReloadDictionary. A change of LanguageName is likewise not noticed before then.
    if (!m_tried) {
        m_tried = true;
        auto checker = std::make_unique<TSpellChecker>();
        // The checker is kept only when its load succeeded, so a non-null m_checker means a loaded
        // dictionary.
        if (checker->Load(FindSpellingDictionary(LanguageName), SpellingUserWordsFile()))
            m_checker = std::move(checker);
    }
    return m_checker != nullptr;
}

void TSpellingForm::CheckControl(QWidget *control)
{
    auto *plain = qobject_cast<QPlainTextEdit *>(control);
    auto *rich = qobject_cast<QTextEdit *>(control);
    // A null control or one of another kind ends the call without a message.
    if (!plain && !rich)
        return;
    TControlSpellingPrompts prompts(plain, rich, window());
    if (!EnsureChecker()) {
        prompts.Say(QStringLiteral("Spell checking is not available: no dictionary is "
                                   "installed for the interface language."));
        return;
    }
    // Comes after the dictionary test, so a read-only control still gets the message about a
    // missing dictionary but is otherwise left without one.
    if (plain ? plain->isReadOnly() : rich->isReadOnly())
        return;
    // The checker outlives this run, so a word the user chose to ignore everywhere stays ignored
    // in the next control checked too.
    TSpellingCheck(*m_checker, prompts).Run(plain ? *plain->document() : *rich->document());
}

void TSpellingForm::CheckControlVar(QWidget *&control)
{
    CheckControl(control);
}

void RegisterSpellingForm()
{
    RegisterFormFactory(40, [] { return CreateLocalisedForm(SpellingForm); });
}
