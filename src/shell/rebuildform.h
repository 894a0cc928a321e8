#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

// "Rebuild Data Files": the picker of the tables a maintenance run works on, one line per
// practice table (line n-1 for table n), and the run's options. Created once per run.
class TRebuildForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TRebuildForm(QWidget *parent = nullptr);

    // Shows the window modally: ResultOk when OK was pressed with a table ticked, else 0.
    int ShowModal();

    bool IsTagSelected(int tag) const;
    void SetTagSelected(int tag, bool on);
    QList<int> SelectedTags() const;
    void BitBtnAllClick();
    void BitBtnNoneClick();
    void BitBtnOKClick();
    bool GetCloseVal() const;

    QListWidget *CheckListBox1;
    QPushButton *BitBtnAll;
    QPushButton *BitBtnNone;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QLabel *LabelWarning;
    QCheckBox *CheckBoxPalm;
    QCheckBox *CheckBoxEncrypt; // stands where CheckBoxPalm stands; callers show one of them
    QCheckBox *CheckBoxResetBalances;
    QCheckBox *CheckBox1; // "Close Quillomar When Done"

private:
    int m_result = 0;
};

extern TRebuildForm *RebuildForm;
