#pragma once

#include "data/engine/table.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;

// The words of a lab's TYPE in the review list.
QString LabTypeText(const QString &type);

// "Review Lab Results": the unreviewed labs of one patient or of all, the selected lab's
// report beneath them. Each opening is a fresh window; closing it completes the signed-on
// employee's open lab-review tasks and frees it.
class TLabReviewForm : public QWidget
{
    Q_OBJECT

public:
    explicit TLabReviewForm(QWidget *parent = nullptr);
    ~TLabReviewForm() override;

    static TLabReviewForm *Create();
    // The main menu's opening (all patients) and the lab-review task's (one patient); the
    // caller has asked the signature PIN.
    static TLabReviewForm *Open(const QString &patient = QString());

    void SetPatient(const QString &patient);
    void FormSetup();
    // Re-reads the list, keeping the current lab when it is still listed. The list reads
    // a screen of labs at a time: more as the user scrolls or moves to its last row.
    void RefreshList();
    // Reads the next labs of the range until rows more are listed or the range ends.
    void ReadMore(int rows);
    // Whether every lab of the range has been read.
    bool ReadToEnd() const { return m_atEnd; }
    // Whether the lab under the cursor is listed for the signed-on employee.
    bool RowShown(TTable &labs);
    QString NameText(const QString &patient);
    // Every open "L" task of employee is marked done.
    void CloseReviewTasks(const QString &employee);

    void RowChanged();
    void ReviewedClick();
    void DetailClick();
    void DetailClosed();

    // The record numbers of the labs listed so far, in list order.
    const QList<qint64> &ListedLabs() const { return m_listed; }
    qint64 CurrentLab() const;

    TTable TableLabs;

    QTableWidget *DBGrid1; // the lab results to review
    QTextEdit *DBRichEdit1;
    QPushButton *BitBtnReviewed;
    QPushButton *BitBtnDetail;
    QPushButton *BitBtnClose;
    QPushButton *BitBtnHelp;
    QCheckBox *CheckBoxWordWrap;
    QCheckBox *CheckBoxShowAll;
    QLabel *StatusBar1; // the current result's patient name

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the list shows of a lab's patient.
    struct TPatientNames
    {
        QString Last;
        QString First;
        QString Middle;
        QString Provider;
    };

    bool PatientOnFile(const QString &patient);
    // The patients on file among codes, read a few statements for the whole list rather
    // than one look-up per lab.
    QHash<QString, TPatientNames> ReadPatients(const QStringList &codes);
    bool Shown(const QString &orderedBy, const TPatientNames *patient) const;
    static QString NameOf(const QString &patient, const TPatientNames *names);

    void ReadMoreAtEnd();
    // A list taller than the labs read so far reads on until its rows fill it.
    void FillView();

    QString m_patient;
    // Walks the range for the list, apart from TableLabs, which follows the current row.
    TTable m_walk;
    bool m_atEnd = true;
    bool m_reading = false;
    TTable m_patients;
    TTable m_tasks;
    QList<qint64> m_listed;
    bool m_closed = false;
};
