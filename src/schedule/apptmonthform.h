#pragma once

#include "framework/mdichildform.h"
#include "schedule/monthview.h"

#include <functional>

class QLineEdit;
class QMenuBar;
class QStatusBar;
class QTableWidget;
class QToolButton;
class QPainter;
class QPagedPaintDevice;

// "Monthly Appointments & Tasks" (registry 55): one employee's month as a calendar, opened
// on the day book's day and employee; it only reads.
class TApptMonthForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TApptMonthForm(QWidget *parent = nullptr);
    ~TApptMonthForm() override;

    TMonthView View;
    int &CurrentDate = View.CurrentDate;
    QString &CurrentEmployee = View.CurrentEmployee;

    void FormSetup();
    // Rebuilds the month of CurrentDate and fills it.
    void DrawMonth();
    // Moves to day: another month is rebuilt, the same month only reselected.
    void ChangeMonth(const QDate &day);
    void DrawGrid1KeyDown(int key);
    void DrawGrid1MouseUp(int row, int column);
    void SpinMonth(int months);
    void SpinYear(int years);
    void ScrollEntries(int step);
    void SpeedButtonEmployeeClick();
    void Day1Click();
    void Week1Click();
    void Group1Click();
    void MenuPrintClick();
    // Prints the month on painter (a printer or a PDF writer of the caller).
    void PrintMonth(QPagedPaintDevice &device);

    QLineEdit *EditEmployee;
    QToolButton *SpeedButtonEmployee;
    QLineEdit *EditMonth;
    QToolButton *SpinMonthUp;
    QToolButton *SpinMonthDown;
    QLineEdit *EditYear;
    QToolButton *SpinYearUp;
    QToolButton *SpinYearDown;
    QTableWidget *DrawGrid1; // the month's days
    QToolButton *SpeedButtonUp;
    QToolButton *SpeedButtonDown;
    QStatusBar *StatusBar1; // the status line
    QMenuBar *MainMenu;

    // Where "&Print" sends the page; unset, the default printer.
    std::function<void(TApptMonthForm &)> PrintTarget;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowEmployee();
    void FillGrid();
    void Guarded(const std::function<void()> &handler);
    bool m_filling = false;
};

extern TApptMonthForm *ApptMonthForm;
