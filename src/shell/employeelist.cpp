/*
 * Shows a modal list of employees to search, sort by code or name, and pick, edit or delete from.
 * It works directly on the Employee table of PracticeData(), so its cursor, index and filter are
 * shared with the rest of the program. FormShow therefore sets the filter, order and starting row
 * on each show, and FormClose, reached through done(), puts shared state back. The grid and the
 * table cursor follow each other through signals. A pick leaves by ResultCode and PickedCode,
 * while New and Edit hand the row to the employee form, which has a cursor of its own.
 */
#include "shell/employeelist.h"

#include "data/accessrights.h"
#include "data/employeerules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/clearance.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/listclose.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "shell/employeeform.h"
#include "shell/employeepicker.h"
#include "shell/employeerecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

TEmployeeList *EmployeeList = nullptr;

namespace {

const QString SortSetting = QStringLiteral("LIST0");

// The "Name" column shows the whole name; the stored title may hold only "Dr.". The
// first-name, middle-name and last-name columns it is made of stay hidden.
class TEmployeeNameModel : public TTableModel
{
public:
    using TTableModel::TTableModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        // Only the displayed text of column 1 is composed; other roles and columns come from the
        // base model. The parts are read through the base class too, as calling this override for
        // column 1 would recurse.
        if (role != Qt::DisplayRole || !index.isValid() || index.column() != 1)
            return TTableModel::data(index, role);
        QStringList parts;
        // Blank parts are skipped so no double spaces appear: "Ann", "" and "Lee" give "Ann Lee".
        for (int column = 1; column <= 3; ++column)
            if (const QString part =
                    TTableModel::data(index.siblingAtColumn(column), role).toString().trimmed();
                !part.isEmpty())
                parts << part;
        return parts.join(u' ');
    }
};

} // namespace

TEmployeeList::TEmployeeList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmployeeList"));
    setWindowTitle(QStringLiteral("List Employees"));
    TTable &employee = *PracticeData().Employee;

    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    ButtonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find:"));
    ComboBoxSort = new QComboBox(this);
    ComboBoxSort->setObjectName(QStringLiteral("ComboBoxSort"));
    // The positions of these items must match SortByCode and SortByName, because the current index
    // is compared with those constants and saved as the sort setting.
    ComboBoxSort->addItems({QStringLiteral("Employee Code"), QStringLiteral("Name")});
    ButtonSort = NamedButton(this, "ButtonSort", QStringLiteral("&Sort by:"));
    CheckBoxShowInactive = new QCheckBox(QStringLiteral("Show Inactive"), this);
    CheckBoxShowInactive->setObjectName(QStringLiteral("CheckBoxShowInactive"));

    PanelGrid = new QFrame(this);
    PanelGrid->setObjectName(QStringLiteral("PanelGrid"));
    PanelGrid->setFrameShape(QFrame::StyledPanel);
    DBGrid1 = new QTableView(PanelGrid);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Tab goes on to the buttons; the arrows walk the list.
    DBGrid1->setTabKeyNavigation(false);
    // The field order matters: TEmployeeNameModel joins columns 1 to 3, and hideNameParts hides 2
    // and 3.
    DSEmployee = new TEmployeeNameModel(&employee,
                                        {QStringLiteral("EMPLOYEE"), QStringLiteral("FIRSTNAME"),
                                         QStringLiteral("MIDDLE"), QStringLiteral("LASTNAME")},
                                        this);
    DSEmployee->setObjectName(QStringLiteral("DSEmployee"));
    DSEmployee->SetColumnTitle(0, QStringLiteral("Employee"));
    DSEmployee->SetColumnTitle(1, QStringLiteral("Name"));
    // The model stays off until FormShow enables it; FormClose turns it off again.
    DSEmployee->SetEnabled(false);
    DBGrid1->setModel(DSEmployee);
    const auto hideNameParts = [this] {
        DBGrid1->setColumnHidden(2, true);
        DBGrid1->setColumnHidden(3, true);
    };
    hideNameParts();
    // Hiding is repeated after a model reset, so that the name parts do not reappear if the view
    // rebuilds its columns.
    connect(DSEmployee, &QAbstractItemModel::modelReset, this, hideNameParts);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *top = new QHBoxLayout;
    top->addWidget(ButtonFind);
    top->addWidget(EditFind, 1);
    top->addWidget(ButtonSort);
    top->addWidget(ComboBoxSort);
    auto *gridLayout = new QVBoxLayout(PanelGrid);
    gridLayout->addWidget(DBGrid1);
    auto *edits = new QHBoxLayout;
    edits->addWidget(BitBtnNew);
    edits->addWidget(BitBtnEdit);
    edits->addWidget(BitBtnDelete);
    edits->addStretch();
    gridLayout->addLayout(edits);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBoxShowInactive);
    bottom->addStretch();
    bottom->addWidget(BitBtnOK);
    bottom->addWidget(BitBtnCancel);
    bottom->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PanelGrid, 1);
    layout->addLayout(bottom);
    resize(420, 420);

    const int codeWidth = DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW"));
    DBGrid1->setColumnWidth(0, codeWidth);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    connect(BitBtnOK, &QPushButton::clicked, this, &TEmployeeList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TEmployeeList::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TEmployeeList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TEmployeeList::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TEmployeeList::BitBtnDeleteClick);
    ConnectHelpButton(BitBtnHelp);
    connect(ButtonFind, &QPushButton::clicked, EditFind, [this] { EditFind->setFocus(); });
    connect(ButtonSort, &QPushButton::clicked, ComboBoxSort, [this] { ComboBoxSort->setFocus(); });
    connect(CheckBoxShowInactive, &QCheckBox::clicked, this,
            &TEmployeeList::CheckBoxShowInactiveClick);
    connect(EditFind, &QLineEdit::textChanged, this, &TEmployeeList::EditFindChange);
    // activated comes only from the user's choice, so setCurrentIndex in SelectSortOrder does not
    // lead back into ComboBoxSortChange.
    connect(ComboBoxSort, &QComboBox::activated, this, &TEmployeeList::ComboBoxSortChange);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TEmployeeList::BitBtnOKClick);
    // This has to follow setModel, which gives the view a new selection model.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TEmployeeList::SyncTableToGrid);
    connect(&employee, &TTable::RecordChanged, this, &TEmployeeList::SyncGridToTable);
    connect(DSEmployee, &QAbstractItemModel::modelReset, this, &TEmployeeList::SyncGridToTable);
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

TEmployeeList::~TEmployeeList()
{
    // The picker makes lists of its own, so the global is cleared only when it points to this one.
    if (EmployeeList == this)
        EmployeeList = nullptr;
}

// Returns ResultCode rather than the dialog's own result: ResultPicked after a pick, and 0 after
// Cancel or after leaving for the employee form.
int TEmployeeList::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

// To be called before the list is shown. It also affects closing: FormClose leaves the table's
// index alone when New is hidden.
void TEmployeeList::HideEditButtons()
{
    BitBtnNew->hide();
    BitBtnEdit->hide();
    BitBtnDelete->hide();
}

void TEmployeeList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Starts on the first row, or on the row FindText leads to. The text is tried as a code first and,
// if no code begins with it, as a name. The caller must set FindText before the show, as FormClose
// clears it.
void TEmployeeList::FormShow()
{
    TTable &employee = *PracticeData().Employee;
    const bool mayEdit = HasClearance(TEmployeeRules::EmployeeFeature);
    BitBtnNew->setEnabled(mayEdit);
    BitBtnEdit->setEnabled(mayEdit);
    // EnterAsTab is global, so it is switched off only while the list is open and kept here as
    // FormClose's fallback.
    m_savedEnterAsTab = EnterAsTab;
    EnterAsTab = false;
    DSEmployee->SetEnabled(true);
    ResultCode = 0;
    // A stored value other than SortByName counts as sorting by code.
    const int order = GetEmployeeListSetting(SortSetting) == SortByName ? SortByName : SortByCode;

    {
        // Without the blocker, clearing the text would start a search through EditFindChange
        // before the filter and order are set.
        const QSignalBlocker blocker(EditFind);
        EditFind->clear();
    }
    EditFind->setFocus();
    ApplyShowInactive();

    const QString find = FindText.trimmed().toUpper();
    if (find.isEmpty()) {
        SelectSortOrder(order);
        employee.First();
        return;
    }
    SelectSortOrder(SortByCode);
    FindByCode(find);
    // A nearest search can stop on a row that does not match, so the code must really begin with
    // the text. For "ab", a row "ABEL" is accepted and "ACE" is not.
    if (employee.HasRecord()
        && employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().startsWith(find)) {
        // The record number carries the found row over the change of index.
        const qint64 recno = employee.RecNo();
        SelectSortOrder(order);
        GotoRecordNumber(employee, recno);
        return;
    }
    FindByName(FindText);
    SelectSortOrder(order);
    // The text is entered silently, then searched once, by code or name according to the restored
    // order.
    const QSignalBlocker blocker(EditFind);
    EditFind->setText(FindText);
    EditFindChange();
}

// Accepting, rejecting and closing the window all end here, so FormClose is tied to this one place
// and runs before the dialog goes away.
void TEmployeeList::done(int result)
{
    CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

// The record number is noted before the filter and index change and is used last, so the shared
// cursor ends on the row the user left. EditOnAccept, FindText and CloseBeforeEdit hold for one
// showing only.
void TEmployeeList::FormClose()
{
    TFileForm &data = PracticeData();
    TTable &employee = *data.Employee;
    EditOnAccept = false;
    const qint64 recno = employee.IsEmpty() ? 0 : employee.RecNo();
    // A disabled check box means the caller's filter is in force, and it must outlast the list.
    if (CheckBoxShowInactive->isEnabled()) {
        data.HideInactiveEmployees = false;
        data.SetEmployeeFilter();
    }
    FindText.clear();
    CloseBeforeEdit = nullptr;
    // isHidden() reports the explicit hide() in HideEditButtons, whereas isVisible() would also be
    // false whenever the dialog itself is off screen.
    if (!BitBtnNew->isHidden())
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    DSEmployee->SetEnabled(false);
    GotoRecordNumber(employee, recno);
    // The practice's TRAP_CR field decides the setting; the value saved by FormShow serves only
    // when that field is absent.
    const TField trapCr = data.Firm->FindField(QStringLiteral("TRAP_CR"));
    EnterAsTab = trapCr.IsValid() ? trapCr.AsBoolean() : m_savedEnterAsTab;
    SetEmployeeListSetting(SortSetting, ComboBoxSort->currentIndex());
}

// Also the target of a double click and of the accept key. With EditOnAccept set it opens the
// employee form instead of returning a pick.
void TEmployeeList::BitBtnOKClick()
{
    if (EditOnAccept) {
        BitBtnEditClick();
        return;
    }
    TTable &employee = *PracticeData().Employee;
    if (!employee.HasRecord())
        return;
    // The code and result are stored before done(), since FormClose then works on the same cursor.
    PickedCode = employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString();
    ResultCode = ResultPicked;
    done(QDialog::Accepted);
}

void TEmployeeList::BitBtnCancelClick()
{
    ResultCode = 0;
    done(QDialog::Rejected);
}

void TEmployeeList::BitBtnEditClick()
{
    EditOrNew(false);
}

void TEmployeeList::BitBtnNewClick()
{
    EditOrNew(true);
}

// Closes the list in favour of the employee form. The order counts: clearance, closing the
// caller's window, creating form 6 if needed, FormSetup, and only then a new record or the move to
// the row.
void TEmployeeList::EditOrNew(bool isNew)
{
    TTable &employee = *PracticeData().Employee;
    const qint64 recno = employee.RecNo();
    if (!CheckClearance(TEmployeeRules::EmployeeFeature))
        return;
    // Returns to the noted row, so that the clearance check cannot change which employee is
    // opened.
    GotoRecordNumber(employee, recno);
    if (CloseBeforeEdit)
        CloseBeforeEdit->close();
    EnsureRegisteredForm(6);
    if (EmployeeForm) {
        EmployeeForm->FormSetup();
        // Edit on an empty list starts a new employee, as there is no row to open. Otherwise the
        // record number is what links this cursor to the form's own.
        if (employee.IsEmpty() || isNew)
            EmployeeForm->BitBtnNewClick();
        else
            GotoRecordNumber(*EmployeeForm->TableEmployee, recno);
    }
    done(QDialog::Rejected);
}

// FormShow does not disable this button by clearance, so the right is checked on the click. Any
// answer but Yes keeps the record, and a non-empty text from DeleteEmployeeRecord is shown as the
// reason for refusal.
void TEmployeeList::BitBtnDeleteClick()
{
    if (!CheckClearance(TEmployeeRules::EmployeeFeature))
        return;
    TTable &employee = *PracticeData().Employee;
    if (!employee.HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel) != mrYes)
        return;
    const QString refusal = DeleteEmployeeRecord(employee);
    if (!refusal.isEmpty())
        TranslatedMessageDlg(refusal, mtError, mbOK);
}

void TEmployeeList::CheckBoxShowInactiveClick()
{
    if (CheckBoxShowInactive->isEnabled())
        ApplyShowInactive();
}

// A ticked box gives HideInactiveEmployees = false. A disabled box leaves the caller's filter
// untouched.
void TEmployeeList::ApplyShowInactive()
{
    if (!CheckBoxShowInactive->isEnabled())
        return;
    TFileForm &data = PracticeData();
    data.HideInactiveEmployees = !CheckBoxShowInactive->isChecked();
    data.SetEmployeeFilter();
}

// Keeps the combo box and the table's index in step; a search relies on the index chosen here to
// match its key.
void TEmployeeList::SelectSortOrder(int order)
{
    ComboBoxSort->setCurrentIndex(order);
    PracticeData().Employee->SetIndexName(order == SortByName ? QStringLiteral("NAME")
                                                      : QStringLiteral("EMPLOYEE"));
}

// The search is repeated because the same text has to be looked up under the new index.
void TEmployeeList::ComboBoxSortChange()
{
    SelectSortOrder(ComboBoxSort->currentIndex());
    EditFindChange();
}

void TEmployeeList::EditFindChange()
{
    if (ComboBoxSort->currentIndex() == SortByName)
        FindByName(EditFind->text());
    else
        FindByCode(EditFind->text());
}

void TEmployeeList::FindByCode(const QString &text)
{
    TTable &employee = *PracticeData().Employee;
    SelectSortOrder(SortByCode);
    employee.FindNearest({text.toUpper()});
}

// Splits at commas and white space and uses the first two words, cut to 10 and 5 characters:
// "Featherstone, Jonathan" searches for "FEATHERSTO" and "JONAT". Further words are ignored, and
// an empty text gives a single empty key.
void TEmployeeList::FindByName(const QString &text)
{
    TTable &employee = *PracticeData().Employee;
    SelectSortOrder(SortByName);
    const QStringList parts =
        text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    QVariantList key;
    key << (parts.isEmpty() ? QString() : parts[0].trimmed().left(10).toUpper());
    if (parts.size() > 1)
        key << parts[1].trimmed().left(5).toUpper();
    employee.FindNearest(key);
}

// Runs when the table reports a changed record or the model is reset, so a search that moves the
// cursor also moves the selection.
void TEmployeeList::SyncGridToTable()
{
    m_gridLink.SelectCurrentRow(DBGrid1, DSEmployee);
}

// The opposite direction: the buttons act on the table's current record, so the cursor must follow
// the row selected in the grid.
void TEmployeeList::SyncTableToGrid()
{
    m_gridLink.MoveCursorToGrid(DBGrid1, DSEmployee);
}

bool TEmployeeList::eventFilter(QObject *watched, QEvent *event)
{
    if (ListSearchKey(watched, event, EditFind, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Accept and cancel keys go through the button handlers, so that EditOnAccept and ResultCode are
// respected; other keys fall to QDialog.
void TEmployeeList::keyPressEvent(QKeyEvent *event)
{
    if (!ListDialogKey(event, [this] { BitBtnOKClick(); }, [this] { BitBtnCancelClick(); }))
        QDialog::keyPressEvent(event);
}

// Must run before a form is requested by number: EditOrNew asks for 6, the employee form, while 5
// is this list.
void RegisterEmployeeForms()
{
    RegisterFormFactory(5, [] { return CreateLocalisedForm(EmployeeList); });
    RegisterFormFactory(6, [] { return CreateLocalisedForm(EmployeeForm); });
    SetEmployeePicker([](QWidget *parent, bool keepFilter, QString &code) {
        auto list = FreshLocalisedWindow<TEmployeeList>(parent);
        list->HideEditButtons();
        // Has to be done before ShowModal, because FormShow and FormClose read the enabled state
        // to decide whether the filter is theirs to change.
        if (keepFilter)
            list->CheckBoxShowInactive->setEnabled(false);
        const bool picked = list->ShowModal() == TEmployeeList::ResultPicked;
        if (picked)
            code = list->PickedCode;
        // The code is copied out before this reset, and the caller's variable stays unchanged when
        // nothing was picked.
        list.Reset();
        return picked;
    });
}
