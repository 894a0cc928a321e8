#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// "Backup Progress": counts the files of a backup or the entries of a restore.
class TProgressForm : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressForm(QWidget *parent = nullptr);

    // One more file done; repaints at once, as the run gives the event loop no turn.
    void Step();

    QLabel *FileLabel;
    QProgressBar *BackupProg;
};
