#pragma once

#include "framework/mdichildform.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TFieldBinder;
class TMaskEdit;
class TTable;
class TTableModel;

// One custom field of the employee file as the practice describes it.
struct TCustomFieldDef
{
    QString Description;
    QString Type; // a single blank when empty
    int Decimals = 0;
};

// "Employee File": the practice's employees and providers, their claim identifiers, their
// identification numbers per insurance company, custom fields, notes, photo and, through
// the signature window, signature image and PIN. It works on cursors of its own over
// Employee and InsuranceID; it is opened from the employee list only.
class TEmployeeForm : public TMdiChildForm
{
    Q_OBJECT

public:
    static constexpr int PhotoBox = 220;

    explicit TEmployeeForm(QWidget *parent = nullptr);
    ~TEmployeeForm() override;

    // Reads the custom-field descriptions, which stay in force for the window's life.
    void FormCreate();
    // Prepares the window for a use; the list then moves TableEmployee to its row or
    // starts a new employee.
    void FormSetup();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnSearchClick();
    void BitBtnSignatureClick();
    // The code shows as an edit while a new row is entered, else as a label.
    void InsertMode();
    void EditMode();
    // Posts a pending edit of the employee row; false when a check refused it (the
    // message was shown) or the post failed.
    bool PostEmployee();

    // The size a photo is stored at: its longer side at most 220 pixels, the other scaled
    // by the same factor and truncated.
    static QSize StoredPhotoSize(const QSize &photo);
    // The photo box for a photo of the size: 220 on the longer side, truncated on the other.
    static QSize PhotoBoxSize(const QSize &photo);

    TTable *TableEmployee; // owned
    TTable *TableInsID;    // owned
    TFieldBinder *Binder;      // over TableEmployee
    TFieldBinder *BinderInsID; // over TableInsID
    QList<TCustomFieldDef> EmployeeCustomFieldDefs;

    QTabWidget *PageControl1; // the employee's pages
    QWidget *TabSheet1; // "Employee Page 1"
    QWidget *TabSheet2; // "Employee Page 2"
    QWidget *TabSheetNotes;
    QWidget *TabSheetInsurance;
    QWidget *TabSheetBilling;

    TMaskEdit *MaskEditCode;
    QLabel *LabelCode;
    QLineEdit *DBEditTitle;
    QLineEdit *DBEditFirstName;
    TMaskEdit *DBEditMiddle;
    QLineEdit *DBEditLastName;
    QLineEdit *DBEditAddress1;
    QLineEdit *DBEditAddress2;
    QLineEdit *DBEditCity;
    QLineEdit *DBEditState;
    QLineEdit *DBEditZip;
    TMaskEdit *DBEditPhone;
    QLineEdit *DBEditPhoneExt;
    TMaskEdit *DBEditPhoneHome;
    TMaskEdit *DBEditPhoneCell;
    TMaskEdit *DBEditFax;
    QPushButton *ButtonDialWork;
    QPushButton *ButtonDialHome;
    QPushButton *ButtonDialCell;
    TMaskEdit *DBEditLocation;
    QCheckBox *DBCheckBoxSchedule;
    QCheckBox *DBCheckBoxInactive;
    QLabel *ImagePhoto;
    QPushButton *ButtonPhoto;
    QMenu *PopupMenuPhoto;

    TMaskEdit *DBEditSS;
    TMaskEdit *DBEditBirthDate;
    QLineEdit *DBEditEmail;
    QPushButton *ButtonSendEmail;
    QLineEdit *DBEditDEA;
    QLineEdit *DBEditLicense;
    QLineEdit *DBEditTaxID;
    QTableWidget *GridCustom;

    QPlainTextEdit *DBMemoNotes;
    QPushButton *ButtonImportNotes;
    QPushButton *ButtonExportNotes;
    QPushButton *ButtonSpelling;
    QPushButton *ButtonPrintNotes;

    TMaskEdit *DBEditSuperDr;
    QPushButton *ButtonSuperDr;
    QTableView *GridInsID;
    TTableModel *DSInsID;
    QLineEdit *EditInsCode;
    QPushButton *ButtonInsCode;
    QLineEdit *EditProvID;
    QCheckBox *CheckBoxSigCert;
    QPushButton *BitBtnNewInsID;
    QPushButton *BitBtnDeleteInsID;

    QLineEdit *DBEditEmcProf;
    QLineEdit *DBEditSpecialty;
    QPushButton *ButtonSpecialty;
    QLineEdit *DBEditSpecLic;
    QComboBox *ComboBoxEmcType;
    QLineEdit *DBEditEmcID;
    QLineEdit *DBEditEmcSite;
    QLineEdit *DBEditClia;
    QLineEdit *DBEditNpi;
    QCheckBox *DBCheckBoxMcarePart;
    QLineEdit *DBEditMedicare;
    QLineEdit *DBEditUpin;
    QLineEdit *DBEditMedicaid;
    QLineEdit *DBEditChampus;
    QLineEdit *DBEditBlueShield;
    QLineEdit *DBEditCommercial;
    QLineEdit *DBEditEmcOther;

    QToolButton *NavFirst;
    QToolButton *NavPrior;
    QToolButton *NavNext;
    QToolButton *NavLast;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnSignature;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QLabel *StatusBar1; // the shown employee

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPage1();
    void BuildPage2();
    void BuildNotesPage();
    void BuildInsurancePage();
    void BuildBillingPage();
    void BindFields();
    void TableEmployeeBeforePost(TTable &table);
    void TableEmployeeNewRecord(TTable &table);
    void TableEmployeeAfterPost(TTable &table);
    void TableInsIDNewRecord(TTable &table);
    void EmployeeChanged();
    void ShowPhoto();
    void ShowCustomFields();
    void GridCustomChanged(int row, int column);
    void PageChanged(int index);
    void Navigate(int step);
    bool TryEdit(TTable &table, const QString &refusal = QString());
    bool PostInsID();
    void CancelAll();
    void ComposeTitle();
    void SetPicture(const QImage &image, bool post);
    void PickSupervisor();
    // The address list on its insurance companies; the pick goes into the current
    // provider-ID row, or a new one.
    void PickInsuranceCode();
    // The lookup list of taxonomy codes; the pick goes into SPECIALTY.
    void PickSpecialty();
    // Puts the current provider-ID row into edit, or inserts one; false when refused.
    bool EditInsuranceIdRow();
    void RefreshInsIDRange();
    QString CurrentCode() const;

    bool m_insertMode = false;
    bool m_loading = false;
    bool m_hadPhoto = false;
    QSize m_photoBox;
    int m_customRows = 0;
};

// The registered employee file (number 6); nullptr until it is created.
extern TEmployeeForm *EmployeeForm;

// The pictures of an employee row (PICTURE, SIGN) are kept as Windows bitmaps; any
// picture Qt reads is taken in. A null image for an empty field.
QImage FieldImage(TTable &table, const QString &fieldName);
QByteArray BitmapBytes(const QImage &image);
