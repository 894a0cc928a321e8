#pragma once

#include "patients/familyrules.h"
#include "patients/patientpage.h"

#include <functional>

class QPushButton;
class QTableWidget;
class TPatientForm;

// The "&Family" tab of the patient file: the account's guarantor and patients, "&Zoom"
// into one of them, "Update A&ddress" of the whole family and "&New Member".
class TPatientFamilyPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientFamilyPage(QWidget *parent = nullptr);

    void AttachPatient(TTable *patient) override;
    // Builds the family list for the patient shown.
    void LoadPage() override;

    void BitBtnZoomClick();
    void BitBtnUpdateAddressClick();
    void BitBtnNewMemberClick();

    // The members listed, in grid order (grid row 1 is member 0; row 0 holds the headers).
    const QList<TFamilyMember> &Members() const { return m_members; }

    // What the page asks of the patient file; the defaults work on the attached table
    // alone. PostPatient posts a pending edit (false when a rule refused it); NewPatient
    // starts a new patient record, remembering the member it is made from; ShowPatient
    // moves the patient file to a patient code and shows its first page; PatientChanged
    // refreshes the record display after New Member.
    std::function<bool()> PostPatient;
    std::function<void(qint64 memberRecordNumber)> NewPatient;
    std::function<void(const QString &code)> ShowPatient;
    std::function<void()> PatientChanged;

    QTableWidget *StringGridFamily;
    QPushButton *BitBtnZoom;
    QPushButton *BitBtnUpdateAddress;
    QPushButton *BitBtnNewMember;

private:
    bool PostPending();
    void ZoomGuarantor(const QString &code);

    TTable *m_patient = nullptr; // not owned
    QList<TFamilyMember> m_members;
};

// The page as the patient file hosts it on "TabSheetFamily", wired to that window.
TPatientPage *CreatePatientFamilyPage(TPatientForm *form);
