#pragma once

#include "framework/autofill.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/mdichildform.h"
#include "framework/recordwiring.h"
#include "patients/addressrules.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TDBGrid;
class TFieldBinder;
class TMaskEdit;
class TTable;
class TTableModel;

// "Address File": the contacts of the practice (referring physicians, employers,
// attorneys, schools, facilities, locations, pharmacies, labs and the others), with their
// identifiers per insurance company, custom fields, notes and photo. It works on cursors
// of its own over Contact and InsuranceID. The registered instance (7) is reused; the
// address list and other pickers make fresh instances that release themselves on close
// and hand the code of the contact they stand on back through CallBack.
class TAddressForm : public TMdiChildForm, public TContactDetail
{
    Q_OBJECT

public:
    explicit TAddressForm(QWidget *parent = nullptr);
    ~TAddressForm() override;

    // Reads the custom-field definitions, which stay in force for the window's life.
    void FormCreate();
    // Prepares the window for its next use: opens its tables, goes to GotoCode (or the
    // first contact) and shows the window on its first page.
    void FormSetup();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnSearchClick();
    // Presets TYPE to the kind at the index of the type box; a negative index leaves it.
    void SetContactType(int index);
    // OK's rule: a last name or a company name; otherwise warns and focuses the last name.
    bool CheckNameOrCompany();
    // The code edit shows while a new contact is entered, else the code as text.
    void InsertMode();
    void EditMode();
    bool IsInsertMode() const { return m_insertMode; }
    // Limits the identifier rows to the contact shown.
    void RangeInsuranceIDs();
    // Posts a pending edit of the contact; false when a rule refused it (its message was
    // shown).
    bool PostContact();

    TContactDetail *OpenFreshFromList() override;
    void StartNewContact(int typeIndex) override;
    void GotoContactRecord(qint64 recno) override;
    TCallBack &DetailCallBack() override { return CallBack; }

    QString GotoCode;
    bool ReleaseOnClose = false;
    TCallBack CallBack;
    QList<TContactCustomFieldDef> CustomFieldDefs;

    TTable *TableContact; // owned
    TTable *TableInsID;   // owned
    TFieldBinder *Binder;      // over TableContact
    TFieldBinder *BinderInsID; // over TableInsID

    QTabWidget *PageControl1; // the two address pages
    QWidget *TabSheet1; // "Address Page 1"
    QWidget *TabSheet2; // "Address Page 2"
    QWidget *TabSheetInsurance;
    QWidget *TabSheetNotes;

    QComboBox *DBComboBox1; // the kind of contact
    QLabel *LabelCode;
    TMaskEdit *MaskEditCode;
    QLabel *DBTextCode;
    QLineEdit *DBEditTitle;
    QLineEdit *DBEditFirstName;
    TMaskEdit *DBEditMiddle;
    QLineEdit *DBEditLastName;
    QLineEdit *DBEditCompany;
    QComboBox *DBComboBoxSex;
    QLineEdit *DBEditAddress1;
    QLineEdit *DBEditAddress2;
    QLineEdit *DBEditCity;
    QLineEdit *DBEditState;
    QLineEdit *DBEditZip;
    QLineEdit *DBEditPhone;
    QLineEdit *DBEditPhoneExt;
    QLineEdit *DBEditPhoneHome;
    QLineEdit *DBEditPhoneCell;
    QLineEdit *DBEditFax;
    QPushButton *ButtonDialWork;
    QPushButton *ButtonDialHome;
    QPushButton *ButtonDialCell;
    QLabel *ImagePhoto;

    QLineEdit *DBEditEmail;
    QPushButton *ButtonSendEmail;
    TMaskEdit *DBEditBirthDate;
    QLineEdit *DBEditEmployee;
    QToolButton *SpeedButtonEmployee;
    QLineEdit *DBEditEmployer;
    QToolButton *SpeedButtonEmployer;
    QTableWidget *GridCustom;
    TAutoFillPanel AutoFill; // the type-ahead panel of the provider and employer edits

    QLabel *LabelInsuranceNote;
    TDBGrid *GridInsID;
    TTableModel *DSInsID;
    QLineEdit *EditInsCode;
    QToolButton *ButtonInsCode;
    QLineEdit *EditProvID;
    QPushButton *BitBtnNewInsID;
    QPushButton *BitBtnDeleteInsID;
    QLineEdit *DBEditClia;
    QLineEdit *DBEditRefUpin;
    QLineEdit *DBEditSpecialty;
    QLineEdit *DBEditTaxID;
    QLineEdit *DBEditFacility;
    QLineEdit *DBEditTaxRate;
    QLineEdit *DBEditNpi;

    QPlainTextEdit *DBMemoNotes;
    QPushButton *ButtonImportNotes;
    QPushButton *ButtonExportNotes;
    QPushButton *ButtonSpelling;
    QPushButton *ButtonPrintNotes;

    QToolButton *NavFirst;
    QToolButton *NavPrior;
    QToolButton *NavNext;
    QToolButton *NavLast;
    QPushButton *ButtonPage1;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QLabel *StatusBar1; // the shown contact's full name

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPage1();
    void BuildPage2();
    void BuildInsurancePage();
    void BuildNotesPage();
    void BindFields();
    void TableContactBeforePost(TTable &table);
    void TableContactAfterPost(TTable &table);
    void TableInsIDNewRecord(TTable &table);
    void ContactChanged();
    void ShowCustomFields();
    void GridCustomChanged(int row, int column);
    void CloseGridEditor();
    void PageChanged(int index);
    void Navigate(int step);
    void ShowPage1AndFocus(QWidget *control);
    bool TryEdit(TTable &table, const QString &refusal = QString());
    bool PostInsID();
    void ZipExit();
    void LastNameExit();
    void PickProvider();
    void PickEmployer();
    void PickInsuranceCode();
    QString CurrentCode() const;

    TRecordWiring m_wiring; // proper case and type-ahead of the edits
    bool m_insertMode = false;
    bool m_loading = false;
    int m_customRows = 0;
};

// The registered address file (number 7); nullptr until it is created.
extern TAddressForm *AddressForm;

// Registers the address file (7) and gives the address list its delete of contacts.
// Start-up calls it once, with the other windows of the patient records.
void RegisterAddressForm();
