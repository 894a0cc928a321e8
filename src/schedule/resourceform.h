#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QFrame;
class TTable;

// A slot time of the schedule options on the 12-hour clock: "08:30" with AM, "05:15" with PM.
struct TClockTime
{
    QString Text;
    bool Pm = false;
};
// How a stored hhmm shows: PM from 1200, 1200 taken off from 1300.
TClockTime ResourceTimeText(int hhmm);
// The hhmm a typed time and its AM/PM give; -1 when it is refused ("Invalid time
// entered."): before 0100, from 2360 on, or minutes above 59. Hour 12 is noon with AM or PM.
int ResourceTimeValue(const QString &text, bool pm);

// "Schedule Options" (registry 18): one employee's slot length, first and last slot, notes
// and conflict settings, on the day book's resource row, which the caller has put into edit.
class TResourceForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultSaved = 13;
    static constexpr int ResultCancelled = 3;

    explicit TResourceForm(QWidget *parent = nullptr);
    ~TResourceForm() override;

    // The employee row being edited (not owned); the day book's resource row unless set.
    TTable *Resource = nullptr;
    int CloseResult = 0;

    void FormShow();
    // False when a check stopped it; the window then stays open.
    bool BitBtnOKClick();
    void BitBtnCancelClick();
    void CheckBoxConflictClick();
    void SpeedButtonColorClick();
    // Esc and the close box: saved like OK, checks included, while the row is in edit.
    void reject() override;

    QLineEdit *EditEmployee;
    QLineEdit *EditTitle;
    QComboBox *ComboBoxLength;
    QLineEdit *MaskEditFirst;
    QComboBox *ComboBoxFirstAMPM;
    QLineEdit *MaskEditLast;
    QComboBox *ComboBoxLastAMPM;
    QCheckBox *CheckBoxNotes;
    QCheckBox *CheckBoxConflict;
    QFrame *PanelColor;
    QToolButton *SpeedButtonColor;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

    int PanelColorValue = 0; // 0x00BBGGRR

protected:
    void showEvent(QShowEvent *event) override;

private:
    TTable *Row() const;
    void ShowPanelColor();
    bool ReadTime(QLineEdit *edit, QComboBox *amPm, int &value);
};

extern TResourceForm *ResourceForm;
