#pragma once

#include "platform/scanner.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;

// "Scan Document": the window a scan runs in, for patient, contact and employee photos and
// for patient images. A fresh window serves each scan or source selection; it shows what the
// scan is doing, says why when nothing can be scanned, and releases itself when done.
class TScanForm : public QDialog
{
    Q_OBJECT

public:
    // Called once per scanned page after the scan has ended (pages from 1); the picture is
    // valid only during the call.
    using TPageRoutine = std::function<void(int page, const QImage &picture)>;

    explicit TScanForm(QWidget *receiver = nullptr);

    // Shows the window, scans, and hands the pages to perPage; with no page it says why and
    // delivers nothing. Returns the number of pages delivered.
    int ScanAcquire(const TPageRoutine &perPage);
    // Lets the user choose the scanner later scans use; says so when there is none.
    void ScanSelectSource();

    // What the window tells the user when no scan can be made.
    static QString StateText(TScanState state);

    QLabel *Panel1;        // "Scanning..."
    QLabel *LabelProgress; // the page being read, then the page being stored
    QProgressBar *ProgressBar1; // the scan's progress

private:
    void ShowProgress(const QString &text, int percent);
    // Says why nothing can be scanned (no source at all counts as no SANE); false when a
    // scan can start.
    bool RefusedBy(TScanSource *source);
};

// A fresh scan window that scans for the receiving window; see TScanForm::ScanAcquire.
int AcquireScan(QWidget *receiver, const TScanForm::TPageRoutine &perPage);
// A fresh scan window that lets the user choose the scanner.
void SelectScanSource(QWidget *owner);
