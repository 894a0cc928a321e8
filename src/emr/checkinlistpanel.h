#pragma once

#include "emr/emrpanel.h"

#include <QList>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;

// The check-in list, the screen's home panel: the visits checked in (of one provider when
// the filter names one), read again while it shows. From it a visit is selected, checked
// in anew, opened in its check-in detail or checked out.
class TCheckInListPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TCheckInListPanel(TEMRVisitContext &form);

    // Reads the list again.
    void Prepare() override;
    // Holds the list button down, focuses the grid and starts the re-reading.
    void Shown() override;

    void ApplyProviderFilter(const QString &code);
    void Timer1Timer();
    // The timer's work without its conditions: the list read again where it stood.
    void RefreshCheckInList();
    bool HasNewTasks(const QString &employee);
    void ButtonCheckInClick();
    void ButtonCheckInNewClick();
    void ButtonCheckOutClick();
    void ButtonGotoPatientClick();
    void ButtonTasksClick();
    void ButtonCILOKClick();
    void EditProviderFilterExit();
    void SpeedButtonRefDrClick();
    // The list grid shows the visit table's rows again and selects its current one.
    void LoadCheckInGrid();
    // The grid's row becomes the visit table's current row.
    void DBGridCIListSelect(int row);

    QTableWidget *DBGridCIList;
    QPushButton *ButtonCheckIn; // "Check In Detail"
    QPushButton *ButtonCheckOut;
    QPushButton *ButtonGotoPatient;
    QPushButton *ButtonCILOK; // "OK": on to the history of the selected patient
    QPushButton *ButtonCheckInNew;
    QPushButton *ButtonSelect;
    QToolButton *ButtonTasks;
    QLineEdit *EditProviderFilter;
    QToolButton *SpeedButtonRefDr; // lists the providers for the filter
    QTimer *Timer1; // reads the list again while it shows

protected:
    // Any key pressed and released in the list selects its row's patient.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list's range for the provider filter's code; the grid is left as it was.
    void SetProviderRange(const QString &code);

    QList<qint64> m_gridRecnos;
    bool m_loadingGrid = false;
    // The key last pressed in the list, until it is released; 0 when none. The release of a
    // key pressed elsewhere (the Enter that closed a message, the menu's) selects nothing.
    int m_keyPressed = 0;
};
