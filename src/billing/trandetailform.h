#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TRecordControls;
class TTable;

// "Item Detail Options": the claim and billing details of one line of the bill transaction
// entry has open, and the bill's four diagnoses the line's pointer refers to. The bill's
// diagnoses stay in the opener's bill buffer; the opener posts them. A fresh window per
// use.
class TTranDetailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTranDetailForm(QWidget *parent = nullptr);
    ~TTranDetailForm() override;

    // Set by the opener before FormShow (not owned).
    TTable *DSInvoice = nullptr;   // the bill, in the opener's buffer
    TTable *DSTran = nullptr;      // the line
    TTable *ClientTable = nullptr; // the responsible party's record
    TTable *PatientTable = nullptr;
    // The field the focus starts in: "DIAG1" to "DIAG4" or "PAT_RESP".
    QString StartField = QStringLiteral("DIAG1");
    bool FromGrid = false;

    void FormShow();
    int ShowModal();

    // Leaving a bill diagnosis: the line's pointer is rebuilt from the four.
    void DiagnosisExit();
    // Leaving an anaesthesia time or the base units; false when a time was refused.
    bool AnesthesiaExit(QLineEdit *edit);
    void UnitsEnter();
    void UnitsExit();
    void BillSwitchClick(QCheckBox *box);
    void EmergencyClick();
    // The bill's diagnoses are all on file; otherwise "Invalid diagnosis code entered." and
    // the focus in the first that is not.
    bool CloseCheck();
    // The line's pointer names filled diagnoses of the bill, each once; otherwise it says
    // why and the focus goes to the pointer.
    bool PointerCheck();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnDefaultClick();
    void PickDiagnosis(int number);
    void PickLookup(QLineEdit *edit, const QString &field, const QString &lookupType);

    QLineEdit *DBEditDiag[4];
    QLineEdit *DBEditPointer;
    QLineEdit *DBEditTos;
    QLineEdit *DBEditUnits;
    QLineEdit *DBEditAnestStart;
    QLineEdit *DBEditAnestEnd;
    QLineEdit *DBEditAnestBase;
    QLineEdit *DBEditPatResp;
    QLineEdit *DBEditAgeDate;
    QLineEdit *DBEditPriAllow;
    QLineEdit *DBEditSecAllow;
    QLineEdit *DBEditAdjRsn;
    QCheckBox *DBCheckBoxBillPat;
    QCheckBox *DBCheckBoxBillIns;
    QCheckBox *CheckBoxEmergency;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnDefault;
    // Each moves the focus to its edit.
    QPushButton *BitBtnPatResp;
    QPushButton *BitBtnPriAllow;
    QPushButton *BitBtnSecAllow;
    QPushButton *BitBtnAgeDate;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool LineInEdit();
    void CancelLine();
    // Puts the bill's diagnoses back as they were when the window was shown.
    void RestoreDiagnoses();
    // Cancel, Esc and the title bar: the line's and the bill's edits undone.
    void Abandon();

    TRecordControls *m_line;    // owned
    TRecordControls *m_bill;    // owned
    QString m_diagnosesOnShow[4];
    double m_unitsOnEntry = 0;
    bool m_closing = false;
};

// The field the next item detail transaction entry opens starts in ("DIAG1" .. "DIAG4"),
// named by a click on the "Diagnosis" box or the diagnosis column; empty: by the grid
// column last left. Taken (and cleared) by the opening.
QString &NextDetailStartField();
