#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTemporaryDir;
class TPDFPrintController;
class TPdfParts;
class TPrintController;
class TReportProcessForm;

// An e-mail mark's text split: the kind letter, the account and the address.
struct TEmailMark
{
    QString Kind;
    QString Account;
    QString Address;
};
TEmailMark SplitEmailMark(const QString &text);

// The answer of one statement's mail: whether it went out, and why not (empty when there is
// nothing to tell).
using TStatementMailDone = std::function<void(bool sent, const QString &error)>;

// Sends one written statement PDF (attached as "statement.pdf") to the address through
// the practice's mail server in the background and returns at once; done is told the answer
// on the calling thread, unless receiver is gone by then. It may answer before it returns.
// Set by the mail subsystem, which owns the SMTP client; unset, nothing is sent.
extern std::function<void(const QString &address, const QString &subject, const QStringList &body,
                          const QString &pdfFile, QObject *receiver, TStatementMailDone done)>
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

// What "Email Statements..." (TReportForm::EmailStatements) holds between two statements:
// while a statement's mail is on its way the run waits for its answer with the event loop
// free, and goes on from there. The preview's device stays put aside until the run has ended.
struct TStatementMailRun
{
    TStatementMailRun();
    ~TStatementMailRun();
    TStatementMailRun(const TStatementMailRun &) = delete;
    TStatementMailRun &operator=(const TStatementMailRun &) = delete;

    // Where a statement's pages are: its first row (the row after its mark) and last page
    // (that of the last row before the next mark, or of the next mark when it follows at
    // once).
    struct TMarkPlace
    {
        qint64 Item;
        QString Text;
        qint64 First = 0; // its bookmark; none: the mark is the last row
        int LastPage = 0;
    };
    // A statement of the document in hand: its mark and its pages there.
    struct TPart
    {
        qsizetype Mark;
        int FirstPage;
        int Pages;
    };

    QString Subject;
    QStringList Body;
    std::unique_ptr<TPrintController> Kept; // the preview's device, back at the end
    TPDFPrintController *Device = nullptr;  // the run's, the form's Controller meanwhile
    int Zoom = 0, Shown = 0, Pages = 0;     // the preview's, back at the end
    QList<TMarkPlace> Marks;
    qsizetype NextMark = 0;
    std::unique_ptr<TPdfParts> Document;
    QList<TPart> Parts;
    qsizetype NextPart = 0;
    // Each statement is a file of its own, named as it is attached, in a folder only this
    // user can read; it goes when its mail has been answered.
    std::unique_ptr<QTemporaryDir> Folder;
    QString FileName;
    std::unique_ptr<TReportProcessForm> Progress;
    QLabel *ProgressText = nullptr;
    int Sent = 0;
    QStringList Lines;
    bool CloseAfter = false; // the window was closed meanwhile: it closes once the run ends
    // Receives the answers of the statements' mail; one that comes after the run has gone
    // goes nowhere.
    QObject Answers;
};
