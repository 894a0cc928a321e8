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
class QToolButton;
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

    QTabWidget *PageControl1; // the reminder mail's pages
    QWidget *TabSheet1, *TabSheet5, *TabSheetHeading, *TabSheetFooter, *TabSheet4;
    QLineEdit *MaskEditProvider1, *MaskEditProvider2, *MaskEditDate1, *MaskEditDate2;
    QToolButton *SpeedButtonProvider1, *SpeedButtonProvider2;
    QCheckBox *CheckBoxDesc;
    QPushButton *BitBtnOK;
    QLineEdit *DBEditHost, *DBEditPort, *DBEditUserID, *MaskEditPass1, *MaskEditPass2,
        *DBEditEmailAddress;
    QPlainTextEdit *DBMemoHeading, *DBMemoFooter;
    QTableWidget *DBGrid1; // the reminders sent: recall date, date sent and the rest
    QPlainTextEdit *DBMemoMessage;
    QPushButton *BitBtnSend, *BitBtnDelete, *BitBtnTop, *BitBtnBottom;
    // "&Spelling" of the heading, the footer and the log's message.
    QPushButton *BitBtnSpellHeading, *BitBtnSpellFooter, *BitBtnSpellMessage;
    QMenu *PopupMenuDelete;

    TTable &TableFirm() { return *m_firm; }
    TTable &TableMail() { return *m_mail; }
    // The reminder rules the window runs (its sender can be replaced).
    TReminderMail &Reminders() { return *m_reminders; }

    void BitBtnOKClick();
    // Sends the log's unsent messages one after another and returns at once: the Send button
    // is disabled and the window's cursor busy until the last was tried, then the log is
    // shown again.
    void BitBtnSendClick();
    void DeleteMessage();
    void ClearAllMessages();
    void MaskEditPass2Exit();
    // The employee list for the "From" (first) or "To" provider.
    void PickProvider(bool first);

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SendEnded();
    void SpellFirmText(QPlainTextEdit *memo);
    void SpellMessage();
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
