/*
 * Carries out the commands on an appointment that lead to other windows: patient, check-in,
 * appointment detail, billing and reports. The patient and schedule windows come from the form
 * registry and share tables and a day book with this code, so a record or employee set here
 * carries over to them. PatientOnFile leaves the patient table on the record it found, and
 * GotoPatient takes its record number from that same table. EditDetail keeps the calling view's
 * timer stopped while the modal detail is open and gives the day back through the caller's
 * callbacks.
 */
#include "schedule/apptviewcommands.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/clearance.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/standinform.h"
#include "patients/patientform.h"
#include "patients/patientledger.h"
#include "reports/reportform.h"
#include "schedule/apptdetailform.h"
#include "schedule/groupapptform.h"
#include "schedule/schedulegrid.h"
#include "schedule/scheduleform.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace {
const char *const NoPatientText = "No patient selected in appointment detail.";
} // namespace

namespace ApptViewCommands {

// Returns the trimmed code, or an empty string when clearance is refused or no patient has it;
// only the latter shows a message here. The search changes the index and position of the shared
// patient table.
QString PatientOnFile(const QString &code)
{
    if (!CheckClearance(6))
        return {};
    TTable &patients = *PracticeData().Patient;
    patients.SetIndexName(QStringLiteral("CODE"));
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || !patients.FindKey({trimmed})) {
        TranslatedMessageDlg(QString::fromLatin1(NoPatientText), mtError, mbOK);
        return {};
    }
    return trimmed;
}

void GotoPatient()
{
    // Taken first, because the events handled below and the creation of the form could move the
    // shared table.
    const qint64 recno = PracticeData().Patient->RecNo();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    EnsureRegisteredForm(69);
    if (auto *form = qobject_cast<TPatientForm *>(RegisteredForm(69))) {
        // CheckIn leaves a code in this field of the same form, so it is emptied before the record
        // number is handed over.
        form->GotoCode.clear();
        form->SavedRecordNumber = recno;
        form->FormSetup();
    } else if (auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(69))) {
        standIn->FormSetup();
    }
    QApplication::restoreOverrideCursor();
}

void CheckIn(const QString &code, const QTime &now,
             const std::function<void(TTable &visit)> &fillVisit)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnsureRegisteredForm(69);
    auto *form = qobject_cast<TPatientForm *>(RegisteredForm(69));
    if (form) {
        // At most the first 20 characters of the code are passed on.
        form->GotoCode = code.left(20);
        form->FormSetup();
        if (form->TabSheetCheckIn) {
            form->PageControl1->setCurrentWidget(form->TabSheetCheckIn);
            form->SetCurrentPage(form->TabSheetCheckIn);
            form->UpdatePage();
        }
        // The check-in page's fields, by the names its page gives them.
        auto *status = form->findChild<QLabel *>(QStringLiteral("LabelCheckInStatus"));
        // isVisible is true only if the parents are shown too, so the check-in page has to be made
        // current before this test. A visible status label leaves the page's fields untouched.
        if (!status || !status->isVisible()) {
            const TCheckInFill fill = CheckInFillOf(now);
            if (auto *date = form->findChild<QLineEdit *>(QStringLiteral("MaskEditCIDate")))
                date->setText(DateToShortText(Today()));
            if (auto *time = form->findChild<QLineEdit *>(QStringLiteral("MaskEditTime")))
                time->setText(fill.Time);
            if (auto *amPm = form->findChild<QComboBox *>(QStringLiteral("ComboBoxAMPM")))
                amPm->setCurrentIndex(fill.Pm ? 1 : 0);
            TTable *visit = form->findChild<TTable *>(QStringLiteral("TableVisit"));
            if (fillVisit && visit && visit->Active()) {
                // Only a browsing table is switched to Edit; one already in Edit or Insert keeps
                // its state and pending values. Nothing is posted here.
                if (visit->State() == TDataSetState::Browse)
                    visit->Edit();
                fillVisit(*visit);
            }
        }
    }
    QApplication::restoreOverrideCursor();
}

namespace {

int RunDetail(TApptDetailForm &detail)
{
    detail.FormSetup();
    const int result = detail.ShowModal();
    // Releases a day lock the detail window took.
    TTable &lock = *PracticeData().ScheduleLock;
    // Post is called only in a state that has something to write.
    if (lock.State() == TDataSetState::Edit || lock.State() == TDataSetState::Insert)
        lock.Post();
    return result;
}

// Reads the patient code from the detail's edit box, so the detail must still exist when this
// runs.
void BillAfterDetail(TApptDetailForm &detail, int result)
{
    if (result != TApptDetailForm::ResultBilling)
        return;
    TBillRequest request;
    request.PatientCode = detail.MaskEditPatient->text().trimmed();
    request.DateText = DateToShortText(SystemDate.date());
    if (OpenBillingWindow)
        OpenBillingWindow(request);
}

} // namespace

// The table belongs to the schedule window's book; the caller must not delete it. Null means the
// schedule window could not be had.
TTable *DayBookAppt()
{
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return nullptr;
    ScheduleForm->Book.Open();
    return &ScheduleForm->Book.TableAppt;
}

void ReloadAlarms()
{
    // Does not create the schedule window: without one there are no alarms to reload.
    if (ScheduleForm)
        ScheduleForm->LoadAlarms();
}

void EditDetail(const TDetailCell &cell, QTimer &timer, const std::function<void()> &releaseDay,
                const std::function<void()> &reread)
{
    EnsureRegisteredForm(4);
    if (!ScheduleForm) {
        // The caller's day is released on this way out too; the timer has not been stopped yet.
        releaseDay();
        return;
    }
    // The detail reads the employee from the day book's resource row.
    ScheduleForm->Book.Open();
    ScheduleForm->CurrentEmployee = cell.Employee;
    ScheduleForm->Book.SetEmployee();
    timer.stop();

    TApptDetailForm *created = nullptr;
    CreateLocalisedForm(created);
    const std::unique_ptr<TApptDetailForm> detail(created);
    detail->DayBook = ScheduleForm;
    detail->ApptDate = cell.Date;
    detail->ApptTime = cell.Time;
    // A new appointment keeps the detail's default description, record number and repeat rule.
    if (!cell.NewAppt) {
        detail->PresetDesc = cell.Desc;
        detail->RecordNo = int(cell.RecNo);
        // The whole master entry, as the day book hands it: the detail then treats the
        // appointment as one occurrence of the master, from either view.
        if (cell.Repeat)
            detail->RepeatRule = *cell.Repeat;
    }
    detail->PresetStatus = cell.PresetStatus;
    int result = 0;
    try {
        result = RunDetail(*detail);
    } catch (...) {
        releaseDay();
        timer.start();
        throw;
    }
    // The day is released before the view reads again, and the timer starts only after that, so no
    // tick falls into the reread. Billing comes last, with the view already up to date.
    releaseDay();
    reread();
    timer.start();
    BillAfterDetail(*detail, result);
}

TScheduleGridPrompts &MessagePrompts()
{
    class TMessagePrompts : public TScheduleGridPrompts
    {
    public:
        int Ask(const QString &question) override
        {
            return TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel);
        }
        void Tell(const QString &error) override { TranslatedMessageDlg(error, mtError, mbOK); }
    };
    // One static instance serves all callers, so the returned reference stays valid after the
    // call.
    static TMessagePrompts prompts;
    return prompts;
}

// Other exception types pass through to the caller.
void Guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// The caller owns the returned form. If setup fails, the half-built form is discarded and the
// error passed on.
TReportForm *NewReport(bool preview, QString &practiceName)
{
    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    try {
        report->InitReport();
        const QScreen *screen = QGuiApplication::primaryScreen();
        // A screen 640 pixels wide gets the smaller font, one of 800 keeps the form's own scale.
        if (screen && screen->geometry().width() < 700)
            report->FontScale = 0.9;
        report->Preview = preview;
        TTable &firm = *PracticeData().Firm;
        if (!firm.Active())
            firm.Open();
        firm.First();
        practiceName = firm.FieldByName(QStringLiteral("NAME")).AsString();
    } catch (...) {
        DiscardWindow(report);
        throw;
    }
    return report;
}

} // namespace ApptViewCommands
