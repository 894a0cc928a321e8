#pragma once

#include "framework/autofill.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFreeApptSearch;

// "Search for Free Appointment" (registry 93): the criteria of the free-time search; OK
// runs it through the day book and books the slot taken.
class TSearchFreeApptForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSearchFreeApptForm(QWidget *parent = nullptr);
    ~TSearchFreeApptForm() override;

    int TimeFrom = 800;
    int TimeTo = 1700;
    int ApptMinutes = 0;
    int DateFrom = 0;
    int DateTo = 0;
    QString Resources;
    bool BookOne = false;
    int SearchResult = 0;

    void FormShow();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtn1Click();
    void SpinTime(QLineEdit *edit, QComboBox *amPm, int direction);
    void SpinLength(int direction);
    void SpeedButtonPatientClick();
    void SpeedButtonProcedureClick();
    void ProcedureExit();
    // The weekday boxes, Sunday first.
    std::array<bool, 7> CheckedWeekdays() const;

    // Runs on every search before it starts (tests read or adjust it).
    std::function<void(TFreeApptSearch &search)> PrepareSearch;

    QLineEdit *EditEmployee;
    QLineEdit *EditDesc;
    QLineEdit *MaskEditPatient;
    QLineEdit *MaskEditProcedure;
    QLineEdit *MaskEditLength;
    QLineEdit *MaskEditTime1;
    QComboBox *ComboBoxAMPM1;
    QLineEdit *MaskEditTime2;
    QComboBox *ComboBoxAMPM2;
    QLineEdit *MaskEditDate1;
    QLineEdit *MaskEditDate2;
    std::array<QCheckBox *, 7> CheckBoxDays; // Sunday first
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtn1; // "Multi-Schedule..."
    QToolButton *SpeedButtonPatient;
    QToolButton *SpeedButtonProcedure;
    TAutoFillPanel AutoFill;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int SlotLength() const;
    void ShowTime(QLineEdit *edit, QComboBox *amPm, int time, bool spun);
};

extern TSearchFreeApptForm *SearchFreeApptForm;
