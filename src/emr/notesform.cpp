/*
 * Builds and runs the modal window in which a note's text, date and provider are looked over
 * before the note is locked. The edits are public: a caller sets them, runs ShowModal and reads
 * them again when it answers 13, since nothing here writes to a table or checks what was typed.
 * Dictation, spelling, the provider pick and the F5 key work straight on those same widgets, so
 * they and ResultCode are the state that matters.
 */
#include "emr/notesform.h"

#include "emr/dictationform.h"
#include "emr/emrformprivate.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/notespage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TNotesForm::TNotesForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NotesForm"));
    setWindowTitle(QStringLiteral("Lock Note to Patient History"));

    MaskEditDate = new TMaskEdit(this);
    MaskEditDate->setObjectName(QStringLiteral("MaskEditDate"));
    MaskEditDate->SetEditMask(DateEditMask);
    AttachDateEditKeys(MaskEditDate);
    MaskEditProvider = new TMaskEdit(this);
    MaskEditProvider->setObjectName(QStringLiteral("MaskEditProvider"));
    // eventFilter sees the provider edit's keys before the edit does, which is how F5 opens the
    // provider list.
    MaskEditProvider->installEventFilter(this);
    SpeedButtonProvider = new QToolButton(this);
    SpeedButtonProvider->setObjectName(QStringLiteral("SpeedButtonProvider"));
    SpeedButtonProvider->setText(QStringLiteral("..."));
    SpeedButtonProvider->setToolTip(QStringLiteral("List all providers [F5]"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setPlainText(QStringLiteral(
        "Please review the note carefully before locking it. A note sent to the patient "
        "history can no longer be edited or deleted from the history page."));
    ButtonDictate = new QPushButton(QStringLiteral("&Dictate"), this);
    ButtonDictate->setObjectName(QStringLiteral("ButtonDictate"));
    ButtonSpelling = new QPushButton(QStringLiteral("&Spelling"), this);
    ButtonSpelling->setObjectName(QStringLiteral("ButtonSpelling"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *provider = new QHBoxLayout;
    provider->addWidget(MaskEditProvider);
    provider->addWidget(SpeedButtonProvider);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Date"), MaskEditDate);
    fields->addRow(QStringLiteral("Provider"), provider);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonDictate);
    buttons->addWidget(ButtonSpelling);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Memo1, 3);
    layout->addWidget(Memo2, 1);
    layout->addLayout(buttons);

    connect(ButtonDictate, &QPushButton::clicked, this, &TNotesForm::ButtonDictateClick);
    connect(ButtonSpelling, &QPushButton::clicked, this, &TNotesForm::ButtonSpellingClick);
    connect(SpeedButtonProvider, &QToolButton::clicked, this,
            &TNotesForm::SpeedButtonProviderClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TNotesForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TNotesForm::BitBtnCancelClick);
}

int TNotesForm::ShowModal()
{
    // Closing the window with Esc or its frame does not pass through BitBtnCancelClick, so the
    // code has to start at 0 for each showing.
    ResultCode = 0;
    // The dialog's own result counts as well as the OK button, so an accept that bypasses
    // BitBtnOKClick still answers 13.
    if (ExecModalDialog(*this) == QDialog::Accepted)
        ResultCode = 13;
    return ResultCode;
}

void TNotesForm::ButtonDictateClick()
{
    // Dictation works on a copy, and the memo is replaced only when DictateIntoText answers true.
    // Replacing the whole text also clears the memo's undo history.
    QString text = Memo1->toPlainText();
    if (DictateIntoText(this, text, QString()))
        Memo1->setPlainText(text);
}

void TNotesForm::ButtonSpellingClick()
{
    CheckNotesSpelling(Memo1);
}

void TNotesForm::SpeedButtonProviderClick()
{
    // Focus goes to the edit first, as the button may have taken it. When no code comes back, the
    // provider already typed stays.
    MaskEditProvider->setFocus();
    if (const std::optional<QString> code = EMRFormDetail::PickEmployee())
        MaskEditProvider->setText(code->trimmed());
}

void TNotesForm::BitBtnOKClick()
{
    // Set before accept, so the code is already in place when the modal loop ends.
    ResultCode = 13;
    accept();
}

void TNotesForm::BitBtnCancelClick()
{
    ResultCode = 0;
    reject();
}

bool TNotesForm::eventFilter(QObject *watched, QEvent *event)
{
    // Answering true uses up F5, so the edit itself never gets it. Other keys and other widgets go
    // on to QDialog.
    if (watched == MaskEditProvider && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        SpeedButtonProviderClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
