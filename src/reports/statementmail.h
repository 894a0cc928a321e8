#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// An e-mail mark's text split: the kind letter, the account and the address.
struct TEmailMark
{
    QString Kind;
    QString Account;
    QString Address;
};
TEmailMark SplitEmailMark(const QString &text);

// Sends one written statement PDF (attached as "statement.pdf") to the address through
// the practice's mail server; a failure is shown to the user. Answers whether it went out.
// Set by the mail subsystem, which owns the SMTP client; unset, nothing is sent.
extern std::function<bool(const QString &address, const QString &subject,
                          const QStringList &body, const QString &pdfFile)>
    SendStatementMail;

// "Email Results": how many statements were sent and one line per statement.
class TEmailResultForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEmailResultForm(QWidget *parent = nullptr);

    QLabel *LabelCount;
    QPlainTextEdit *Memo1; // one line per statement sent
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnClose;

    void BitBtnPrintClick();
};

void ShowEmailResults(int count, const QStringList &lines);
