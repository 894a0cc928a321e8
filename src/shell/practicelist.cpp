/*
 * Lets the user switch to another practice through a modal list, and hooks that list and the
 * practice window into the program's menu commands. RegisterPracticeForms has to run first, as it
 * ties the command names to the two handlers above it. A pick is opened while the list is still
 * showing, and the outcome travels back through ModalResult. On ResultOpened the command handler
 * refreshes the caption, runs the employee logon and then brings the main window in line with the
 * new practice.
 */
#include "shell/practicelist.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "framework/translation.h"
#include "shell/employeelogonform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"
#include "shell/practiceform.h"
#include "shell/practicerules.h"
#include "shell/selectpracticeform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

TPracticeList::TPracticeList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PracticeList"));
    setWindowTitle(QStringLiteral("Select Practice"));
    StringGrid1 = Named<TStringGrid>(this, "StringGrid1");
    StringGrid1->setColumnCount(2);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNew);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(buttons);
    resize(420, 320);

    connect(BitBtnOK, &QPushButton::clicked, this, &TPracticeList::BitBtnOKClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TPracticeList::BitBtnNewClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TPracticeList::BitBtnCancelClick);
    // The signal's row and column are dropped; the slot reads the current row, which the
    // double-click has already set.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &TPracticeList::BitBtnOKClick);
}

// Returns ResultOpened once a practice was opened or created, otherwise 0. Closing the dialog with
// Escape bypasses Finish, so the 0 set at the start is what the caller gets.
int TPracticeList::ShowModal()
{
    ModalResult = 0;
    // Enter picks the practice here.
    const bool enterAsTab = EnterAsTab;
    EnterAsTab = false;
    ListPracticeRows();
    ExecModalDialog(*this);
    EnterAsTab = enterAsTab;
    // The practice now open decides how Enter behaves, so its TRAP_CR overrides the value just
    // restored. The restored value stands only when Firm is closed or has no record.
    if (FileForm && FileForm->Firm->Active() && FileForm->Firm->HasRecord())
        EnterAsTab = FileForm->Firm->FieldByName(QStringLiteral("TRAP_CR")).AsBoolean();
    return ModalResult;
}

// Refills the grid on each showing. Without a database, or after a read error has been reported,
// the grid ends up with no rows and OK does nothing.
void TPracticeList::ListPracticeRows()
{
    StringGrid1->setHorizontalHeaderLabels(
        {TranslateText(QStringLiteral("Practice Code")), TranslateText(QStringLiteral("Name"))});
    QList<TListedPractice> practices;
    if (FileForm && FileForm->Database()) {
        try {
            practices = ListPractices(*FileForm->Database(), DemoMode);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
    StringGrid1->setRowCount(int(practices.size()));
    for (int row = 0; row < practices.size(); ++row) {
        StringGrid1->setItem(row, 0, new QTableWidgetItem(practices[row].Code));
        StringGrid1->setItem(row, 1, new QTableWidgetItem(practices[row].Name));
    }
    StringGrid1->setColumnWidth(0, 100);
    // The name column takes what the code column leaves: a 400 pixel viewport gives 400 - 100 - 2
    // = 298. Above ten rows the scroll bar's width is taken off too, and the result never drops
    // below 100.
    int nameWidth = StringGrid1->viewport()->width() - StringGrid1->columnWidth(0) - 2;
    if (practices.size() > 10)
        nameWidth -= StringGrid1->verticalScrollBar()->sizeHint().width();
    StringGrid1->setColumnWidth(1, qMax(nameWidth, 100));
    // Selecting the first row lets Enter work at once.
    if (!practices.isEmpty())
        StringGrid1->setCurrentCell(0, 0);
    StringGrid1->setFocus();
}

// A failed open leaves the list up so that another row can be tried.
void TPracticeList::BitBtnOKClick()
{
    const int row = StringGrid1->currentRow();
    const QTableWidgetItem *code = row >= 0 ? StringGrid1->item(row, 0) : nullptr;
    if (!code || !FileForm)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = OpenPractice(*FileForm, code->text(), true);
    QApplication::restoreOverrideCursor();
    if (opened)
        Finish(ResultOpened);
}

// Closes the list whatever the outcome; backing out of the creation window counts as cancelling
// here too.
void TPracticeList::BitBtnNewClick()
{
    auto select = FreshLocalisedWindow<TSelectPracticeForm>(this);
    const int result = select->ShowModal();
    select.Reset();
    Finish(result == TSelectPracticeForm::ResultCreated ? ResultOpened : 0);
}

void TPracticeList::BitBtnCancelClick()
{
    Finish(0);
}

void TPracticeList::Finish(int result)
{
    // Set before done(), which ends the modal loop that ShowModal is waiting in.
    ModalResult = result;
    done(result == ResultOpened ? QDialog::Accepted : QDialog::Rejected);
}

void TPracticeList::keyPressEvent(QKeyEvent *event)
{
    // Handled before QDialog sees the key, since its own handling would click the default button,
    // which need not be OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BitBtnOKClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

void OpenPracticeInformation()
{
    EnsureRegisteredForm(30);
    if (PracticeForm)
        PracticeForm->FormSetup();
}

void OpenAnotherPractice()
{
    auto list = FreshLocalisedWindow<TPracticeList>();
    const int result = list->ShowModal();
    list.Reset();
    if (result != TPracticeList::ResultOpened || !FileForm)
        return;
    // Done ahead of the logon so that the caption is also right when the practice has no employees
    // and the function returns early.
    SetMainCaption();
    TTable &employee = *FileForm->Employee;
    if (!employee.Active() || employee.IsEmpty())
        return;
    if (EmployeeLogonForm) {
        // The logon window is reused, so entries from the previous practice are wiped first.
        for (TMaskEdit *edit : {EmployeeLogonForm->MaskEditCode,
                                EmployeeLogonForm->MaskEditPassword,
                                EmployeeLogonForm->MaskEditLocation})
            edit->clear();
        EmployeeLogonForm->ShowModal();
    }
    if (MainForm) {
        // Follows the logon, since the rights to apply depend on who is now logged on.
        MainForm->SetSecurity();
        MainForm->SetMainCaption();
        MainForm->RunCommand(QStringLiteral("MenuAppointments"));
    }
}

} // namespace

void RegisterPracticeForms()
{
    // Only the factory is stored here; the window is built when form 30 is first asked for.
    RegisterFormFactory(30, [] { return CreateLocalisedForm(PracticeForm); });
    RegisterCommandAction(QStringLiteral("MenuPracticeFile"), OpenPracticeInformation);
    RegisterCommandAction(QStringLiteral("MenuOpenPractice"), OpenAnotherPractice);
}
