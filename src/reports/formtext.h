#pragma once

#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TTemplateDesign;
struct TDesignItem;

// "Format Text": the properties of a designer label, plain text or a data field.
class TFormText : public QDialog
{
    Q_OBJECT

public:
    static constexpr int OkResult = 13;
    static constexpr int CancelResult = 3;

    explicit TFormText(QWidget *parent = nullptr);

    QString FileName;
    QString FieldName;
    QFont TextFont;
    QColor TextColor;
    int ResultCode = 0;

    // The designer's side: fills the dialog from the label, and applies the dialog.
    void Fill(const TDesignItem &item, const TTemplateDesign &design);
    void Apply(TDesignItem &item, TTemplateDesign &design) const;

    void FormShow();
    void CheckBoxDataClick();
    void ChooseFont();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    QComboBox *ComboBoxSection;
    QLineEdit *EditLEft;
    QLineEdit *EditTop;
    QLineEdit *EditWidth;
    QComboBox *ComboBoxAlign;
    QPlainTextEdit *Memo1; // the item's text
    QGroupBox *GroupBoxData;
    QComboBox *ComboBoxFile;
    QComboBox *ComboBoxField;
    QCheckBox *CheckBoxData;
    QLineEdit *EditFontName;
    QLineEdit *EditFontSize;
    QLineEdit *EditFontStyle;
    QLabel *PanelColor;
    QToolButton *SpeedButtonFont;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowFont();
    void ShowDataMode(bool data);
};
