#pragma once

#include "clinical/labresult.h"
#include "framework/runnotice.h"

#include <QString>

#include <functional>

class THL7Message;

// One import run of a lab connection, without a window: the result files waiting in its
// spool folder read, moved to processed and stored, then the review tasks raised. What the
// user is to be told comes back in the order it arose; the importing window shows it.
class THL7ImportRun
{
public:
    // The reading of each message: first minus the number of steps, then each step done,
    // then INT_MAX once the message is read. Unset, nothing follows it.
    std::function<void(int step)> Progress;
    // Whether the run's progress is to be seen: shown while the files are read.
    std::function<void(bool visible)> Showing;

    // Imports what waits for the connection; a data error or an unreadable file ends the
    // run, told as the last notice.
    TRunNotices Run(const QString &code);

    // Splits the message into Results (cleared first); the number of results.
    int ParseMessage(const THL7Message &message);
    TLabResultList Results;

private:
    void Show(bool visible);
};
