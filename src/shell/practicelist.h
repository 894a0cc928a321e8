#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;

// "Select Practice": the practices of the data set, and the switch of the running program to
// one of them or to a new one. Created for one use, shown modally, freed by the caller.
class TPracticeList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOpened = 13;

    explicit TPracticeList(QWidget *parent = nullptr);

    // Lists the practices and shows the window; answers ResultOpened once the data module
    // is on another practice (picked or new), else 0.
    int ShowModal();
    int ModalResult = 0;

    void BitBtnOKClick();
    void BitBtnNewClick();
    void BitBtnCancelClick();

    QTableWidget *StringGrid1; // the practices: code and name
    QPushButton *BitBtnOK;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ListPracticeRows();
    void Finish(int result);
};

// The practice window (registry 30) and the "&Open Practice" command, which after a switch
// asks for the sign-on again and opens the appointment book.
void RegisterPracticeForms();
