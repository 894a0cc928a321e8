/*
 * Lets the user delete one fee schedule and name the one its patients and insurance companies move
 * to. OpenDeleteFeeSchedule turns away a code with a standing refusal, presets the rest and runs
 * the window; the OK handler gives both codes to TFeeScheduleJobs and keeps the window open on a
 * refusal or a database error. ResultCode carries the outcome: 0 until a deletion succeeds, then
 * ResultDeleted, which the opener turns into true.
 */
#include "billing/deletefeescheduleform.h"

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
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDeleteFeeScheduleForm::TDeleteFeeScheduleForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DeleteFeeScheduleForm"));
    setWindowTitle(TranslateText(QStringLiteral("Delete Fee Schedule")));
    LabelNote = new QLabel(
        TranslateText(QStringLiteral("Patients and insurance companies on the deleted fee "
                                     "schedule can be reassigned to another fee schedule.")),
        this);
    LabelNote->setObjectName(QStringLiteral("LabelNote"));
    LabelNote->setWordWrap(true);
    MaskEdit1 = new TMaskEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    // Up to ten letters or digits, turned to upper case; the 0 part keeps mask literals out of the
    // text.
    MaskEdit1->SetEditMask(QStringLiteral(">aaaaaaaaaa;0; "));
    MaskEdit2 = new TMaskEdit(this);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    MaskEdit2->SetEditMask(QStringLiteral(">aaaaaaaaaa;0; "));
    Button1 = NamedButton(this, "Button1", QStringLiteral("&OK"));
    Button2 = NamedButton(this, "Button2", QStringLiteral("&Cancel"));

    auto *fields = new QFormLayout;
    fields->addRow(TranslateText(QStringLiteral("Delete Fee Schedule")), MaskEdit1);
    fields->addRow(TranslateText(QStringLiteral("Reassign To")), MaskEdit2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelNote);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TDeleteFeeScheduleForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

int TDeleteFeeScheduleForm::ShowModal()
{
    // Reset for each run, so closing the window without a deletion returns 0.
    ResultCode = 0;
    // The code to delete is preset, so typing starts at the replacement.
    MaskEdit2->setFocus();
    ExecModalDialog(*this);
    return ResultCode;
}

void TDeleteFeeScheduleForm::Button1Click()
{
    TFeeScheduleJobs jobs(PracticeData());
    try {
        const TFeeJobRefusal refusal = jobs.DeleteFeeSchedule(MaskEdit1->text(), MaskEdit2->text());
        if (refusal.Refused()) {
            TranslatedMessageDlg(refusal.Message, mtError, mbOK);
            (refusal.Focus == TFeeJobRefusal::SecondEdit ? MaskEdit2 : MaskEdit1)->setFocus();
            return;
        }
    } catch (const EDatabaseError &error) {
        // The schedule stays on file until its patients and rows are done: OK again finishes.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Set before done(), because ShowModal returns this field and not the dialog's own result.
    ResultCode = ResultDeleted;
    done(QDialog::Accepted);
}

bool OpenDeleteFeeSchedule(QWidget *parent, const QString &code)
{
    // A refused code ends here, before a window is built.
    if (const QString refusal = StandardScheduleDeleteRefusal(code); !refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        return false;
    }
    TDeleteFeeScheduleForm *form = nullptr;
    CreateLocalisedForm(form, parent);
    // Deletes the window on return, also when an exception passes through; a parent alone would
    // keep it until the parent itself goes.
    std::unique_ptr<TDeleteFeeScheduleForm> owner(form);
    form->MaskEdit1->setText(code.trimmed());
    form->MaskEdit2->clear();
    return form->ShowModal() == TDeleteFeeScheduleForm::ResultDeleted;
}
