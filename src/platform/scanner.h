#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A scanner or camera that hands over pages as pictures.
class TScanSource
{
public:
    virtual ~TScanSource() = default;
    // The pages of one scan, in order; none when nothing was scanned.
    virtual QList<QImage> Scan() = 0;
    // Lets the user choose the device later scans use.
    virtual void SelectSource() = 0;
};

using TScanSourceFactory = std::function<std::unique_ptr<TScanSource>()>;

// Replaces the scanner layer (tests give a scripted source); an empty factory restores the
// system's own, which drives SANE scanners when the SANE library is installed and otherwise
// scans nothing.
void SetScanSourceFactory(TScanSourceFactory factory);

// Runs one scan and, once it has ended, hands each page to perPage (pages from 1); the
// picture is valid only during the call. Returns the number of pages delivered.
int ScanAcquire(const std::function<void(int page, const QImage &picture)> &perPage);
// The source selection of the scanner layer.
void ScanSelectSource();
