#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TMaskEdit;

// "Lock Note to Patient History": the text about to become a history note, with its date
// and provider, to be reviewed before it is locked. ResultCode is 13 after OK, 0 otherwise.
class TNotesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNotesForm(QWidget *parent = nullptr);

    // Shows the window modally (through the dialog seam) and answers ResultCode.
    int ShowModal();

    void ButtonDictateClick();
    void ButtonSpellingClick();
    void SpeedButtonProviderClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    int ResultCode = 0;
    TMaskEdit *MaskEditDate;
    TMaskEdit *MaskEditProvider;
    QToolButton *SpeedButtonProvider;
    QPlainTextEdit *Memo1; // the note to lock
    QPlainTextEdit *Memo2; // the warning that a locked note stays as it is
    QPushButton *ButtonDictate;
    QPushButton *ButtonSpelling;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
