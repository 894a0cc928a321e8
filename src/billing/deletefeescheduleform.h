#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TMaskEdit;

// "Delete Fee Schedule": the schedule to delete (MaskEdit1, preset by the caller) and the
// one its patients and insurance companies move to (MaskEdit2). Ends with 13 once deleted.
class TDeleteFeeScheduleForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultDeleted = 13;

    explicit TDeleteFeeScheduleForm(QWidget *parent = nullptr);

    int ShowModal();
    void Button1Click();

    int ResultCode = 0;

    QLabel *LabelNote;
    TMaskEdit *MaskEdit1; // "Delete Fee Schedule"
    TMaskEdit *MaskEdit2; // "Reassign To"
    QPushButton *Button1; // "&OK"
    QPushButton *Button2; // "&Cancel"
};
