#pragma once

#include <QDialog>

class QProgressBar;

// "Importing HL7 Data": the window of an import run (THL7ImportRun), its progress bar
// following the reading of each message; it shows what the run has to tell once it is done.
class TImportHL71 : public QDialog
{
    Q_OBJECT

public:
    explicit TImportHL71(QWidget *parent = nullptr);
    ~TImportHL71() override;

    // The import run of one connection, on a window of its own.
    static void ImportConnection(const QString &code);

    QProgressBar *ProgressBar1; // the import's progress

private:
    void Run(const QString &code);
};
