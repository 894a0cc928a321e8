/*
 * Lists and edits the formulations of one medication, which are lookup rows of type 15 under its
 * code. The caller sets MedCode and MedDesc before ShowModal; the first showEvent then runs
 * FormShow, which opens the form's own lookup table limited to those rows. The buttons and the
 * grid work straight on that table, so each row is stored as it is posted. OK posts the row still
 * being edited and Cancel drops it, but rows posted earlier stay; both end in FormClose.
 */
#include "billing/medsform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString FormulationType = QStringLiteral("15");

void Say(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

} // namespace

TMedsForm::TMedsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MedsForm"));
    setWindowTitle(QStringLiteral("Medication Formulations"));

    TableLookup = new TTable(nullptr, this);
    TableLookup->setObjectName(QStringLiteral("TableLookup"));
    // The grid shows DESC1 alone, so the key fields are filled in here. Without them a new row
    // would fall outside the range set in FormShow. MedCode is read when the row is created, not
    // when the form is built.
    TableLookup->OnNewRecord = [this](TTable &table) {
        table.FieldByName(QStringLiteral("CODE")).SetAsString(MedCode);
        table.FieldByName(QStringLiteral("TYPE")).SetAsString(FormulationType);
        table.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);
    };
    DSLookup = new TDataGridModel(TableLookup, {QStringLiteral("DESC1")}, this);
    DSLookup->setObjectName(QStringLiteral("DSLookup"));
    DSLookup->SetColumnTitle(0, QStringLiteral("Formulation"));
    // Stays off until FormShow has opened the table.
    DSLookup->SetEnabled(false);

    LabelMedication = new QLabel(this);
    LabelMedication->setObjectName(QStringLiteral("LabelMedication"));
    DBGrid1 = new TDataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DSLookup);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNew);
    buttons->addWidget(BitBtnDelete);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelMedication);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(420, 320);

    connect(BitBtnNew, &QPushButton::clicked, this, &TMedsForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TMedsForm::BitBtnDeleteClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TMedsForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TMedsForm::BitBtnCancelClick);
}

int TMedsForm::ShowModal()
{
    return ExecModalDialog(*this);
}

void TMedsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A second show event must not reopen the table under a row being edited. FormShow sets the
    // flag after the table has opened, so a failed attempt is tried again at the next show.
    if (m_shown)
        return;
    try {
        FormShow();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TMedsForm::FormShow()
{
    LabelMedication->setText(MedDesc + QStringLiteral(" (") + MedCode + QStringLiteral(")"));
    if (TableLookup->Active())
        TableLookup->Close();
    CloneTableSettings(*TableLookup, *PracticeData().Lookup);
    // Hides rows that BitBtnDeleteClick has marked with 2. The null test keeps the rows that have
    // no status at all.
    TableLookup->SetFilter(QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)"));
    TableLookup->SetFiltered(true);
    TableLookup->SetIndexName(QStringLiteral("KEY"));
    TableLookup->Open();
    // Padded to the key's width, so "ASP" does not also take the rows of "ASPIRIN". The same key
    // at both ends selects exactly one medication.
    const QVariantList key{FormulationType, MedCode.leftJustified(10, u' ')};
    TableLookup->SetRange(key, key);
    m_shown = true;
    DSLookup->SetEnabled(true);
}

void TMedsForm::FormClose()
{
    if (!m_shown)
        return;
    m_shown = false;
    // The model is switched off first, so the grid does not read from a table that is closing.
    DSLookup->SetEnabled(false);
    TableLookup->Close();
}

void TMedsForm::BitBtnNewClick()
{
    // The table is closed when opening it failed; there is nothing to add a row to.
    if (!TableLookup->Active())
        return;
    DBGrid1->setFocus();
    DBGrid1->AppendRow();
}

void TMedsForm::BitBtnDeleteClick()
{
    if (!TableLookup->Active() || !TableLookup->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        // A row still being inserted is not on file, so cancelling it is the whole deletion.
        if (TableLookup->State() == TDataSetState::Insert) {
            TableLookup->Cancel();
            return;
        }
        // Drops unposted typing, so it is not stored together with the delete mark.
        if (TableLookup->State() == TDataSetState::Edit)
            TableLookup->Cancel();
        // With PILOT_ID 57 the row is kept and marked 2; with 0 it is deleted at once.
        if (TableLookup->FieldByName(QStringLiteral("PILOT_ID")).AsInteger() != 0) {
            // A handheld still knows the row: it goes at the next synchronisation.
            TableLookup->Edit();
            TableLookup->FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
            TableLookup->Post();
            // Reads the rows again, so the filter takes the marked one out of the grid.
            TableLookup->Refresh();
        } else {
            TableLookup->Delete();
        }
    } catch (const EDatabaseError &error) {
        // Brings the table back to browsing after a failed post, so the grid is not left in a
        // half-made edit.
        if (TableLookup->State() != TDataSetState::Browse)
            TableLookup->Cancel();
        Say(error.Message());
    }
}

void TMedsForm::BitBtnOKClick()
{
    // If the pending row cannot be posted, the dialog stays open with it so that the user can
    // correct or cancel it.
    if (TableLookup->Active() && TableLookup->State() != TDataSetState::Browse
        && !DBGrid1->PostRow())
        return;
    FormClose();
    done(QDialog::Accepted);
}

void TMedsForm::BitBtnCancelClick()
{
    if (TableLookup->Active() && TableLookup->State() != TDataSetState::Browse)
        DBGrid1->CancelRow();
    FormClose();
    done(QDialog::Rejected);
}
