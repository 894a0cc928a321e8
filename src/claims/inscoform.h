#pragma once

#include "framework/autofill.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/mdichildform.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFieldBinder;
class TMaskEdit;
class TTable;

// "Insurance Companies": keeps the insurance companies of the practice (contacts of TYPE
// "I") with what claims need: fee schedule, insurance and claim type, assignment, the
// practice's group number and the payer identifiers. Created for one use (OpenInsCoForm)
// and released when it closes; "&OK" hands the company's code to CallBack.
class TInsCoForm : public TMdiChildForm, public TContactDetail
{
    Q_OBJECT

public:
    explicit TInsCoForm(QWidget *parent = nullptr);
    ~TInsCoForm() override;

    void FormCreate();
    void FormSetup();

    void BitBtnNewClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnDeleteClick();
    void BitBtnSearchClick();
    void PageControl1Change();
    // Writes the edits and posts a pending change; false when a rule refused (its message
    // was shown) or the row could not be saved. A company saved without a payer ID is told
    // of it, unless the post only carries a new company over to another page.
    bool PostCompany(bool tellMissingPayerId = true);
    void InsertMode();
    void EditMode();
    bool InInsertMode() const;

    TContactDetail *OpenFreshFromList() override;
    void StartNewContact(int typeIndex) override;
    void GotoContactRecord(qint64 recno) override;
    TCallBack &DetailCallBack() override { return CallBack; }

    QString PresetCode;
    QString LastCode;
    TCallBack CallBack;

    TTable *TableContact; // owned; the companies not hidden for the handheld
    TFieldBinder *DSContact;

    QTabWidget *PageControl1; // "Address & Contact" and "Practice ID's"
    QWidget *TabSheetAddress;
    QWidget *TabSheetPracticeIDs;
    QWidget *TabSheetNotes;

    QLabel *LabelCode;
    QLineEdit *DBEditCode;
    QLabel *DBTextCode;
    QLineEdit *DBEditCompany;
    QLineEdit *DBEditAddress1;
    QLineEdit *DBEditAddress2;
    QLineEdit *DBEditCity;
    QLineEdit *DBEditState;
    QLineEdit *DBEditZip;
    QLineEdit *DBEditFeeCode;
    QToolButton *SpeedButtonFee;
    QLineEdit *DBEditInsType;
    QToolButton *SpeedButtonInsType;
    QComboBox *ComboBoxClaimType;
    QCheckBox *DBCheckBoxAssign;
    QLineEdit *DBEditFirstName;
    QLineEdit *DBEditMiddle;
    QLineEdit *DBEditLastName;
    TMaskEdit *DBEditPhone;
    QLineEdit *DBEditPhoneExt;
    TMaskEdit *DBEditFax;
    QLineEdit *DBEditEmail;
    QPushButton *ButtonDialWork;
    QPushButton *ButtonSendEmail;

    QLineEdit *DBEditGroupID;
    QLineEdit *DBEditEmcID1;
    QLineEdit *DBEditEmcID2;
    QLineEdit *DBEditEmcID3;
    QLineEdit *DBEditOCNA;

    QPlainTextEdit *DBMemoNotes;
    QPushButton *BitBtnImport;
    QPushButton *BitBtnExport;
    QPushButton *BitBtnSpelling;
    QPushButton *BitBtnPrint;

    QToolButton *NavFirst;
    QToolButton *NavPrior;
    QToolButton *NavNext;
    QToolButton *NavLast;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnPage1;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QLabel *StatusBar1; // the shown company's name

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildAddressPage();
    void BuildPracticeIDsPage();
    void BindFields();
    void CompanyBeforePost(TTable &table);
    void ShowRefusal(const QString &message);
    bool TryEdit();
    // step: -2 first, -1 prior, 1 next, 2 last.
    void Navigate(int step);
    void ShowRecord();
    void ShowPage(QWidget *page);
    void PickFeeSchedule();
    void PickInsuranceType();
    QString CurrentCode() const;

    TAutoFillPanel m_autoFill;
    bool m_loading = false;
    bool m_closing = false;
    int m_lastPage = 0;
    // A new company saved without a payer ID on its way to another page, not told yet.
    bool m_payerIdUntold = false;
};

// A fresh insurance-company window for one use: prepared (on the preset code, or on the
// first company), shown, and released when it closes.
TInsCoForm *OpenInsCoForm(const QString &presetCode = {});
