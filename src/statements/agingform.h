#pragma once

#include "framework/mdichildform.h"
#include "statements/agingrun.h"
#include "statements/filterrowcontrols.h"

#include <QSize>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TDrawnListBox;

// "Patient Aging Report" and "Insurance Aging Report": the options, ranges and filters of
// an aging report, kept under their component names (report profiles store them so). The
// run itself belongs to the statement window, which the opener creates first. Closing
// releases the window: every opening is a fresh one.
class TAgingForm : public TMdiChildForm
{
    Q_OBJECT

public:
    static constexpr int RegistryNumber = 54;

    explicit TAgingForm(QWidget *parent = nullptr);
    ~TAgingForm() override;

    void FormCreate();
    void FormSetup();
    // The opener's step between creating the window and FormSetup: every edit cleared,
    // every combo box on its first item, every check box off.
    void ClearControls();

    bool PatientAging = true;
    int ProfileRecNo = 0;
    bool ProfilePreview = false;

    // Handlers.
    void BitBtnPrintClick(QObject *sender);
    void BitBtnPreviewClick();
    void BitBtnCancelClick();
    void BitBtnHelpClick();
    void BitBtnProfileClick();
    // Pick lists of the range edits ([F5] or a list button); true when something was taken.
    bool PickInto(QLineEdit *edit);

    // The include choice: -1 for none, 0 "Show Each Bill", 1 the totals, 2 the report's only.
    int IncludeIndex() const;
    void SetIncludeIndex(int index);
    // The window's choices as the run reads them, without the dates, which the run reads
    // and refuses itself.
    TAgingOptions GatherOptions() const;
    TFilterRowControls FilterControls();

    QTabWidget *PageControl1; // options, ranges and filters
    // Options.
    QLineEdit *MaskEditEffectiveDate, *MaskEditForm, *MaskEditBalance;
    QToolButton *SpeedButtonForm; // the statement form list, as [F5] in the form edit
    QLabel *LabelInsurance;
    QComboBox *ComboBoxInsurance, *ComboBoxAging;
    QGroupBox *RadioGroupInclude;
    std::array<QRadioButton *, 3> RadioGroupIncludeItems{};
    QCheckBox *CheckBoxAssign;
    // Ranges.
    QLabel *LabelClient;
    QLineEdit *MaskEditClient1, *MaskEditClient2, *MaskEditPatient1, *MaskEditPatient2,
        *MaskEditInvoice1, *MaskEditInvoice2, *MaskEditDate1, *MaskEditDate2,
        *MaskEditEmployee1, *MaskEditEmployee2, *MaskEditType1, *MaskEditType2,
        *MaskEditCategory1, *MaskEditCategory2, *MaskEditBillDate1, *MaskEditBillDate2;
    // Filters.
    std::array<QComboBox *, 5> ComboBoxFile{}, ComboBoxOp{};
    std::array<TDrawnListBox *, 5> ComboBoxField{};
    std::array<QLineEdit *, 5> EditData{};

    QPushButton *BitBtnPrint, *BitBtnPreview, *BitBtnHelp, *BitBtnCancel, *BitBtnProfile;
    QWidget *PanelAutoFill = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildOptions();
    QWidget *BuildRanges();
    QLineEdit *CodeEdit(QWidget *parent, const char *name, int length);
    QLineEdit *DateEdit(QWidget *parent, const char *name);
    void AutoFill(QLineEdit *edit);

    QButtonGroup *m_include = nullptr;
    std::function<void(QLineEdit *)> m_autoFillLookup;
    QSize m_createdSize;
    bool m_closing = false;
};

extern TAgingForm *AgingForm;

// Registers window 54 and the two menu commands that open it.
void RegisterAgingForms();
// The opener of "Patient &Aging" and "&Insurance Aging": the statement window that hosts
// the run, then this window, cleared, in its mode and set up. Returns it, shown.
TAgingForm *OpenAgingWindow(bool patientAging);
