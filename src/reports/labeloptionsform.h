#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Label Options": where on a partly used label sheet a label run starts.
class TLabelOptionsForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int OkResult = 13;

    explicit TLabelOptionsForm(QWidget *parent = nullptr);

    qint16 ResultCode = 0;
    QLineEdit *MaskEditRow;
    QLineEdit *MaskEditCol;

    void BitBtnOKClick();

    // Shows the dialog modally; true after "&OK", with the first row and column to print
    // counted from 0 (a text that is not a whole number, or 0, counts as the first).
    static bool AskStartPosition(int &row, int &column);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
