#pragma once

#include "framework/mdichildform.h"
#include "schedule/daybook.h"

#include <QPointer>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTableWidget;
class QToolButton;
class TDayGridDelegate;

// "Daily Appointments & Tasks": one employee's day, kept for the whole run (registry 4).
// The day's rules live in Book; the window shows the slots and takes typing into the
// appointment column while the day lock is held.
class TScheduleForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TScheduleForm(QWidget *parent = nullptr);
    ~TScheduleForm() override;

    void FormCreate();
    void FormSetup();

    TDayBook Book;
    // The day shown (yyyymmdd) and its employee; callers set them before FormSetup.
    int &CurrentDate = Book.CurrentDate;
    QString &CurrentEmployee = Book.CurrentEmployee;
    bool &DayLockMode = Book.DayLockMode;

    void ReadAppts();
    void WriteAppts();
    void SaveData();
    void SetEmployee();
    void ShowResource(const QString &code);
    void LoadRepeatAppts() { Book.LoadRepeatAppts(); }
    void WriteApptAudit(int kind, int oldTime, const QString &desc, const QString &patient,
                        int newTime, int newDate, int oldDate)
    {
        Book.WriteApptAudit(kind, oldTime, desc, patient, newTime, newDate, oldDate);
    }
    // Repaints the grid from the slots.
    void DrawGrid();

    void DrawGrid1Enter();
    void DrawGrid1Exit();
    void SpeedButtonInsertClick();
    void SpeedButtonEmployeeClick();
    void ComboBoxStatusChange();
    // F3: the appointment detail of the current row.
    void OpenDetail();
    // The slot of the grid's current row; 0 when none.
    int CurrentSlot() const;
    void SetCurrentSlot(int row);

    QLineEdit *EditEmployee;
    QToolButton *SpeedButtonEmployee;
    QToolButton *SpeedButtonInsert;
    QToolButton *SpeedButtonBell; // hidden: its glyph marks slots with an alarm
    QComboBox *ComboBoxStatus;
    QTableWidget *DrawGrid1;
    QPlainTextEdit *Memo1;
    QStatusBar *StatusBar1;

    static const char *NotAllShownText;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Companions of the book that come later; their calls stay in place.
    void DrawMonth() {}
    void LoadAlarms() {}
    void StartTimer() {}
    void StopTimer() {}
    void SetTaskRange() {}
    void EmptyClipboard() {}

    // Runs a control's handler; an error of the data shows as a message.
    static void Guarded(const std::function<void()> &handler);
    void ShowReadState();
    void ShowNotes();
    void FocusChanged(QWidget *old, QWidget *now);
    bool InGrid(const QWidget *widget) const;

    TDayGridDelegate *m_delegate; // owned by the grid
    bool m_filling = false;
    bool m_inExit = false;
};

extern TScheduleForm *ScheduleForm;
