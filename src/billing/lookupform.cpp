/*
 * Asks for a lookup code with its description and, depending on the type, a billing code or print
 * order, and checks the code before OK may close the dialog. NewCode and EditCode prepare the
 * fields and end in Show; showEvent then records the starting code in OldCode. Accept branches on
 * that: a blank OldCode means a new code that must still be free, a filled one an existing row.
 * Storing the fields is left to the caller, except that a medication rename writes its row through
 * TMedicationRename.
 */
#include "billing/lookupform.h"

#include "billing/medicationrename.h"
#include "billing/medsform.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Ten places, the width to which Accept pads a code before it searches the key.
const QString CodeMask = QStringLiteral(">aaaaaaaaaa;1; ");
const QString VisitType = QStringLiteral("11");
const QString ExamType = QStringLiteral("9");
const QString MedicationType = QStringLiteral("14");

// Codes are compared in this form, so "abc " and "ABC" count as the same code.
QString Entered(const TMaskEdit *edit)
{
    return edit->text().trimmed().toUpper();
}

} // namespace

TLookupForm::TLookupForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LookupForm"));
    setWindowTitle(QStringLiteral("Edit Lookup Code"));

    MaskEditCode = new TMaskEdit(this);
    MaskEditCode->setObjectName(QStringLiteral("MaskEditCode"));
    MaskEditCode->SetEditMask(CodeMask);
    MaskEditDesc = new TMaskEdit(this);
    MaskEditDesc->setObjectName(QStringLiteral("MaskEditDesc"));
    MaskEditDesc->setMaxLength(40);

    PanelBilling = new QWidget(this);
    PanelBilling->setObjectName(QStringLiteral("PanelBilling"));
    LabelBilling = new QLabel(QStringLiteral("Billing Code"), PanelBilling);
    LabelBilling->setObjectName(QStringLiteral("LabelBilling"));
    MaskEditBillingCode = new TMaskEdit(PanelBilling);
    MaskEditBillingCode->setObjectName(QStringLiteral("MaskEditBillingCode"));
    MaskEditBillingCode->SetEditMask(CodeMask);
    SpeedButtonBilling = NamedButton(PanelBilling, "SpeedButtonBilling", QStringLiteral("..."));
    SpeedButtonBilling->setToolTip(QStringLiteral("List all billing codes [F5]"));
    auto *billing = new QHBoxLayout(PanelBilling);
    billing->setContentsMargins(0, 0, 0, 0);
    billing->addWidget(LabelBilling);
    billing->addWidget(MaskEditBillingCode, 1);
    billing->addWidget(SpeedButtonBilling);

    CheckBoxShowNR = new QCheckBox(QStringLiteral("Show Not Recorded"), this);
    CheckBoxShowNR->setObjectName(QStringLiteral("CheckBoxShowNR"));
    CheckBoxShowNR->hide();

    BitBtnFormulations =
        NamedButton(this, "BitBtnFormulations", QStringLiteral("&Formulations..."));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Code"), MaskEditCode);
    form->addRow(QStringLiteral("Description"), MaskEditDesc);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnFormulations);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(PanelBilling);
    layout->addWidget(CheckBoxShowNR);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &TLookupForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TLookupForm::BitBtnCancelClick);
    connect(BitBtnFormulations, &QPushButton::clicked, this,
            &TLookupForm::BitBtnFormulationsClick);
    connect(SpeedButtonBilling, &QPushButton::clicked, this, &TLookupForm::BillingCodeListClick);
    ConnectHelpButton(BitBtnHelp);
    // F5 is a shortcut of this field, not of the whole dialog, so the filter sits on the field.
    MaskEditBillingCode->installEventFilter(this);

    MaskEditCode->clear();
    MaskEditDesc->clear();
    // Puts the optional controls into the state for no type, so the dialog is consistent even
    // before a caller names one.
    SetLookupType(QString());
}

TTable &TLookupForm::Table() const
{
    return m_table ? *m_table : *PracticeData().Lookup;
}

// Sets the controls to common defaults first and then applies the exceptions of the type, so a
// second call with another type leaves no optional control showing from the first.
void TLookupForm::SetLookupType(const QString &lookupType)
{
    LookupType = lookupType;
    const QString type = lookupType.trimmed();
    BitBtnFormulations->hide();
    SpeedButtonBilling->show();
    LabelBilling->setText(TranslateText(QStringLiteral("Billing Code")));
    PanelBilling->setVisible(type == VisitType);
    CheckBoxShowNR->hide();
    // Exams use the billing code field for their print order: the panel gets another label and
    // loses the code list button, which also turns F5 off in eventFilter.
    if (type == ExamType) {
        PanelBilling->show();
        SpeedButtonBilling->hide();
        CheckBoxShowNR->show();
        LabelBilling->setText(TranslateText(QStringLiteral("Print Order")));
    } else if (type == MedicationType) {
        BitBtnFormulations->show();
        MaskEditCode->setReadOnly(false);
    }
}

int TLookupForm::NewCode(const QString &lookupType)
{
    // Relies on the code field still being blank from the constructor. showEvent copies it into
    // OldCode, and a blank OldCode is what makes Accept look for duplicates.
    SetLookupType(lookupType);
    return Show();
}

int TLookupForm::EditCode()
{
    TTable &table = Table();
    // The table set by SetTable need not have every field; a missing one reads as empty text.
    const auto text = [&table](const char *name) {
        const TField field = table.FindField(QLatin1String(name));
        return field.IsValid() ? field.AsString().trimmed() : QString();
    };
    MaskEditCode->setText(text("CODE"));
    // Must come before SetLookupType, which lifts the lock again for medications. Codes of other
    // types cannot be retyped on an existing row.
    MaskEditCode->setReadOnly(true);
    MaskEditDesc->setText(table.FindField(QStringLiteral("DESC1")).IsValid() ? text("DESC1")
                                                                            : text("DESC"));
    MaskEditBillingCode->setText(text("DESC2"));
    const TField showNR = table.FindField(QStringLiteral("SHOWNR"));
    // Ticked unless the row holds an explicit false: a missing field and a null both count as yes.
    CheckBoxShowNR->setChecked(!showNR.IsValid() || showNR.IsNull() || showNR.AsBoolean());
    const TField type = table.FindField(QStringLiteral("TYPE"));
    // The row's own TYPE decides the layout; a table without that field keeps the type set
    // earlier.
    SetLookupType(type.IsValid() ? type.AsString().trimmed() : LookupType);
    return Show();
}

int TLookupForm::Show()
{
    m_showing = true;
    ExecModalDialog(*this);
    m_showing = false;
    // showEvent has reset this to 0 and BitBtnOKClick alone sets 13, so closing the window in
    // another way reads as a cancel.
    return ResultCode;
}

void TLookupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Taken here because the fields are filled by now and the user has not typed yet. Accept
    // compares against this value to detect a rename.
    OldCode = Entered(MaskEditCode);
    const TTable &table = Table();
    // The record number lets a rename find this row again later, whatever row the table has moved
    // to. A new code has no row and gets 0.
    LookupRecNo = !OldCode.isEmpty() && table.Active() ? table.RecNo() : 0;
    ResultCode = 0;
}

bool TLookupForm::Accept()
{
    const QString code = Entered(MaskEditCode);
    if (code.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Code cannot be blank."), mtError, mbOK);
        MaskEditCode->setFocus();
        return false;
    }
    if (OldCode.isEmpty()) {
        bool used = false;
        try {
            // The search runs on a separate table object, so the shared table keeps its row and
            // index. The filter is off so that a code on a filtered-out row still counts as used.
            TTable lookup;
            CloneTableSettings(lookup, Table());
            lookup.SetFiltered(false);
            // The exam table is searched by code alone, the others by type and code together.
            // There "AB" of type 11 is looked up as "11" and "AB" followed by eight spaces, so the
            // same code under another type is no clash.
            if (&Table() != PracticeData().ExamLookup) {
                lookup.SetIndexName(QStringLiteral("KEY"));
                lookup.Open();
                used = lookup.FindKey({LookupType.trimmed(), code.leftJustified(10, u' ')});
            } else {
                lookup.SetIndexName(QStringLiteral("CODE"));
                lookup.Open();
                used = lookup.FindKey({code.leftJustified(10, u' ')});
            }
        } catch (const EDatabaseError &error) {
            // When the search fails the code is not known to be free, so the dialog stays open.
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return false;
        }
        if (used) {
            TranslatedMessageDlg(QStringLiteral("Code selected already in use."), mtError, mbOK);
            MaskEditCode->setFocus();
            return false;
        }
    }
    if (LookupType.trimmed() == MedicationType && !OldCode.isEmpty() && code != OldCode) {
        const int answer = TranslatedMessageDlg(TranslateText(QStringLiteral("Rename code from "))
                                                    + OldCode + TranslateText(QStringLiteral(" to "))
                                                    + code + QStringLiteral("?"),
                                                mtConfirmation, mbYes | mbNo | mbCancel);
        // No and Cancel do the same here: the old code returns to the field and the dialog stays.
        if (answer != mrYes) {
            // Nothing is stored half-renamed: the medication keeps its code.
            MaskEditCode->setText(OldCode);
            return false;
        }
        return RenameMedication(OldCode, code);
    }
    return true;
}

bool TLookupForm::RenameMedication(const QString &oldCode, const QString &newCode)
{
    TMedicationRename rename;
    TMedicationRename::TMedicationRow row;
    // The rename stores the lookup row itself, so it needs the other edited fields along with the
    // code.
    row.LookupRecNo = LookupRecNo;
    row.Description = MaskEditDesc->text();
    row.BillingCode = MaskEditBillingCode->text();
    row.ShowNotRecorded = CheckBoxShowNR->isChecked();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const TMedicationRename::TOutcome outcome = rename.Run(oldCode, newCode, row);
    QGuiApplication::restoreOverrideCursor();
    switch (outcome) {
    case TMedicationRename::TOutcome::Renamed:
        // A later Accept in the same dialog, such as OK after the Formulations button, now finds
        // the code unchanged and neither asks nor renames again.
        OldCode = newCode;
        return true;
    case TMedicationRename::TOutcome::NewCodeInUse:
        TranslatedMessageDlg(QStringLiteral("New code selected already in use."), mtError, mbOK);
        MaskEditCode->setFocus();
        return false;
    case TMedicationRename::TOutcome::NotExclusive:
        TranslatedMessageDlg(TranslateText(QStringLiteral("Could not open ")) + rename.Detail()
                                 + TranslateText(QStringLiteral(" exclusively.")),
                             mtError, mbOK);
        // Here the old code goes back into the field. After Stopped the new code stays, so
        // pressing OK again repeats the rename and carries on with the rows not yet moved.
        MaskEditCode->setText(oldCode);
        return false;
    case TMedicationRename::TOutcome::Stopped:
        TranslatedMessageDlg(rename.Detail(), mtError, mbOK);
        return false;
    }
    return false;
}

void TLookupForm::BitBtnOKClick()
{
    if (!Accept())
        return;
    ResultCode = 13;
    done(QDialog::Accepted);
}

void TLookupForm::BitBtnCancelClick()
{
    // Tells the caller to store nothing. A rename already made through the Formulations button is
    // on file and stays.
    ResultCode = 0;
    done(QDialog::Rejected);
}

void TLookupForm::BitBtnFormulationsClick()
{
    const QString code = Entered(MaskEditCode);
    if (code.isEmpty()) {
        MaskEditCode->setFocus();
        TranslatedMessageDlg(QStringLiteral("Missing Medication Code."), mtError, mbOK);
        return;
    }
    // Formulations are filed under the medication's code, so a changed code has to be renamed
    // first; otherwise the list would open on the new code while the rows still carry the old one.
    if (!OldCode.isEmpty() && code != OldCode && !Accept())
        return;
    TMedsForm *meds = nullptr;
    CreateLocalisedForm(meds, this);
    // Deletes the form on return instead of leaving it as a child until this dialog goes.
    std::unique_ptr<TMedsForm> owner(meds);
    meds->MedCode = code;
    meds->MedDesc = Entered(MaskEditDesc);
    meds->ShowModal();
}

void TLookupForm::BillingCodeListClick()
{
    // isVisibleTo ignores whether the dialog itself is on screen, so the list is refused just when
    // the type hides the button or its panel.
    if (!SpeedButtonBilling->isVisible() && !SpeedButtonBilling->isVisibleTo(this))
        return;
    TCodeList *list = nullptr;
    CreateLocalisedForm(list, this);
    std::unique_ptr<TCodeList> owner(list);
    if (list->PickCode(MaskEditBillingCode->text().trimmed(), 0) != 13)
        return;
    // The choice is read from the current row of the shared Code table, so nothing may move that
    // table between PickCode and here.
    MaskEditBillingCode->setText(
        PracticeData().Code->FieldByName(QStringLiteral("CODE")).AsString().trimmed());
}

bool TLookupForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MaskEditBillingCode && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5
        && !SpeedButtonBilling->isHidden()) {
        BillingCodeListClick();
        // Returning true keeps the key from the field. With the button hidden, F5 goes on to the
        // base class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
