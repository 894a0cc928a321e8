/*
 * Asks for a line number and moves the template editor's caret there. OK reads the field, calls
 * the editor and closes the dialog; Cancel closes it with result 0 and leaves the editor alone.
 * The editor must outlive the dialog.
 */
#include "reports/searchlineform.h"

#include "framework/namedwidgets.h"
#include "reports/templateeditor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TSearchLineForm::TSearchLineForm(TTemplateEditor *editor, QWidget *parent)
    : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("SearchLineForm"));
    setWindowTitle(tr("Go to Line Number"));
    MaskEdit1 = Named<QLineEdit>(this, "MaskEdit1");
    MaskEdit1->setMaxLength(5);
    // Blanks are let through along with digits, so the text is trimmed before it is converted.
    MaskEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,5}")), MaskEdit1));
    auto *ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName(QStringLiteral("BitBtnOK"));
    ok->setDefault(true);
    auto *cancel = NamedButton(this, "BitBtnCancel", tr("&Cancel"));
    auto *fields = new QFormLayout;
    fields->addRow(tr("Line Number:"), MaskEdit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TSearchLineForm::BitBtnOKClick);
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

void TSearchLineForm::BitBtnOKClick()
{
    const int line = MaskEdit1->text().trimmed().toInt();
    m_editor->GotoLineNumber(line == 0 ? 1 : line);
    done(QDialog::Accepted);
    m_editor->setFocus();
}
