/*
 * Runs the parts of the billing code window that need more than a bound edit: appointment length
 * and colour, fees, product fields, immunizations, panel members, copying a code to a new one, and
 * the pickers. Handlers that change the code ask EditCodeRecord first and give up when it refuses,
 * several of them redrawing from the stored value. Fee and panel rows are separate tables ranged
 * on the current code, so those ranges must be renewed when the code changes. m_loading marks
 * changes made by the code itself, which handlers testing it ignore.
 */
#include "billing/codeform.h"

#include "billing/codeformlinks.h"
#include "billing/ledgerrules.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/askform.h"
#include "framework/codelist.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/recordedit.h"
#include "framework/textroutines.h"
#include "reports/colorwords.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>

using billing::Editing;
using billing::Field;
using billing::Text;

// While this is empty, PickConnection does no more than focus its edit. It returns the code of the
// chosen connection, and a blank result leaves the field as it was.
std::function<QString(QWidget *parent)> PickLabConnectionHook;

namespace {

// Upper bound of the FEE_CODE part of the fee range, whose lower bound is blank.
const QString RangeEnd = QStringLiteral("zzz");
const QString StandardSchedule = QStringLiteral("0");
// Matches no code: the range of a window standing on no code.
const QString NoCode = QStringLiteral("\x01");

void ShowError(const EDatabaseError &error)
{
    TranslatedMessageDlg(error.Message(), mtError, mbOK);
}

// A fresh billing code list that only picks: no New, Edit or Delete.
std::unique_ptr<TCodeList> PickingCodeList(QWidget *parent)
{
    TCodeList *list = nullptr;
    CreateLocalisedForm(list, parent);
    list->HideEditButtons();
    return std::unique_ptr<TCodeList>(list);
}

} // namespace

// ---- appointment length and colour ----

void TCodeForm::ShowAppointmentLength()
{
    const bool hasRecord = Table1->Active() && Table1->HasRecord();
    const qint64 minutes = hasRecord ? Field(*Table1, "APPT_LEN").AsInteger() : 0;
    EditApptLen->setEnabled(hasRecord);
    // Text that already means the stored length stays, with the caret where the user has it.
    const QString text = AppointmentLengthText(minutes);
    if (EditApptLen->text() == text)
        return;
    EditApptLen->setText(text);
}

void TCodeForm::WriteAppointmentLength()
{
    if (m_loading || !Table1->Active() || !Table1->HasRecord())
        return;
    const int minutes = AppointmentLengthMinutes(EditApptLen->text());
    const TField field = Field(*Table1, "APPT_LEN");
    // The same length typed another way is only rewritten in the edit: 130 over a stored 90 turns
    // back into 01:30 without opening the record for editing.
    if (!field.IsNull() && field.AsInteger() == minutes) {
        ShowAppointmentLength();
        return;
    }
    // A length that was never stored stays null when the edit means 0, so passing through an empty
    // edit does not change the record.
    if (!field.IsNull() || minutes != 0) {
        if (!EditCodeRecord()) {
            // The edit goes back to the stored length, since the typed one could not be saved.
            ShowAppointmentLength();
            return;
        }
        SetCodeField("APPT_LEN", minutes);
    }
    ShowAppointmentLength();
}

void TCodeForm::SpinAppointmentLength(bool up)
{
    if (!Table1->Active() || !Table1->HasRecord())
        return;
    // The step starts from the text in the edit, not from the stored field, so a length just typed
    // counts: 00:45 typed over a stored 30 spins up to 50 minutes.
    const int minutes = SpunAppointmentLength(EditApptLen->text(), up);
    if (!EditCodeRecord())
        return;
    Field(*Table1, "APPT_LEN").SetAsInteger(minutes);
    ShowAppointmentLength();
}

void TCodeForm::ShowColor()
{
    const qint64 stored =
        Table1->Active() && Table1->HasRecord() ? Field(*Table1, "APPT_COLOR").AsInteger() : 0;
    // The stored value is a colour as 0x00BBGGRR; none shows white.
    const QColor color = stored > 0 ? ToQColor(TColor(stored)) : QColor(Qt::white);
    QPalette palette = PanelColor->palette();
    palette.setColor(QPalette::Window, color);
    PanelColor->setPalette(palette);
}

void TCodeForm::ChooseColor()
{
    if (!Table1->Active() || !Table1->HasRecord())
        return;
    const qint64 stored = Field(*Table1, "APPT_COLOR").AsInteger();
    QColorDialog dialog(stored > 0 ? ToQColor(TColor(stored)) : QColor(Qt::white), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    // The order matters: the record is opened for editing after the dialog is accepted, so
    // cancelling leaves it untouched.
    if (ExecModalDialog(dialog) != QDialog::Accepted || !EditCodeRecord())
        return;
    Field(*Table1, "APPT_COLOR").SetAsInteger(qint64(FromQColor(dialog.currentColor())));
    ShowColor();
}

// ---- fee rows ----

void TCodeForm::RangeFees()
{
    if (!TableFee->Active() || !Table1->Active())
        return;
    // A fee row still being edited has to be posted before the range moves the cursor off it; if
    // that fails, the old range stays.
    if (!PostFee())
        return;
    const QString code = CurrentCode();
    const QString key = code.isEmpty() ? NoCode : code;
    try {
        // The range fixes the code and leaves the schedule open from blank to zzz, so it holds the
        // fee rows of this one code.
        TableFee->SetRange({key, QString()}, {key, RangeEnd});
        TableFee->First();
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    ShowFeeRow();
}

void TCodeForm::ShowFeeRow()
{
    if (!TableFee->Active() || !TableFee->HasRecord()) {
        LabelSchedule->clear();
        return;
    }
    const QString schedule = Text(*TableFee, "FEE_CODE");
    QString description;
    try {
        auto schedules = billing::OwnCursor(*PracticeData().FeeSchedule, QStringLiteral("CODE"));
        if (schedules->FindKey({schedule}))
            description = Text(*schedules, "DESC");
    } catch (const EDatabaseError &) {
        // Only the caption is missing.
    }
    // A schedule that is not found still shows its code, followed by the dash and no description.
    LabelSchedule->setText(schedule.isEmpty() ? description
                                              : schedule + QStringLiteral(" - ") + description);
}

// Keeps the two fields of a fee row exclusive: a nonzero value in the given edit clears the field
// named by other, and the row is posted at once.
void TCodeForm::ExcludeOther(QLineEdit *edit, const char *other)
{
    if (m_loading || !TableFee->Active() || !TableFee->HasRecord())
        return;
    // The typed value must reach the row first, because the row is posted below with whatever it
    // holds.
    if (!BinderFee->WriteAll())
        return;
    // An amount of nothing excludes nothing: passing through an edit that shows 0.00 keeps
    // the percent typed beside it.
    const QString text = edit->text().trimmed();
    if (text.isEmpty() || TextToFloat(text) == 0.0)
        return;
    // With the other field already null and no edit under way there is nothing to clear or save.
    // If the row is being edited, the code goes on so that PostFee stores the typed value.
    if (Field(*TableFee, other).IsNull() && !Editing(*TableFee))
        return;
    if (!EditRecord(*TableFee))
        return;
    Field(*TableFee, other).Clear();
    PostFee();
}

void TCodeForm::NewFeeSchedule()
{
    // Pending changes to the fee row and the code are saved before the other window opens; if
    // either cannot be posted, it is not opened.
    if (!PostFee() || !PostCode())
        return;
    QString created;
    if (!CodeFormCreateFeeSchedule(this, created))
        return;
    try {
        // The table is reread and ranged again before the search, so that a fee row written
        // meanwhile for this code and the new schedule can be found.
        TableFee->Refresh();
        RangeFees();
        TableFee->FindKey({CurrentCode(), created.trimmed()});
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TCodeForm::DeleteFeeSchedule()
{
    if (!TableFee->Active() || !TableFee->HasRecord() || !PostFee())
        return;
    const QString schedule = Text(*TableFee, "FEE_CODE");
    if (schedule == StandardSchedule) {
        TranslatedMessageDlg(QStringLiteral("You cannot delete the standard fee schedule."),
                             mtError, mbOK);
        return;
    }
    // The result is not needed, as the fee rows are reread whether or not the schedule was
    // deleted.
    CodeFormDeleteFeeSchedule(this, schedule);
    try {
        TableFee->Refresh();
        RangeFees();
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

// ---- product custom fields ----

void TCodeForm::SetProductFields()
{
    try {
        // The category comes from the edit rather than from the record, so the edit must already
        // show the right product when this is called. A failed read leaves no fields, which hides
        // the grid.
        m_productFields = ReadProductFields(*PracticeData().CustomFields,
                                            DBEditProduct->text().trimmed());
    } catch (const EDatabaseError &error) {
        m_productFields.clear();
        ShowError(error);
    }
    m_productRows = ProductFieldRows(m_productFields);
    const bool hasRecord = Table1->Active() && Table1->HasRecord();
    // Filling the cells would otherwise raise the grid's change signals as if the user had typed
    // the values.
    const QSignalBlocker blocker(GridCustom);
    GridCustom->setRowCount(m_productRows);
    for (int row = 0; row < m_productRows; ++row) {
        auto *caption = new QTableWidgetItem(m_productFields[row].Label);
        // Enabled without the editable flag, so a caption cannot be typed over.
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setBackground(palette().button());
        GridCustom->setItem(row, 0, caption);
        // Grid row and column name run in step: row 0 shows CUSTOM1, row 3 shows CUSTOM4.
        const QString value = hasRecord
            ? Table1->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1)).AsString()
            : QString();
        GridCustom->setItem(row, 1, new QTableWidgetItem(value));
    }
    GridCustom->setVisible(m_productRows > 0);
    // The value column gets the width the captions leave, but at least 40 pixels: a viewport of
    // 300 with captions of 120 gives 180.
    if (m_productRows > 0)
        GridCustom->setColumnWidth(
            1, qMax(40, GridCustom->viewport()->width() - GridCustom->columnWidth(0)));
}

void TCodeForm::CustomCellChanged(int row, int column)
{
    if (m_loading || column != 1 || row < 0 || row >= m_productRows)
        return;
    QTableWidgetItem *item = GridCustom->item(row, 1);
    // When the record cannot be edited, the grid is filled again from the stored values, which
    // takes back what was typed.
    if (!EditCodeRecord(QStringLiteral("Patient File in use."))) {
        SetProductFields();
        return;
    }
    const QString value = ProductFieldValue(m_productFields[row], item->text());
    Table1->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1)).SetAsString(value);
    // Writing the formatted value back changes the cell again; without the blocker that would
    // signal another change for the same entry.
    const QSignalBlocker blocker(GridCustom);
    item->setText(value);
}

// ---- immunizations ----

void TCodeForm::LoadImmunizationChecks()
{
    // The flag is simply cleared at the end, not put back to its earlier state, so a caller that
    // needs it set must set it again afterwards. ShowPanel does the same.
    m_loading = true;
    CheckListImm->clear();
    m_immunizationCodes.clear();
    const QString joined =
        Table1->Active() && Table1->HasRecord() ? Field(*Table1, "IMM_CODE").AsString() : QString();
    try {
        auto rows = billing::OwnCursor(*PracticeData().ImmLookup, QStringLiteral("CODE"));
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const QString code = Text(*rows, "CODE");
            auto *item = new QListWidgetItem(Text(*rows, "DESC"), CheckListImm);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(HasImmunizationCode(joined, code) ? Qt::Checked : Qt::Unchecked);
            // Entry n of this list must belong to item n of the check list, because
            // JoinImmunizationChecks pairs them by position.
            m_immunizationCodes << code;
        }
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    m_loading = false;
}

void TCodeForm::JoinImmunizationChecks()
{
    if (!EditCodeRecord()) {
        // The tick is already on screen when the edit is refused, so the list is rebuilt from the
        // stored field to undo it.
        LoadImmunizationChecks();
        return;
    }
    QList<bool> ticked;
    for (int n = 0; n < CheckListImm->count(); ++n)
        ticked << (CheckListImm->item(n)->checkState() == Qt::Checked);
    // The field is rebuilt from the ticks as a whole, so removing a tick needs no search in the
    // old text.
    Field(*Table1, "IMM_CODE").SetAsString(JoinImmunizationCodes(m_immunizationCodes, ticked));
}

// ---- panel members ----

void TCodeForm::RangePanel()
{
    if (!TableLabPanel->Active() || !Table1->Active())
        return;
    const QString code = CurrentCode();
    const QString key = code.isEmpty() ? NoCode : code;
    try {
        // Naming just the first key field takes in all ITEM numbers of the code.
        TableLabPanel->SetRange({key}, {key});
        TableLabPanel->First();
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    ShowPanel();
}

void TCodeForm::ShowPanel()
{
    // The grid and its buttons follow the check box even when the panel table is closed; the rows
    // are filled regardless of the check box.
    const bool panel = DBCheckBoxPanel->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{GridPanel, BitBtnAddCodes,
                                                       BitBtnDeletePanel, BitBtnMoveUp,
                                                       BitBtnMoveDown})
        w->setEnabled(panel);
    if (!TableLabPanel->Active())
        return;
    m_loading = true;
    m_panelRows.clear();
    GridPanel->setRowCount(0);
    try {
        // The fill below runs the cursor through the whole range, so the current row is remembered
        // here and found again afterwards. Record numbers start above 0, which leaves 0 free to
        // mean no row.
        const qint64 current = TableLabPanel->HasRecord() ? TableLabPanel->RecNo() : 0;
        auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
        for (TableLabPanel->First(); !TableLabPanel->Eof(); TableLabPanel->Next()) {
            const QString member = Text(*TableLabPanel, "INCCODE");
            const int row = GridPanel->rowCount();
            GridPanel->insertRow(row);
            GridPanel->setItem(row, 0, new QTableWidgetItem(member));
            GridPanel->setItem(row, 1, new QTableWidgetItem(
                                           codes->FindKey({member}) ? Text(*codes, "DESC")
                                                                    : QString()));
            // Grid row n stands for the record number at place n, which lets a table row be turned
            // back into a grid row.
            m_panelRows << TableLabPanel->RecNo();
        }
        if (current > 0 && m_panelRows.contains(current))
            GotoRecord(*TableLabPanel, current);
        else
            TableLabPanel->First();
        const int row = TableLabPanel->HasRecord()
            ? int(m_panelRows.indexOf(TableLabPanel->RecNo()))
            : -1;
        // An empty panel gives row -1, which leaves the grid without a current cell.
        GridPanel->setCurrentCell(row, 0);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    m_loading = false;
}

void TCodeForm::AddPanelCodes()
{
    const QString code = CurrentCode();
    // The code itself must be saved before member rows are added under it.
    if (code.isEmpty() || !PostCode())
        return;
    QStringList chosen;
    try {
        auto list = PickingCodeList(this);
        if (list->PickCodes(chosen, 0) != PickAccepted || chosen.isEmpty())
            return;
        PracticeData().Code->SetIndexName(QStringLiteral("CODE"));
        // AppendPanelMembers numbers on from the last row of the range, so the range has to stand
        // on this code first.
        RangePanel();
        AppendPanelMembers(*TableLabPanel, code, chosen);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    ShowPanel();
}

void TCodeForm::DeletePanelItem()
{
    if (!TableLabPanel->Active() || !TableLabPanel->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Are you certain you want to delete this record?"),
                             mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    try {
        DeletePanelMember(*TableLabPanel);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    // Redrawn after an error too, so the grid shows what the table holds even if the renumbering
    // stopped partway.
    ShowPanel();
}

void TCodeForm::MovePanelItemUp()
{
    try {
        MovePanelMember(*TableLabPanel, -1);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    // At the first row nothing moves and the panel is just redrawn. After a move the grid's
    // current cell follows the moved row, so repeated clicks carry the same member further.
    ShowPanel();
}

void TCodeForm::MovePanelItemDown()
{
    try {
        MovePanelMember(*TableLabPanel, 1);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    ShowPanel();
}

// ---- a new batch of a stocked item ----

void TCodeForm::NewCodeFromThisCode()
{
    // A code still being inserted has no stored row that a second cursor could copy from.
    if (!Table1->Active() || !Table1->HasRecord() || Table1->State() == TDataSetState::Insert)
        return;
    TFileForm &data = PracticeData();
    const QString old = CurrentCode();
    const QString question =
        QStringLiteral("New Code (Original Code was ") + old + QStringLiteral(")");
    QString prompt = question;
    QString entry;
    // Each round asks in a fresh form until the entry is unused; a cancelled or empty answer ends
    // it before anything has changed. If B2 is taken while copying A1, the next prompt reads "B2
    // is already in use. New Code (Original Code was A1)".
    for (;;) {
        TAskForm *ask = nullptr;
        CreateLocalisedForm(ask, this);
        const std::unique_ptr<TAskForm> owner(ask);
        ask->LabelPrompt->setText(prompt);
        ask->EditData->SetEditMask(QStringLiteral(">aaaaaaaaaa;0; "));
        if (ExecModalDialog(*ask) != QDialog::Accepted)
            return;
        // Cleaned before the search, so that "ab 1" is looked up, and later stored, as AB1.
        entry = ask->EditData->text().remove(u' ').toUpper();
        if (entry.isEmpty())
            return;
        if (!billing::OwnCursor(*data.Code, QStringLiteral("CODE"))->FindKey({entry}))
            break;
        prompt = entry + QStringLiteral(" is already in use. ") + question;
    }

    // Has to be released on each way out: the two early returns below clear it themselves, and the
    // other paths reach the line after the catch blocks. A return added in between must clear it
    // too.
    ScrollLocked = true;
    try {
        if (!PostFee() || !PostCode()) {
            ScrollLocked = false;
            return;
        }
        const qint64 recno = Table1->RecNo();
        // The old row is read through a second cursor because Table1 is about to leave it for the
        // new record. It is a posting cursor since the old code may be marked inactive through it.
        auto source = billing::OwnPostingCursor(*data.Code, QStringLiteral("CODE"));
        if (!GotoRecord(*source, recno)) {
            ScrollLocked = false;
            return;
        }
        InsertMode();
        Table1->Insert();
        CopyMatchingFields(*Table1, *source);
        // Set after the copy, which could otherwise put the old code back over the new one. The
        // cleared fields hold quantity, lot and expiry, which belong to the old batch.
        Field(*Table1, "CODE").SetAsString(entry);
        for (const char *cleared : {"ON_HAND", "INV_LOT", "INV_EXP"})
            Field(*Table1, cleared).Clear();
        if (TranslatedMessageDlg(QStringLiteral("Would you like to make code ") + old
                                     + QStringLiteral(" inactive?"),
                                 mtConfirmation, mbYes | mbNo)
            == mrYes) {
            // The old code is posted through its own cursor, so Table1 stays in insert on the new
            // record.
            source->Edit();
            Field(*source, "INACTIVE").SetAsBoolean(true);
            source->Post();
        }
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    ScrollLocked = false;
    m_loading = true;
    PageControl1->setCurrentWidget(TabSheetInventory);
    m_loading = false;
    DBEditInvLot->setFocus();
}

// ---- pickers ----

void TCodeForm::PickLookup(QLineEdit *edit, const char *field, const QString &type)
{
    edit->setFocus();
    if (!Table1->Active() || !Table1->HasRecord() || !PostCode())
        return;
    try {
        TLookupList list(this);
        list.LookupType = type;
        list.SearchText = edit->text().trimmed();
        // The tests run in this order so that the record is opened for editing only after a choice
        // was accepted and there is a table to read it from.
        if (list.ShowModal() != PickAccepted || !list.ListTable() || !EditCodeRecord())
            return;
        SetCodeField(field, Text(*list.ListTable(), "CODE"));
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TCodeForm::PickAdjustmentReason()
{
    try {
        TTable &reasons = *PracticeData().AdjustmentLookup;
        // Opened here so that a failure is shown once and the list is not started at all.
        if (!reasons.Active())
            reasons.Open();
    } catch (const EDatabaseError &error) {
        ShowError(error);
        return;
    }
    // The type must be the same one ShowAdjustmentReason searches under, or the chosen reason
    // would get no caption.
    PickLookup(DBEditAdjRsn, "ADJ_RSN", QStringLiteral("27"));
    ShowAdjustmentReason();
}

void TCodeForm::ShowAdjustmentReason()
{
    QString description;
    const QString reason =
        Table1->Active() && Table1->HasRecord() ? Text(*Table1, "ADJ_RSN") : QString();
    if (!reason.isEmpty()) {
        try {
            auto reasons =
                billing::OwnCursor(*PracticeData().AdjustmentLookup, QStringLiteral("KEY"));
            // The KEY index is searched by type first and reason second; a reason that is not
            // found leaves the caption blank.
            if (reasons->FindKey({QStringLiteral("27"), reason}))
                description = Text(*reasons, "DESC1");
        } catch (const EDatabaseError &) {
            // Only the caption is missing.
        }
    }
    LabelAdjRsnDesc->setText(description);
}

void TCodeForm::PickContact(QLineEdit *edit, const char *field, int view)
{
    edit->setFocus();
    if (!Table1->Active() || !Table1->HasRecord())
        return;
    TFileForm &data = PracticeData();
    TFreshWindow<TContactList> list;
    try {
        list = FreshLocalisedWindow<TContactList>(this);
        list->SetCallBack(Table1, QLatin1String(field), edit);
        const int result = list->PickContact(edit->text(), view, 0);
        // Done whether or not a contact was picked, so the shared table is left in CODE order
        // after a cancel too.
        data.Contact->SetIndexName(QStringLiteral("CODE"));
        if (result == PickAccepted && EditCodeRecord())
            SetCodeField(field, Text(*data.Contact, "CODE"));
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TCodeForm::PickProduct()
{
    DBEditProduct->setFocus();
    if (!Table1->Active() || !Table1->HasRecord() || !PostCode())
        return;
    QString chosen;
    if (!CodeFormPickProduct(this, DBEditProduct->text().trimmed(), chosen) || !EditCodeRecord())
        return;
    SetCodeField("PRODUCT", chosen);
    // PostCode has succeeded by now, so a code that was being inserted is a stored record and the
    // window leaves insert mode.
    if (m_insertMode)
        EditMode();
    // Comes after the new product is set, because the grid's captions and number formats depend on
    // the category.
    SetProductFields();
}

void TCodeForm::PickConnection()
{
    DBEditOrdCon->setFocus();
    if (!PickLabConnectionHook || !Table1->Active() || !Table1->HasRecord())
        return;
    const QString code = PickLabConnectionHook(this).trimmed();
    if (code.isEmpty() || !EditCodeRecord())
        return;
    SetCodeField("ORD_CON", code);
}

void TCodeForm::PickBillingCode(QLineEdit *edit, const char *field)
{
    edit->setFocus();
    if (!Table1->Active() || !Table1->HasRecord())
        return;
    TFileForm &data = PracticeData();
    try {
        auto list = PickingCodeList(this);
        const int result = list->PickCode(edit->text().trimmed(), 0);
        // The picked code is read from the shared Code table before its index is set below, while
        // the table still stands as the list left it.
        if (result == PickAccepted && EditCodeRecord())
            SetCodeField(field, Text(*data.Code, "CODE"));
        data.Code->SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TCodeForm::TypeAhead(const TPicker &picker)
{
    // Text set by code starts no lookup.
    if (m_loading || !picker.Edit->hasFocus())
        return;
    TTable *table = picker.Table();
    if (!table)
        return;
    try {
        // A lookup table that is still closed is opened when the user first types in its edit.
        if (!table->Active())
            table->Open();
        AutoFillLookup(picker.Edit, table, picker.Type, afRight, AutoFill);
    } catch (const EDatabaseError &) {
        // A table searched by its code only (the lab connections) has no name to try next.
        AutoFill.PanelAutoFill->hide();
    }
}

void TCodeForm::AcceptTypeAhead(const TPicker &picker)
{
    if (m_loading || !AutoFill.PanelAutoFill->isVisible() || !Table1->Active()
        || !Table1->HasRecord())
        return;
    try {
        // Pending edits go to the record before the accepted value does, so the half-typed text
        // cannot be written over it afterwards.
        Binder->WriteAll();
        AutoFillAcceptField(*Table1, QLatin1String(picker.Field), AutoFill.PanelAutoFill);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    // Of the fields filled this way, the adjustment reason has a caption here that must be looked
    // up again.
    if (QLatin1String(picker.Field) == u"ADJ_RSN")
        ShowAdjustmentReason();
}
