#pragma once

#include "emr/emrpanel.h"

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDrawnListBox;
class TFieldBinder;

// The vitals of the open visit: measures kept in two units, each converted into the other
// while it is typed, the body-mass index and the growth percentiles beside them, the blood
// pressures and the pulse-oximetry readings. The controls are bound to the visit row through
// the check-in's binder, so the check-in and the vitals write the row as one.
class TVitalsPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TVitalsPanel(TEMRVisitContext &form);

    // Stamps the recorder: the first clinician to open the vitals of a visit.
    void Prepare() override;

    // Fills the labels the entry to the panel shows; the leave hook saves the panel.
    void Enter();
    bool SaveVitals();
    void ButtonVitalsOKClick();
    void ButtonVitalsCancelClick();
    void SpeedButtonBPClick();

    void DBEditVitalHeightInchChange();
    void DBEditVitalHeightCmChange();
    void DBEditVitalWeightLbsChange();
    void DBEditVitalWeightOzsChange();
    void DBEditVitalWeightKgsChange();
    void DBEditVitalHCInchChange();
    void DBEditVitalHCCmChange();
    void DBEditVitalTempFChange();
    void DBEditVitalTempCChange();
    // Reading 1 to 4.
    void DBEditPoSatChange(int reading);

    // The patient's age at the visit in months, as the growth lookups take it.
    double VisitAgeMonths() const;

    QLineEdit *DBEditVitalHeightInch;
    QLineEdit *DBEditVitalHeightCm;
    QLineEdit *DBEditVitalWeightLbs;
    QLineEdit *DBEditVitalWeightOzs;
    QLineEdit *DBEditVitalWeightKgs;
    QWidget *PanelHC;
    QLineEdit *DBEditVitalHCInch;
    QLineEdit *DBEditVitalHCCm;
    QLineEdit *DBEditVitalTempF;
    QLineEdit *DBEditVitalTempC;
    TDrawnListBox *DBComboBoxVisitTemp;
    QLineEdit *DBEditVitalPulse;
    QLineEdit *DBEditVitalResp;
    QLineEdit *DBEditVitalBPSyst;
    QLineEdit *DBEditVitalBPDias;
    TDrawnListBox *DBComboBox15; // the blood pressure's position (1 to 3)
    TDrawnListBox *DBComboBox16; // the blood pressure's limb (RA, LA, RL, LL)
    std::array<QLineEdit *, 4> DBEditPoSat{};
    std::array<QLineEdit *, 4> DBEditPoInh{};
    std::array<QLineEdit *, 4> DBEditPoTime{};
    std::array<QCheckBox *, 4> DBCheckBoxPoTreat{};
    std::array<QLineEdit *, 4> DBEditPoResp{};
    std::array<QLineEdit *, 4> DBEditPoPulse{};
    QPlainTextEdit *DBMemoVitalsComplaint;
    QLabel *LabelRecordedBy;
    QLabel *LabelBMI;
    QLabel *LabelHeightPct;
    QLabel *LabelWeightPct;
    QLabel *LabelHCPct;
    QToolButton *SpeedButtonBP;
    QPushButton *ButtonAGuide;
    QPushButton *ButtonExam;
    QPushButton *ButtonPlan;
    QPushButton *ButtonVitalsOK;
    QPushButton *ButtonVitalsCancel;

private:
    // Binds the controls to the visit row's fields.
    void BindVisit(TFieldBinder &binder);
    // The conversion of a measure runs only from the edit being typed in.
    bool ConvertsFrom(QLineEdit *edit) const;
    void SetVisitNumber(const char *field, double value);
    QLineEdit *m_typedEdit = nullptr;
};
