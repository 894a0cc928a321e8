/*
 * Lists the checked-in visits and starts check-in, check-out, patient selection and the task
 * window from there. The grid is a copy of the visit table's current range: LoadCheckInGrid walks
 * the table and keeps each row's record number in m_gridRecnos, and choosing a grid row moves the
 * shared visit table to that record, on which the check-in and check-out buttons then act. The
 * provider filter sets the range, and a timer re-reads the list while its window is in front.
 */
#include "emr/checkinlistpanel.h"

#include "emr/checkinpanel.h"
#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/checkinrules.h"
#include "emr/emrclock.h"
#include "framework/autofill.h"
#include "framework/clearance.h"
#include "framework/formregistry.h"
#include "framework/frontwindow.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/standinform.h"
#include "framework/stringgrid.h"
#include "patients/patientform.h"
#include "schedule/taskform.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EMRFormDetail;

TCheckInListPanel::TCheckInListPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelCheckInList")
{
    QWidget *panel = this;
    auto *title = new QLabel(QStringLiteral("Patient Check In List"), panel);
    DBGridCIList = Named<TStringGrid>(panel, "DBGridCIList");
    DBGridCIList->setColumnCount(ColumnCount);
    DBGridCIList->setHorizontalHeaderLabels(
        {QStringLiteral("Date/Time"), QStringLiteral("Patient Name"), QStringLiteral("Provider"),
         QStringLiteral("Visit Type"), QStringLiteral("Room"), QStringLiteral("Status")});
    DBGridCIList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridCIList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridCIList->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridCIList->verticalHeader()->hide();
    DBGridCIList->horizontalHeader()->setStretchLastSection(true);
    // One line per visit: a column too narrow for its text would break it into a second
    // line the row has no room for.
    DBGridCIList->setWordWrap(false);
    DBGridCIList->installEventFilter(this);
    // The visit table is moved to the clicked row before the form's select handler runs. This
    // can't be left to currentCellChanged, which stays silent for a click on the cell that is
    // already current.
    connect(DBGridCIList, &QTableWidget::cellClicked, this, [this](int row, int) {
        DBGridCIListSelect(row);
        Form.ButtonSelectClick(&Form.Window());
    });
    connect(DBGridCIList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        DBGridCIListSelect(row);
        Form.ButtonSelectClick(&Form.Window());
    });
    // Arrow keys arrive here, but so do changes made while the grid is being filled. Those are
    // ignored, or loading would move the visit table by itself.
    connect(DBGridCIList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) {
                if (!m_loadingGrid)
                    DBGridCIListSelect(row);
            });

    ButtonCheckIn = NamedButton(panel, "ButtonCheckIn", QStringLiteral("&Check In Detail"));
    ButtonCheckOut = NamedButton(panel, "ButtonCheckOut", QStringLiteral("Check O&ut"));
    ButtonGotoPatient = NamedButton(panel, "ButtonGotoPatient", QStringLiteral("&Go to Patient"));
    ButtonCILOK = NamedButton(panel, "ButtonCILOK", QStringLiteral("&OK"));
    ButtonCheckInNew = NamedButton(panel, "ButtonCheckInNew", QStringLiteral("&New Check In"));
    ButtonSelect = NamedButton(panel, "ButtonSelect", QStringLiteral("&Select Patient"));
    ButtonTasks = NamedToolButton(panel, "ButtonTasks", QStringLiteral("Tasks"),
                                  QStringLiteral("Tasks"));
    EditProviderFilter = Named<QLineEdit>(panel, "EditProviderFilter");
    EditProviderFilter->setMaxLength(10);
    SpeedButtonRefDr = NamedToolButton(panel, "SpeedButtonRefDr", QStringLiteral("..."),
                                       QStringLiteral("List all providers [F5]"));
    connect(ButtonCheckIn, &QPushButton::clicked, this, [this] { ButtonCheckInClick(); });
    connect(ButtonCheckOut, &QPushButton::clicked, this, [this] { ButtonCheckOutClick(); });
    connect(ButtonGotoPatient, &QPushButton::clicked, this, [this] { ButtonGotoPatientClick(); });
    connect(ButtonCILOK, &QPushButton::clicked, this, [this] { ButtonCILOKClick(); });
    connect(ButtonCheckInNew, &QPushButton::clicked, this, [this] { ButtonCheckInNewClick(); });
    connect(ButtonSelect, &QPushButton::clicked, this,
            [this] { Form.ButtonSelectClick(ButtonSelect); });
    connect(ButtonTasks, &QToolButton::clicked, this, [this] { ButtonTasksClick(); });
    connect(SpeedButtonRefDr, &QToolButton::clicked, this, [this] { SpeedButtonRefDrClick(); });
    KeepUpperCase(EditProviderFilter);
    // textEdited comes from typing alone, so the setText calls in the filter's own handlers do not
    // start another lookup.
    connect(EditProviderFilter, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(EditProviderFilter, PracticeData().Employee, QString(), afBelow,
                       Form.CodeAutoFill());
    });
    connect(EditProviderFilter, &QLineEdit::editingFinished, this,
            [this] { EditProviderFilterExit(); });

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("Provider:"), panel));
    top->addWidget(EditProviderFilter);
    top->addWidget(SpeedButtonRefDr);
    top->addWidget(ButtonTasks);
    layout->addLayout(top);
    layout->addWidget(DBGridCIList);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {ButtonSelect, ButtonCheckIn, ButtonCheckInNew, ButtonCheckOut,
                                ButtonGotoPatient, ButtonCILOK})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // Created here but started in Shown. HasNewTasks uses the same TimerInterval as the age below
    // which a task is new, so changing it affects both.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TimerInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TCheckInListPanel::Prepare()
{
    LoadCheckInGrid();
}

// Starting the timer again begins a full interval anew. It may keep running after the panel is
// left, as Timer1Timer does nothing while the panel is invisible.
void TCheckInListPanel::Shown()
{
    Form.SetNavButtonDown(0, true);
    DBGridCIList->setFocus();
    Timer1->start();
}

// Selects the patient when a key is released, provided the same key was pressed in the list. A
// release whose press went elsewhere, such as Enter closing a dialog, is ignored. Losing the focus
// forgets the key, so a stale press can't match later.
bool TCheckInListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridCIList && event->type() == QEvent::KeyPress)
        m_keyPressed = static_cast<QKeyEvent *>(event)->key();
    if (watched == DBGridCIList && event->type() == QEvent::FocusOut)
        m_keyPressed = 0;
    if (watched == DBGridCIList && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held key sends repeated releases marked as auto-repeat. They neither select nor clear
        // the stored key, so holding Down through ten rows selects once, on the real release.
        const bool pressedHere = !key->isAutoRepeat() && key->key() == m_keyPressed;
        if (!key->isAutoRepeat())
            m_keyPressed = 0;
        if (pressedHere && !m_loadingGrid)
            Form.ButtonSelectClick(&Form.Window());
    }
    return TEMRPanel::eventFilter(watched, event);
}

void TCheckInListPanel::ApplyProviderFilter(const QString &code)
{
    SetProviderRange(code);
    if (Form.ShownPanel() == this)
        LoadCheckInGrid();
}

// Narrows the visit table to one provider, or to all when the code is blank. Both bounds are
// equal, so the match is exact: " ab" is looked up as AB with "Y".
void TCheckInListPanel::SetProviderRange(const QString &code)
{
    TTable &visit = *Form.VisitTable();
    const QString provider = code.trimmed().toUpper();
    if (provider.isEmpty()) {
        // The index is switched before the range because the bounds follow it: one value here, two
        // with the provider first for CHECK_IN_PROV.
        visit.SetIndexName(QStringLiteral("CHECK_IN"));
        visit.SetRange({QStringLiteral("Y")}, {QStringLiteral("Y")});
    } else {
        visit.SetIndexName(QStringLiteral("CHECK_IN_PROV"));
        visit.SetRange({provider, QStringLiteral("Y")}, {provider, QStringLiteral("Y")});
    }
    visit.Refresh();
}

// Copies the visit table's current range into the grid, then returns the table to the record it
// stood on. Entry i of m_gridRecnos belongs to grid row i, so both are rebuilt together.
void TCheckInListPanel::LoadCheckInGrid()
{
    TTable &visit = *Form.VisitTable();
    // Has to be cleared on each way out, or the list would stop reacting to arrow keys and key
    // releases.
    m_loadingGrid = true;
    DBGridCIList->clearContents();
    m_gridRecnos.clear();
    if (!visit.Active()) {
        DBGridCIList->setRowCount(0);
        m_loadingGrid = false;
        return;
    }
    const qint64 current = visit.RecNo();
    QList<QStringList> rows;
    for (visit.First(); !visit.Eof(); visit.Next()) {
        m_gridRecnos << visit.RecNo();
        const QString provider = Text(visit, "EMPLOYEE");
        const QString providerName = Form.EmployeeName(provider, true);
        // The texts follow the order of the headings, and the fill below reads ColumnCount of
        // them, so a new column needs heading, text and count changed together. A provider without
        // a name shows the code.
        rows << QStringList{Text(visit, "DATE_TIME"),
                            Text(visit, "NAME"),
                            providerName.isEmpty() ? provider : providerName,
                            Text(visit, "VISIT_TYPE"),
                            Text(visit, "ROOM"),
                            Text(visit, "STATUS")};
    }
    if (current > 0)
        GotoRecordNumber(visit, current);
    else
        visit.First();
    DBGridCIList->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < ColumnCount; ++column)
            DBGridCIList->setItem(row, column, new QTableWidgetItem(rows[row][column]));
    DBGridCIList->resizeColumnsToContents();
    // Selecting the row makes it current, which brings it into sight.
    const int selected = int(m_gridRecnos.indexOf(visit.RecNo()));
    // The index is -1 when the table's record is not among the rows, as in an empty list. The
    // loading flag is still set, so this selection does not reach DBGridCIListSelect.
    if (selected >= 0)
        DBGridCIList->selectRow(selected);
    m_loadingGrid = false;
}

void TCheckInListPanel::DBGridCIListSelect(int row)
{
    // The row is -1 when the grid has no current cell. During an edit the table stays put, so a
    // pending visit row is not left by moving to another record.
    if (row < 0 || row >= m_gridRecnos.size() || Form.VisitEditing())
        return;
    GotoRecordNumber(*Form.VisitTable(), m_gridRecnos[row]);
}

void TCheckInListPanel::Timer1Timer()
{
    // The re-read focuses the list, which would bring this window in front of the one the
    // user is typing in.
    if (!IsFrontWindow(&Form.Window()) || !Form.VisitTable()->Active() || !isVisible())
        return;
    RefreshCheckInList();
}

void TCheckInListPanel::RefreshCheckInList()
{
    TTable &visit = *Form.VisitTable();
    const qint64 recno = visit.RecNo();
    // Disabling the grid also takes its focus away, which is why setFocus follows once it is
    // enabled again.
    DBGridCIList->setEnabled(false);
    if (Form.VisitEditing())
        visit.Post();
    const bool filtered = visit.Filtered();
    visit.SetFiltered(false);
    visit.CancelRange();
    // The grid is loaded once below, with the filter back and on the remembered row.
    SetProviderRange(EditProviderFilter->text());
    visit.SetFiltered(filtered);
    GotoRecordNumber(visit, recno);
    // The record may have left the list since the last reading. The numbers then differ, or recno
    // was not a record at all, and the select caption is shown.
    const bool stillThere = visit.RecNo() == recno && recno > 0;
    LoadCheckInGrid();
    DBGridCIList->setEnabled(true);
    DBGridCIList->setFocus();
    if (!stillThere)
        Form.ShowSelectCaption();
    // The red, bold caption stays until ButtonTasksClick resets it; a later refresh without new
    // tasks does not clear it.
    if (HasNewTasks(CurrentEmployee)) {
        QPalette palette = ButtonTasks->palette();
        palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
        ButtonTasks->setPalette(palette);
        QFont font = ButtonTasks->font();
        font.setBold(true);
        ButtonTasks->setFont(font);
    }
}

bool TCheckInListPanel::HasNewTasks(const QString &employee)
{
    // A table object of its own, so that the index, range and position of the shared Task table
    // are not disturbed.
    TTable tasks;
    CloneTableSettings(tasks, *PracticeData().Task);
    tasks.SetIndexName(QStringLiteral("DONE-EMP"));
    tasks.Open();
    const QDate today = EMRNow().date();
    tasks.SetRange({QStringLiteral("N"), employee, today}, {QStringLiteral("N"), employee, today});
    tasks.Last();
    if (!tasks.HasRecord())
        return false;
    const QTime now = EMRNow().time();
    // CREATED is compared in milliseconds since midnight: at 10:00 the time is 36,000,000, so a
    // task with 35,990,000 is 10,000 old and counts as new if TimerInterval is greater. The range
    // on today's date keeps the times of other days out.
    const qint64 sinceMidnight = qint64(now.msecsSinceStartOfDay());
    return sinceMidnight - Field(tasks, "CREATED").AsInteger() < TimerInterval;
}

void TCheckInListPanel::ButtonTasksClick()
{
    if (!CheckClearance(10))
        return;
    EnsureRegisteredForm(17);
    QWidget *window = RegisteredForm(17);
    if (auto *tasks = qobject_cast<TTaskForm *>(window))
        tasks->FormSetup();
    else if (auto *standIn = qobject_cast<TStandInForm *>(window))
        standIn->FormSetup();
    ButtonTasks->setPalette(QPalette());
    QFont font = ButtonTasks->font();
    font.setBold(false);
    ButtonTasks->setFont(font);
}

void TCheckInListPanel::ButtonCILOKClick()
{
    Form.SpeedButtonHistoryClick();
}

// The auto-fill is settled and the code put in capitals before the filter is applied, so the range
// is built from the finished code.
void TCheckInListPanel::EditProviderFilterExit()
{
    AutoFillAccept(EditProviderFilter, Form.CodeAutoFill().PanelAutoFill);
    EditProviderFilter->setText(EditProviderFilter->text().toUpper());
    ApplyProviderFilter(EditProviderFilter->text());
}

void TCheckInListPanel::SpeedButtonRefDrClick()
{
    EditProviderFilter->setFocus();
    const std::optional<QString> code = PickEmployee();
    if (!code)
        return;
    EditProviderFilter->setText(*code);
    // Setting the text from code does not raise editingFinished, so the filter is applied by a
    // direct call.
    EditProviderFilterExit();
}

void TCheckInListPanel::ButtonCheckInClick()
{
    if (!CheckClearance(55))
        return;
    TTable &visit = *Form.VisitTable();
    if (!Form.IsPatientSelected() || visit.IsEmpty())
        return;
    // A read-only table goes on without taking the record. Otherwise Edit claims it, and
    // ERecordLocked means it is held elsewhere: the user is told and stays on the list.
    if (!visit.ReadOnly()) {
        try {
            visit.Edit();
            Form.HoldVisitRow();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
            Form.SetNavButtonDown(0, true);
            return;
        }
    }
    // Cleared after the record has been obtained, so a refused check-in leaves the selected
    // patient alone.
    Form.ClearSelectedPatient();
    if (!Form.ShowPanelNamed("PanelCheckIn"))
        return;
    Form.Panel<TCheckInPanel>("PanelCheckIn")->PanelCheckInSetup();
}

void TCheckInListPanel::ButtonCheckInNewClick()
{
    if (!CheckClearance(55))
        return;
    TTable &visit = *Form.VisitTable();
    Form.ResetButtons();
    Form.ShowSelectCaption();
    Form.ClearSelectedPatient();
    Form.PatientTable()->First();
    // The row is only filled in here; the check-in's OK draws its number and writes it, so
    // a check-in refused or left behind stores nothing.
    try {
        visit.Insert();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // A blank PATIENT is also what ButtonCheckOutClick goes by when it deletes a row instead of
    // checking it out.
    for (const char *name : {"PATIENT", "CLIENT", "CLIENTTYPE"})
        Field(visit, name).SetAsString(QString());
    if (PracticeData().Lookup->State() != TDataSetState::Browse)
        PracticeData().Lookup->Cancel();
    // If the panel does not open, nobody can finish the inserted row, so it is cancelled, provided
    // it is still pending.
    if (!Form.ShowPanelNamed("PanelCheckIn")) {
        if (Form.CheckInPending())
            visit.Cancel();
        return;
    }
    Form.Panel<TCheckInPanel>("PanelCheckIn")->PanelCheckInSetup();
}

void TCheckInListPanel::ButtonCheckOutClick()
{
    if (!CheckClearance(56))
        return;
    TTable &visit = *Form.VisitTable();
    // A visit without a patient skips the signing question: its row is deleted and the check-out
    // ends there.
    if (!visit.IsEmpty() && Text(visit, "PATIENT").trimmed().isEmpty()) {
        visit.Delete();
        LoadCheckInGrid();
        return;
    }
    if (!Form.IsPatientSelected())
        return;
    // Read now, because the table moves to its first record before the status message at the end
    // needs the patient.
    const QString patient = Text(visit, "PATIENT");
    const qint64 visitNumber = Field(visit, "VISIT").AsInteger();
    TTable &archive = *Form.ArchiveTable();
    archive.Refresh();
    // Signed means that the archive has this visit number with a non-blank STATUS. FindKey comes
    // first, so STATUS is read from the row just found.
    const bool signedVisit =
        archive.FindKey({visitNumber}) && !Text(archive, "STATUS").trimmed().isEmpty();
    if (!signedVisit) {
        const int answer = TranslatedMessageDlg(
            QStringLiteral(
                "The patient record has not been signed.  Do you wish to sign it now?"),
            mtConfirmation, mbYes | mbNo | mbCancel);
        // Yes followed by a successful signing is the one way on; No, Cancel and a failed signing
        // all leave the visit checked in.
        if (answer != mrYes || !Form.SignVisitWithPin())
            return;
    }
    // A lock held elsewhere ends the check-out here, before the selection and the grid are
    // touched.
    try {
        if (!Form.VisitEditing())
            visit.Edit();
        CheckOutVisit(visit, EMRNow());
        visit.UnlockRecord();
    } catch (const ERecordLocked &) {
        TranslatedMessageDlg(QStringLiteral("Patient is currently in use on another station."),
                             mtError, mbOK);
        return;
    }
    // The visit has left the list; its first row is the one both shown selected and acted
    // on by the next button.
    visit.First();
    Form.ResetButtons();
    Form.ClearSelectedPatient();
    Form.ShowSelectCaption();
    LoadCheckInGrid();
    Form.ShowPatientStatus(patient,
                           Form.PatientStateText(patient, QStringLiteral("is checked out.")));
}

void TCheckInListPanel::ButtonGotoPatientClick()
{
    if (!Form.IsPatientSelected())
        return;
    EnsureRegisteredForm(69);
    if (auto *patients = qobject_cast<TPatientForm *>(RegisteredForm(69))) {
        // The record number is handed over before FormSetup, so the form already has it when it
        // sets itself up.
        patients->SavedRecordNumber = Form.PatientTable()->RecNo();
        patients->FormSetup();
    }
}
