#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TMaskEdit;
class TTable;

// "Archive Form": moves paid bills older than a date into the archive tables and deletes
// appointments that ended before another date. The rules are TArchiveRun's.
class TArchiveForm : public QDialog
{
    Q_OBJECT

public:
    explicit TArchiveForm(QWidget *parent = nullptr);
    ~TArchiveForm() override;

    void BitBtnOKClick();
    void ButtonBackupClick();
    void ProcessInvoices();
    void ProcessAppts();

    TMaskEdit *MaskEditDateInvoice;
    TMaskEdit *MaskEditDateAppt;
    QToolButton *SpinButtonDateInvoiceUp, *SpinButtonDateInvoiceDown, *SpeedButtonDateInvoice;
    QToolButton *SpinButtonDateApptUp, *SpinButtonDateApptDown, *SpeedButtonDateAppt;
    QLabel *Label2; // "NOTE:"
    QPlainTextEdit *Memo1; // the advice to make a backup first
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *ButtonBackup;
    TTable *TableInvoice; // owned clones of the bills and their lines
    TTable *TableTran;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StepDate(TMaskEdit *edit, int days);
    void Pick(TMaskEdit *edit);
};
