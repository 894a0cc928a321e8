#pragma once

#include "framework/autofill.h"
#include "framework/mdichildform.h"

#include <memory>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TReportForm;
class TTable;

// "Print Inventory Item List" (mode 1) and "Print Inventory Reorder Report" (mode 2), the
// registered window 78: a range of billing codes printed or previewed from the window's
// own read-only copy of the billing codes. Each use creates the window again.
class TItemListForm : public TMdiChildForm
{
    Q_OBJECT

public:
    static constexpr int RegistryNumber = 78;

    explicit TItemListForm(QWidget *parent = nullptr);
    ~TItemListForm() override;

    int ReportMode = 1;

    void FormSetup();
    void BitBtnPrintClick();
    void BitBtnPreviewClick();
    void RunReport(bool preview);
    // Prints the chosen rows on a started report form; the window's code copy is open.
    void PrintRows(TReportForm &report);

    QLineEdit *MaskEditFrom;
    QToolButton *SpeedButtonFrom;
    QLineEdit *MaskEditTo;
    QToolButton *SpeedButtonTo;
    QGroupBox *RadioGroupInclude;
    QRadioButton *RadioButtonInventory;
    QRadioButton *RadioButtonAll;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *BitBtnHelp;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PickInto(QLineEdit *edit);
    void AddHeadings(TReportForm &report, bool allCodes);

    std::unique_ptr<TTable> m_codes;
    bool m_closing = false;
};

extern TItemListForm *ItemListForm;

// "&Item List" (1) and "&Reorder Report" (2).
void OpenItemList(int mode);
