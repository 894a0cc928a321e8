#pragma once

#include "framework/autofill.h"
#include "framework/mdichildform.h"

#include <QPointer>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TLogForm;
class TMaskEdit;
struct TRemitOptions;

// "Post Online Remittance": posts an insurer's 835 or comma-separated remittance file to
// the bills (the rules are TRemitPosting's; the window gathers the codes, the date and the
// choices, runs it and shows what came of it).
class TRemitForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TRemitForm(QWidget *parent = nullptr);

    void FormSetup();
    void ButtonOKClick();
    void Button2Click();
    void ButtonPrintClick();
    void SpeedButtonFileClick();
    // The billing-code list for one of the three code edits; a pick moves the focus on.
    void PickCode(QLineEdit *edit, QWidget *next);
    void CheckBoxPatientNowClick();
    void CheckBoxPatientPendingClick();

    QLineEdit *EditFile;
    QToolButton *SpeedButtonFile;
    TMaskEdit *MaskEditCode;
    QToolButton *SpeedButtonCode;
    TMaskEdit *MaskEditWO;
    QToolButton *SpeedButtonWO;
    TMaskEdit *MaskEditDeduct;
    QToolButton *SpeedButtonDeduct;
    TMaskEdit *MaskEditDate;
    QToolButton *SpinButtonDateUp;
    QToolButton *SpinButtonDateDown;
    QToolButton *SpeedButtonDate;
    QLineEdit *EditReference;
    QCheckBox *CheckBoxPatientNow;
    QCheckBox *CheckBoxPatientPending;
    QCheckBox *CheckBoxSecondary;
    QCheckBox *CheckBoxTertiary;
    QCheckBox *CheckBoxAdjustments;
    QPushButton *ButtonOK;
    QPushButton *Button2; // "Cancel"
    QPushButton *ButtonPrint;
    QPushButton *ButtonHelp;
    QPlainTextEdit *Memo1; // the run's errors, shown over the window and printed
    TAutoFillPanel AutoFill;

    // The log window of the last 835 run (owned by itself; gone once closed).
    QPointer<TLogForm> LogForm;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Run();
    void ShowLog(const QString &text);
    void ShowErrorList(const QStringList &errors);
    void PostFile(const QString &path, const QString &text, const QStringList &records,
                  const TRemitOptions &options);
};

// Creates the window and shows it (the main window's "Post Electronic Remittance File").
void OpenRemitForm();
