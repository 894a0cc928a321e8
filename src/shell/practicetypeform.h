#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

// "Select Practice Type": asked by start-up while the data root has no practice-type marker;
// "&OK" writes the marker of the chosen type and sets the practice flags.
class TPracticeTypeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPracticeTypeForm(QWidget *parent = nullptr);

    int ShowModal();
    void BitBtnOKClick();

    // Where the exam template of a demonstration set is copied; the current folder unless
    // set.
    QString WorkingFolder;

    QComboBox *ComboBoxType;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
};

// Start-up's question for the practice type: the window, shown modally once.
void SelectPracticeTypeAtStartup();
