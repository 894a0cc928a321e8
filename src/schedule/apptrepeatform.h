#pragma once

#include "framework/autofill.h"
#include "schedule/dayslot.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TMaskEdit;

// "Repeat Appointment": edits the repeat rule of an appointment detail window. Created
// for one use; the caller points it at the detail's rule and date edit, sets the members
// and shows it, or runs FormShow and BitBtnOKClick unseen.
class TApptRepeatForm : public QDialog
{
    Q_OBJECT

public:
    explicit TApptRepeatForm(QWidget *parent = nullptr);

    // The detail window's repeat rule and its date edit (not owned).
    TRepeatAppt *DetailRule = nullptr;
    QLineEdit *DetailDateEdit = nullptr;
    bool TemplateMode = false;
    QString VisitType;
    QString Exceptions; // yyyymmdd numbers joined by ","
    int ResultCode = 0;

    void FormShow();
    // Writes the rule; false, with a message and the focus on the box, when a date box
    // holds a text that is not a date (the rule is then left as it was).
    bool BitBtnOKClick();
    void BitBtnCancelClick();
    // Shows the controls of the rule kind 0 to 4.
    void SelectKind(int kind);
    int SelectedKind() const;
    void ButtonExceptionsClick();
    void SpinStart(int step);
    void SpinEnd(int step);
    void SpinEvery(int step);
    void ButtonVisitTypeListClick();
    // Type-ahead of the visit-type edit on the lookup codes of type "11".
    void EditVisitTypeChange();
    void EditVisitTypeExit();

    std::array<QRadioButton *, 5> RadioKind; // "&None" to "&Yearly"
    TMaskEdit *EditStartDate;
    TMaskEdit *EditEndDate;
    QLabel *LabelStartDate;
    QLabel *LabelEndDate;
    QToolButton *ButtonStartUp;
    QToolButton *ButtonStartDown;
    QToolButton *ButtonStartCalendar;
    QToolButton *ButtonEndUp;
    QToolButton *ButtonEndDown;
    QToolButton *ButtonEndCalendar;
    QLabel *LabelEvery;
    QLineEdit *EditEvery;
    QToolButton *ButtonEveryUp;
    QToolButton *ButtonEveryDown;
    QLabel *LabelUnit;
    QGroupBox *GroupBoxWeekdays;
    std::array<QCheckBox *, 7> CheckBoxWeekday; // Sunday first
    QLabel *LabelBy;
    QComboBox *ComboBoxBy;
    QPushButton *ButtonExceptions;
    QWidget *PanelTemplate;
    QLineEdit *EditVisitType;
    QToolButton *ButtonVisitTypeList;
    QCheckBox *CheckBoxBlock;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    TAutoFillPanel AutoFill;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A date box a day forward (step > 0) or back.
    static void StepDate(QLineEdit *edit, int step);
};

extern TApptRepeatForm *ApptRepeatForm;
