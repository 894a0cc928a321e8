#pragma once

#include "emr/emrpanel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The check-in detail of one visit: its patient, date and time, provider, room, the one
// accompanying a minor, the visit type and the chief complaint, with what the patient's
// last visit said beside them. A new check-in's row is written by OK alone. The controls
// are bound to the visit row through the frame's binder, which the other panels of the
// visit share.
class TCheckInPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TCheckInPanel(TEMRVisitContext &form);

    // Fills the panel from the visit row once it shows.
    void PanelCheckInSetup();
    bool ValidateCheckIn();
    void ButtonCIOKClick();
    void Button2Click();
    void DBEditPatientChange();
    // The shared exit of the code edits bound to the visit row: a type-ahead find goes in.
    void DBEditPatientExit(const QString &fieldName);
    void DBEditCIVisitTypeChange();
    void SpeedButtonClientClick();
    void SpeedButtonCIProviderClick();
    void SpeedButtonCIVisitTypeClick();
    void SpeedButtonCILocationClick();
    void SpeedButtonRelationsClick();
    // The chief complaint's pick list, into this panel's memo or the vitals' one.
    void SpeedButtonCIZoomNoteClick();
    void SpinButtonTimeUpClick();
    void SpinButtonTimeDownClick();

    QLineEdit *DBEditPatient;
    QToolButton *SpeedButtonClient; // lists the patients
    QLabel *LabelCIPatientName;
    QLabel *LabelPrimaryInsurance;
    QLabel *LabelLastPE;
    QLabel *LabelCILastDate;
    QLabel *LabelCILastProv;
    QPlainTextEdit *MemoDiag; // the last billed visit's diagnoses
    QLineEdit *MaskEditCIDate;
    QToolButton *SpinButtonDateUp;
    QToolButton *SpinButtonDateDown;
    QToolButton *SpeedButtonCIDate;
    QLineEdit *MaskEditTime;
    QToolButton *SpinButtonTimeUp;
    QToolButton *SpinButtonTimeDown;
    QComboBox *ComboBoxAMPM;
    QLineEdit *DBEditCIProvider;
    QToolButton *SpeedButtonCIProvider;
    QLineEdit *DBEditCILocation;
    QToolButton *SpeedButtonCILocation;
    QLabel *LabelAccompanied;
    QLineEdit *DBEditAccompanied;
    QToolButton *SpeedButtonRelations;
    QLineEdit *DBEditCIVisitType;
    QToolButton *SpeedButtonCIVisitType;
    QLabel *LabelCIVisitType;
    QPlainTextEdit *DBMemoCIComplaint;
    QToolButton *SpeedButtonCIZoomNote;
    QPushButton *ButtonCIOK;
    QPushButton *Button2; // the check-in's Cancel

private:
    void ShowCheckInTime(int timeIn);
    void SpinTime(bool up);
};
