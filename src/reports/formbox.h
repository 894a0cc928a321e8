#pragma once

#include "reports/colorwords.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TTemplateDesign;
struct TDesignItem;

// "Format Box or Line": the properties of a designer box.
class TFormBox : public QDialog
{
    Q_OBJECT

public:
    static constexpr int OkResult = 13;
    static constexpr int CancelResult = 3;

    explicit TFormBox(QWidget *parent = nullptr);

    TColor PrintColorValue = clBlack;
    TColor PreviewColorValue = clBlack;
    bool Dashed = false;
    int ResultCode = 0;

    void Fill(const TDesignItem &item, const TTemplateDesign &design);
    void Apply(TDesignItem &item, TTemplateDesign &design) const;

    void FormShow();
    // The spin button beside "Line Width": one up, or one down while above 1.
    void SpinLineWidth(bool up);
    void BitBtnOKClick();
    void BitBtnCancelClick();

    QComboBox *ComboBoxSection;
    QLineEdit *EditLEft;
    QLineEdit *EditTop;
    QLineEdit *EditWidth;
    QLineEdit *EditHeight;
    QLineEdit *EditLineWidth;
    QToolButton *SpinUp;
    QToolButton *SpinDown;
    QComboBox *ComboBoxPrintColor;
    QComboBox *ComboBoxPreviewColor;
    QRadioButton *RadioButtonDash;
    QRadioButton *RadioButtonSolid;

protected:
    void showEvent(QShowEvent *event) override;
};

// The colour words of the colour combos, black first.
QStringList DesignColorNames();
