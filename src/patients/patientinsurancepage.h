#pragma once

#include "data/engine/decimal.h"
#include "framework/autofill.h"
#include "framework/callback.h"
#include "patients/patientpage.h"

#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TFieldBinder;
class TMaskEdit;
class TPatientForm;

// The co-pay window of the billing subsystem (patient code, provider code, default amount),
// set when billing registers its windows.
extern std::function<void(const QString &patient, const QString &provider, TMoney amount)>
    OpenPatientCoPay;
// The fee schedule list of the billing subsystem: true with the chosen schedule's code.
extern std::function<bool(QWidget *parent, QString &code)> PickFeeScheduleHook;

// The prior-authorization numbers of a patient, kept from the patient file (the insurance
// claims provide the window).
extern std::function<void(QWidget *parent, const QString &patient)> OpenPatientAuthorization;

// What the patient file asks of the "Select Responsible Party" window: the record whose kind
// and code fields it edits, the patient they belong to, whether its lists only pick, whether
// its "&Zoom" button shows, and where a party created from its lists hands its code back
// (a field of a table, or TargetValue, which receives the code itself).
struct TResponsiblePartyRequest
{
    TTable *Record = nullptr;  // not owned
    QString TypeField, CodeField;
    bool PickOnly = false;
    TTable *Patient = nullptr; // not owned
    bool ShowZoom = false;
    TCallBack::TDataSetRef TargetDataSet;
    QString TargetField;
    std::function<void()> TargetDone;
    std::function<void(const QString &code)> TargetValue;
    // A party handed back to the caller, chosen in the window when it opens: the record keeps
    // its party until the user confirms it there, so that Cancel leaves it as it was and OK
    // moves the account from the party it really had.
    QString PresetType, PresetCode;
};
// The billing subsystem's window; returns 13 (OK), 116 (zoom), 113 (a party window was
// opened from its lists) or 0.
extern std::function<int(const TResponsiblePartyRequest &request)> SelectResponsibleParty;

// The "&Billing" tab of the patient file: the three insurance slots, fee schedule,
// signatures on file, statement flags, and in dental mode the co-pay and ADA claim pages.
class TPatientInsurancePage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientInsurancePage(QWidget *parent = nullptr);

    void AttachPatient(TTable *patient) override;
    // Shows the primary insurance and gives an empty "E-Mail Statements" its false.
    void LoadPage() override;
    void BeforePatientPost() override;

    // Refreshes the insured caption of a slot (1 to 3).
    void DBEditInsCodeChange(int slot);
    // Shows every value of the patient row again (check boxes, lists, dates, captions).
    void ShowRecord();

    void InsuranceCodeChanged(int slot);
    void InsuranceCodeExit(int slot);
    void PickInsuranceCompany(int slot);
    void PickInsuredParty(int slot);
    // Leaving a slot's Insured box after typing a code: the code is taken as the party it
    // names, as if chosen through the list button.
    void InsuredCodeExit(int slot);
    void PickFeeSchedule();
    void BitBtnChampusClick();
    void BitBtnAuthorizationClick();
    // The Co-Pay button of the patient file's first page, with the provider it shows.
    void CoPayClick(const QString &providerCode);

    // Per slot, index 0 the primary.
    struct TSlotControls
    {
        QWidget *Page = nullptr;
        QLineEdit *Code = nullptr;
        QToolButton *CodeButton = nullptr;
        QLabel *Company = nullptr;
        QLineEdit *Insured = nullptr;
        QToolButton *InsuredButton = nullptr;
        QLabel *InsuredCaption = nullptr;
        QComboBox *Relation = nullptr;
        QLineEdit *Id = nullptr;
        QLineEdit *Group = nullptr;
        QLineEdit *Program = nullptr;
        QComboBox *Type = nullptr;
        QLineEdit *Deductible = nullptr;
        QLineEdit *DeductiblePaid = nullptr;
        QCheckBox *AlwaysBill = nullptr;
        QCheckBox *Assignment = nullptr;
        TMaskEdit *Effective = nullptr;
        TMaskEdit *Expire = nullptr;
    };
    TSlotControls Slots[3];

    QTabWidget *PageControlIns;
    QWidget *TabSheetPrimary;
    QWidget *TabSheetSecondary;
    QWidget *TabSheetTertiary;
    QWidget *TabSheetDentalCoPay;
    QWidget *TabSheetDentalClaims;
    QLineEdit *DBEditIns1Code;
    QLineEdit *DBEditIns2Code;
    QLineEdit *DBEditIns3Code;
    QLineEdit *DBEditCoPay;
    QComboBox *DBComboBoxContract;
    QComboBox *DBComboBoxSecondary;
    QLineEdit *DBEditFee;
    QToolButton *SpeedButtonFee;
    QLabel *LabelFee;
    QCheckBox *DBCheckBoxSigInfo;
    TMaskEdit *DBEditInfoDate;
    QCheckBox *DBCheckBoxSigAssign;
    TMaskEdit *DBEditAssignDate;
    QCheckBox *DBCheckBoxBillPat;
    QCheckBox *DBCheckBoxEmailStmt;
    QPushButton *BitBtnChampus;
    QPushButton *BitBtnAuthorization;
    QRadioButton *RadioButtonCoPayCodes;
    QRadioButton *RadioButtonCoPayPatient;
    TAutoFillPanel AutoFill;
    TFieldBinder *DSPatient = nullptr; // over the attached patient table

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TEditBinding { QLineEdit *Edit; QString Field; };
    struct TCheckBinding { QCheckBox *Box; QString Field; };
    struct TComboBinding { QComboBox *Box; QString Field; QList<QPair<QString, QString>> Items; };
    struct TDateBinding { TMaskEdit *Edit; QString Field; bool Dirty = false; };

    QWidget *BuildSlotPage(int slot);
    QWidget *BuildDentalCoPayPage();
    QWidget *BuildDentalClaimsPage();
    QLineEdit *BoundEdit(QWidget *parent, const QString &name, const QString &field);
    QCheckBox *BoundCheck(QWidget *parent, const QString &name, const QString &caption,
                          const QString &field);
    QComboBox *BoundCombo(QWidget *parent, const QString &name, const QString &field,
                          const QList<QPair<QString, QString>> &items);
    TMaskEdit *BoundDate(QWidget *parent, const QString &name, const QString &field);
    bool TryEdit();
    bool Editing() const;
    void WriteDates();
    void RefreshSlotCaptions();
    void RefreshLabels();

    TTable *m_patient = nullptr; // not owned
    QList<TEditBinding> m_edits;
    QList<TCheckBinding> m_checks;
    QList<TComboBinding> m_combos;
    QList<TDateBinding> m_dates;
    bool m_loading = false;
    // Per slot: a code typed into the Insured box and not yet taken.
    bool m_insuredTyped[3] = {false, false, false};
};

// The page as the patient file hosts it on "TabSheetBilling", wired to that window.
TPatientPage *CreatePatientInsurancePage(TPatientForm *form);
