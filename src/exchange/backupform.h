#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class TProgressForm;

// "Backup Data Files": backs the practice's tables up into one archive in a chosen folder,
// restores them from it, or, in its path modes, only picks a folder for the caller.
class TBackupForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TBackupForm(QWidget *parent = nullptr);

    bool RestoreMode = false;
    bool UpgradeMode = false;
    bool ECGPathMode = false;
    bool SpiroPathMode = false;
    bool CopyEncountersMode = false;
    // The tables a restore may take (those ticked in the picker); empty takes all.
    QList<int> RestoreTags;
    int ResultCode = 0;
    TProgressForm *ProgressWindow = nullptr; // the run's, made and freed by the run

    // Shows the window modally after FormShow.
    int ShowModal();
    void FormShow();
    void SpeedButtonIns1CoClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    QLabel *Label1; // the location's caption
    QLineEdit *Edit1; // the backup location
    QPushButton *SpeedButtonIns1Co;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

private:
    // Whether the restore takes every table of the practice (none left out in the picker).
    bool WholeRestore() const;
    void StorePracticeField(const QString &field);
    void Run(const QString &archivePath);
};
