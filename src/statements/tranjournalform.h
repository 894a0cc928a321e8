#pragma once

#include "framework/mdichildform.h"
#include "statements/filterrowcontrols.h"
#include "statements/journalselection.h"

#include <QSize>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDrawnListBox;
class TMaskEdit;
class TReportForm;
class TReportProcessForm;

// The day sheet, the transaction journal, the practice, comparative and insurance-payment
// analyses (and the cost of goods sold and the graphs) over the practice's transaction
// lines: dates, ranges, options and filter rows under their component names (report
// profiles store them so). Tag chooses the report before FormSetup. One window serves one
// run: a run parks it and closes it at its end; closing releases it.
class TTranJournalForm : public TMdiChildForm
{
    Q_OBJECT

public:
    static constexpr int RegistryNumber = 26;

    explicit TTranJournalForm(QWidget *parent = nullptr);
    ~TTranJournalForm() override;

    int Tag = jkJournal;
    int ProfileRecNo = 0;
    bool ProfilePreview = false;
    bool PreviewRequested = false;

    void FormCreate();
    void FormSetup();

    // Handlers.
    void BitBtnPrintClick(QObject *sender);
    void BitBtnPreviewClick();
    void BitBtnCancelClick();
    void BitBtnHelpClick();
    void BitBtnProfileClick();
    void ButtonRangesClick();
    void ButtonOptionsClick();
    // The pick list of a range edit ([F5] or its list button); true when something was taken.
    bool PickInto(QLineEdit *edit);

    // The window's choices as the run reads them; the dates read here throw the conversion
    // error of a text that is not a date.
    TJournalOptions GatherOptions() const;
    // The compare page's dates and ranges copied onto the dates page; false (with the
    // message shown and the focus on the date) when the effective date is blank.
    bool SetComparativePeriods();
    TFilterRowControls FilterControls();

    QTabWidget *PageControl1; // dates, ranges, filters and report options
    QWidget *TabSheetOptions, *TabSheetRanges, *TabSheet1, *TabSheetPrint, *TabSheetCompare;
    // "&Dates and Ranges"
    TMaskEdit *MaskEditEmployee1, *MaskEditEmployee2, *MaskEditDate1, *MaskEditDate2,
        *MaskEditBillDate1, *MaskEditBillDate2, *MaskEditEntryDate1, *MaskEditEntryDate2,
        *MaskEditProvider1, *MaskEditProvider2, *MaskEditNotes;
    QLabel *LabelEmployees;
    QComboBox *ComboBoxFilter, *ComboBoxSort;
    QCheckBox *CheckBoxArchive;
    // "Additional &Ranges"
    QLabel *LabelGuarantors;
    TMaskEdit *MaskEditClient1, *MaskEditClient2, *MaskEditPatient1, *MaskEditPatient2,
        *MaskEditInvoice1, *MaskEditInvoice2, *MaskEditType1, *MaskEditType2,
        *MaskEditCategory1, *MaskEditCategory2, *MaskEditDiag1, *MaskEditDiag2, *MaskEditFee1,
        *MaskEditFee2, *MaskEditGL1, *MaskEditGL2, *MaskEditCode1, *MaskEditCode2,
        *MaskEditFacility1, *MaskEditFacility2;
    // "&Filters"
    std::array<QComboBox *, 5> ComboBoxFile{}, ComboBoxOp{};
    std::array<TDrawnListBox *, 5> ComboBoxField{};
    std::array<QLineEdit *, 5> EditData{};
    // "Report &Options" of the journal and the day sheet
    QGroupBox *GroupBoxIns;
    TMaskEdit *MaskEditIns1, *MaskEditIns2;
    QComboBox *ComboBoxIns;
    QCheckBox *CheckBoxProviderTotals, *CheckBoxAR, *CheckBoxTotalsOnly, *CheckBoxNotes,
        *CheckBoxDx;
    // "Report &Options" of the comparative analysis
    TMaskEdit *MaskEditCEmployee1, *MaskEditCEmployee2, *MaskEditCProvider1,
        *MaskEditCProvider2, *MaskEditcOMPAREDate, *MaskEditCNotes;
    QCheckBox *CheckBoxCArchive;
    QComboBox *ComboBoxCFilter;

    QPushButton *BitBtnPrint, *BitBtnPreview, *BitBtnCancel, *BitBtnHelp, *BitBtnProfile;
    QWidget *PanelAutoFill = nullptr;
    QPlainTextEdit *Memo1; // kept hidden

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildDatesPage();
    QWidget *BuildRangesPage();
    QWidget *BuildPrintPage();
    QWidget *BuildComparePage();
    TMaskEdit *CodeEdit(QWidget *parent, const char *name, const QString &mask);
    TMaskEdit *DateEdit(QWidget *parent, const char *name);
    void AutoFill(QLineEdit *edit);
    void ShowPage(QWidget *page, bool visible);
    void LoadOptions();
    void RunReport(QObject *sender, const TJournalOptions &options);
    // The graph kinds: the slices into the chart window, previewed or printed.
    void RunGraph(TJournalSelection &selection);

    std::function<void(QLineEdit *)> m_autoFillLookup;
    QSize m_designSize;
    bool m_closing = false;
};

extern TTranJournalForm *TranJournalForm;

// Registers window 26 and the menu commands of its nine report kinds.
void RegisterJournalForms();
// The opener of a report kind: the window, its Tag set, set up and shown.
TTranJournalForm *OpenJournalWindow(int tag);
