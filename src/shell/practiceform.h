#pragma once

#include "framework/mdichildform.h"

#include <QList>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDataGrid;
class TDataGridModel;
class TFieldBinder;
class TMaskEdit;
class TTable;

// "Practice Information" (registry 30): the practice record, the custom-field definitions
// of the four files, and the two per-installation choices kept in marker files (the
// interface language in the program folder, the practice type in the data root). It works
// on cursors of its own over Firm and CustomFields; the practice record stays locked
// against other workstations while it is in edit here.
class TPracticeForm : public TMdiChildForm
{
    Q_OBJECT

public:
    static constexpr int LogoBox = 180;
    static constexpr int ScheduleOption = 54;
    static constexpr int ZipFormatOption = 88;

    explicit TPracticeForm(QWidget *parent = nullptr);
    ~TPracticeForm() override;

    // Prepares the window for a use and shows it.
    void FormSetup();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void ButtonModemClick();
    void ButtonClearLogoClick();

    // The logo box for a logo of the size: 180 on the longer side, the shorter scaled
    // (rounded).
    static QSize LogoBoxSize(const QSize &logo);
    // The sync-ID reminder, its lines joined by CR LF.
    static QString SyncIdReminder();
    // The credit-card processors, CC_PROC being the index.
    static const QStringList &Processors();

    TTable *TableFirm;   // owned
    TTable *TableCustom; // owned
    TFieldBinder *Binder; // over TableFirm

    QTabWidget *PageControl1; // the practice's pages
    QWidget *TabSheetPractice;
    QWidget *TabSheetOptions;
    QWidget *TabSheetPatient;
    QWidget *TabSheetContact;
    QWidget *TabSheetEmployee;
    QWidget *TabSheetBilling;
    QWidget *TabSheetMessages;
    QWidget *TabSheetGraphics;
    QWidget *TabSheetService;
    QWidget *TabSheetClaims;
    QWidget *TabSheetLogo;

    QLineEdit *DBEditName;
    QLineEdit *DBEditSyncID;
    QLineEdit *DBEditLogOff;
    QLineEdit *DBEditModem;
    QPushButton *ButtonModem;
    QComboBox *ComboBoxPractType;
    QComboBox *ComboBoxSchedule;
    QComboBox *ComboBoxInvCost;
    QComboBox *ComboBoxProcessor;
    QComboBox *ComboBoxLanguage;
    QLineEdit *DBEditLabEmp;
    QPushButton *ButtonLabEmp;
    QLineEdit *DBEditTaxonomy;
    QPushButton *ButtonTaxonomy;
    QCheckBox *CheckBoxZipFormat;
    QLineEdit *DBEditMessage1;
    QList<QCheckBox *> FlagBoxes; // bound to logical fields
    TDataGrid *DBGridCustom;
    TDataGridModel *DSCustom;
    QLabel *ImageLogo;
    QPushButton *ButtonLoadLogo;
    QPushButton *ButtonSaveLogo;
    QPushButton *ButtonClearLogo;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *AddPage(const char *name, const QString &caption);
    void BuildPracticePage();
    void BuildOptionsPage();
    void BuildCustomPages();
    void BuildTextPages();
    void BuildLogoPage();
    QLineEdit *BoundEdit(QWidget *page, const char *name, const char *field,
                         const QString &mask = QString());
    void PageChanged(int index);
    void RecordArrived();
    void ShowLogo();
    bool EditFirm();
    bool PostFirm();
    void RefuseSyncId();
    bool SyncIdTypedOutOfRange() const;
    bool PostCustom();
    void SetOption(int position, QChar value);
    void FirmBeforePost(TTable &table);
    void FirmAfterPost(TTable &table);
    void CustomBeforePost(TTable &table);
    void CustomAfterPost(TTable &table);
    void WarnSyncIdOnce();
    void PickLabReviewer();
    void PickTaxonomy();
    void LoadLogo();
    void SaveLogo();

    QList<QPair<QLineEdit *, QString>> m_bound;
    int m_languageAtSetup = 0;
    bool m_loading = false;
    bool m_syncIdChanged = false;
    bool m_syncIdWarned = false;
};

// The registered practice window (number 30); nullptr until it is created.
extern TPracticeForm *PracticeForm;
