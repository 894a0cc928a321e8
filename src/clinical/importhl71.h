#pragma once

#include "clinical/labresult.h"

#include <QDialog>

class QProgressBar;
class THL7Message;

// "Importing HL7 Data": imports the result files waiting for a lab connection and raises
// the review tasks, its progress bar following the reading of each message.
class TImportHL71 : public QDialog
{
    Q_OBJECT

public:
    explicit TImportHL71(QWidget *parent = nullptr);
    ~TImportHL71() override;

    // The import run of one connection, on a window of its own.
    static void ImportConnection(const QString &code);

    // Splits the message into Results (cleared first); the number of results.
    int ParseMessage(const THL7Message &message);

    QProgressBar *ProgressBar1; // the import's progress
    TLabResultList Results;

private:
    void Run(const QString &code);
};
