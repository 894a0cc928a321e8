/*
 * Lets the user change the global SystemDate through a small modal dialog. OpenSystemDateForm
 * creates the window, has FormShow copy the current date into the edit field, and then runs it.
 * The picker and the arrow buttons alter only that field; SystemDate itself is written when OK has
 * converted the text, so Cancel leaves it as it was.
 */
#include "shell/systemdateform.h"

#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TSystemDateForm::TSystemDateForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SystemDateForm"));
    setWindowTitle(QStringLiteral("Quillomar System Date"));

    MaskEditDate = new TMaskEdit(this);
    MaskEditDate->setObjectName(QStringLiteral("MaskEditDate"));
    MaskEditDate->SetEditMask(QStringLiteral("!99/99/9999;1; "));
    AttachDateEditKeys(MaskEditDate);
    SpeedButtonDate = new QToolButton(this);
    SpeedButtonDate->setObjectName(QStringLiteral("SpeedButtonDate"));
    SpeedButtonDate->setToolTip(QStringLiteral("Select date"));
    SpinButtonUp = new QToolButton(this);
    SpinButtonUp->setObjectName(QStringLiteral("SpinButtonUp"));
    SpinButtonUp->setArrowType(Qt::UpArrow);
    SpinButtonUp->setToolTip(QStringLiteral("Select next date"));
    SpinButtonDown = new QToolButton(this);
    SpinButtonDown->setObjectName(QStringLiteral("SpinButtonDown"));
    SpinButtonDown->setArrowType(Qt::DownArrow);
    SpinButtonDown->setToolTip(QStringLiteral("Select previous date"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    // As the default button, OK also answers the Enter key.
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] {
        // The picker works on a copy of the text. If it throws a conversion error, setText is
        // passed over and the field keeps what the user typed.
        QString text = MaskEditDate->text();
        try {
            PickDate(text);
            MaskEditDate->setText(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    connect(SpinButtonUp, &QToolButton::clicked, this, [this] { DateEditNextDay(MaskEditDate); });
    connect(SpinButtonDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditDate); });
    connect(BitBtnOK, &QPushButton::clicked, this, &TSystemDateForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Change Date"), this));
    row->addWidget(MaskEditDate);
    row->addWidget(SpeedButtonDate);
    row->addWidget(SpinButtonUp);
    row->addWidget(SpinButtonDown);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    // Constructed on the dialog, this becomes its top-level layout; the two rows added below pass
    // into its ownership and need no deletion here.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

void TSystemDateForm::FormShow()
{
    // The constructor leaves the field without a date, so this has to run before the window is
    // shown.
    MaskEditDate->setText(DateToShortText(SystemDate.date()));
    MaskEditDate->setFocus();
}

void TSystemDateForm::BitBtnOKClick()
{
    QDate date;
    try {
        // Converted into a local first: when the text is refused, the return below leaves
        // SystemDate unchanged and the dialog open, with the focus back in the field for
        // correction.
        date = ShortTextToDate(MaskEditDate->text());
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        MaskEditDate->setFocus();
        return;
    }
    // The time of day is set to midnight, so a SystemDate of 14 March 15:30 confirmed without a
    // change becomes 14 March 00:00.
    SystemDate = QDateTime(date, QTime(0, 0));
    accept();
}

void OpenSystemDateForm()
{
    // CreateLocalisedForm fills in this pointer. The unique_ptr then owns the window and deletes
    // it on return, also when FormShow or the modal run throws.
    TSystemDateForm *form = nullptr;
    CreateLocalisedForm(form);
    std::unique_ptr<TSystemDateForm> owner(form);
    form->FormShow();
    ExecModalDialog(*form);
}
