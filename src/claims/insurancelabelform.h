#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Print Insurance Labels": after a paper claim run, the label format and whether to print
// one label per company or one per claim, with the first free label of a used sheet.
class TInsuranceLabelForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PrintResult = 113;
    static constexpr int PreviewResult = 114;

    explicit TInsuranceLabelForm(QWidget *parent = nullptr);

    // Presets the format; empties the sheet position.
    void Setup(const QString &labelFormat);
    QString LabelFormat() const;
    bool Batch() const;
    // The first free label, 0-based: an empty or zero entry is the first.
    int StartRow() const;
    int StartColumn() const;

    void PickLabelFormat();

    QLineEdit *MaskEditLabel;
    QToolButton *SpeedButtonLabel;
    QCheckBox *CheckBoxBatch;
    QCheckBox *CheckBoxIndividual;
    QLineEdit *MaskEditRow;
    QLineEdit *MaskEditColumn;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *BitBtnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
