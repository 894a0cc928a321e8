#pragma once

#include "data/engine/decimal.h"
#include "framework/autofill.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDBGrid;
class TMaskEdit;
class TCoPayBillList;
class TTable;

// "Accept Patient Co-Pay": a desk payment booked as one payment line on a new bill or on one
// of the patient's bills, paid in cash or charged to a card first. Created for one modal use.
class TCoPayForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TCoPayForm1(QWidget *parent = nullptr);
    ~TCoPayForm1() override;

    QString PatientCode;
    QString ProviderCode;
    QString CardRouting;
    bool CardCharged = false;
    TMoney CardAmount; // what the card was charged, once CardCharged

    void FormSetup();
    void SetCoPay(const QString &patient, const QString &provider, TMoney amount);
    void ShowPatientFields();
    int ShowModal();

    void BitBtnOKClick();
    void BitBtnCardClick();
    void ExistingChoiceClick();
    void MaskEditPatientExit();
    void SpeedButtonCodeClick();
    void SpeedButtonPatientClick();

    TTable *TableInvoice; // owned; stands on the bill chosen in the grid
    TCoPayBillList *DataSource1; // every bill, the patient's and the family's first
    TDBGrid *DBGrid1; // DataSource1's rows
    QLabel *LabelAmount;
    TMaskEdit *MaskEditAmount;
    TMaskEdit *MaskEditCode;
    QPushButton *SpeedButtonCode;
    QPlainTextEdit *MemoNotes;
    QLabel *LabelPatient;
    TMaskEdit *MaskEditPatient;
    QPushButton *SpeedButtonPatient;
    QRadioButton *RadioButtonNew;
    QRadioButton *RadioButtonExisting;
    QPushButton *BitBtnCard;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    TAutoFillPanel AutoFill;

    // Cancel, Esc and closing the window. Once a card was charged the window stays until OK
    // has posted the payment line: the charge would otherwise be money taken with no record
    // in the ledger.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The bill grid's columns share its width, widened to their titles.
    void SizeBillColumns();
    // The bills listed for PatientCode, the first chosen.
    void ListBills();
    // TableInvoice onto the bill of the grid's row.
    void FollowGrid(int row);

    bool m_shown = false;
};

// The patient file's "Co-Pay": the window for the patient, provider and amount.
void OpenCoPay(const QString &patient, const QString &provider, TMoney amount);
