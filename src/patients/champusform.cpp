/*
 * Lets the user edit a patient's sponsor and card data in a modal window. FillFrom loads the
 * controls from the patient row, Entry gathers them into a TChampusEntry, and WriteTo stores that
 * entry after the window has closed. OK checks the entry first and keeps the window open on a
 * refusal, so it changes no row itself. The outcome is held both in ResultCode and in the dialog's
 * own result.
 */
#include "patients/champusform.h"

#include "data/engine/table.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The stretch takes up the spare width, so the date edit stays at the left instead of being
// widened by the form layout.
QWidget *DateRow(QWidget *parent, QWidget *dateEdit)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dateEdit);
    layout->addStretch();
    return row;
}

} // namespace

TChampusForm::TChampusForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChampusForm"));
    setWindowTitle(QStringLiteral("Champus Information"));

    ComboBoxBranch = new QComboBox(this);
    ComboBoxBranch->setObjectName(QStringLiteral("ComboBoxBranch"));
    // The combo index itself is the entry's Branch, and likewise for Status, so the order of the
    // items carries meaning.
    ComboBoxBranch->addItems(ChampusBranchItems());
    ComboBoxStatus = new QComboBox(this);
    ComboBoxStatus->setObjectName(QStringLiteral("ComboBoxStatus"));
    ComboBoxStatus->addItems(ChampusStatusItems());
    MaskEditGrade = new TMaskEdit(this);
    MaskEditGrade->setObjectName(QStringLiteral("MaskEditGrade"));
    MaskEditGrade->SetEditMask(QStringLiteral(">cc;0; "));

    const auto dateEdit = [this](const char *name) {
        auto *edit = new TMaskEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->SetEditMask(DateEditMask);
        AttachDateEditKeys(edit);
        return edit;
    };
    // The row of a date edit: its calendar button (named calendar) and its spin buttons.
    const auto dateRow = [](TMaskEdit *edit, const QString &calendar, const QString &spin) {
        QWidget *row = DateEditWithButtons(edit);
        NameDateButtons(row, edit, calendar, spin);
        return row;
    };
    MaskEditEffective = dateEdit("MaskEditEffective");
    MaskEditTermination = dateEdit("MaskEditTermination");
    QWidget *effectiveRow = dateRow(MaskEditEffective, QStringLiteral("SpeedButtonEffective"),
                                    QStringLiteral("SpinButtonEffective"));
    QWidget *terminationRow =
        dateRow(MaskEditTermination, QStringLiteral("SpeedButtonTermination"),
                QStringLiteral("SpinButtonTermination"));
    // The buttons are found by the object names passed to dateRow above. The spellings must agree,
    // or findChild answers null.
    SpeedButtonEffective = effectiveRow->findChild<QToolButton *>("SpeedButtonEffective");
    SpeedButtonTermination = terminationRow->findChild<QToolButton *>("SpeedButtonTermination");

    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    connect(BitBtnOK, &QPushButton::clicked, this, &TChampusForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TChampusForm::BitBtnCancelClick);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Sponsor Branch"), ComboBoxBranch);
    form->addRow(QStringLiteral("Sponsor Status"), ComboBoxStatus);
    form->addRow(QStringLiteral("Sponsor Grade"), MaskEditGrade);
    form->addRow(QStringLiteral("Card Effective Date"), DateRow(this, effectiveRow));
    form->addRow(QStringLiteral("Card Termination Date"), DateRow(this, terminationRow));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TChampusForm::showEvent(QShowEvent *event)
{
    // Closing the window by Escape or its frame runs neither button handler. Resetting here makes
    // that count as a cancel rather than repeating the 13 of an earlier showing.
    ResultCode = 0;
    QDialog::showEvent(event);
}

void TChampusForm::FillFrom(TTable &patient)
{
    const TChampusEntry entry = ReadChampusEntry(patient);
    ComboBoxBranch->setCurrentIndex(entry.Branch);
    ComboBoxStatus->setCurrentIndex(entry.Status);
    MaskEditGrade->setText(entry.Grade.trimmed());
    MaskEditEffective->setText(entry.EffectiveText);
    MaskEditTermination->setText(entry.TerminationText);
}

TChampusEntry TChampusForm::Entry() const
{
    TChampusEntry entry;
    // A combo with nothing selected has index -1, which becomes 0 here, so an entry never carries
    // a negative index and no selection reads the same as the first item.
    entry.Branch = qMax(0, ComboBoxBranch->currentIndex());
    entry.Status = qMax(0, ComboBoxStatus->currentIndex());
    entry.Grade = MaskEditGrade->text();
    entry.EffectiveText = DateEditText(MaskEditEffective);
    entry.TerminationText = DateEditText(MaskEditTermination);
    return entry;
}

bool TChampusForm::WriteTo(TTable &patient)
{
    // The controls are read again here, so the window must still hold the user's input when this
    // is called.
    const QString refusal = WriteChampusEntry(patient, Entry());
    if (refusal.isEmpty())
        return true;
    TranslatedMessageDlg(refusal, mtError, mbOK);
    return false;
}

void TChampusForm::BitBtnOKClick()
{
    const TChampusEntry entry = Entry();
    const QString refusal = ChampusEntryRefusal(entry);
    if (!refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        // The refusal text does not say which date failed, so the effective date is tested again
        // to place the focus. Blank counts as acceptable, compared without its padding. With a
        // blank effective date and a termination of 30 February, effectiveBad is false and the
        // focus goes to the termination; with both dates bad it goes to the effective one.
        const bool effectiveBad = !IsValidDateText(entry.EffectiveText)
                                  && entry.EffectiveText.trimmed() != BlankDate.trimmed();
        (effectiveBad ? MaskEditEffective : MaskEditTermination)->setFocus();
        return;
    }
    // 13 differs from QDialog::Accepted, which is 1, so callers must compare with ResultOk, and
    // the dialog's accepted signal is not sent.
    ResultCode = ResultOk;
    done(ResultOk);
}

void TChampusForm::BitBtnCancelClick()
{
    ResultCode = 0;
    done(0);
}
