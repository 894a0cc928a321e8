#pragma once

#include "framework/autofill.h"
#include "patients/patientpage.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TFieldBinder;
class TMaskEdit;
class TPatientForm;
class TTable;

// The patient file's cursor over Visit that its check-in and visits tabs share, found by
// the name "TableVisit" (the day book fills it): rows with a VISIT above 0, the list's date,
// time and provider name calculated. Opened (on the practice open then) unless open is false.
TTable &PatientFileVisits(TPatientForm &form, bool open = true);

// "Chec&k In/Out" of the patient file. Entering the tab prepares an unfinished visit row
// ("X") for the patient unless one is checked in ("Y"); "Check I&n" makes it "Y", the EMR's
// check-in list; "Check O&ut" closes a signed visit ("N"). The unfinished row is the one
// this window made, by record number, and it goes when another tab is loaded, when the
// patient changes and when the window closes.
class TPatientCheckInPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientCheckInPage(TPatientForm *form);
    ~TPatientCheckInPage() override;

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;
    void OtherPageLoaded() override;
    void PatientFormClosing() override;

    void BitBtnCheckInClick();
    void BitBtnCheckOutClick();
    void SpinButtonTimeUpClick();
    void SpinButtonTimeDownClick();
    void SpeedButtonCIProviderClick();
    void SpeedButtonCIVisitTypeClick();
    void SpeedButtonCILocationClick();
    void SpeedButtonRelationsClick();
    void SpeedButtonCIComplaintClick();
    void SpeedButtonVisitCoPayCodeClick();

    // The record number of the unfinished row this window made; 0 for none.
    qint64 PlaceholderRecordNumber() const { return m_placeholder; }

    TTable *TableVisit; // not owned: the patient file's
    TFieldBinder *DSVisit;
    QLabel *LabelCheckInStatus;
    QLabel *LabelLastPE;
    QLabel *LabelCILastDate;
    QLabel *LabelCILastProv;
    QPlainTextEdit *MemoDiag;
    TMaskEdit *MaskEditCIDate;
    QToolButton *SpinButtonDateUp;
    QToolButton *SpinButtonDateDown;
    QToolButton *SpeedButtonCIDate;
    QLineEdit *MaskEditTime;
    QToolButton *SpinButtonTimeUp;
    QToolButton *SpinButtonTimeDown;
    QComboBox *ComboBoxAMPM;
    QLineEdit *DBEditCIProvider;
    QToolButton *SpeedButtonCIProvider;
    QLineEdit *DBEditCIVisitType;
    QToolButton *SpeedButtonCIVisitType;
    QLineEdit *DBEditCILocation;
    QToolButton *SpeedButtonCILocation;
    QLineEdit *DBEditAccompanied;
    QToolButton *SpeedButtonRelations;
    QLineEdit *DBEditCoPay;
    QLineEdit *DBEditCoPayCode;
    QToolButton *SpeedButtonVisitCoPayCode;
    QPlainTextEdit *DBMemoCIComplaint;
    QToolButton *SpeedButtonCIComplaint;
    QPushButton *BitBtnCheckIn;
    QPushButton *BitBtnCheckOut;
    TAutoFillPanel AutoFill; // the code edits' type-ahead panel

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString PatientCode() const;
    void ShowTime(int hhmm);
    void SpinTime(bool up);
    // Puts the visit row into edit for a pick; false (the message shown) when another
    // workstation holds it or the row is read-only.
    bool EditVisit();
    void SetVisitField(const char *name, const QString &value, QLineEdit *edit = nullptr);
    void DropPlaceholder();
    void ReturnToPage1();

    TPatientForm *m_form; // not owned: the parent window
    QPointer<TTable> m_patient; // not owned
    qint64 m_placeholder = 0;
};
