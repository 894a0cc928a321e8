#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Remittance Log": a remittance run's log in a memo, with OK and Print.
class TLogForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLogForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1; // the remittance log
    QPushButton *ButtonOK;
    QPushButton *ButtonPrint;
    // The text shown, as given (its line ends kept).
    QString LogText;

    void ButtonPrintClick();
    // Widens the window to its longest line, or wraps the lines where the screen is too
    // narrow for it.
    void FitToText();
};

// Puts the text into the log window's memo and shows it, modally when modal is set.
void ShowLogText(TLogForm *form, const QString &text, bool modal);
