#pragma once

#include "framework/autofill.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TFreeApptSearch;

// "Open Time Found" (registry 94): the slots of a free-time search, listed as the search
// finds them while the window stays open; the labels show the chosen slot and the buttons
// answer Choice for it. "&Stop" ends the search and keeps the slots found.
class TApptBookForm : public QDialog
{
    Q_OBJECT

public:
    explicit TApptBookForm(QWidget *parent = nullptr);
    ~TApptBookForm() override;

    int Choice = 0;
    // Shows the window modally (through the dialog seam) while search runs a few days at a
    // time between the window's events, and answers Choice; "&Book Appointment" books the
    // chosen slot. The search is begun here and has ended when this returns.
    int RunSearch(TFreeApptSearch &search);
    // The slot the buttons act on, as an index into the search's offers; -1 for none.
    int CurrentOffer() const;
    bool Searching() const { return m_searching; }

    QLabel *LabelDate;
    QLabel *LabelTime;
    QListWidget *ListOffers;
    QProgressBar *ProgressSearch;
    QPushButton *BitBtnBook;
    QPushButton *BitBtnNextTime;
    QPushButton *BitBtnNextDay;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnStop;

protected:
    void reject() override;

private:
    void Answer(int choice);
    void SearchSome();
    // finished: the search reached its last day (not stopped, not failed).
    void StopSearch(bool finished);
    void ListNew(size_t from);
    void Skip(int choice);
    void ShowCurrent();
    void UpdateButtons();

    TFreeApptSearch *m_search = nullptr; // not owned; set while RunSearch runs
    QTimer *m_step;
    bool m_searching = false;
    bool m_failed = false;
    // A skip past the last slot listed while the search goes on: the slot it lands on.
    int m_waitFor = 0;
    int m_waitAfterDay = 0;
};

// "Search for Free Appointment" (registry 93): the criteria of the free-time search; OK
// runs it through the day book and books the slot taken.
class TSearchFreeApptForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSearchFreeApptForm(QWidget *parent = nullptr);
    ~TSearchFreeApptForm() override;

    int TimeFrom = 800;
    int TimeTo = 1700;
    int ApptMinutes = 0;
    int DateFrom = 0;
    int DateTo = 0;
    QString Resources;
    bool BookOne = false;
    int SearchResult = 0;

    void FormShow();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtn1Click();
    void SpinTime(QLineEdit *edit, QComboBox *amPm, int direction);
    void SpinLength(int direction);
    void SpeedButtonPatientClick();
    void SpeedButtonProcedureClick();
    void ProcedureExit();
    // The weekday boxes, Sunday first.
    std::array<bool, 7> CheckedWeekdays() const;

    // Runs on every search before it starts (tests read or adjust it).
    std::function<void(TFreeApptSearch &search)> PrepareSearch;

    QLineEdit *EditEmployee;
    QLineEdit *EditDesc;
    QLineEdit *MaskEditPatient;
    QLineEdit *MaskEditProcedure;
    QLineEdit *MaskEditLength;
    QLineEdit *MaskEditTime1;
    QComboBox *ComboBoxAMPM1;
    QLineEdit *MaskEditTime2;
    QComboBox *ComboBoxAMPM2;
    QLineEdit *MaskEditDate1;
    QLineEdit *MaskEditDate2;
    std::array<QCheckBox *, 7> CheckBoxDays; // Sunday first
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtn1;
    QToolButton *SpeedButtonPatient;
    QToolButton *SpeedButtonProcedure;
    TAutoFillPanel AutoFill;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int SlotLength() const;
    void ShowTime(QLineEdit *edit, QComboBox *amPm, int time, bool spun);
};

extern TSearchFreeApptForm *SearchFreeApptForm;
extern TApptBookForm *ApptBookForm;
