#pragma once

#include "framework/autofill.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;
class QToolButton;
class TMaskEdit;
class TReportForm;

// "Production Summary Report": a month or a year of the practice's production, optionally
// for one provider. A fresh dialog for every use; it closes itself after a report.
class TProductionReport : public QDialog
{
    Q_OBJECT

public:
    explicit TProductionReport(QWidget *parent = nullptr);

    void FormSetup();
    void BitBtnPrintClick();
    void BitBtnPreviewClick();
    void SpinButtonBillDate1DownClick();
    void SpinButtonBillDate1UpClick();

    QRadioButton *RadioButtonMonth, *RadioButtonYear;
    QComboBox *ComboBoxMonth;
    TMaskEdit *MaskEditYear, *MaskEditEmployee1;
    QToolButton *SpinButtonDown, *SpinButtonUp, *SpeedButtonEmployee1;
    QPushButton *BitBtnPrint, *BitBtnPreview, *BitBtnCancel;
    TAutoFillPanel AutoFill; // the provider edit's type-ahead panel

    // The report form the last run printed into (tests read its items); not owned.
    TReportForm *LastReport = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Run(bool preview);
    void StepYear(int step);
    void PickProvider();
};

// The fresh dialog the menu command opens, shown centred.
TProductionReport *OpenProductionReport();
