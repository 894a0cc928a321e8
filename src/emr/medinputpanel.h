#pragma once

#include "emr/emrpanel.h"

#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDrawnListBox;
class TFieldBinder;
class TTable;

// One prescription of the patient, new or on file, typed into controls bound to the acute
// Medication view: the medication and its formulation from the lists, dose, route,
// frequency, what is dispensed, the billing code and advice, and for a chronic medication
// its dates. Leaving the panel writes what was typed.
class TMedInputPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TMedInputPanel(TEMRVisitContext &form);

    // Puts the prescription into edit and fills the labels.
    void Prepare() override;
    // What was typed is kept; the row goes back into edit when the panel shows again.
    bool Save() override;

    void EnterMedicationInput();
    bool ValidateMedicationInput();
    void ButtonMIOKClick();
    void ButtonMICancelClick();
    void ButtonMINewClick();
    void ButtonMIDeleteClick();
    void ButtonMIPrintRxClick();
    void SpeedButtonAdviseClick();
    void DBEditMIMedChange();
    void SpeedButtonMIMedsClick();
    void SpeedButtonMIFormulaClick();
    void SpeedButtonMIBillingCodeClick();

    QLineEdit *DBEditMIMed;
    QToolButton *SpeedButtonMIMeds;
    QLabel *LabelMedication;
    QLineEdit *DBEditMIFormulation;
    QToolButton *SpeedButtonMIFormula;
    QLineEdit *DBEditMIDose;
    TDrawnListBox *DBComboBoxMIDoseType;
    TDrawnListBox *DBComboBoxMIRoute;
    TDrawnListBox *DBComboBoxMIFreq;
    QComboBox *DBComboBoxMIHours;
    QLineEdit *DBEditMIDispense;
    TDrawnListBox *DBComboBoxMIDispenseType;
    QComboBox *DBComboBoxMISupply;
    QComboBox *DBComboBoxMIRefill;
    QLineEdit *DBEditMIBillingCode;
    QToolButton *SpeedButtonMIBillingCode;
    QPlainTextEdit *DBMemoMIAdvice;
    QToolButton *SpeedButtonAdvise;
    QLineEdit *DBEditCMed1;
    QLineEdit *DBEditCMed2;
    QLineEdit *DBEditCMed3;
    QCheckBox *DBCheckBoxMIDEA;
    QCheckBox *DBCheckBoxMIConfid;
    QLabel *LabelMedsProvider;
    QLabel *LabelPatientWeight;
    QPushButton *ButtonMIOK;
    QPushButton *ButtonMICancel;
    QPushButton *ButtonMINew;
    QPushButton *ButtonMIDelete;
    QPushButton *ButtonMIPrintRx;
    QPushButton *Button39; // "Insurance..."
    TFieldBinder *DSMeds;

protected:
    // The common date keys in the chronic dates; [F5] in a code edit opens its list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A pick of a list goes into the field of the prescription in edit and its edit.
    void TakeMedicationPick(QLineEdit *edit, const char *field,
                            const std::optional<QString> &value);
    bool MedicationDateKey(QObject *watched, QEvent *event);

    TTable *const TableMeds; // the frame's, not owned
};
