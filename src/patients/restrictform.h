#pragma once

#include "framework/autofill.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TMaskEdit;

// "Restrict Patient Record Request": records a patient's restriction of access as an alert
// shown whenever the patient is looked up, or, in amendment mode ("Amendment to Patient
// Record"), a request to amend the record as a patient note. Created for one use and shown
// modally.
class TRestrictForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRestrictForm(QWidget *parent = nullptr);

    // Set before FormShow: amendment instead of restriction.
    bool AmendmentMode = false;

    void FormShow();
    // Writes the alert or the note and closes; an unknown patient is refused.
    void BitBtnOKClick();

    TMaskEdit *MaskEditPatient;
    QToolButton *SpeedButtonPatient;
    QPlainTextEdit *Memo1; // the request's text, written to the patient's record
    QPushButton *BitBtnOK, *BitBtnCancel, *BitBtnHelp;
    TAutoFillPanel AutoFill;
};

void OpenRestrictForm(bool amendment);
