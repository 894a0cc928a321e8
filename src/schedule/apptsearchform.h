#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TApptSearch;

// "Appointment Found" (registry 21): one hit; the buttons answer Choice.
class TApptSearchPauseForm : public QDialog
{
    Q_OBJECT

public:
    explicit TApptSearchPauseForm(QWidget *parent = nullptr);
    ~TApptSearchPauseForm() override;

    int Choice = 0;
    // Shows the window modally (through the dialog seam) and answers Choice.
    int ShowModal();

    QLabel *Label1; // the appointment found
    QPushButton *BitBtnContinue;
    QPushButton *BitBtnGoTo;
    QPushButton *BitBtnCancel;

private:
    void Answer(int choice);
};

// "Search Appointments" (registry 20): finds the day book's employee's appointments whose
// description holds a text, day by day, and can take the day book to one of them.
class TApptSearchForm : public QDialog
{
    Q_OBJECT

public:
    explicit TApptSearchForm(QWidget *parent = nullptr);
    ~TApptSearchForm() override;

    void FormShow();
    void BitBtnOKClick();

    // "Appointment Found" for a hit: its Choice (registry 21 shown modally unless replaced).
    std::function<int(const QString &hitText)> AskFound;
    // Runs on every search before it starts (tests read or adjust it).
    std::function<void(TApptSearch &search)> PrepareSearch;

    QLineEdit *EditSearch;
    QLineEdit *MaskEditFrom;
    QLineEdit *MaskEditTo;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TApptSearchForm *ApptSearchForm;
extern TApptSearchPauseForm *ApptSearchPauseForm;
