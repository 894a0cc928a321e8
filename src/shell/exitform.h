#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Exit Quillomar": asked when the main window is told to close and the practice keeps
// backup reminders on; its buttons keep the answers the main window acts on.
class TExitForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultCancel = 0;
    static constexpr int ResultExit = 13;
    static constexpr int ResultBackup = 113;

    explicit TExitForm(QWidget *parent = nullptr);

    // Shows the window modally and answers its result.
    int ShowModal();

    int ModalResult = ResultCancel;
    QLabel *Label1; // the frequent-backups warning
    QLabel *Label2; // the cycle-the-media warning
    QPlainTextEdit *Memo1; // the reminders shown at exit
    QPushButton *ButtonBackup;
    QPushButton *ButtonExit;
    QPushButton *ButtonCancel;

    // The reminder's text as stored, one line per row; shown as one paragraph.
    static const QStringList &ReminderLines();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Finish(int result);
};

extern TExitForm *ExitForm; // created at start-up, lives for the run
