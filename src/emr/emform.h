#pragma once

#include "emr/emcalculator.h"
#include "framework/dialogseam.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// "Evaluation & Management": proposes the E/M code of an encounter from what the clinician
// chooses in it (TEMCalculator does the counting). A fresh window per use: set VisitNumber,
// PatientCode and PatientAge, FormShow, show it modally, then read EMCode when PostResult
// is 13 (PickEMCode does all of it).
class TEMForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEMForm(QWidget *parent = nullptr);

    void FormShow();
    void ButtonPreviewClick();
    void ButtonPostClick();
    void ButtonCancelClick();

    // The window's choices as the calculator reads them.
    TEMInputs Inputs() const;
    int GetHistorySummary() const { return TEMCalculator(Inputs()).GetHistorySummary(); }
    int GetExamSummary() const { return TEMCalculator(Inputs()).GetExamSummary(); }
    int GetMedicalDecision() const { return TEMCalculator(Inputs()).GetMedicalDecision(); }
    int GetNatureOfProblem() const { return TEMCalculator(Inputs()).GetNatureOfProblem(); }

    qint64 VisitNumber = 0; // 0 from the billing code list
    QString PatientCode;
    int PatientAge = 0;     // whole years; read only for a visit
    QString EMCode;
    qint16 PostResult = 0;

    QComboBox *ComboBoxHPI;
    QComboBox *ComboBoxROS;
    QComboBox *ComboBoxExam;
    QCheckBox *CheckBoxMedical;
    QCheckBox *CheckBoxFamily;
    QCheckBox *CheckBoxSocial;
    QCheckBox *CheckBoxGuidance;
    QComboBox *ComboBoxDx;
    QComboBox *ComboBoxData;
    QComboBox *ComboBoxRisk;
    QComboBox *ComboBoxVisitType;
    QCheckBox *CheckBoxNewPatient;
    QComboBox *ComboBoxPhysicianTime;
    QComboBox *ComboBoxStaffTime;
    QCheckBox *CheckBoxTime;
    QComboBox *ComboBoxAge;
    QLabel *LabelCPT;
    QPushButton *ButtonPreview;
    QPushButton *ButtonPost;
    QPushButton *ButtonCancel;
};

// Runs a fresh calculator window, shown through show, for a visit (0 and no patient from
// the billing code list's "E/&M"): the posted code, else empty.
QString PickEMCode(QWidget *parent, qint64 visit = 0, const QString &patient = {}, int age = 0,
                   const std::function<int(QDialog &)> &show = ExecModalDialog);
