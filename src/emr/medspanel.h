#pragma once

#include "emr/emrpanel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QPushButton;
class QTableWidget;
class TTable;

// The patient's medications: the chronic and the acute list, and the silent interaction
// check after every change of a prescription. The panel keeps the rules of the Medication
// views the frame opens (their calculated texts, the defaults of a new row, the line a
// prescription adds to the visit's plan); the prescription itself is typed in the input
// panel (medinputpanel.h).
class TMedsPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TMedsPanel(TEMRVisitContext &form);

    // Ranges the views on the patient, says which prescribed codes are not in the list and
    // fills the grids.
    void Prepare() override;

    void SpeedButtonMedsClick();
    void ButtonMedsNewClick();
    void SpeedButtonMedDetailClick();
    void SpeedButtonMedRefillClick();
    void SpeedButtonDrugsClick();
    bool CheckDrugInteractions();
    // The chronic, then the acute medications and the habits, as the interaction check reads them.
    QStringList DrugCheckInput();
    void ApplyMedicationRanges();
    void LoadMedicationGrids();
    bool CollectUnlistedMedications(TTable &view, QStringList &codes);
    // A cursor over the medication list (Lookup on KEY), opened on first use.
    TTable &MedicationLookup();
    // The medication list's cursor closes with the window's tables.
    void CloseCursors();

    void TableMedsNewRecord(TTable &table);
    void TableMedsBeforePost(TTable &table);
    void TableMedsAfterPost(TTable &table);
    void TableMedsCalcFields(TTable &table);

    // The grid that chose the row of Details and Refill: 1 acute, 2 chronic, 0 none.
    int MedicationGridChosen = 0;

    QTableWidget *DBGridCMeds;
    QTableWidget *DBGridMeds;
    QCheckBox *CheckBox1; // "Current Meds Only"
    QPushButton *ButtonMedsNew;
    QPushButton *SpeedButtonMedDetail;
    QPushButton *SpeedButtonMedRefill;
    QPushButton *SpeedButtonDrugs;
    QPushButton *ButtonMedsOK;
    QPushButton *Button40; // "Insurance..."

private:
    qint64 ChosenMedicationRecord(const QString &emptyMessage);

    TTable *const TableMeds;  // the frame's, not owned
    TTable *const TableCMeds; // the frame's, not owned
    std::unique_ptr<TTable> m_medLookup;
    QList<qint64> m_cmedGridRecnos;
    QList<qint64> m_medGridRecnos;
    bool m_loadingMedGrids = false;
};
