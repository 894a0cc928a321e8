#pragma once

#include <QObject>

// Rows of the Labs table are written by windows of their own (the lab detail, the review
// list, an import run, an order run) while other windows keep a list of the same labs on
// screen. A writer announces what it wrote once it is done; a window that shows labs
// listens and reads its list again, so an order's status is the stored one wherever it is
// shown on this workstation.
class TLabChanges : public QObject
{
    Q_OBJECT

public:
    static TLabChanges &Instance();
    // Emits LabsWritten.
    static void Announce();

signals:
    void LabsWritten();

private:
    TLabChanges() = default;
};
