#pragma once

#include "framework/callback.h"
#include "framework/mdichildform.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TFieldBinder;
class TMaskEdit;
class TPatientForm;
class TPatientInsurancePage;
class TPatientLedgerPage;
class TPatientPage;
class TTable;

// Tabs of the patient file that are built in files of their own register a factory under
// the object name of their tab sheet:
//   "TabSheetBilling"  insurance 1 to 3, co-pay and claims
//   "TabSheetHistory"  ledger
//   "TabSheetFamily"   family list
//   "TabSheetRecall"   reminders
// The patient file creates the page when it builds its tabs; a tab without a registered
// page stays empty.
using TPatientPageFactory = std::function<TPatientPage *(TPatientForm *)>;
void RegisterPatientPage(const QString &pageName, TPatientPageFactory factory);

// One custom field of patients as the practice describes it.
struct TPatientCustomFieldDef
{
    QString Description;
    QString Type; // a single blank when empty
    int Decimals = 0;
};

// "Patient File" (registry number 69): one patient at a time on its tabs. Callers check
// access feature 6, then put the patient's code into GotoCode (or its record number into
// SavedRecordNumber) and call FormSetup; to land on a tab they then call SetCurrentPage
// and UpdatePage. With TablePatient's filter switched off before FormSetup the window
// edits the default-settings patient "0".
class TPatientForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TPatientForm(QWidget *parent = nullptr);
    ~TPatientForm() override;

    void FormCreate();
    // Bills are posted from other windows (Bill Now, transaction entry) while the file stays
    // open: when it comes to the front again, a record nobody is typing into is read anew,
    // so its balances are the stored ones.
    void ShowStoredBalances();
    // Prepares the window for its next use; reopens its tables only when they are closed.
    void FormSetup();
    // Loads the data of CurrentPage.
    void UpdatePage();
    void SetCurrentPage(QWidget *page) { CurrentPage = page; }
    void PageControl1Change();
    void HideCodeEdit();
    void ShowCodeEdit();
    // The record display: labels, age, caption, access trail.
    void TablePatientAfterScroll();
    void ShowCodeLabels();
    // The first and last name of an employee (none for a code not on file), read from the
    // employee file once per opening of the window.
    std::optional<QPair<QString, QString>> EmployeeName(const QString &code);

    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnSearchClick();
    // Takes a co-pay for the patient through the billing tab, with the provider shown.
    void BitBtnCoPayClick();
    // Leaving the zip edit: the zip normalised (practice option 88) and an empty city and
    // state filled from the learned zip codes.
    void DBEditZipExit();
    // Posts a pending edit or insert of the patient; false when a rule refused it (its
    // message was shown) or the post failed.
    bool PostPatient();
    // One access-trail row: 1 Begin, any other kind End; nothing without TrailOn.
    void WriteAuditEntry(int kind);
    // The default-settings mode edits the patient every new patient copies (code "0"): the
    // caller's choice, made before FormSetup. The caption, the tabs shown and the patient
    // table's filter all follow it.
    bool DefaultSettingsMode() const { return m_defaultSettingsMode; }
    void SetDefaultSettingsMode(bool on);
    // The code shows as an edit while a new patient is entered.
    bool CodeEditShown() const;

    // The edit mask of a custom field type.
    static QString CustomFieldMask(const QString &type);

    // Set-up contract.
    QString GotoCode;           // at most 20 characters; emptied at close
    qint64 SavedRecordNumber = 0;
    QString LastCode;
    QWidget *CurrentPage = nullptr;
    TCallBack CallBack;
    bool ReleaseOnClose = false;
    bool CancelCloses = false;
    bool SetUpDone = false;
    bool TrailOn = false;
    bool StayOpenAfterPost = false;
    qint64 ReturnRecordNumber = 0;
    bool UnlinkedNotesOnly = false;
    QString WindowTitle;
    QList<TPatientCustomFieldDef> CustomFieldDefs;

    // The patient table the window edits (owned); a clone of FileForm->Patient.
    TTable *TablePatient;
    TFieldBinder *DSPatient; // over TablePatient

    QTabWidget *PageControl1; // the patient file's tabs
    QWidget *TabSheetPage1;
    QWidget *TabSheetPage2;
    QWidget *TabSheetChart;
    QWidget *TabSheetOptoRx;
    QWidget *TabSheetFamily;
    QWidget *TabSheetHistory;
    QWidget *TabSheetBilling;
    QWidget *TabSheetCustom;
    QWidget *TabSheetNotes;
    QWidget *TabSheetDocuments;
    QWidget *TabSheetRecall;
    QWidget *TabSheetAppts;
    QWidget *TabSheetImages;
    QWidget *TabSheetEMR;
    QWidget *TabSheetCheckIn;

    // Page 1.
    QLineEdit *DBEditCode;
    QLabel *DBTextCode;
    QLabel *LabelClient;
    QPushButton *SpeedButtonClient;
    QLineEdit *DBEditLastName;
    QLineEdit *DBEditFirstName;
    QLineEdit *DBEditMiddle;
    QLineEdit *DBEditAddress1;
    QLineEdit *DBEditAddress2;
    QLineEdit *DBEditZip;
    QLineEdit *DBEditCity;
    QLineEdit *DBEditState;
    TMaskEdit *DBEditPhoneHome;
    TMaskEdit *DBEditPhoneCell;
    TMaskEdit *DBEditPhone;
    QLineEdit *DBEditPhoneExt;
    QPushButton *ButtonDialHome;
    QPushButton *ButtonDialCell;
    QPushButton *ButtonDialWork;
    QLineEdit *DBEditEmployer;
    QPushButton *SpeedButtonEmployer;
    QLabel *LabelEmployer;
    QLineEdit *DBEditProvider;
    QPushButton *SpeedButtonProvider;
    QLabel *LabelProvider;
    TMaskEdit *DBEditBirthDate;
    QToolButton *SpeedButtonBirthDate;
    QLabel *LabelAge;
    QLineEdit *DBEditSS;
    QComboBox *DBComboBoxSex;
    QComboBox *DBComboBoxRace;
    QComboBox *DBComboBoxStatus;
    QCheckBox *DBCheckBoxInactive;
    QLabel *LabelBalance;
    QLabel *LabelFamilyBalance;
    QLabel *LabelLastPmt;
    QLabel *DBImage1; // the patient's photo
    QPushButton *BitBtnPhoto;
    QPushButton *BitBtnCoPay;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSearch;

    // Page 2.
    TMaskEdit *DBEditFirstSeen;
    TMaskEdit *DBEditLastSeen;
    QLineEdit *DBEditType1;
    QLineEdit *DBEditType2;
    QCheckBox *DBCheckBoxFullTime;
    QLineEdit *DBEditSchool;
    QLabel *LabelSchool;
    QComboBox *DBComboBoxRefType;
    QLineEdit *DBEditReferralCode;
    QPushButton *SpeedButtonReferral;
    QLabel *LabelReferral;
    TMaskEdit *DBEditRefDate;
    TMaskEdit *DBEditDeceased;
    QLineEdit *DBEditAttorney;
    QLabel *LabelAttorney;
    QLineEdit *DBEditPharmacy;
    QLabel *LabelPharmacy;
    QComboBox *DBComboBoxPCType;
    QLineEdit *DBEditPCProv;
    QPushButton *SpeedButtonPCP;
    QLabel *LabelPCP;
    QCheckBox *DBCheckBoxSendMail;
    QCheckBox *DBCheckBoxSendEmail;
    QLineEdit *DBEditEmail;
    QPushButton *ButtonSendEmail;
    QPushButton *BitBtnAudit;
    QLineEdit *DBEdit10; // CONT_TYPE, contract box
    QPushButton *SpeedButtonContType;

    // Custom tab.
    QTableWidget *DrawGridCustom;
    QLabel *LabelNoCustom;

    QToolButton *NavFirst;
    QToolButton *NavPrior;
    QToolButton *NavNext;
    QToolButton *NavLast;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

    // The pages built by their own files, by tab sheet object name (not owned: children
    // of their tab sheets).
    QMap<QString, QPointer<TPatientPage>> Pages;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPage1();
    void BuildPage2();
    void BuildCustomPage();
    void BuildOtherPages();
    QGridLayout *PageGrid(QWidget *page);
    QLineEdit *AddEdit(QWidget *page, QGridLayout *grid, int row, int column,
                       const char *caption, const char *name, const char *field);
    TMaskEdit *AddMaskEdit(QWidget *page, QGridLayout *grid, int row, int column,
                           const char *caption, const char *name, const char *field,
                           const QString &mask);
    TMaskEdit *AddDateEdit(QWidget *page, QGridLayout *grid, int row, int column,
                           const char *caption, const char *name, const char *field,
                           QToolButton **calendar, const char *calendarName,
                           const char *spinName);
    QComboBox *AddList(QWidget *page, QGridLayout *grid, int row, int column,
                       const char *caption, const char *name, const char *field);
    QCheckBox *AddCheck(QWidget *page, QGridLayout *grid, int row, int column,
                        const char *caption, const char *name, const char *field);
    QPushButton *AddListButton(QWidget *page, QGridLayout *grid, int row, int column,
                               const char *name, const char *hint, std::function<void()> run);
    // A label of a value the record gives, over the given number of columns.
    QLabel *AddNameLabel(QWidget *page, QGridLayout *grid, int row, int column,
                         const char *name, int columns = 1);

    void ShowPage(QWidget *page);
    void ArrangeControls();
    // Inside the main window: the frame fits the area the windows share.
    void KeepInsideMainWindow();
    void ShowRecord();
    void TablePatientBeforePost();
    QWidget *FieldEdit(const QString &fieldName) const;
    // The tabs built elsewhere that this window drives; nullptr when not registered.
    TPatientInsurancePage *InsurancePage() const;
    TPatientLedgerPage *LedgerPage() const;
    bool TryEdit(const QString &refusal = QString());
    void WriteDateEdit(TMaskEdit *edit, const QString &fieldName);
    void Navigate(int step);
    void SpeedButtonClientClick();
    // The responsible-party window, opened with a party already chosen in it when one is
    // handed back.
    void PickResponsibleParty(const QString &presetType, const QString &presetCode);
    // A party made from the responsible-party window's lists, handed back when its window
    // closes: the window opens again on it for the patient that asked, to be confirmed.
    void GuarantorCreated(const QString &asking, const QString &code);
    // A responsible party picked for a patient without an address: the party's address and
    // home phone, and for a patient party its three insurances with the relation "Other".
    void TakePartyAddress(const QString &kind, const QString &party);
    void Dial(QLineEdit *edit);
    void ShowAuditTrail();
    void PickContactInto(QLineEdit *edit, const char *field, int view);
    void PickEmployeeInto(QLineEdit *edit, const char *field);
    void PickLookupInto(QLineEdit *edit, const char *field, const QString &type);
    void PickReferral();
    void PickPrimaryCare();
    void ReadCustomFieldDefs();
    void ShowCustomFields();
    void DrawGridCustomSetEditText(int row, const QString &text);
    QString SummaryLine();

    bool m_defaultSettingsMode = false;
    struct TPrivate;
    TPrivate *d; // owned
    friend struct TPrivate;
};

// The registered patient file (number 69); nullptr until it is created.
extern TPatientForm *PatientForm;
