#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// "Invoice List" (registry number 71): the bills (or estimates) of one patient, highest
// number first with their notes, or of every patient with the patient's name; hands back
// the chosen number. Set PatientCode and EstimateMode, ShowModal, read ResultCode and
// InvoiceNumber. EstimateMode is false again after every close.
class TInvoiceList : public QDialog
{
    Q_OBJECT

public:
    explicit TInvoiceList(QWidget *parent = nullptr);
    ~TInvoiceList() override;

    QString PatientCode;
    bool EstimateMode = false;
    int ResultCode = 0;
    qint64 InvoiceNumber = 0;

    int ShowModal();
    void FormShow();
    void FormClose();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    // The second column of the current row: the patient's name, or the bill's notes.
    QString PatientName();

    TTable *Table1; // owned; read only
    TTableModel *DataSource1; // the invoices listed
    TDBGrid *DBGrid1; // DataSource1's rows
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

public slots:
    void done(int result) override;
    void reject() override { BitBtnCancelClick(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_closing = false;
    bool m_shown = false;
};

// The registered window (number 71); null until it is created.
extern TInvoiceList *InvoiceList;
