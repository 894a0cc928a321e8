#pragma once

#include "framework/autofill.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TReportForm;

// "Print Fee Schedules": the ranges of schedules and codes, the amount to print and whether
// inactive codes print; "&Print" prints, "Previe&w" previews.
class TFeePrintForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFeePrintForm(QWidget *parent = nullptr);

    int ShowModal();
    void BitBtnPrintClick(bool preview);

    // Lets a test put a device or a preview on the report before it starts.
    static std::function<void(TReportForm &report)> PrepareReport;

    QLineEdit *MaskEditFee1;
    QLineEdit *MaskEditFee2;
    QLineEdit *MaskEditCode1;
    QLineEdit *MaskEditCode2;
    QRadioButton *RadioButtonStandard;
    QRadioButton *RadioButtonAllowed;
    QCheckBox *CheckBoxInactive;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *BitBtnCancel;
    TAutoFillPanel AutoFill;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PickInto(QLineEdit *edit);
};
