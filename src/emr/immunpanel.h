#pragma once

#include "emr/emrpanel.h"

#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;
class TTable;

// The patient's immunizations at the visit: what was received, what is due, pending or
// approved, with the allergies beside them. Approving a vaccine here makes it one the
// vaccine panel gives. The panel keeps the two immunization views of the frame's tables
// current: it computes what is due and names the approver of each row.
class TImmunPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TImmunPanel(TEMRVisitContext &form);

    void Prepare() override;
    void Shown() override;

    // Computes what is due for the selected patient and marks the bar's button when any is.
    void SetImmunDue();
    // The grids of the panel shown (the vaccine panel's while it shows) read their tables
    // again.
    void LoadImmunizationGrids();

    void SpeedButtonImmunClick();
    void ButtonImmNewClick();
    void SpeedButtonVaccToggleClick();
    void SpeedButtonVaccOtherClick();
    void SpeedButtonImmEditClick();
    void SpeedButtonVaccPrintClick();
    void Button15Click();

    void TableImmNewRecord(TTable &table);
    void TableImmBeforePost(TTable &table);
    void TableImmAfterPost(TTable &table);
    void TableVaccDueBeforePost(TTable &table);
    bool TableVaccDueFilterRecord(TTable &table);
    void TableVaccDueCalcFields(TTable &table);

    QTableWidget *DBGridImmun;
    QTableWidget *DBGridVaccDue;
    QLabel *LabelNoSchedule; // shown while no vaccine schedule is loaded
    QTableWidget *DBGridAllergy;
    QLabel *DBTextImmProv;
    QPushButton *ButtonImmNew;
    QPushButton *SpeedButtonVaccToggle;
    QPushButton *SpeedButtonVaccOther;
    QPushButton *SpeedButtonImmEdit;
    QPushButton *SpeedButtonVaccPrint;
    QPushButton *Button15; // "Create Task"
    QPushButton *ButtonImmOK;

private:
    QList<qint64> m_immGridRecnos;
    QList<qint64> m_dueGridRecnos;
    bool m_loadingGrids = false;
};
