#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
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

extern TApptBookForm *ApptBookForm;
