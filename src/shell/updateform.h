#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// "Quillomar 8.00 Update": start-up's confirmation before an older data set is rebuilt.
class TUpdateForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TUpdateForm(QWidget *parent = nullptr);

    // Shows the window modally; ResultOk when "&OK" closed it.
    int ShowModal();
    void BitBtnBackupClick();

    QLabel *Label1; // the rebuild warning
    QLabel *Label2; // the make-a-backup warning
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnBackup;

private:
    int m_result = 0;
};

// Shows the backup window, modally, in the mode that leaves the practice's tables alone
// while they are upgraded; set by the library that owns the backup window.
void SetUpgradeBackup(std::function<void()> show);
