#pragma once

#include "framework/autofill.h"
#include "framework/callback.h"
#include "schedule/apptdetailrules.h"
#include "schedule/dayslot.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TScheduleForm;
class TTable;

// "Appointment Detail" (registry 1): one appointment created or changed on the window's
// own clone of Appt. The day book creates a fresh one for each use, fills the public
// fields, runs FormSetup and ShowModal, and reads ResultCode and ApptDate.
class TApptDetailForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultClosed = 0;
    static constexpr int ResultSaved = 13;
    static constexpr int ResultHandOver = 113;
    static constexpr int ResultBilling = 114;

    explicit TApptDetailForm(QWidget *parent = nullptr);
    ~TApptDetailForm() override;

    // Set by the caller before FormSetup.
    int RecordNo = 0;  // 0: a new appointment
    bool RecordGone = false; // set-up found RecordNo deleted on another station
    int ApptDate = 0;  // yyyymmdd; after a save of a plain appointment, the day saved on
    int ApptTime = 0;  // hhmm
    QString PresetDesc;
    QString PresetVisitType;
    int ApptColor = 0;
    TRepeatAppt RepeatRule;
    int PresetStatus = 0;
    // A location the caller put into the location edit, kept by the show step.
    bool KeepLocation = false;
    // The day book whose day the slot check reads and whose audit writes the row; the
    // registered book unless set.
    QPointer<TScheduleForm> DayBook;

    int ResultCode = 0;
    int EditMode = 0; // 1 new, 2 change; 0 before set-up
    bool IsRepeatInstance = false;
    QString Exceptions;
    QString Resources;
    int OpenedDate = 0;
    int OpenedTime = 0;
    bool SuppressAutoFill = false;

    void FormSetup();
    // The show step, then the window modally (not at all after a failed set-up, and not
    // kept on screen when a status was preset). Answers ResultCode.
    int ShowModal();
    void FormShow();

    bool CheckBlock();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnBillingClick();
    void BitBtnRepeatClick();
    void BitBtnTemplateClick();
    void BitBtnMultiScheduleClick();
    void BitBtnWaitListClick();
    void BitBtnInsuranceClick();
    void BitBtnAuditClick();
    void SpellNotes();
    void SpeedButtonPatientClick();
    void SpeedButtonProcedureClick();
    void SpeedButtonLocationClick();
    void SpeedButtonVisitTypeClick();
    void SpeedButtonColorClick();
    void SpeedButtonDateClick();
    void SpinTime(int direction);
    void SpinLength(int direction);
    void MaskEditPatientExit();
    void MaskEditProcedureExit();
    void MaskEditDateExit();
    void WaitListCallBack();
    // The colour of the panel and of the appointment; white counts as none.
    void SetColor(int color);
    // An empty description becomes the name of the patient code, when it is one.
    void FillPatientName(const QString &code);

    std::unique_ptr<TTable> TableAppt;

    QLineEdit *EditResource; // read only
    QLineEdit *EditDesc;
    QLineEdit *MaskEditDate;
    QToolButton *SpeedButtonPrevDay;
    QToolButton *SpeedButtonNextDay;
    QToolButton *SpeedButtonDate;
    QLineEdit *MaskEditTime;
    QComboBox *ComboBoxAMPM;
    QToolButton *SpeedButtonTimeUp;
    QToolButton *SpeedButtonTimeDown;
    QLineEdit *MaskEditLength;
    QToolButton *SpeedButtonLengthUp;
    QToolButton *SpeedButtonLengthDown;
    QLineEdit *MaskEditPatient;
    QToolButton *SpeedButtonPatient;
    QLineEdit *MaskEditProcedure;
    QToolButton *SpeedButtonProcedure;
    QLineEdit *MaskEditLocation;
    QToolButton *SpeedButtonLocation;
    QLineEdit *EditVisitType;
    QToolButton *SpeedButtonVisitType;
    QComboBox *ComboBoxStatus;
    QLabel *PanelColor;
    QToolButton *SpeedButtonColor;
    QCheckBox *CheckBoxAlarm;
    QLineEdit *EditAlarmLead;
    QComboBox *ComboBoxAlarmUnit; // "Minutes", "Hours", "Days"
    QCheckBox *CheckBoxNewPatient;
    QPlainTextEdit *MemoNotes;
    QPlainTextEdit *MemoReason;
    QLineEdit *EditHolder; // hidden: the wait-list entry picked
    QPushButton *BitBtnRepeat;
    QPushButton *BitBtnTemplate;
    QPushButton *BitBtnMultiSchedule;
    QPushButton *BitBtnWaitList;
    QPushButton *BitBtnInsurance;
    QPushButton *BitBtnAudit;
    QPushButton *BitBtnBilling;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    TAutoFillPanel AutoFill;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TScheduleForm *Book() const;
    bool Editing() const;
    void TableApptBeforePost(TTable &table);
    void RunRepeatForm(bool templateMode, bool shown);
    void GatherEntries(TApptEntries &entries) const;
    // OK with the result a hand-over or "&Billing..." asks for; true when it saved.
    bool SaveWith(int result);
    // Where a window handed over to gives its code back: the day book, which then opens
    // this appointment again.
    struct TBookCallBack
    {
        bool Saved = false;
        TCallBack::TDataSetRef DataSet;
        TCallBack::TControlRef Control;
        std::function<void()> OnDone;
    };
    // Saves the appointment ("*" for an empty description) on the way to another window
    // and fills back with the book's call-back; false when nothing is to come back.
    bool HandOver(int result, void (TScheduleForm::*callBack)(), TBookCallBack &back);
    // The close box and Esc with the row in edit and an entry changed: Yes saves as OK does,
    // No cancels. False keeps the window open.
    bool CloseQuery();
    bool EntriesChanged() const;
    void CloseWindow(int result);
    QString LookedUpPatientName(const QString &code);
    QDate EditDate() const;

    std::unique_ptr<TTable> m_patients; // on CODE
    std::unique_ptr<TTable> m_codes;    // on CODE
    std::unique_ptr<TTable> m_stored;   // Appt as stored, for the change trail
    bool m_closing = false;
    TApptEntries m_shown;         // the entries as the window showed them
    bool m_repeatChosen = false;  // the repeat window was closed with OK
};

extern TApptDetailForm *ApptDetailForm; // the registered window (1)
