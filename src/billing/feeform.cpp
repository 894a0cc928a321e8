/*
 * Collects a code, a description and a source schedule in a modal dialog and hands them to
 * TFeeScheduleJobs, which creates the schedule. A refusal or a database error is shown and the
 * dialog stays open with the entries intact; success ends it with ResultCreated.
 * OpenCreateFeeSchedule wraps the whole run and gives its caller the new code, read from MaskEdit1
 * after the dialog has ended.
 */
#include "billing/feeform.h"

#include "billing/feelist.h"
#include "billing/feeschedulejobs.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by "Schedule Code" and "Copy From", so a new code and the code it is copied from are
// typed under the same mask.
const QString ScheduleCodeMask = QStringLiteral(">aaaaaaaaaa;0; ");

} // namespace

TFeeForm::TFeeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FeeForm"));
    setWindowTitle(TranslateText(QStringLiteral("Create New Fee Schedule")));
    MaskEdit1 = new TMaskEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->SetEditMask(ScheduleCodeMask);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(40);
    MaskEdit2 = new TMaskEdit(this);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    MaskEdit2->SetEditMask(ScheduleCodeMask);
    SpeedButtonCopy = new QToolButton(this);
    SpeedButtonCopy->setObjectName(QStringLiteral("SpeedButtonCopy"));
    SpeedButtonCopy->setText(QStringLiteral("..."));
    // Without a focus policy the button is skipped by Tab and a click leaves the focus where it
    // was; SpeedButtonCopyClick then places it itself.
    SpeedButtonCopy->setFocusPolicy(Qt::NoFocus);
    Button1 = NamedButton(this, "Button1", QStringLiteral("&OK"));
    Button2 = NamedButton(this, "Button2", QStringLiteral("&Cancel"));

    auto *fields = new QFormLayout;
    fields->addRow(TranslateText(QStringLiteral("Schedule Code")), MaskEdit1);
    fields->addRow(TranslateText(QStringLiteral("Description")), Edit1);
    auto *copy = new QHBoxLayout;
    copy->addWidget(MaskEdit2, 1);
    copy->addWidget(SpeedButtonCopy);
    fields->addRow(TranslateText(QStringLiteral("Copy From")), copy);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TFeeForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(SpeedButtonCopy, &QToolButton::clicked, this, &TFeeForm::SpeedButtonCopyClick);
}

// The answer is ResultCode, not the dialog's own result. It is reset here and set again only when
// Button1Click succeeds, so every other way of closing gives 0.
int TFeeForm::ShowModal()
{
    ResultCode = 0;
    MaskEdit1->setFocus();
    ExecModalDialog(*this);
    return ResultCode;
}

// The list opens without its New and Delete buttons, so no second create dialog can be started
// from inside this one. A cancelled pick keeps the text already typed.
void TFeeForm::SpeedButtonCopyClick()
{
    QString code;
    if (PickFeeSchedule(this, code, false))
        MaskEdit2->setText(code);
    MaskEdit2->setFocus();
}

void TFeeForm::Button1Click()
{
    TFeeScheduleJobs jobs(PracticeData());
    try {
        const TFeeJobRefusal refusal =
            jobs.CreateFeeSchedule(MaskEdit1->text(), Edit1->text(), MaskEdit2->text());
        if (refusal.Refused()) {
            TranslatedMessageDlg(refusal.Message, mtError, mbOK);
            (refusal.Focus == TFeeJobRefusal::SecondEdit ? MaskEdit2 : MaskEdit1)->setFocus();
            return;
        }
    } catch (const EDatabaseError &error) {
        // What was written stays; the same OK again finishes the schedule.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // OpenCreateFeeSchedule reads the code from this field once the dialog is closed.
    MaskEdit1->setText(MaskEdit1->text().trimmed());
    ResultCode = ResultCreated;
    done(QDialog::Accepted);
}

bool OpenCreateFeeSchedule(QWidget *parent, QString &createdCode)
{
    TFeeForm *form = nullptr;
    CreateLocalisedForm(form, parent);
    // The dialog is destroyed on both returns, so the code has to be copied out before the
    // function ends.
    std::unique_ptr<TFeeForm> owner(form);
    if (form->ShowModal() != TFeeForm::ResultCreated)
        return false;
    createdCode = form->MaskEdit1->text().trimmed();
    return true;
}
