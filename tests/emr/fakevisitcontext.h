/*
 * Lets EMR panels run against real table rows without the screen that normally hosts them. A
 * panel's questions are answered from the live visit and patient cursors, from values the test
 * sets, or with fixed replies such as null tables and empty texts. Requests such as InsuranceClick
 * change nothing and only leave a text in Asked for the test to read. Panel switching has logic of
 * its own: ShowPanel consults a one-shot leave hook before it moves Shown. The constructor must
 * find its row in tables that already hold it, and it leaves that row in edit.
 */
#pragma once

#include "data/engine/table.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/emrpanel.h"
#include "emr/emrvisitcontext.h"
#include "framework/autofill.h"

#include <QFrame>
#include <QStringList>
#include <QWidget>

#include <memory>

// A visit context without the Medical Records window: a bare window and frame for the panels,
// a cursor on one practice visit row with its binder, and a record of what the panels asked
// of the window (Asked) and which panel they showed.
class TFakeVisitContext : public TEMRVisitContext
{
public:
    // The visit row at recno of the practice's visit table, put into edit.
    TFakeVisitContext(TTable &practiceVisits, TTable &practicePatients, qint64 recno)
    {
        m_window.setObjectName(QStringLiteral("FakeEMRWindow"));
        m_host = new QFrame(&m_window);
        m_host->setObjectName(QStringLiteral("Panel1"));
        // The recorder's name, as the window's visit cursor calculates it (here the code).
        m_visit.AddCalcField({QStringLiteral("VITALS_STR"), TFieldKind::Char, 60, 0});
        m_visit.OnCalcFields = [](TTable &visit) {
            visit.FieldByName(QStringLiteral("VITALS_STR"))
                .SetAsString(visit.FieldByName(QStringLiteral("VITALS")).AsString().trimmed());
        };
        // The two cursors are opened on the indexes their searches need: FindKey below looks a
        // patient up by CODE.
        Open(m_visit, practiceVisits, QStringLiteral("VISIT"));
        Open(m_patient, practicePatients, QStringLiteral("CODE"));
        m_visit.GotoRecord(recno);
        // From here VisitEditing is true and CheckInPending false, until the test or a panel
        // changes the cursor's state.
        m_visit.Edit();
        // A trimmed copy, not a live view: if a panel changes PATIENT in the row, PatientCode
        // still gives the code read here.
        Patient = m_visit.FieldByName(QStringLiteral("PATIENT")).AsString().trimmed();
        m_patient.FindKey({Patient});
        m_binder = std::make_unique<TFieldBinder>(&m_visit);
        m_autoFill = CreateAutoFillPanel(&m_window);
    }
    // Members are destroyed in reverse order of declaration, so m_window would go last and take
    // its child widgets with it, after m_visit and m_binder were gone. Deleting m_host in the body
    // puts the panels first. Qt takes a deleted child off its parent, so m_window does not delete
    // it again.
    ~TFakeVisitContext() override
    {
        // The panels go before the binder and the cursor they are bound to.
        delete m_host;
        m_binder.reset();
        // Edits still unposted are dropped here; if a panel has already posted or cancelled, the
        // cursor is back in browse and there is nothing to cancel.
        if (m_visit.State() != TDataSetState::Browse)
            m_visit.Cancel();
    }

    // What the test sets and reads.
    QString Patient;
    TAge Age;
    bool PatientMode = false;
    QStringList Asked; // the window's actions the panels called, in order
    QWidget *Shown = nullptr;
    // Counts HoldVisitRow calls, which are kept out of Asked so that its list of actions does not
    // show them.
    int HeldRows = 0;

    TTable &Visit() { return m_visit; }

    QWidget &Window() override { return m_window; }
    QWidget *PanelHost() override { return m_host; }
    // The dialog is never executed. The comma records the call and then yields 0, which is
    // QDialog::Rejected, so a caller sees a cancelled dialog.
    int RunModal(QDialog &) override { return Ask("RunModal"), 0; }
    QString StatusText() const override { return {}; }

    TTable *VisitTable() override { return &m_visit; }
    TFieldBinder *VisitBinder() override { return m_binder.get(); }
    qint64 OpenedVisit() const override { return m_visit.RecNo(); }
    bool InPatientMode() const override { return PatientMode; }
    bool VisitWritable() const override { return m_visit.Active() && !m_visit.ReadOnly(); }
    bool VisitEditing() const override
    {
        return m_visit.State() == TDataSetState::Edit
               || m_visit.State() == TDataSetState::Insert;
    }
    bool VisitReadOnly() const override { return !VisitWritable(); }
    bool CheckInPending() const override { return m_visit.State() == TDataSetState::Insert; }
    void HoldVisitRow() override { ++HeldRows; }
    // Only the name of the call is kept: the argument is dropped and the visit row stays as it
    // was.
    void SetVisitStatus(const QString &) override { Ask("SetVisitStatus"); }
    void SetVisitField(const QString &, const QString &) override { Ask("SetVisitField"); }
    void RestoreVisitProvider() override { Ask("RestoreVisitProvider"); }
    void AssignVisitTask(const QString &, const char *, QStringList *) override
    {
        Ask("AssignVisitTask");
    }
    // The answer is false each time, so a panel under test follows its path for a visit that was
    // not signed.
    bool SignVisitWithPin() override { return Ask("SignVisitWithPin"), false; }
    TTable *ArchiveTable() override { return nullptr; }

    QString PatientCode() const override { return Patient; }
    // Empties the code alone, which makes IsPatientSelected false; m_patient stays on the row it
    // was on.
    void ClearSelectedPatient() override { Patient.clear(); }
    bool IsPatientSelected() override { return !Patient.isEmpty(); }
    void ButtonSelectClick(QObject *) override { Ask("ButtonSelectClick"); }
    TAge PatientAge() const override { return Age; }
    TTable *PatientTable() override { return &m_patient; }
    TTable *MedicalRecordTable() override { return nullptr; }
    TFieldBinder *MedicalRecordBinder() override { return nullptr; }
    TTable *ProblemTable() override { return nullptr; }
    TTable *AllergyTable() override { return nullptr; }
    TTable *ImmunizationTable() override { return nullptr; }
    TTable *VaccineDueTable() override { return nullptr; }
    TTable *MedicationTable() override { return nullptr; }
    TTable *CurrentMedicationTable() override { return nullptr; }
    TTable *NotesHistoryTable() override { return nullptr; }
    // No growth chart reference: the percentile labels then say so.
    TTable *ChartTable() override { return &m_chart; }
    void MarkPatientChanged() override { Ask("MarkPatientChanged"); }
    void InsuranceClick() override { Ask("InsuranceClick"); }
    void ResetButtons() override {}
    void ShowSelectCaption() override {}
    void ShowPatientStatus(const QString &, const QString &) override {}
    QString PatientStateText(const QString &, const QString &) override { return {}; }

    // The same cursor as PatientTable, so a lookup that moves it also moves the row the panels
    // read the patient from.
    TTable *PatientLookup() override { return &m_patient; }
    TTable *EmployeeLookup() override { return nullptr; }
    TTable &CodeLookup() override { return m_chart; }
    // Names come back as the code itself: DR1 gives DR1, with no employee table needed.
    QString EmployeeName(const QString &code, bool) override { return code; }
    QString ProviderName(const QString &code) override { return code; }
    bool IsEmployeeCode(const QString &) override { return true; }
    bool IsBillingCode(const QString &) override { return true; }
    bool PanelActionAllowed(int) override { return true; }
    TAutoFillPanel &CodeAutoFill() override { return m_autoFill; }

    // Only bookkeeping: no widget is shown or hidden. The request is recorded before the hook is
    // asked, so a refused switch appears in Asked too.
    bool ShowPanel(QWidget *panel) override
    {
        Ask("ShowPanel " + (panel ? panel->objectName() : QStringLiteral("none")));
        // The hook runs only when a shown panel is being left, which includes a switch to null. A
        // first show, or showing the same panel again, leaves the hook in place.
        if (Shown && Shown != panel && m_leaveHook) {
            // Taken out before it is called, so a hook that itself calls ShowPanel does not run a
            // second time. With panel A shown and a hook answering false, ShowPanel(B) returns
            // false and Shown stays A; the next ShowPanel(B) goes through unless a hook has been
            // set again.
            const std::function<bool()> hook = TakeLeaveHook();
            if (!hook())
                return false;
        }
        Shown = panel;
        return true;
    }
    TEMRPanel *FindPanel(const QString &name) override
    {
        // Finds only panels parented directly to the host frame, by object name and type;
        // otherwise the result is null.
        return m_host->findChild<TEMRPanel *>(name, Qt::FindDirectChildrenOnly);
    }
    QWidget *ShownPanel() const override { return Shown; }
    QWidget *PanelBefore() const override { return m_before; }
    void SetPanelBefore(QWidget *panel) override { m_before = panel; }
    QWidget *ReturnTarget() const override { return m_return; }
    void SetReturnTarget(QWidget *panel) override { m_return = panel; }
    void SetLeaveHook(std::function<bool()> hook) override { m_leaveHook = std::move(hook); }
    std::function<bool()> TakeLeaveHook() override
    {
        std::function<bool()> hook = std::move(m_leaveHook);
        // A moved-from std::function has an unspecified value, so it is cleared explicitly to make
        // HasLeaveHook false.
        m_leaveHook = nullptr;
        return hook;
    }
    bool HasLeaveHook() const override { return bool(m_leaveHook); }
    bool PanelSetupRunning() const override { return m_setup; }
    void SetPanelSetupRunning(bool setup) override { m_setup = setup; }
    // The texts recorded by these buttons are shorter than or different from the method names, and
    // tests must compare with the texts.
    void SpeedButtonCheckInClick() override { Ask("CheckIn"); }
    void SpeedButtonCurrentClick() override { Ask("CurrentVisit"); }
    void SpeedButtonHistoryClick() override { Ask("History"); }
    void ButtonAssessmentClick() override { Ask("Assessment"); }
    void SetNavButtonFont(int, const QColor &, bool) override {}
    void SetNavButtonDown(int, bool) override {}
    bool IsNavButtonEnabled(int) const override { return true; }
    void CloseWindow() override { Ask("CloseWindow"); }

    qint64 CurrentExamVisit() const override { return m_examVisit; }
    void SetCurrentExamVisit(qint64 visit) override { m_examVisit = visit; }
    QString ExamButton() const override { return {}; }
    void SetExamButton(const QString &) override {}
    void SetExamShown(const QString &) override {}

    bool VitalsChanged() const override { return m_vitalsChanged; }
    void SetVitalsChanged(bool changed) override { m_vitalsChanged = changed; }

    bool HidingPostedImmunizations() const override { return m_hidePosted; }
    void SetHidePostedImmunizations(bool hide) override { m_hidePosted = hide; }

    void ShowDrugInteraction(bool) override {}
    void ShowDrugCheckNote(const QString &) override {}
    QWidget *DrugCheckWindow() override { return nullptr; }

private:
    // Gives the fake a cursor of its own with the shared table's settings, so its position and
    // edit state are held apart from the practice's cursor.
    static void Open(TTable &cursor, TTable &shared, const QString &index)
    {
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(index);
        cursor.Open();
    }
    void Ask(const QString &what) { Asked << what; }

    QWidget m_window;
    QFrame *m_host; // child of m_window
    TTable m_visit;
    TTable m_patient;
    TTable m_chart; // never opened
    std::unique_ptr<TFieldBinder> m_binder;
    TAutoFillPanel m_autoFill;
    std::function<bool()> m_leaveHook;
    QWidget *m_before = nullptr;
    QWidget *m_return = nullptr;
    qint64 m_examVisit = 0;
    bool m_setup = false;
    bool m_vitalsChanged = false;
    bool m_hidePosted = false;
};
