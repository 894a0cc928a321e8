#pragma once

#include <QDialog>

class QPushButton;
class TMaskEdit;

// "Select Practice Form": the code of a new practice, whose tables the data module then
// creates. Created for one use by the practice list.
class TSelectPracticeForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultCreated = 13;

    explicit TSelectPracticeForm(QWidget *parent = nullptr);

    int ShowModal();
    int ModalResult = 0;

    void BitBtnOKClick();

    TMaskEdit *MaskEditCode;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
};
