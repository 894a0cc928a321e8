#pragma once

#include "patients/patientpage.h"

#include <QList>
#include <QPointer>

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TPatientForm;
class TTable;

// The "&Appointments" tab of the patient file: the patient's current and repeating
// appointments (past ones on request), "&Zoom" into the book on one of them and "&New" to
// place a new one in the book.
class TPatientApptsPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientApptsPage(TPatientForm *form, QWidget *parent = nullptr);
    ~TPatientApptsPage() override;

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;
    void PatientFormClosing() override;

    void BitBtnApptGotoClick();
    void BitBtnApptNewClick();
    // NOTES and REASON of the appointment the list stands on; empty without one.
    QString CurrentNotes() const;
    QString CurrentReason() const;

    TTable *TableAppt; // owned, a cursor over Appt
    QTableWidget *DBGridAppt;
    QPlainTextEdit *DBMemoApptNote;
    QCheckBox *CheckBoxAppt;
    QPushButton *BitBtnApptGoto;
    QPushButton *BitBtnApptNew;

private:
    QString PatientCode() const;
    void TableApptCalcFields(TTable &table);
    bool TableApptFilterRecord(TTable &table);
    void LoadGrid();
    void ShowCurrent();
    QString CurrentText(const char *field) const;

    TPatientForm *m_form; // not owned
    QPointer<TTable> m_patient; // not owned
    std::unique_ptr<TTable> m_employee;
    QList<qint64> m_recnos;
    bool m_loading = false;
};
