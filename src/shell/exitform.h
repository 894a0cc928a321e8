#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Asked when the main window is told to close and the practice keeps backup reminders on.
// The reminder's own texts are not built yet: the window says so, and its buttons keep
// the answers the main window acts on.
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
    QLabel *LabelUnavailable;
    QPushButton *ButtonBackup;
    QPushButton *ButtonExit;
    QPushButton *ButtonCancel;

private:
    void Finish(int result);
};

extern TExitForm *ExitForm; // created at start-up, lives for the run
