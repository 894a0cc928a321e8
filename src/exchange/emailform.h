#pragma once

#include "exchange/mailconnection.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class TTable;
class TReminderMail;

// "Send E-mail Reminders": reminders become messages in the mail log, which are reviewed,
// edited, deleted and sent with the practice's mail settings.
class TEmailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEmailForm(QWidget *parent = nullptr);
    ~TEmailForm() override;

    void FormCreate();

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet5, *TabSheetHeading, *TabSheetFooter, *TabSheet4;
    QLineEdit *MaskEditProvider1, *MaskEditProvider2, *MaskEditDate1, *MaskEditDate2;
    QCheckBox *CheckBoxDesc;
    QPushButton *BitBtnOK;
    QLineEdit *DBEditHost, *DBEditPort, *DBEditUserID, *MaskEditPass1, *MaskEditPass2,
        *DBEditEmailAddress;
    QPlainTextEdit *DBMemoHeading, *DBMemoFooter;
    QTableWidget *DBGrid1;
    QPlainTextEdit *DBMemoMessage;
    QPushButton *BitBtnSend, *BitBtnDelete, *BitBtnTop, *BitBtnBottom;
    QMenu *PopupMenuDelete;

    TTable &TableFirm() { return *m_firm; }
    TTable &TableMail() { return *m_mail; }
    // The reminder rules the window runs (its sender can be replaced).
    TReminderMail &Reminders() { return *m_reminders; }

    void BitBtnOKClick();
    void BitBtnSendClick();
    void DeleteMessage();
    void ClearAllMessages();
    void MaskEditPass2Exit();

protected:
    void done(int result) override;

private:
    void Bind(QLineEdit *edit, const char *field);
    void Bind(QPlainTextEdit *edit, const char *field);
    void EditFirm();
    void PostFirm();
    void LoadLog();
    void ShowCurrentMessage();
    void StoreCurrentMessage();

    std::unique_ptr<TTable> m_firm;
    std::unique_ptr<TTable> m_mail;
    std::unique_ptr<TReminderMail> m_reminders;
    QList<qint64> m_rows; // the log's record numbers in grid order
    bool m_loading = false;
    TMailConnectionEdits m_connection;
};
