/*
 * Lists a patient's reminders in a grid with the current one's note below, and hands adding and
 * editing to the recall window. The check box picks a patient and date range on the panel's own
 * cursor, and the grid and note are then filled from that cursor. OpenTables has to run before a
 * range is set, because the ranges rest on the PATIENT index it selects.
 */
#include "emr/recallpanel.h"

#include "emr/emrformprivate.h"
#include "emr/emrvisitcontext.h"
#include "emr/notespanel.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/namedwidgets.h"
#include "patients/recallform.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace EMRFormDetail;
using namespace NotesPanels;

namespace {

// Upper end of both date ranges, far enough out to take in reminders set for future dates.
const QDate LastDate(9999, 12, 31);

} // namespace

TRecallPanel::TRecallPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelRecall")
{
    TableRecall = OwnTable(this, "TableRecall");
    QWidget *panel = this;
    DBGridRecall = RowGrid(panel, "DBGridRecall",
                           {QStringLiteral("Date"), QStringLiteral("Employee"),
                            QStringLiteral("Procedure"), QStringLiteral("Description")});
    DBMemoRecall = Named<QPlainTextEdit>(panel, "DBMemoRecall");
    QVBoxLayout *layout = ListPanel(panel, "Patient Reminders", "Reminder List",
                                    DBGridRecall, "Reminder Note", DBMemoRecall);
    CheckBoxRecall = Named<QCheckBox>(panel, "CheckBoxRecall");
    CheckBoxRecall->setText(QStringLiteral("&Include Past Dates"));
    layout->addWidget(CheckBoxRecall);
    // OK and Cancel share one handler, which saves nothing and only leaves the panel.
    layout->addLayout(PanelButtonRow(
        panel, {{&ButtonRecallNew, "ButtonRecallNew", "&New",
                 [this] { ButtonRecallNewClick(); }},
                {&ButtonRecallEdit, "ButtonRecallEdit", "E&dit",
                 [this] { ButtonRecallEditClick(); }},
                {&ButtonRecallOK, "ButtonRecallOK", "&OK", [this] { ButtonRecallOKClick(); }},
                {&ButtonRecallCancel, "ButtonRecallCancel", "&Cancel",
                 [this] { ButtonRecallOKClick(); }}}));
    // The clicked signal comes from the user's clicks and not from setChecked, so code that
    // changes the box must call the handler itself, as SpeedButtonRecallClick does.
    connect(CheckBoxRecall, &QCheckBox::clicked, this, [this] { CheckBoxRecallClick(); });
    // The record number list is the one LoadRecallGrid fills, so the grid and the list must be
    // reloaded together.
    FollowGrid(this, DBGridRecall, TableRecall, &m_recallGridRecnos,
               [this] { DBMemoRecall->setPlainText(Text(*TableRecall, "NOTES")); });
    connect(DBGridRecall, &QTableWidget::cellDoubleClicked, this,
            [this] { ButtonRecallEditClick(); });
}

void TRecallPanel::OpenTables()
{
    TFileForm &data = PracticeData();
    ReopenCursor(*TableRecall, *data.Recall, "PATIENT");
}

QList<TTable *> TRecallPanel::OwnTables() const
{
    return {TableRecall};
}

// Marks the navigation button first, then stops without a patient or without clearance. Each
// opening starts again with past dates hidden, whatever was ticked before.
void TRecallPanel::SpeedButtonRecallClick()
{
    Form.SetNavButtonDown(10, true);
    if (!Form.IsPatientSelected())
        return;
    if (!CheckClearance(19))
        return;
    CheckBoxRecall->setChecked(false);
    CheckBoxRecallClick();
    if (!Form.ShowPanel(this))
        return;
    LoadRecallGrid();
    DBGridRecall->setFocus();
}

// Ticked, the range starts at the patient alone and so takes in past dates; unticked, it starts at
// the patient and today, and a reminder dated today still shows. The cursor goes to the first row
// of the new range before the grid is loaded.
void TRecallPanel::CheckBoxRecallClick()
{
    const QString patient = Form.PatientCode().trimmed();
    if (CheckBoxRecall->isChecked())
        TableRecall->SetRange({patient}, {patient, LastDate});
    else
        TableRecall->SetRange({patient, Today()}, {patient, LastDate});
    TableRecall->First();
    LoadRecallGrid();
}

void TRecallPanel::LoadRecallGrid()
{
    LoadTableRows(DBGridRecall, *TableRecall, m_recallGridRecnos, [](TTable &t) {
        return QStringList{DateCell(t, "DATE"), Text(t, "EMPLOYEE").trimmed(),
                           Text(t, "PROCEDURE").trimmed(), Text(t, "DESC").trimmed()};
    });
    // An empty range or a closed table clears the note, so the text of an earlier reminder does
    // not stay on screen.
    DBMemoRecall->setPlainText(TableRecall->Active() && TableRecall->HasRecord()
                                   ? Text(*TableRecall, "NOTES")
                                   : QString());
}

void TRecallPanel::ButtonRecallNewClick()
{
    OpenNewRecall(*Form.PatientTable(), DefaultProvider);
}

// Works on the cursor's current record, not on the grid's row; a double click comes here too.
void TRecallPanel::ButtonRecallEditClick()
{
    // Nothing at the list's end.
    if (TableRecall->Active() && TableRecall->HasRecord())
        OpenRecallRecord(TableRecall->RecNo());
}

void TRecallPanel::ButtonRecallOKClick()
{
    ReturnFromPanel(Form);
}
