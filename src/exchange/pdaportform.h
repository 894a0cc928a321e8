#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The patient contact file export (patient mode) and the appointment options (calendar
// mode, which keeps its options and writes no file).
class TPDAPortForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPDAPortForm(QWidget *parent = nullptr);

    bool CalendarMode = true;
    bool PatientMode = false;

    // Sets the window up for the mode chosen; called before each showing.
    void FormSetup();
    // Fills one filter row (0 to 4); the operator is kept unless it is above 0.
    void SetFilterRow(int row, const QString &file, const QString &value, int op,
                      const QString &field);
    void ExportPatients();

    QLabel *Label1; // "Destination"
    QLineEdit *EditDest;
    std::array<QComboBox *, 5> ComboBoxFile;
    std::array<QComboBox *, 5> ComboBoxField;
    std::array<QComboBox *, 5> ComboBoxOp;
    std::array<QLineEdit *, 5> EditData;
    QGroupBox *GroupBoxPatient;
    QCheckBox *CheckBoxIns, *CheckBoxPharm, *CheckBoxDx, *CheckBoxProb, *CheckBoxMed;
    QGroupBox *GroupBoxCal;
    QCheckBox *CheckBoxContactInfo, *CheckBoxReason, *CheckBoxProcedure, *CheckBoxNotes,
        *CheckBoxDiagnosis, *CheckBoxProblem, *CheckBoxMedication;
    QLineEdit *MaskEditDate1;
    QLineEdit *MaskEditDate2;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

private:
    // The key the window's options are remembered under, by mode.
    QString OptionSet() const;
    void ButtonOKClick();
    void FileChanged(int row);

    struct TFilterState
    {
        QString File;
        QString Field;
        int Operator = 0;
        QString Value;
    };
    std::array<TFilterState, 5> m_filters;
};

extern TPDAPortForm *PDAPortForm;
