#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// "Schedule Date" (registry 19): moves the day book to a typed or picked day.
class TGotoDateForm : public QDialog
{
    Q_OBJECT

public:
    explicit TGotoDateForm(QWidget *parent = nullptr);
    ~TGotoDateForm() override;
    void FormShow();
    // False when the text is no date (the conversion error has been shown).
    bool BitBtnOKClick();
    // The date picked from the calendar put into a date box (the schedule's dialogs' pick
    // buttons).
    static void PickInto(QLineEdit *edit);

    QLineEdit *MaskEditDate;
    QToolButton *SpeedButtonDate;
    QToolButton *SpinButtonUp;
    QToolButton *SpinButtonDown;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Paste Appointment" (registry 88): stays beside the day book while the user picks the
// day and time for an appointment made from a patient's file.
class TApptPasteForm : public QDialog
{
    Q_OBJECT

public:
    explicit TApptPasteForm(QWidget *parent = nullptr);
    ~TApptPasteForm() override;
    void FormShow();
    void SpeedButtonPasteClick();
    // The day book's paste; replaced by tests.
    static std::function<void()> DayBookPaste;

    QPlainTextEdit *Memo1; // the paste's explanation
    QToolButton *SpeedButtonPaste;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Print Appointments and Tasks" (registry 56): the paper size of planner pages, kept in
// practice option character 25, and the first and last day.
class TPrintPlannerPageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPrintPlannerPageForm(QWidget *parent = nullptr);
    ~TPrintPlannerPageForm() override;
    void FormShow();
    void BitBtnPrintClick();

    int CloseResult = 0;
    QLineEdit *MaskEditDate1;
    QLineEdit *MaskEditDate2;
    QToolButton *SpeedButtonDate1;
    QToolButton *SpeedButtonDate2;
    QComboBox *ComboBoxPaper;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TGotoDateForm *GotoDateForm;
extern TApptPasteForm *ApptPasteForm;
extern TPrintPlannerPageForm *PrintPlannerPageForm;
