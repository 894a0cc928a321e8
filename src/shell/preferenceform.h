#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFont;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Quillomar Preferences": the signed-on employee's skin, toolbar icon set and grid look,
// kept in their Employee row, and the practice's screen font, kept in Firm. Created for one
// use and shown modally.
class TPreferenceForm : public QDialog
{
    Q_OBJECT

public:
    // The alternate row colour stored when colouring is chosen without a colour.
    static constexpr int DefaultGridColor = 0xFFF0E0;
    // The grid list's entries, in list order.
    enum TGridChoice { GridStandard = 0, GridColorNoLines = 1, GridColorLines = 2 };

    explicit TPreferenceForm(QWidget *parent = nullptr);

    // Shows the window modally; answers QDialog's result.
    int ShowModal();
    void FormShow();

    void ComboBoxGridChange();
    void ButtonColorClick();
    void ButtonFontClick();
    void BitBtnOKClick();

    // The colour and font dialogs; tests answer them. A colour is a stored colour value
    // ($00BBGGRR). False when the dialog was cancelled.
    std::function<bool(int &color)> PickColor;
    std::function<bool(QFont &font)> PickFont;

    QComboBox *ComboBoxTheme;
    QCheckBox *CheckBoxIconSet[4];
    QComboBox *ComboBoxGrid;
    QPushButton *ButtonColor;
    QLineEdit *EditFont;
    QPushButton *ButtonFont;
    QTableWidget *StringGrid1; // the employees: code, first and last name
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void done(int result) override;

private:
    void IconSetClicked(int set);
    void FillSampleGrid();
    void ReadEmployeeSettings();
    static void ApplyFontToStandingWindows();

    QString m_savedFontName;
    int m_savedFontSize = 8;
};

// Opens the dialog for the main menu's "&System Preferences...".
void OpenPreferences();
