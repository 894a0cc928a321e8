#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Whether a scan can be made at all.
enum class TScanState {
    Ready,     // a device is there
    NoSane,    // the SANE library is not installed (or does not start)
    NoScanner, // SANE runs but finds no device
};

// Told while a scan runs: the page being read (from 1) and how much of it is in, in
// percent, or -1 when the device cannot say.
using TScanProgress = std::function<void(int page, int percent)>;

// A scanner or camera that hands over pages as pictures.
class TScanSource
{
public:
    virtual ~TScanSource() = default;
    virtual TScanState State() { return TScanState::Ready; }
    // The pages of one scan, in order; none when nothing was scanned. progress may be
    // empty.
    virtual QList<QImage> Scan(const TScanProgress &progress) = 0;
    // Why the last scan ended without a page, in the device's words; empty when it simply
    // had none to give.
    virtual QString Error() const { return {}; }
    // The devices a scan may use, and the one chosen for later scans (empty: the first).
    virtual QStringList Devices() { return {}; }
    virtual QString Chosen() const { return {}; }
    virtual void Choose(const QString &device) { Q_UNUSED(device); }
};

using TScanSourceFactory = std::function<std::unique_ptr<TScanSource>()>;

// Replaces the scanner layer (tests give a scripted source); an empty factory restores the
// system's own, which drives SANE scanners when the SANE library is installed and otherwise
// scans nothing.
void SetScanSourceFactory(TScanSourceFactory factory);

// The scanner layer in force: the tests' source when one is set, else the system's own.
std::unique_ptr<TScanSource> LoadScanSource();
