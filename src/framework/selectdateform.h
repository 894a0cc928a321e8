#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

// The calendar ("Select Date", registered window 38): one month at a time, Sunday to
// Saturday, the days of the months before and after in grey. PickDate sets SelectedDate
// and shows it modally; it ends with ResultCode 13 when a day was chosen, 3 otherwise.
class TSelectDateForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOpen = 3;
    static constexpr int ResultChosen = 13;

    explicit TSelectDateForm(QWidget *parent = nullptr);

    void FormCreate();

    // yyyymmdd shown and returned; 0 (or a day of 1899, the zero date) shows today.
    int SelectedDate = 0;
    int ResultCode = ResultOpen;

    QTableWidget *StringGrid1; // the month's days
    QLineEdit *Edit1; // the month's English name
    QLineEdit *Edit2; // the year
    QToolButton *SpinButtonMonthUp;
    QToolButton *SpinButtonMonthDown;
    QToolButton *SpinButtonYearUp;
    QToolButton *SpinButtonYearDown;
    QWidget *SpinButtonMonth; // holds the month's up and down buttons
    QWidget *SpinButtonYear;  // holds the year's up and down buttons
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

    // Fills the grid with the month of SelectedDate and makes its day the current cell.
    void DrawMonth();
    // Takes the day in a cell of rows 1 to 6: a day of the month before or after moves the
    // calendar to that month.
    void ChooseCell(int row, int column);
    // Moves the selection by days (the arrow keys: 1 and 7 either way).
    void MoveDays(int days);
    void MonthUp();
    void MonthDown();
    void YearUp();
    void YearDown();
    void SelectToday();

    // Which month the number n in a cell of rows 1 to 6 belongs to: -1 the one before the
    // month shown, 1 the one after, 0 the month shown.
    static int CellMonth(int row, int column, int n);

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MoveMonths(int months);
    void ClickCell(int row, int column);
    void Accept();
};

extern TSelectDateForm *SelectDateForm; // the registered instance; owned by nobody

// Gives registry number 38 its window. Start-up calls it; PickDate calls it too while the
// calendar does not exist yet, so the picker works whoever asks first.
void RegisterSelectDateForm();
