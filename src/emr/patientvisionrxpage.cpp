/*
 * Lists one patient's lens prescriptions in a grid and starts the work done on them: editing,
 * adding, copying, deleting and printing, plus an eye-exam form. LoadPage narrows the TableRx
 * cursor to the patient's code, CheckBoxNonDispensedClick applies the filter, and LoadGrid copies
 * the rows out while m_recnos keeps their record numbers. Choosing a grid row moves the cursor
 * through that list, and the buttons and menu items act on the record under the cursor. Until
 * AttachPatient has supplied a patient table, the patient code is empty.
 */
#include "emr/patientvisionrxpage.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "emr/emrformprivate.h"
#include "emr/patientapptspage.h"
#include "emr/patienttabrules.h"
#include "emr/visionrxwindows.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "framework/translation.h"
#include "patients/patientform.h"
#include "reports/customprintform.h"
#include "schedule/dayprint.h"
#include "shell/standingforms.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

using EMRFormDetail::Field;
using EMRFormDetail::Text;

namespace {

// Upper date bound for the PATIENT index range in LoadPage, late enough to take in any real
// prescription date.
const QDate LastDate(9999, 12, 31);
// Applied while the check box is ticked. The constructor ticks it, so the list starts out
// filtered.
const QString NonDispensedFilter = QStringLiteral("(RX60 = '') or (RX60 = NULL)");
constexpr int MenuItemHeight = 17;
constexpr int MenuGap = 6;

// The error type is the default; a caller passes mtInformation when there was merely nothing to
// act on.
void Refuse(const QString &message, TMsgDlgType type = mtError)
{
    TranslatedMessageDlg(message, type, mbOK);
}

// Layout of the one-row table behind the eye-exam form. Only the Char fields carry a length, the
// rest leave it at 0. PrintExamForm1Click fills PATIENT, DESC, DATE, NOTES and REASON by these
// names and builds its MASTER index on TIME, so a renamed field must be changed there too.
TFieldDefs ExamTableFields()
{
    const auto def = [](const char *name, TFieldKind kind, int length = 0) {
        return TFieldDef{QLatin1String(name), kind, length, 0};
    };
    return {def("DATE", TFieldKind::Integer),        def("TIME", TFieldKind::Integer),
            def("TIME_STR", TFieldKind::Char, 40),   def("DESC", TFieldKind::Char, 80),
            def("PATIENT", TFieldKind::Char, 10),    def("PROCEDURE", TFieldKind::Char, 80),
            def("LENGTH", TFieldKind::Char, 10),     def("LEN_FLAG", TFieldKind::Logical),
            def("NEW_PAT", TFieldKind::Logical),     def("MISSED", TFieldKind::Logical),
            def("CANCEL", TFieldKind::Integer),      def("NOTES", TFieldKind::Memo),
            def("REASON", TFieldKind::Memo)};
}

// The exam tables of this program's open print windows.
QSet<QString> &ExamTablesInUse()
{
    // Created on first use and shared by all pages in the process. A name goes in once its table
    // exists and must come out again when that table is dropped, or it stays barred until the
    // program ends.
    static QSet<QString> names;
    return names;
}

} // namespace

// Builds the controls and connections only. TableRx gets its settings and is opened later, by
// LoadPage.
TPatientVisionRxPage::TPatientVisionRxPage(TPatientForm *form, QWidget *parent)
    : TPatientPage(parent), m_form(form)
{
    setObjectName(QStringLiteral("PatientVisionRxPage"));
    TableRx = new TTable(nullptr, this);
    TableRx->setObjectName(QStringLiteral("TableRx"));

    DBRxGrid = new TStringGrid(0, 5, this);
    DBRxGrid->setObjectName(QStringLiteral("DBRxGrid"));
    DBRxGrid->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Signed"),
                                         QStringLiteral("Date"), QStringLiteral("Expiration"),
                                         QStringLiteral("Notes")});
    DBRxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBRxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBRxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBRxGrid->horizontalHeader()->setStretchLastSection(true);
    CheckBoxNonDispensed = new QCheckBox(QStringLiteral("View Non-Dispensed Orders Only"), this);
    CheckBoxNonDispensed->setObjectName(QStringLiteral("CheckBoxNonDispensed"));
    // setChecked does not emit clicked, so the handler does not run from here; LoadPage calls it
    // itself to put the filter in force.
    CheckBoxNonDispensed->setChecked(true);
    BitBtnRxEdit = new QPushButton(QStringLiteral("E&dit"), this);
    BitBtnRxEdit->setObjectName(QStringLiteral("BitBtnRxEdit"));
    BitBtnRxCurrent = new QPushButton(QStringLiteral("R&x..."), this);
    BitBtnRxCurrent->setObjectName(QStringLiteral("BitBtnRxCurrent"));

    PopupMenuOpto = new QMenu(this);
    PopupMenuOpto->setObjectName(QStringLiteral("PopupMenuOpto"));
    // The page is the connection's context object, so an action cannot call into a page that has
    // been destroyed.
    const auto item = [this](const char *name, const char *caption, auto run) {
        QAction *action = PopupMenuOpto->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    NewLensRxItem = item("NewLensRxItem", "&New Lens Rx", [this] { NewLensRxItemClick(); });
    CopyLensRx1 = item("CopyLensRx1", "Copy &Lens Rx", [this] { CopyLensRx1Click(); });
    NewContactRxItem =
        item("NewContactRxItem", "New &Contact Rx", [this] { NewContactRxItemClick(); });
    DeleteRx1 = item("DeleteRx1", "&Delete Rx", [this] { DeleteRx1Click(); });
    PrintRx1 = item("PrintRx1", "&Print Rx", [this] { PrintRx1Click(); });
    PrintExamForm1 = item("PrintExamForm1", "Print &Exam Form", [this] { PrintExamForm1Click(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxNonDispensed);
    buttons->addStretch();
    buttons->addWidget(BitBtnRxEdit);
    buttons->addWidget(BitBtnRxCurrent);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBRxGrid, 1);
    layout->addLayout(buttons);

    connect(CheckBoxNonDispensed, &QCheckBox::clicked, this,
            &TPatientVisionRxPage::CheckBoxNonDispensedClick);
    connect(BitBtnRxEdit, &QPushButton::clicked, this, &TPatientVisionRxPage::BitBtnRxEditClick);
    connect(BitBtnRxCurrent, &QPushButton::clicked, this,
            &TPatientVisionRxPage::BitBtnRxCurrentClick);
    // Qt drops the row and column arguments the slot does not take. The first press has already
    // made the row current, so the cursor stands on the record to edit.
    connect(DBRxGrid, &QTableWidget::cellDoubleClicked, this,
            &TPatientVisionRxPage::BitBtnRxEditClick);
    // Keeps the table cursor on the chosen row: grid row n is the record numbered m_recnos[n]. Row
    // -1 means no current cell, and m_loading marks changes caused by filling the grid.
    connect(DBRxGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_loading || row < 0 || row >= m_recnos.size())
            return;
        try {
            TableRx->GotoRecord(m_recnos.at(row));
        } catch (const EDatabaseError &error) {
            // Caught here because Qt does not support exceptions passing out through its signal
            // delivery.
            Refuse(error.Message());
        }
    });
}

TPatientVisionRxPage::~TPatientVisionRxPage() = default;

void TPatientVisionRxPage::AttachPatient(TTable *patient)
{
    // Held in a QPointer, which turns null if the table is destroyed first; that is why users of
    // m_patient test it.
    m_patient = patient;
}

QString TPatientVisionRxPage::PatientCode() const
{
    // An empty code stands for no patient table, a closed one, or one without a current record.
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return {};
    return Text(*m_patient, "CODE").trimmed();
}

bool TPatientVisionRxPage::HasRow() const
{
    return TableRx->Active() && TableRx->HasRecord();
}

// Reads the patient's prescriptions afresh; it also runs each time a prescription window opened
// from here goes away.
void TPatientVisionRxPage::LoadPage()
{
    // FileForm holds the Rx table whose settings are cloned, so without it there is nothing to
    // open.
    if (!FileForm)
        return;
    try {
        TableRx->SetFiltered(false);
        if (!TableRx->Active()) {
            CloneTableSettings(*TableRx, *FileForm->Rx);
            TableRx->SetIndexName(QStringLiteral("PATIENT"));
            TableRx->Open();
        }
        // Set again for a table that was already open, because the range keys below are matched
        // against the current index.
        TableRx->SetIndexName(QStringLiteral("PATIENT"));
        const QString code = PatientCode();
        TableRx->Refresh();
        // The lower bound is the code alone and the upper one the code with 9999-12-31, so the
        // range spans the patient's prescriptions whatever their date and stops before the next
        // code.
        TableRx->SetRange({code}, {code, LastDate});
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
    }
    // Runs after an error too. It returns at once if the table never opened; otherwise it filters,
    // goes to the last row and fills the grid.
    CheckBoxNonDispensedClick();
}

void TPatientVisionRxPage::PatientFormClosing()
{
    if (TableRx->Active()) {
        // A record still being edited or inserted is saved before the table closes, not dropped.
        if (TableRx->State() != TDataSetState::Browse)
            TableRx->Post();
        TableRx->Close();
    }
}

void TPatientVisionRxPage::CheckBoxNonDispensedClick()
{
    if (!TableRx->Active())
        return;
    try {
        if (CheckBoxNonDispensed->isChecked()) {
            TableRx->SetFilter(NonDispensedFilter);
            TableRx->SetFiltered(true);
        } else {
            // Filtering goes off before the text is cleared, so an empty expression is never in
            // force.
            TableRx->SetFiltered(false);
            TableRx->SetFilter(QString());
        }
        // Leaves the cursor on the last prescription in index order before the rows are copied to
        // the grid.
        TableRx->Last();
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
    }
    LoadGrid();
}

void TPatientVisionRxPage::LoadGrid()
{
    // Filling the grid can change its current cell. Without the flag the handler would move the
    // cursor while rows are still being read and m_recnos is incomplete.
    m_loading = true;
    // The callback turns one record into five texts, in the order of the header labels. An invalid
    // date gives an empty cell.
    EMRFormDetail::LoadTableRows(DBRxGrid, *TableRx, m_recnos, [](TTable &t) {
        const auto date = [&t](const char *name) {
            const QDate day = Field(t, name).AsDate();
            return day.isValid() ? DateToShortText(day) : QString();
        };
        // A prescription counts as signed when SIG_DATE holds a valid date.
        const bool signedRx = Field(t, "SIG_DATE").AsDate().isValid();
        return QStringList{RxTypeText(Text(t, "TYPE").trimmed()),
                           signedRx ? TranslateText(QStringLiteral("Yes")) : QString(),
                           date("DATE"), date("EXPIRATION"), RxNotesText(Text(t, "NOTES"))};
    });
    m_loading = false;
}

void TPatientVisionRxPage::BitBtnRxEditClick()
{
    if (!HasRow()) {
        Refuse(QStringLiteral("No prescription to edit."), mtInformation);
        return;
    }
    TVisionRxRequest request;
    // Trimmed and upper-cased, so "c " also opens the contact-lens window. Any other type, a blank
    // one included, opens the spectacles window.
    request.Window = Text(*TableRx, "TYPE").trimmed().toUpper() == u"C"
                         ? TVisionRxWindow::ContactLens
                         : TVisionRxWindow::Spectacles;
    request.PatientCode = PatientCode();
    request.RxRecordNumber = TableRx->RecNo();
    OpenRxWindow(request);
}

void TPatientVisionRxPage::OpenRxWindow(const TVisionRxRequest &request)
{
    // The window writes through a cursor of its own, and stays open beside the patient file:
    // the list reads the prescriptions again when it goes, or a new one would show only once
    // another tab had been visited.
    if (QWidget *window = OpenVisionRxWindow(m_form, request))
        connect(window, &QObject::destroyed, this, [this] {
            // PatientFormClosing closes the table, and LoadPage would open it again, so a window
            // that outlives the patient file must not trigger a reload.
            if (TableRx->Active())
                LoadPage();
        });
}

// Works from an assumed item height, not the menu's measured size. With the six actions made in
// the constructor the offset is 6 * 17 + 6 = 108 pixels above the button's top.
QPoint TPatientVisionRxPage::MenuPosition() const
{
    const int items = int(PopupMenuOpto->actions().size());
    return BitBtnRxCurrent->mapToGlobal(QPoint(0, -(items * MenuItemHeight + MenuGap)));
}

void TPatientVisionRxPage::BitBtnRxCurrentClick()
{
    PopupMenuOpto->popup(MenuPosition());
}

// The request carries no record number, which sets a new prescription apart from an edit.
void TPatientVisionRxPage::NewLensRxItemClick()
{
    TVisionRxRequest request;
    request.Window = TVisionRxWindow::Spectacles;
    request.PatientCode = PatientCode();
    OpenRxWindow(request);
}

void TPatientVisionRxPage::NewContactRxItemClick()
{
    TVisionRxRequest request;
    request.Window = TVisionRxWindow::ContactLens;
    request.PatientCode = PatientCode();
    OpenRxWindow(request);
}

void TPatientVisionRxPage::CopyLensRx1Click()
{
    // Contact-lens prescriptions are turned away here, since the copy opens in the spectacles
    // window.
    if (!HasRow() || Text(*TableRx, "TYPE").trimmed() != u"L") {
        Refuse(QStringLiteral("Selected prescription is not for Lenses."));
        return;
    }
    TVisionRxRequest request;
    request.Window = TVisionRxWindow::Spectacles;
    request.PatientCode = PatientCode();
    request.RxRecordNumber = TableRx->RecNo();
    // This flag is all that separates the request from a plain edit of the same spectacles record.
    request.CopyMode = true;
    OpenRxWindow(request);
}

void TPatientVisionRxPage::DeleteRx1Click()
{
    if (!HasRow())
        return;
    // No, Cancel and closing the question all leave the record alone; only mrYes goes on.
    if (TranslatedMessageDlg(QStringLiteral("Delete prescription?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        // A pending edit is abandoned first, so the delete starts from browse state.
        if (TableRx->State() != TDataSetState::Browse)
            TableRx->Cancel();
        TableRx->Delete();
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
    }
    // Range and filter still stand, so copying the rows again is enough. It runs after a failed
    // delete too, which keeps the grid in line with the table.
    LoadGrid();
}

TCustomPrintForm *TPatientVisionRxPage::PrintRx1Click()
{
    if (!HasRow())
        return nullptr;
    const qint64 recno = TableRx->RecNo();
    const QString report = Text(*TableRx, "TYPE").trimmed().toUpper() == u"C"
                               ? QStringLiteral("CONTACTRX")
                               : QStringLiteral("VISIONRX");
    // The record number is captured by value, so the form prints this prescription even if the
    // cursor moves on.
    return OpenCustomPrint(report,
                           [recno](TCustomPrintForm &form) { form.Run.SingleRecord = recno; });
}

TCustomPrintForm *TPatientVisionRxPage::PrintExamForm1Click()
{
    if (!m_patient || !m_patient->HasRecord())
        return nullptr;
    // Each print makes a work table of its own under a name no other workstation holds; it
    // goes after the run, on "&Cancel", or when the print window goes.
    auto work = std::make_unique<TTable>();
    try {
        work->SetDatabase(PracticeData().Database());
        // The names this program holds itself are passed over too: its own lock on a name
        // does not keep it from being taken again.
        CreateNumberedWorkTable(*work, DayPrint::WorkTableName, ExamTableFields(),
                                TIndexDef{QStringLiteral("MASTER"), QStringLiteral("TIME")},
                                QStringLiteral("All work tables sched00 to sched99 are in use"),
                                [](const QString &name) { return ExamTablesInUse().contains(name); });
        // The name is known only once the table has been created, so it is entered here and not
        // before.
        ExamTablesInUse().insert(work->TableName());
        TTable &patient = *m_patient;
        // Null when the patient file has no appointments tab; NOTES and REASON are then left
        // unfilled.
        const auto *appts =
            qobject_cast<TPatientApptsPage *>(m_form->Pages.value(QStringLiteral("TabSheetAppts")));
        work->Insert();
        Field(*work, "PATIENT").SetAsString(PatientCode());
        // Gives "Last, First Middle", for example "Smith, John A".
        Field(*work, "DESC").SetAsString(Text(patient, "LASTNAME").trimmed() + QStringLiteral(", ")
                                         + Text(patient, "FIRSTNAME").trimmed() + u' '
                                         + Text(patient, "MIDDLE").trimmed());
        Field(*work, "DATE").SetAsInteger(DateToYMD(Today()));
        if (appts) {
            Field(*work, "NOTES").SetAsString(appts->CurrentNotes());
            Field(*work, "REASON").SetAsString(appts->CurrentReason());
        }
        // Posted before the print window opens, so that the window's source query finds the row.
        work->Post();
    } catch (const EDatabaseError &error) {
        // Undoes what was reached: the name is freed and an opened table is dropped, while the
        // unique_ptr deletes the object on return.
        ExamTablesInUse().remove(work->TableName());
        if (work->Active())
            DropNumberedWorkTable(*work);
        Refuse(error.Message());
        return nullptr;
    }
    // Ownership leaves the unique_ptr here. From now on the table is deleted either in the branch
    // for a missing window or when the window is destroyed.
    TTable *table = work.release();
    TCustomPrintForm *print = OpenCustomPrint(QStringLiteral("EYEEXAM"), [table](TCustomPrintForm &f) {
        f.Run.TempTable = table;
        f.SetSourceQuery(table, QStringLiteral("Exam"));
    });
    if (!print) {
        ExamTablesInUse().remove(table->TableName());
        DropNumberedWorkTable(*table);
        delete table;
        return nullptr;
    }
    // There is no context object on purpose of lifetime: the cleanup uses only the captured table
    // and must run even if this page is already gone.
    connect(print, &QObject::destroyed, [table] {
        ExamTablesInUse().remove(table->TableName());
        // The table may have been dropped already, after the run or on cancel, so only one still
        // open is dropped here.
        if (table->Active())
            DropNumberedWorkTable(*table);
        delete table;
    });
    return print;
}
