#pragma once

#include "framework/autofill.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/mdichildform.h"
#include "patients/addressrules.h"

#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TFieldBinder;
class TMaskEdit;
class TTable;

// "Guarantor File" (registry number 96): creates, edits, browses and deletes guarantors
// (contacts of TYPE "G"), lists the patients of a guarantor's account and copies the
// guarantor's address to them. Callers may set GotoCode before FormSetup; a fresh instance
// opened for one use sets ReleaseOnClose and may carry a CallBack that receives the code
// of the guarantor shown when the window closes.
class TGuarantorForm : public TMdiChildForm, public TContactDetail
{
    Q_OBJECT

public:
    explicit TGuarantorForm(QWidget *parent = nullptr);
    ~TGuarantorForm() override;

    void FormCreate();
    void FormSetup();

    void BitBtnNewClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnDeleteClick();
    void BitBtnSearchClick();
    void BitBtnUpdateClick();
    void BitBtnZoomClick();
    void PageControl1Change();
    void TableContactAfterScroll();
    // Posts a pending edit of the guarantor and of its provider-ID rows; false when a rule
    // refused (its message was shown) or the row could not be saved.
    bool PostGuarantor();
    void InsertMode();
    void EditMode();
    bool InInsertMode() const;
    // Fills the family list from TableFamily's range.
    void LoadFamily();
    // The text a custom cell keeps for what was typed into row (0-based); false when the
    // guarantor could not be put into edit ("Contact in use." was shown).
    bool SetCustomText(int row, const QString &typed);

    TContactDetail *OpenFreshFromList() override;
    void StartNewContact(int typeIndex) override;
    void GotoContactRecord(qint64 recno) override;
    TCallBack &DetailCallBack() override { return CallBack; }

    QString GotoCode;
    TCallBack CallBack;
    bool ReleaseOnClose = false;
    QList<TContactCustomFieldDef> CustomFieldDefs;
    int CustomFieldCount = 0;

    TTable *TableContact; // owned; guarantors not hidden for the handheld
    TTable *TableFamily;  // owned; the patients of the account, read only
    TTable *TableInsID;   // owned; the guarantor's provider-ID rows
    TFieldBinder *DSContact;

    QTabWidget *PageControl1; // the guarantor's pages, family and notes
    QWidget *TabSheet1; // "Guarantor Page 1"
    QWidget *TabSheet2; // "Guarantor Page 2"
    QWidget *TabSheetFamily;
    QWidget *TabSheetNotes;

    QLabel *LabelCode;
    QLineEdit *DBEditCode;
    QLabel *DBTextCode;
    QLineEdit *DBEditTitle;
    QLineEdit *DBEditFirstName;
    QLineEdit *DBEditLastName;
    QLineEdit *DBEditMiddle;
    QLineEdit *DBEditAddress1;
    QLineEdit *DBEditAddress2;
    QLineEdit *DBEditCity;
    QLineEdit *DBEditState;
    QLineEdit *DBEditZip;
    TMaskEdit *DBEditPhone;
    QLineEdit *DBEditPhoneExt;
    TMaskEdit *DBEditPhoneHome;
    QComboBox *DBComboBoxSex;
    QCheckBox *DBCheckBoxInactive;
    QLabel *LabelFamilyBalance;
    QLabel *DBImage1; // the guarantor's photo
    QPushButton *BitBtnPhoto;
    QMenu *PopupMenuPhoto;
    QPushButton *ButtonDialWork;
    QPushButton *ButtonDialHome;
    QPushButton *ButtonDialCell;

    TMaskEdit *DBEditSS;
    TMaskEdit *DBEditPhoneCell;
    QLineEdit *DBEditEmail;
    TMaskEdit *DBEditBirthDate;
    QLineEdit *DBEditProvider;
    QPushButton *SpeedButtonProvider;
    QLineEdit *DBEditEmployer;
    QPushButton *SpeedButtonEmployer;
    QCheckBox *DBCheckBoxEmailStmt;
    QTableWidget *DrawGridCustom;

    QTableWidget *DBGridFamily;
    QPushButton *BitBtnZoom;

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
    QPushButton *BitBtnUpdate;
    QPushButton *ButtonSendEmail;
    QPushButton *BitBtnPage1;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QLabel *StatusBar1; // the shown guarantor's full name

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPage1();
    void BuildPage2();
    void BuildFamilyPage();
    void BuildNotesPage();
    void BuildPhotoMenu();
    void BindFields();
    void ContactBeforePost(TTable &table);
    void ShowRefusal(const QString &message, bool secondPage);
    bool TryEdit();
    // step: -2 first, -1 prior, 1 next, 2 last.
    void Navigate(int step);
    void ShowRecord();
    void ShowPhoto();
    void LoadCustomGrid();
    void BirthDateExit();
    void PickProvider();
    void PickEmployer();
    void RangeInsID();
    QString CurrentCode() const;

    TAutoFillPanel m_autoFill;
    bool m_loading = false;
    int m_lastPage = 0;
};

// The registered guarantor file (number 96); nullptr until it is created.
extern TGuarantorForm *GuarantorForm;

// Gives the form registry the guarantor file (96).
void RegisterGuarantorForm();
