/*
 * Lets the user build a list of employee codes by copying them from a grid of selectable employees
 * into a second grid, and choose between booking one or all of them. ShowModal drives it: FormShow
 * fills the grids from Table1 and ResourceList, the buttons between the grids change only the rows
 * of the second one, and OK alone writes them back to ResourceList. ResourceList and RootEmployee
 * have to be set before ShowModal. The result is Choice, 13 after OK and 0 otherwise.
 */
#include "schedule/multischeduleform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "schedule/schedulefields.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

const char *const RootEmployeeText = "Cannot delete root employee.";

using namespace ScheduleFields;

TMultiScheduleForm::TMultiScheduleForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MultiScheduleForm"));
    setWindowTitle(QStringLiteral("Select Multiple Resources"));
    CloneTableSettings(Table1, *PracticeData().Employee);
    Table1.SetIndexName(QStringLiteral("EMPLOYEE"));
    // The filter belongs to this clone alone and decides what the left grid offers. Codes already
    // in ResourceList are not checked against it.
    Table1.SetFilter(QStringLiteral("SCHEDULE = TRUE AND (PILOT_STAT = NULL OR PILOT_STAT <> 2)"));
    Table1.SetFiltered(true);

    // Both grids get the same shape because the handlers rely on it: column 0 holds the code and
    // is read back as data, column 1 is for display only.
    auto grid = [this](const char *name) {
        auto *table = Named<TStringGrid>(this, name);
        table->setColumnCount(2);
        table->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Title")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        return table;
    };
    DBGrid1 = grid("DBGrid1");
    StringGrid1 = grid("StringGrid1");
    BitBtnAdd = NamedButton(this, "BitBtnAdd", QStringLiteral("&Add"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("<       &Delete"));
    BitBtnAddAll = NamedButton(this, "BitBtnAddAll", QStringLiteral(">>     Add A&ll"));
    BitBtnClearAll = NamedButton(this, "BitBtnClearAll", QStringLiteral("<<    Clea&r All"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    RadioGroup1 = Named<QGroupBox>(this, "RadioGroup1");
    RadioBookOne = new QRadioButton(
        QStringLiteral("&Book One - find first available from selected resources"), RadioGroup1);
    RadioBookAll = new QRadioButton(
        QStringLiteral("Boo&k All - find first available for all selected resources"),
        RadioGroup1);
    auto *radios = new QHBoxLayout(RadioGroup1);
    radios->addWidget(RadioBookOne);
    radios->addWidget(RadioBookAll);
    // Set only on construction, so the user's choice is still there when the same form is shown
    // again.
    RadioBookOne->setChecked(true);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton *button : {BitBtnAdd, BitBtnDelete, BitBtnAddAll, BitBtnClearAll})
        middle->addWidget(button);
    middle->addStretch();
    auto *grids = new QHBoxLayout;
    grids->addWidget(DBGrid1);
    grids->addLayout(middle);
    grids->addWidget(StringGrid1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addWidget(RadioGroup1);
    layout->addLayout(buttons);

    connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
    // The clicked position is dropped: the double click has already made its row current, and
    // BitBtnAddClick goes by the current row.
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { BitBtnAddClick(); });
    connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
    connect(BitBtnAddAll, &QPushButton::clicked, this, [this] { BitBtnAddAllClick(); });
    connect(BitBtnClearAll, &QPushButton::clicked, this, [this] { BitBtnClearAllClick(); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
}

TMultiScheduleForm::~TMultiScheduleForm()
{
    // An exception leaving a destructor would end the program. ShowModal has normally closed the
    // table by now; this covers a form destroyed without getting that far.
    try {
        FormClose();
    } catch (const std::exception &) {
        // The clone closes with the connection anyway.
    }
}

bool TMultiScheduleForm::BookOne() const
{
    return RadioBookOne->isChecked();
}

// Opens a clone of its own on each call, so Table1 keeps its position and codes hidden by its
// filter can still be found. Filling the list costs one such open per row. An unknown code gives
// an empty title.
QString TMultiScheduleForm::TitleOf(const QString &code)
{
    TTable employees;
    CloneTableSettings(employees, *PracticeData().Employee);
    employees.SetIndexName(QStringLiteral("EMPLOYEE"));
    employees.Open();
    return employees.FindKey({code}) ? Text(employees, "TITLE") : QString();
}

void TMultiScheduleForm::FillEmployees()
{
    // Entry n of m_records is the record number behind grid row n, so the two are emptied and
    // refilled together.
    m_records.clear();
    DBGrid1->setRowCount(0);
    for (Table1.First(); !Table1.Eof(); Table1.Next()) {
        const int row = DBGrid1->rowCount();
        DBGrid1->insertRow(row);
        DBGrid1->setItem(row, 0, new QTableWidgetItem(Text(Table1, "EMPLOYEE")));
        DBGrid1->setItem(row, 1, new QTableWidgetItem(Text(Table1, "TITLE")));
        m_records.push_back(Table1.RecNo());
    }
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentCell(0, 0);
}

// Does not look for duplicates; BitBtnAddClick does so before calling. The new row becomes
// current, so a following Delete acts on it.
void TMultiScheduleForm::AppendRow(const QString &code)
{
    int row = StringGrid1->rowCount();
    // A blank single row is reused.
    if (row == 1 && Codes().value(0).isEmpty())
        row = 0;
    else
        StringGrid1->insertRow(row);
    StringGrid1->setItem(row, 0, new QTableWidgetItem(code));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(TitleOf(code)));
    StringGrid1->setCurrentCell(row, 0);
}

void TMultiScheduleForm::FormShow()
{
    adjustSize();
    if (!Table1.Active())
        Table1.Open();
    FillEmployees();
    // Reset on every showing, so that closing the window by Escape or its frame counts as a
    // cancel.
    Choice = 0;
    StringGrid1->setRowCount(0);
    // A list written by BitBtnOKClick ends in a comma, so the split yields an empty last part,
    // which is skipped.
    for (const QString &code : ResourceList.split(u','))
        if (!code.trimmed().isEmpty())
            AppendRow(code.trimmed());
    // An empty list still shows one blank row, the one AppendRow later reuses.
    if (StringGrid1->rowCount() == 0)
        StringGrid1->setRowCount(1);
}

void TMultiScheduleForm::FormClose()
{
    if (Table1.Active())
        Table1.Close();
}

int TMultiScheduleForm::ShowModal()
{
    FormShow();
    ExecModalDialog(*this);
    FormClose();
    return Choice;
}

// Returns one string per row, blank rows included, so that a position in the result is also a grid
// row. BitBtnDeleteClick depends on this.
QStringList TMultiScheduleForm::Codes() const
{
    QStringList codes;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem *item = StringGrid1->item(r, 0);
        codes << (item ? item->text().trimmed() : QString());
    }
    return codes;
}

void TMultiScheduleForm::BitBtnAddClick()
{
    const int current = DBGrid1->currentRow();
    if (current < 0 || current >= DBGrid1->rowCount())
        return;
    const QString code = DBGrid1->item(current, 0)->text().trimmed();
    if (!Codes().contains(code))
        AppendRow(code);
    // Moves on even when the code was already listed, so repeated clicks walk down the employees
    // and stop at the last.
    if (current + 1 < DBGrid1->rowCount())
        DBGrid1->setCurrentCell(current + 1, 0);
}

void TMultiScheduleForm::BitBtnDeleteClick()
{
    const int row = StringGrid1->currentRow();
    if (row < 0 || row >= StringGrid1->rowCount())
        return;
    // Comes before the single-row case below, so the root employee's row cannot be blanked either.
    if (Codes().value(row) == RootEmployee.trimmed()) {
        TranslatedMessageDlg(QString::fromLatin1(RootEmployeeText), mtError, mbOK);
        return;
    }
    // The last row is emptied, not removed. AppendRow then reuses it, and BitBtnOKClick skips it.
    if (StringGrid1->rowCount() == 1) {
        StringGrid1->setItem(0, 0, new QTableWidgetItem(QString()));
        StringGrid1->setItem(0, 1, new QTableWidgetItem(QString()));
        return;
    }
    StringGrid1->removeRow(row);
}

// Replaces the list instead of adding to it: the rows follow the order of the left grid, and
// earlier picks that are not in that grid are dropped.
void TMultiScheduleForm::BitBtnAddAllClick()
{
    StringGrid1->setRowCount(0);
    for (int r = 0; r < DBGrid1->rowCount(); ++r)
        AppendRow(DBGrid1->item(r, 0)->text().trimmed());
}

// Leaves the root employee as the one row, in keeping with the rule that it cannot be deleted, and
// sends the left grid back to its top.
void TMultiScheduleForm::BitBtnClearAllClick()
{
    StringGrid1->setRowCount(0);
    AppendRow(RootEmployee.trimmed());
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentCell(0, 0);
}

void TMultiScheduleForm::BitBtnOKClick()
{
    // Each code is followed by a comma, the last one too: "A" and "B" become "A,B,". A grid with
    // just a blank row gives an empty list.
    QString list;
    for (const QString &code : Codes())
        if (!code.isEmpty())
            list += code + u',';
    ResourceList = list;
    Choice = 13;
    accept();
}

// ResourceList is not touched, so the caller still finds the list it had before.
void TMultiScheduleForm::BitBtnCancelClick()
{
    Choice = 0;
    reject();
}
