#pragma once

#include "framework/autofill.h"
#include "patients/hipaarequests.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TMaskEdit;

// "Request for Medical Records": records a request for a patient's records as a patient
// note, or prints the records for release through the encounter print dialog. Created for
// one use and shown modally.
class TRecordsRequestForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRecordsRequestForm(QWidget *parent = nullptr);

    void FormShow();
    // Writes the request and closes; refused (window open) for an unknown patient or a
    // date that is no date.
    void BitBtnOKClick();
    // Opens the encounter print dialog on the patient's records; writes no request.
    void BitBtnPrintClick();

    // The person lists of "Request Made by" and "Request Authorized by": 0 patients, 1 the
    // address file, 2 providers and employees. The chosen person's name fills the edit.
    void PickPerson(QLineEdit *edit, int list);
    // The address list for "Records Sent to"; the chosen contact's address replaces the
    // memo, any other answer keeps it.
    void PickSentTo();

    // What the window's edits hold.
    TRecordsRequest Request() const;

    // The encounter print dialog for a patient's records, ranges shown and its "&OK"
    // hidden; set by the clinical records.
    static std::function<void(const QString &patientCode)> PrintRecordsHook;

    TMaskEdit *MaskEditPatient;
    QToolButton *SpeedButtonPatient;
    QLineEdit *EditMadeBy;
    QToolButton *SpeedButtonMadePatient, *SpeedButtonMadeAddress, *SpeedButtonMadeEmployee;
    QLineEdit *EditAuthorizedBy;
    QToolButton *SpeedButtonAuthPatient, *SpeedButtonAuthAddress, *SpeedButtonAuthEmployee;
    TMaskEdit *MaskEditDate;
    TMaskEdit *MaskEditProcessed;
    QToolButton *SpeedButtonProcessed;
    QPlainTextEdit *MemoSentTo;
    QToolButton *SpeedButtonSentTo;
    QLineEdit *EditContact;
    QLineEdit *EditPurpose;
    QPushButton *BitBtnOK, *BitBtnPrint, *BitBtnCancel, *BitBtnHelp;
    TAutoFillPanel AutoFill;

private:
    bool PatientAccepted();
};

void OpenRecordsRequestForm();
