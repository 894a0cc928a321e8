#pragma once

#include "exchange/mailconnection.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TTable;

// "Send E-mail": one message with attachments over the practice's mail server, and the
// editor of the server settings (alone in settings mode).
class TMailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMailForm(QWidget *parent = nullptr);
    ~TMailForm() override;

    bool SettingsOnly = false;

    // Prepares the window for one use; SettingsOnly is set before.
    void FormSetup();
    // The recipient of the window the message is written from.
    void SetRecipient(const QString &patient, const QString &contact, const QString &employee,
                      const QString &address);

    QTabWidget *PageControl1; // message, attachments and connection
    QWidget *TabSheetMessage, *TabSheetAttachments, *TabSheetConnection;
    QLineEdit *MaskEditPatient, *MaskEditContact, *MaskEditEmployee;
    QToolButton *SpeedButtonPatient, *SpeedButtonAddress, *SpeedButtonEmployee;
    QLineEdit *EditAddress, *EditSubject;
    QPlainTextEdit *Memo1; // the message text
    QPushButton *BitBtn1, *BitBtn9, *BitBtnCancel;
    QListWidget *ListBox1; // the attached files
    QPushButton *BitBtn5, *BitBtn4, *BitBtn2;
    QLineEdit *DBEditHost, *DBEditPort, *DBEditUserID, *MaskEditPass1, *MaskEditPass2,
        *DBEditEmailAddress;
    QPushButton *Button1, *BitBtnCancel1;

    // The practice record the window edits (its own cursor).
    TTable &TableFirm() { return *m_firm; }

    // The recipient chosen from the patient, address or employee list.
    void SpeedButtonPatientClick();
    void SpeedButtonAddressClick();
    void SpeedButtonEmployeeClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TakeRecipient(QLineEdit *code, const QString &value, const QString &address);
    // Sends in the background and returns at once: Send disabled and the cursor busy until
    // the answer, a failure then told.
    void BitBtn1Click();
    void BitBtn9Click();
    void Button1Click();
    // "C&lear Password": the stored password removed and the practice record posted.
    void ClearPasswordClick();
    void BitBtn5Click();
    void CancelClick();
    void LoadSettings();
    void Bind(QLineEdit *edit, const char *field);
    void EndUse();

    std::unique_ptr<TTable> m_firm;
    bool m_loading = false;
    TMailConnectionEdits m_connection;
};
