/*
 * Lists the family of the current patient and lets the user open a member, copy the address to the
 * family or start a new member. LoadPage reads the family from the patient's CLIENTTYPE and CLIENT
 * and fills m_members and the grid together, so grid row n stands for member n - 1. The three
 * button actions go through PostPending and stop when the patient's open edits cannot be stored.
 * PostPatient, ShowPatient and NewPatient are optional callbacks; where one is unset, the page
 * works on the patient table directly.
 */
#include "patients/patientfamilypage.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/gridpainter.h"
#include "framework/messagedlg.h"
#include "framework/contactlist.h"
#include "framework/standinform.h"
#include "framework/stringgrid.h"
#include "patients/guarantorform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The headings, the cells array in LoadPage and BalanceColumn share one column order; a column
// added or moved has to change in each of them.
constexpr int FamilyColumns = 7;
constexpr int BalanceColumn = 6;
constexpr int CellOffset = 2;

const char *const FamilyHeaders[FamilyColumns] = {
    "Code", "Patient Name", "Record Type", "Birth Date", "Age", "Sex", "Patient Balance"};

} // namespace

TPatientFamilyPage::TPatientFamilyPage(QWidget *parent) : TPatientPage(parent)
{
    setObjectName(QStringLiteral("PatientFamilyPage"));
    // The headings are ordinary cells in row 0, the grid's own headers being hidden. Members
    // therefore start at row 1.
    StringGridFamily = new TStringGrid(1, FamilyColumns, this);
    StringGridFamily->setObjectName(QStringLiteral("StringGridFamily"));
    StringGridFamily->horizontalHeader()->hide();
    StringGridFamily->verticalHeader()->hide();
    StringGridFamily->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridFamily->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridFamily->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridFamily->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < FamilyColumns; ++column)
        StringGridFamily->setItem(
            0, column, new QTableWidgetItem(TranslateText(QLatin1String(FamilyHeaders[column]))));
    auto *grid = StringGridFamily;
    grid->setItemDelegate(new TGridCellDelegate(
        grid, [grid](QPainter &painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index) {
            DrawStringGridCell(*grid, painter, option.rect, option.state, index.row(), -1);
            // The text is inset by 2 pixels at the left, top and right but not at the bottom: a
            // cell of 100 by 20 leaves 96 by 18 for it.
            const QRect text = option.rect.adjusted(CellOffset, CellOffset, -CellOffset, 0);
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
            if (index.row() == 0)
                align = Qt::AlignHCenter | Qt::AlignTop;
            else if (index.column() == BalanceColumn)
                align = Qt::AlignRight | Qt::AlignTop;
            // The painter is shared with the cells drawn next, so the clip and pen set here must
            // be undone by the restore.
            painter.save();
            painter.setClipRect(option.rect);
            const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
            painter.setPen(grid->palette().color(
                selected ? QPalette::HighlightedText
                         : (index.row() == 0 ? QPalette::ButtonText : QPalette::Text)));
            painter.drawText(text, align, index.data().toString());
            painter.restore();
        }));
    // A double click on the headings arrives here too; the row check in BitBtnZoomClick turns it
    // away.
    connect(StringGridFamily, &QTableWidget::cellDoubleClicked, this,
            [this] { BitBtnZoomClick(); });

    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    BitBtnZoom = button("BitBtnZoom", "&Zoom");
    BitBtnUpdateAddress = button("BitBtnUpdateAddress", "Update A&ddress");
    BitBtnNewMember = button("BitBtnNewMember", "&New Member");
    connect(BitBtnZoom, &QPushButton::clicked, this, &TPatientFamilyPage::BitBtnZoomClick);
    connect(BitBtnUpdateAddress, &QPushButton::clicked, this,
            &TPatientFamilyPage::BitBtnUpdateAddressClick);
    connect(BitBtnNewMember, &QPushButton::clicked, this,
            &TPatientFamilyPage::BitBtnNewMemberClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnZoom);
    buttons->addWidget(BitBtnUpdateAddress);
    buttons->addWidget(BitBtnNewMember);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StringGridFamily, 1);
    layout->addLayout(buttons);
}

void TPatientFamilyPage::AttachPatient(TTable *patient)
{
    m_patient = patient;
}

void TPatientFamilyPage::LoadPage()
{
    // Keeps the heading row and drops the members. The list is emptied along with it, so an early
    // return below leaves both without members.
    StringGridFamily->setRowCount(1);
    m_members.clear();
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return;
    const QString kind = m_patient->FieldByName(QStringLiteral("CLIENTTYPE")).AsString();
    const QString client = m_patient->FieldByName(QStringLiteral("CLIENT")).AsString();
    try {
        m_members = ReadFamily(kind, client, Today());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    for (const TFamilyMember &member : m_members) {
        // The row count before the insertion is the index of the new row, so the first member
        // lands in row 1.
        const int row = StringGridFamily->rowCount();
        StringGridFamily->insertRow(row);
        const QString cells[FamilyColumns] = {member.Code,      member.Name, member.RecordType,
                                              member.BirthDate, member.Age,  member.Sex,
                                              member.Balance};
        for (int column = 0; column < FamilyColumns; ++column)
            StringGridFamily->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    if (StringGridFamily->rowCount() > 1)
        StringGridFamily->setCurrentCell(1, 0);
}

// Answers true when nothing is left unsaved, either because the table was only browsing or because
// the post worked. An EAbort gives false without a message, being the silent way to stop an
// operation.
bool TPatientFamilyPage::PostPending()
{
    if (PostPatient)
        return PostPatient();
    if (!m_patient || m_patient->State() == TDataSetState::Browse)
        return true;
    try {
        m_patient->Post();
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EAbort &) {
    }
    return false;
}

void TPatientFamilyPage::BitBtnZoomClick()
{
    if (!PostPending())
        return;
    // Read after posting, so that the row fits whatever the grid holds once the callback has run.
    const int row = StringGridFamily->currentRow();
    // With three members, rows 1 to 3 pass; the heading row 0 and the -1 of a grid without a
    // current cell do not.
    if (row < 1 || row > m_members.size())
        return;
    // A copy, not a reference: showing another patient may lead back to LoadPage, which empties
    // m_members while the code is still in use.
    const TFamilyMember member = m_members.at(row - 1);
    if (member.Guarantor) {
        ZoomGuarantor(member.Code);
        return;
    }
    if (ShowPatient) {
        ShowPatient(member.Code);
        return;
    }
    if (m_patient) {
        // FindKey searches the active index, so CODE must be chosen first. The patient table stays
        // on that index afterwards.
        m_patient->SetIndexName(QStringLiteral("CODE"));
        m_patient->FindKey({member.Code.trimmed()});
    }
}

// Finds the account holder with a local cursor, so the shared Contact table keeps its position,
// then opens the window that suits the record's TYPE. A code that is not found ends the call
// without a message.
void TPatientFamilyPage::ZoomGuarantor(const QString &code)
{
    TTable contact;
    CloneTableSettings(contact, *FileForm->Contact);
    contact.SetIndexName(QStringLiteral("CODE"));
    contact.Open();
    if (!contact.FindKey({code.trimmed()}))
        return;
    // A contact of another type kept as the account holder is kept in the address file.
    const bool guarantor =
        contact.FieldByName(QStringLiteral("TYPE")).AsString().trimmed() == u"G";
    // TYPE "G" opens form 96; another type, a blank one included, opens form 7.
    const int number = guarantor ? 96 : 7;
    const qint64 recno = contact.RecNo();
    EnsureRegisteredForm(number);
    QWidget *window = RegisteredForm(number);
    if (auto *standIn = qobject_cast<TStandInForm *>(window)) {
        standIn->FormSetup();
        return;
    }
    if (auto *guarantorFile = qobject_cast<TGuarantorForm *>(window))
        guarantorFile->FormSetup();
    else if (window && window->metaObject()->indexOfMethod("FormSetup()") >= 0)
        QMetaObject::invokeMethod(window, "FormSetup");
    // Done after FormSetup, so that the setup cannot move the window off the record asked for.
    if (auto *detail = dynamic_cast<TContactDetail *>(window))
        detail->GotoContactRecord(recno);
    if (window) {
        window->show();
        window->raise();
    }
}

void TPatientFamilyPage::BitBtnUpdateAddressClick()
{
    // Posting comes before the question, so the name shown and the address passed on are those of
    // the stored record.
    if (!m_patient || !m_patient->HasRecord() || !PostPending())
        return;
    const QString question = UpdateAddressQuestion(
        m_patient->FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
        m_patient->FieldByName(QStringLiteral("LASTNAME")).AsString());
    if (TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    TAddressUpdateResult result;
    try {
        result = UpdateFamilyAddresses(*m_patient);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    const QString report = AddressUpdateReport(result);
    // An empty report means there is nothing to tell; the list is reloaded either way.
    if (!report.isEmpty())
        TranslatedMessageDlg(report, mtWarning, mbOK);
    LoadPage();
}

void TPatientFamilyPage::BitBtnNewMemberClick()
{
    if (!m_patient || !m_patient->HasRecord() || !PostPending())
        return;
    // Taken after posting and before the insert, while the cursor still stands on the existing
    // member; the new record could not lead back to it.
    const qint64 memberRecno = m_patient->RecNo();
    try {
        if (NewPatient)
            NewPatient(memberRecno);
        else
            m_patient->Insert();
        // The callback may come back without having started a record. Copying then would overwrite
        // the fields of an existing patient.
        if (m_patient->State() != TDataSetState::Insert)
            return;
        // Read the member again from the stored row: the patient file may have moved or
        // refreshed its own cursor while it started the new record.
        TTable member;
        CloneTableSettings(member, *FileForm->Patient);
        member.Open();
        if (!member.GotoRecord(memberRecno))
            return;
        CopyNewMemberFields(member, *m_patient);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    } catch (const EAbort &) {
        return;
    }
    // Reached only when the fields were copied, since the failures and refusals above have already
    // returned.
    if (PatientChanged)
        PatientChanged();
}
