#include "framework/spellingform.h"

#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/spellchecker.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

TSpellingForm *SpellingForm = nullptr;

namespace {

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

    connect(ListSuggestions, &QListWidget::currentTextChanged, EditReplacement,
            &QLineEdit::setText);
    connect(ListSuggestions, &QListWidget::itemDoubleClicked, this, [this] { done(Change); });
}

void TSpellCheckDialog::ShowWord(const QString &word, const QStringList &suggestions)
{
    LabelWord->setText(word);
    ListSuggestions->clear();
    ListSuggestions->addItems(suggestions);
    EditReplacement->setText(suggestions.isEmpty() ? word : suggestions.first());
    if (!suggestions.isEmpty())
        ListSuggestions->setCurrentRow(0);
}

QString TSpellCheckDialog::Replacement() const
{
    return EditReplacement->text();
}

TSpellingForm::TSpellingForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SpellingForm"));
}

TSpellingForm::~TSpellingForm() = default;

void TSpellingForm::ReloadDictionary()
{
    m_checker.reset();
    m_tried = false;
}

bool TSpellingForm::EnsureChecker()
{
    if (!m_tried) {
        m_tried = true;
        auto checker = std::make_unique<TSpellChecker>();
        if (checker->Load(FindSpellingDictionary(LanguageName), SpellingUserWordsFile()))
            m_checker = std::move(checker);
    }
    return m_checker != nullptr;
}

void TSpellingForm::CheckControl(QWidget *control)
{
    auto *plain = qobject_cast<QPlainTextEdit *>(control);
    auto *rich = qobject_cast<QTextEdit *>(control);
    if (!plain && !rich)
        return;
    if (!EnsureChecker()) {
        TranslatedMessageDlg(QStringLiteral("Spell checking is not available: no dictionary "
                                            "is installed for the interface language."),
                             mtInformation, mbOK);
        return;
    }
    if (plain ? plain->isReadOnly() : rich->isReadOnly())
        return;
    QTextDocument *document = plain ? plain->document() : rich->document();
    QHash<QString, QString> changeAll;
    TSpellCheckDialog dialog(window());
    int from = 0;
    int start = 0;
    int length = 0;
    while (m_checker->NextMisspelling(document->toPlainText(), from, start, length)) {
        const QString word = document->toPlainText().mid(start, length);
        QTextCursor cursor(document);
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        if (plain)
            plain->setTextCursor(cursor);
        else
            rich->setTextCursor(cursor);
        QString replacement;
        if (changeAll.contains(word)) {
            replacement = changeAll.value(word);
        } else {
            dialog.ShowWord(word, m_checker->Suggest(word));
            const int answer = ExecModalDialog(dialog);
            switch (answer) {
            case TSpellCheckDialog::Ignore:
                from = start + length;
                continue;
            case TSpellCheckDialog::IgnoreAll:
                m_checker->IgnoreWord(word);
                from = start + length;
                continue;
            case TSpellCheckDialog::AddWord:
                m_checker->AddWord(word);
                from = start + length;
                continue;
            case TSpellCheckDialog::Change:
            case TSpellCheckDialog::ChangeAll:
                replacement = dialog.Replacement();
                if (answer == TSpellCheckDialog::ChangeAll)
                    changeAll.insert(word, replacement);
                break;
            default:
                return; // cancelled: no closing message
            }
        }
        cursor.insertText(replacement);
        // The replacement itself is not asked about again, even when it is not a word.
        from = start + int(replacement.size());
    }
    TranslatedMessageDlg(QStringLiteral("The spelling check is complete."), mtInformation, mbOK);
}

void TSpellingForm::CheckControlVar(QWidget *&control)
{
    CheckControl(control);
}

void RegisterSpellingForm()
{
    RegisterFormFactory(40, [] { return CreateLocalisedForm(SpellingForm); });
}
