/*
 * Shows the deposits in a modal list, narrows them as the user types, and hands back what to do
 * next. TableDeposit is the list's own cursor: ApplyDepositFind sets its index and range,
 * DataSource1 reads its rows, and a proxy model puts names in place of codes for the grid.
 * FormShow must open the table before a find can work. New, Edit and Cancel leave through Finish,
 * which records the choice, closes the table and restores EnterAsTab; Delete stays in the list.
 */
#include "billing/depositform.h"

#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dialogseam.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/dbgrid.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace billing;


namespace {

constexpr int PayorColumn = 2;
constexpr int PatientColumn = 3;
constexpr int ElectronicColumn = 6;

// The "Patient Name" column: the name of the patient the deposit names, when on file; the
// "Payor" column of a check posted from a remittance, which keeps its payer's code: the
// insurer's company. One cursor of each serves every cell: painting asks for names row by
// row, again on every repaint.
class TPatientNameModel : public QIdentityProxyModel
{
public:
    TPatientNameModel(QAbstractItemModel *source, QObject *parent) : QIdentityProxyModel(parent)
    {
        setSourceModel(source);
    }

    // Changes the display text alone; other roles pass through, so the edit value is still the
    // stored code.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        if (index.column() == PatientColumn)
            return PatientName(QIdentityProxyModel::data(index, role).toString().trimmed());
        // The hidden ELECTRONIC field of the same row decides whether the payor is a code to look
        // up or a text to show as it stands.
        if (index.column() == PayorColumn
            && QIdentityProxyModel::data(index.siblingAtColumn(ElectronicColumn), Qt::EditRole)
                   .toBool())
            return PayorName(QIdentityProxyModel::data(index, role).toString().trimmed());
        return QIdentityProxyModel::data(index, role);
    }

private:
    // Falls back to the code itself when there is no FileForm, the contact is not on file or its
    // company is blank, so the cell still names the payer.
    QString PayorName(const QString &code) const
    {
        if (!FileForm || code.isEmpty())
            return code;
        // Opened at the first lookup and then kept. It is a separate cursor, so the FindKey below
        // does not move the shared Contact table.
        if (!m_contacts) {
            m_contacts = std::make_unique<TTable>(FileForm->Contact->Database());
            m_contacts->SetTableName(FileForm->Contact->TableName());
            m_contacts->SetIndexName(QStringLiteral("CODE"));
            m_contacts->Open();
        }
        if (!m_contacts->FindKey({code}))
            return code;
        const QString company = Text(*m_contacts, "COMPANY");
        return company.isEmpty() ? code : company;
    }

    // Unlike PayorName, an unknown code gives an empty cell. A patient on file reads as last name,
    // comma, first name, middle name.
    QString PatientName(const QString &code) const
    {
        if (!FileForm || code.isEmpty())
            return {};
        if (!m_patients) {
            m_patients = std::make_unique<TTable>(FileForm->Patient->Database());
            m_patients->SetTableName(FileForm->Patient->TableName());
            m_patients->SetIndexName(QStringLiteral("CODE"));
            m_patients->Open();
        }
        TTable &patients = *m_patients;
        if (!patients.FindKey({code}))
            return {};
        return Text(patients, "LASTNAME") + QStringLiteral(", ") + Text(patients, "FIRSTNAME")
               + u' ' + Text(patients, "MIDDLE");
    }

    // Mutable because data() is const, yet opens these tables when the first name is asked for.
    mutable std::unique_ptr<TTable> m_patients;
    mutable std::unique_ptr<TTable> m_contacts;
};

} // namespace

// Sets the index before the range, since the range values are keys of that index, and ends on the
// first row found. It changes the cursor alone; the caller has to reload the model for the grid to
// show it.
void ApplyDepositFind(TTable &deposits, int sort, const QString &text)
{
    if (sort == 0) {
        deposits.SetIndexName(QStringLiteral("DATE"));
        const QString trimmed = text.trimmed();
        // A half-typed date is no error: the whole list stays until ten characters form a valid
        // date.
        if (text != BlankDate && trimmed.size() == 10 && IsValidDateText(trimmed)) {
            const QDate date = ShortTextToDate(trimmed);
            deposits.SetRange({date}, {date});
        } else {
            deposits.CancelRange();
        }
    } else {
        deposits.SetIndexName(sort == 1 ? QStringLiteral("PAYOR") : QStringLiteral("PATIENT"));
        const QString key = text.trimmed().toUpper();
        // Typing "smi" gives the range SMI to SMIzzz, which takes in SMITH. The stored payor is
        // searched, not the company name the grid may show for it.
        deposits.SetRange({key}, {key + QStringLiteral("zzz")});
    }
    deposits.First();
}

TDepositForm::TDepositForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DepositForm"));
    setWindowTitle(TranslateText(QStringLiteral("Deposit List")));
    TableDeposit = new TTable(nullptr, this);
    TableDeposit->setObjectName(QStringLiteral("TableDeposit"));
    DataSource1 = new TTableModel(
        TableDeposit,
        {"DATE", "CHECK_NO", "PAYOR", "PATIENT", "PAYMENT", "UNAPPLIED", "ELECTRONIC"}, this);
    const char *const titles[] = {"Date", "Check No.", "Payor", "Patient Name", "Payment",
                                  "Unapplied"};
    // Six titles for seven fields: ELECTRONIC is hidden and needs none.
    for (int column = 0; column < 6; ++column)
        DataSource1->SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));

    auto *layout = new QVBoxLayout(this);
    auto *find = new QHBoxLayout;
    layout->addLayout(find);
    auto *sortLabel = new QLabel(TranslateText(QStringLiteral("&Sort by:")), this);
    ComboBoxSort = new QComboBox(this);
    ComboBoxSort->setObjectName(QStringLiteral("ComboBoxSort"));
    ComboBoxSort->addItems({TranslateText(QStringLiteral("Deposit Date")),
                            TranslateText(QStringLiteral("Payor")),
                            TranslateText(QStringLiteral("Patient Code"))});
    sortLabel->setBuddy(ComboBoxSort);
    LabelFind = new QLabel(this);
    LabelFind->setObjectName(QStringLiteral("LabelFind"));
    EditFind = new TMaskEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    LabelFind->setBuddy(EditFind);
    find->addWidget(sortLabel);
    find->addWidget(ComboBoxSort);
    find->addWidget(LabelFind);
    find->addWidget(EditFind, 1);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(new TPatientNameModel(DataSource1, this));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->SetColumnCurrency(4, true);
    DBGrid1->SetColumnCurrency(5, true);
    // Read for the Payor column only, also after the list is filled anew (a reset shows
    // every column again).
    DBGrid1->setColumnHidden(ElectronicColumn, true);
    connect(DBGrid1->model(), &QAbstractItemModel::modelReset, DBGrid1,
            [this] { DBGrid1->setColumnHidden(ElectronicColumn, true); });
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch();
    BitBtnNew = button("BitBtnNew", "&New");
    BitBtnEdit = button("BitBtnEdit", "&Edit");
    BitBtnDelete = button("BitBtnDelete", "&Delete");
    BitBtnCancel = button("BitBtnCancel", "&Cancel");
    connect(BitBtnNew, &QPushButton::clicked, this, [this] { BitBtnNewClick(); });
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(); });
    connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    // activated and textEdited answer to the user alone, so setting the sort or the text from code
    // starts no search. FormShow and ComboBoxSortChange therefore call the next handler
    // themselves.
    connect(ComboBoxSort, &QComboBox::activated, this, [this] { ComboBoxSortChange(); });
    connect(EditFind, &QLineEdit::textEdited, this, [this] { EditFindChange(); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { BitBtnEditClick(); });
    // The proxy keeps the row order, so a grid row number is also DataSource1's. This keeps the
    // table on the row that Edit and Delete act on.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { DataSource1->MoveCursorTo(current.row()); });
}

TDepositForm::~TDepositForm() = default;

int TDepositForm::ShowModal()
{
    FormShow();
    ExecModalDialog(*this);
    // Finish clears m_shown. If it is still set, the dialog ended by another way and the table has
    // yet to be closed.
    if (m_shown)
        Finish(Choice);
    return Choice;
}

void TDepositForm::FormShow()
{
    Choice = 0;
    // Off while the list is up; Finish sets it again from the firm's TRAP_CR.
    EnterAsTab = false;
    TableDeposit->Close();
    // The list works on its own cursor with the shared table's settings, so its index, ranges and
    // moves leave the shared Deposit table where it was.
    CloneTableSettings(*TableDeposit, *PracticeData().Deposit);
    TableDeposit->SetIndexName(QStringLiteral("DATE"));
    TableDeposit->Open();
    m_shown = true;
    ComboBoxSort->setCurrentIndex(0);
    ComboBoxSortChange();
}

void TDepositForm::ComboBoxSortChange()
{
    const int sort = std::max(ComboBoxSort->currentIndex(), 0);
    const char *const labels[] = {"&Find Deposit Date:", "&Find Payor:", "&Find Patient:"};
    LabelFind->setText(TranslateText(QLatin1String(labels[sort])));
    // Read before the mask changes, which may alter it. Under the date mask just a text of ten
    // characters, the length of a full date, is put back; the other sorts have no mask and take
    // back whatever stood there.
    const QString text = EditFind->text();
    EditFind->SetEditMask(sort == 0 ? QStringLiteral("!##/##/####;1; ") : QString());
    if (sort != 0 || text.trimmed().size() == 10)
        EditFind->setText(text);
    EditFindChange();
    EditFind->setFocus();
}

void TDepositForm::EditFindChange()
{
    if (!TableDeposit->Active())
        return;
    ApplyDepositFind(*TableDeposit, std::max(ComboBoxSort->currentIndex(), 0), EditFind->text());
    DataSource1->Reload();
}

void TDepositForm::Finish(int choice)
{
    Choice = choice;
    // Cleared first, so that ShowModal does not finish a second time after the dialog ends.
    m_shown = false;
    TableDeposit->Close();
    TTable &firm = *PracticeData().Firm;
    if (firm.Active())
        EnterAsTab = Field(firm, "TRAP_CR").AsBoolean();
    QDialog::done(choice == 3 ? QDialog::Rejected : QDialog::Accepted);
}

void TDepositForm::BitBtnNewClick()
{
    Finish(1);
}

void TDepositForm::BitBtnEditClick()
{
    if (!TableDeposit->Active() || !TableDeposit->HasRecord())
        return;
    // Taken before Finish closes the table, after which there is no current record to number.
    ChosenRecNo = TableDeposit->RecNo();
    Finish(2);
}

void TDepositForm::BitBtnCancelClick()
{
    Finish(3);
}

void TDepositForm::BitBtnDeleteClick()
{
    if (!TableDeposit->Active() || !TableDeposit->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete deposit?"), mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    try {
        // An EAbort stops the delete without a message, while a database error is shown. The list
        // is read anew in both cases.
        TableDeposit->Delete();
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    DataSource1->Reload();
}
