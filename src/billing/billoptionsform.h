#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TBillingForm;
class TRecordControls;
class TTable;

// The claim windows of a bill that live with the claims: set by that subsystem.
struct TBillCompanions
{
    std::function<void(QWidget *parent, qint64 invoice)> BillHistory;
    std::function<void(QWidget *parent, qint64 invoice, const QString &caption)> UB92;
    // The patient's prior authorizations as a picker: true with the chosen number.
    std::function<bool(QWidget *parent, const QString &patient, QString &number)>
        PickAuthorization;
};
TBillCompanions &BillCompanions();

// "Billing Options" (registry number 89): the claim data of one bill (payers and their
// claim state, the three coverages and their insured, claim items, accident and
// disability, chiropractic and dental items, notes), every control writing into the
// caller's bill buffer. The bill stays in edit, and so held, while the window is open; it
// is posted through the caller's bill rule when the window closes, except after Cancel.
class TBillOptionsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBillOptionsForm(QWidget *parent = nullptr);
    ~TBillOptionsForm() override;

    // Set by the caller before ShowModal (not owned).
    TTable *DataSource1 = nullptr;
    TTable *ClientTable = nullptr;
    TTable *PatientTable = nullptr;
    QString CaptionSuffix;
    QPointer<TBillingForm> EntryForm; // transaction entry only; cleared on close
    int StartPage = 0;                // 1 to 3: open on that insurance

    void FormShow();
    int ShowModal();

    // The date of the field on the patient's highest-numbered bill, at or below invoice,
    // that has one.
    static bool GetLatestDate(const QString &fieldName, const QString &patient, qint64 invoice,
                              QDate &date);
    // False (after "Accident Type is a necessary field when Date Of Accident is filled in.")
    // when an accident date has no type.
    bool CheckAccidentType();
    // OK's two checks; false (told, the window staying open) when one fails.
    bool OKChecks();

    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnUpdateClick();
    void BitBtnCopyClick();
    void BitBtnHistoryClick();
    void BitBtnUB92Click();
    void BitBtnAuditClick();
    void BitBtnCustomClick();
    void SpeedButtonDictationClick();
    void SpellClick();
    void PickCompany(int insurance);
    void PickInsured(int insurance);
    void PickPrior(int insurance);
    void PickProvider();
    void PickContact(QLineEdit *edit, const QString &field, int view);
    void PickAdjustmentReason();
    void OpenInsuranceCompany(int insurance, int listResult, qint64 recno);
    void LabChanged();
    void ShowNames();

    QTabWidget *PageControl1; // the option pages
    QWidget *TabBilling, *TabIns[3], *TabClaim, *TabAccident, *TabChiro, *TabDental, *TabNotes;
    QGroupBox *GroupBoxIns[3];
    QLineEdit *DBEditProvider;
    QLineEdit *DBEditDate;
    QLineEdit *DBEditLocation;
    QLineEdit *DBEditInsCode[3];
    QLineEdit *DBEditInsGuar[3];
    QLineEdit *DBEditPrior[3];
    QLabel *LabelInsCo[3];
    QLabel *LabelInsured[3];
    QPushButton *SpeedButtonGuar[3];
    QLineEdit *DBEditFacility;
    QLineEdit *DBEditRefCode;
    QLineEdit *DBEditLab;
    QCheckBox *DBCheckBoxLabFlag;
    QLineEdit *DBEditLastXray;
    QLineEdit *DBEditLastRx;
    QLineEdit *DBEditAdjRsn;
    QLineEdit *DBEditAccDate;
    QComboBox *DBComboBoxAccType;
    QComboBox *DBComboBoxInsType[3];
    QComboBox *DBComboBoxSublux1;
    QPlainTextEdit *DBMemoNotes;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnUpdate;
    QPushButton *BitBtnHistory;
    QPushButton *BitBtnUB92;
    QPushButton *BitBtnCopy;
    QPushButton *BitBtnAudit;
    QPushButton *BitBtnCustom;
    QPushButton *BitBtnCustomFields;
    QPushButton *SpeedButtonDictation;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildBilling();
    void BuildInsurance(int insurance);
    void BuildClaim();
    void BuildAccident();
    void BuildChiro();
    void BuildDental();
    void BuildNotes();
    void ShowChiroTab();
    bool PutInEdit();
    // Posts the bill when it is in edit and puts it back into edit; false (told) when the
    // post failed.
    bool PostAndEdit();
    void FinishClose();
    void Fail(const QString &message);

    TRecordControls *m_bill; // owned
    bool m_closing = false;
};

extern TBillOptionsForm *BillOptionsForm;

// Opens the registered window on a caller's bill (held and posted by the caller), with the
// caption suffix made of the patient's name and code, and shows it modally.
void OpenBillOptions(TTable *bill, TTable *client, TTable *patient, TBillingForm *entryForm);
