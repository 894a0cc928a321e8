#pragma once

#include <QDialog>

class QPushButton;
class QToolButton;
class TMaskEdit;

// "Quillomar System Date": changes the default date of new entries for the rest of the run
// (it is not stored). Created for one use by "De&fault System Date".
class TSystemDateForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSystemDateForm(QWidget *parent = nullptr);

    void FormShow();
    // Makes the typed date the system date and closes; a text that is no date is refused
    // with the conversion message and the window stays.
    void BitBtnOKClick();

    TMaskEdit *MaskEditDate;
    QToolButton *SpeedButtonDate;
    QToolButton *SpinButtonUp;
    QToolButton *SpinButtonDown;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
};

// Opens the window modally.
void OpenSystemDateForm();
