/*
 * Searches a template editor's text and replaces matches, with SearchPosition as the state shared
 * by all steps. Showing the dialog or ticking a check box sets the position, and FindNext searches
 * from it, selects the match and moves it on. Search takes one such step, while Replace repeats it
 * to the end of the text.
 */
#include "reports/searchtextform.h"

#include "framework/namedwidgets.h"
#include "reports/templateeditor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSearchTextForm::TSearchTextForm(TTemplateEditor *editor, QWidget *parent)
    : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("SearchTextForm"));
    setWindowTitle(tr("Search and Replace"));
    EditSearch = Named<QLineEdit>(this, "EditSearch");
    EditReplace = Named<QLineEdit>(this, "EditReplace");
    CheckBoxTop = Named<QCheckBox>(this, "CheckBoxTop");
    CheckBoxTop->setText(tr("Search from Top"));
    CheckBoxCurrent = Named<QCheckBox>(this, "CheckBoxCurrent");
    CheckBoxCurrent->setText(tr("Search from Current Location"));
    CheckBoxCurrent->setChecked(true);
    ButtonSearch = new QPushButton(tr("&Search"), this);
    ButtonSearch->setObjectName(QStringLiteral("ButtonSearch"));
    ButtonSearch->setDefault(true);
    ButtonReplace = NamedButton(this, "ButtonReplace", tr("&Replace"));
    ButtonClose = NamedButton(this, "ButtonClose", tr("&Close"));

    auto *fields = new QFormLayout;
    fields->addRow(tr("Search for:"), EditSearch);
    fields->addRow(tr("Replace with:"), EditReplace);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonSearch);
    buttons->addWidget(ButtonReplace);
    buttons->addWidget(ButtonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(CheckBoxTop);
    layout->addWidget(CheckBoxCurrent);
    layout->addLayout(buttons);

    // The clicked signal comes from the user only, so clearing the other box in code does not run
    // that box's handler. Unticking a box leaves the position as it is.
    connect(CheckBoxTop, &QCheckBox::clicked, this, [this](bool on) {
        if (!on)
            return;
        CheckBoxCurrent->setChecked(false);
        SearchPosition = 1;
    });
    connect(CheckBoxCurrent, &QCheckBox::clicked, this, [this](bool on) {
        if (!on)
            return;
        CheckBoxTop->setChecked(false);
        SearchPosition = m_editor->SelStart() + 1;
    });
    connect(ButtonSearch, &QPushButton::clicked, this, &TSearchTextForm::SearchClick);
    connect(ButtonReplace, &QPushButton::clicked, this, &TSearchTextForm::ReplaceClick);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { done(0); });
}

void TSearchTextForm::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TSearchTextForm::FormShow()
{
    // The caret counts from 0 and SearchPosition from 1, hence the added one.
    SearchPosition = m_editor->SelStart() + 1;
}

bool TSearchTextForm::FindNext()
{
    const QString search = EditSearch->text().toUpper();
    if (search.isEmpty())
        return false;
    // The position is turned back into an index from 0. In "one two one", a search for "one" from
    // position 1 finds index 0 and moves the position to 4; the next search starts at index 3 and
    // finds 8.
    const qsizetype found = m_editor->LinesText().toUpper().indexOf(search, std::max(0, SearchPosition - 1));
    if (found < 0)
        return false;
    m_editor->SetSelection(int(found), int(search.size()));
    SearchPosition = int(found + search.size()) + 1;
    return true;
}

void TSearchTextForm::SearchClick()
{
    // A beep is the only sign of a failed search; the selection and the position stay where they
    // were.
    if (!FindNext())
        TemplateBeep();
    if (OnStatus)
        OnStatus();
}

void TSearchTextForm::ReplaceClick()
{
    const QString replacement = EditReplace->text();
    // Replaces every match from the position on, not just the next one, and ends when FindNext
    // finds no more.
    while (FindNext()) {
        const int start = m_editor->SelStart();
        // textCursor() returns a copy, but removing text through it changes the document. The
        // editor's own selection collapses to the same place, where the new text is then inserted.
        m_editor->textCursor().removeSelectedText();
        m_editor->insertPlainText(replacement);
        // Continues behind the inserted text, so that replacing "a" with "aa" does not find its
        // own result again and run forever.
        SearchPosition = start + int(replacement.size()) + 1;
    }
    if (OnStatus)
        OnStatus();
}
