/*
 * Asks at which label of a partly used sheet printing should start. The static AskStartPosition
 * builds a form, runs it modally and reads the two edits while the form still exists, so callers
 * need no object of their own. The OK handler closes the window with OkResult and also stores it
 * in ResultCode, while Cancel closes it with 0.
 */
#include "reports/labeloptionsform.h"

#include "framework/dialogseam.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Turns a number counted from 1 into an index counted from 0: "3" gives 2 and "1" gives 0. An
// empty edit fails the conversion and gives 0 too.
int StartIndex(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number == 0)
        return 0;
    return number - 1;
}

} // namespace

TLabelOptionsForm::TLabelOptionsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LabelOptionsForm"));
    setWindowTitle(tr("Label Options"));
    MaskEditRow = new QLineEdit(this);
    MaskEditRow->setObjectName(QStringLiteral("MaskEditRow"));
    MaskEditCol = new QLineEdit(this);
    MaskEditCol->setObjectName(QStringLiteral("MaskEditCol"));
    m_ok = new QPushButton(tr("&OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *fields = new QFormLayout;
    fields->addRow(tr("First Label Row to Print"), MaskEditRow);
    fields->addRow(tr("First Label Column to Print"), MaskEditCol);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TLabelOptionsForm::BitBtnOKClick);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
}

void TLabelOptionsForm::showEvent(QShowEvent *event)
{
    MaskEditRow->clear();
    MaskEditCol->clear();
    ResultCode = 0;
    QDialog::showEvent(event);
}

void TLabelOptionsForm::BitBtnOKClick()
{
    ResultCode = OkResult;
    done(OkResult);
}

bool TLabelOptionsForm::AskStartPosition(int &row, int &column)
{
    TLabelOptionsForm form;
    form.MaskEditRow->clear();
    form.MaskEditCol->clear();
    form.ResultCode = 0;
    const int result = ExecModalDialog(form);
    // Either sign of OK is enough: the dialog's own result or the ResultCode set by the button
    // handler. After a cancel, row and column are left as the caller had them.
    if (result != OkResult && form.ResultCode != OkResult)
        return false;
    row = StartIndex(form.MaskEditRow->text());
    column = StartIndex(form.MaskEditCol->text());
    return true;
}
