#pragma once

#include "patients/insurancerules.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TMaskEdit;
class TTable;

// "Champus Information": the military sponsor data of a patient. The patient file fills it
// from its patient row (FillFrom), shows it modally and, when it ends with 13, writes it
// back (WriteTo).
class TChampusForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TChampusForm(QWidget *parent = nullptr);

    void FillFrom(TTable &patient);
    TChampusEntry Entry() const;
    // Writes the entry into the patient row; false (with the message shown) when a date
    // does not convert, and then nothing is written.
    bool WriteTo(TTable &patient);

    // "&OK": a date that does not convert is reported and the window stays open on it.
    void BitBtnOKClick();
    void BitBtnCancelClick();

    int ResultCode = 0;

    QComboBox *ComboBoxBranch;
    QComboBox *ComboBoxStatus;
    TMaskEdit *MaskEditGrade;
    TMaskEdit *MaskEditEffective;
    TMaskEdit *MaskEditTermination;
    QToolButton *SpeedButtonEffective;
    QToolButton *SpeedButtonTermination;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
};
