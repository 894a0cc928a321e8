#pragma once

#include "reports/pdfparts.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Which preview button started a PDF output.
enum class TOutputMode { None, Pdf, Email, Fax };

// The compose values of the last e-mail or e-fax output, kept until the next one.
extern TOutputMode OutputMode;
extern QString MailTo;
extern QString MailFrom;
extern QString MailSubject;
extern QString MailBody;
extern QString MailFileName;

// The typed name with ".pdf" added unless it already ends in "pdf" (any letter case).
QString PdfFileNameFor(const QString &typed);

// The user's own folder for documents handed to the mail client or the mail server,
// readable by its owner only; created on first use. Ends with a separator.
QString PrivateOutputFolder();

// The outside mail client of this workstation: the configured program, else Thunderbird
// from the path. SetMailClientPath stores the workstation's choice (empty: the default).
QString MailClientPath();
void SetMailClientPath(const QString &path);

// The argument vector handed to the mail client: every value one argument of its own,
// so that no typed text can add options or commands.
QStringList MailClientArguments(const QString &to, const QString &subject,
                                const QString &body, const QString &attachment);

// Starts the mail client with the compose values. Answers the missing-client error for the
// window to show when the client is not there (then xdg-email is not tried either: the user
// named a client); empty when it was started, or when the system would not start it, which
// says nothing more to the user.
QString StartMailClient();

// The pick buttons of the e-mail panel: list 0 patients, 1 names and addresses, 2
// providers and employees. Fills the chosen person's EMAIL, FIRSTNAME, MIDDLE and LASTNAME
// and answers true after a pick. Unset, the window shows the registered lists; a test puts
// its own here.
struct TPickedPerson
{
    QString Email, FirstName, Middle, LastName;
};
extern std::function<bool(int list, TPickedPerson &person)> PickEmailPerson;

// The "PDF Options" window.
class TPDFOptionForm : public QDialog
{
    Q_OBJECT

public:
    TPDFOptionForm(TOutputMode mode, TPdfOptions &options, QWidget *parent = nullptr);

    TOutputMode Mode() const { return m_mode; }

    QLineEdit *EditFileName = nullptr;
    QLineEdit *EditPassword = nullptr;
    QComboBox *ComboEncryption = nullptr;
    QCheckBox *CheckPrinting = nullptr;
    QCheckBox *CheckCopy = nullptr;
    QCheckBox *CheckCompress = nullptr;
    QCheckBox *CheckLaunch = nullptr;
    QCheckBox *CheckThumbnails = nullptr;
    QLineEdit *EditAddress = nullptr;
    QLineEdit *EditSubject = nullptr;
    QPlainTextEdit *MemoMessage = nullptr;
    QLineEdit *EditFaxNumber = nullptr;
    QLineEdit *EditFaxServer = nullptr;
    QLineEdit *EditFaxSubject = nullptr;
    QPlainTextEdit *MemoFaxMessage = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;

    // The pick buttons' handler: the chosen person's EMAIL fills the address.
    void PickedPerson(const QString &email, const QString &first, const QString &middle,
                      const QString &last);
    void OKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PasswordChanged();
    void SelectFile();
    void PickFrom(int list);
    bool PickFromPersonList(int list, TPickedPerson &person);
    void LoadPracticeOptions();
    void SavePracticeOptions();

    TOutputMode m_mode;
    TPdfOptions &m_options;
};
