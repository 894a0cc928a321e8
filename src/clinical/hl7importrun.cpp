/*
 * Imports the lab files waiting for one connection and gathers what the user is to be told as
 * notices. Run looks the connection up by its code, and only the type SP gives it a spool queue to
 * read. A file is taken from the queue, which moves it to processed, then split by ParseMessage
 * into the shared Results list and stored before the next one is read. A file that is held back or
 * cannot be moved is only reported. Review tasks are raised once, after the last file.
 */
#include "clinical/hl7importrun.h"

#include "clinical/hl7message.h"
#include "clinical/hl7spoolqueue.h"
#include "clinical/hl7utility.h"
#include "clinical/labchanges.h"
#include "clinical/labtasklist.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include <limits>
#include <memory>

// The list stays filled after the return for the caller to store, and the closing Progress call is
// made even when no result was found.
int THL7ImportRun::ParseMessage(const THL7Message &message)
{
    Results.clear();
    const int count = ParseLabResults(message, Results, [this](int step) {
        if (Progress)
            Progress(step);
    });
    if (Progress)
        Progress(std::numeric_limits<int>::max());
    return count;
}

void THL7ImportRun::Show(bool visible)
{
    if (Showing)
        Showing(visible);
}

TRunNotices THL7ImportRun::Run(const QString &code)
{
    TRunNotices notices;
    const auto inform = [&notices](const QString &text) {
        notices << TRunNotice{text, mtInformation};
    };
    // Checked before the queue exists, so without a reviewer no file leaves incoming.
    if (THL7Utility::DefaultLabReviewer().isEmpty()) {
        inform(QStringLiteral("Before importing labs, you must set a default lab reviewer in "
                              "the practice file"));
        return notices;
    }
    TLabTaskList tasks;
    try {
        TTable &connections = *FileForm->LabConnection;
        if (!connections.Active())
            connections.Open();
        connections.SetIndexName(QStringLiteral("CODE"));
        // The field is compared again, so only an identical code counts as found, whatever FindKey
        // takes for a match. Otherwise type stays empty and the run ends up at the bad connection
        // notice.
        const bool found = connections.FindKey({code})
                           && connections.FieldByName(QStringLiteral("CODE")).AsString() == code;
        const QString type =
            found ? connections.FieldByName(QStringLiteral("TYPE")).AsString() : QString();
        const QString folder =
            found ? connections.FieldByName(QStringLiteral("DIR")).AsString() : QString();
        const QString facility =
            found ? connections.FieldByName(QStringLiteral("FACILITY")).AsString() : QString();
        std::unique_ptr<THL7SpoolQueue> queue;
        if (type == u"SP") {
            queue = std::make_unique<THL7SpoolQueue>(folder);
            // A folder error is only reported here; the run still goes on to read the queue.
            if (!queue->FolderError().isEmpty())
                notices << TRunNotice{queue->FolderError()};
        } else if (type == u"DU") {
            inform(QStringLiteral("Dial-up connections are not implemented yet"));
        } else if (type == u"IP") {
            inform(QStringLiteral("Network connections are not implemented yet"));
        } else {
            inform(QStringLiteral("Bad connection type"));
        }

        Show(false);
        THL7Utility utility;
        utility.OpenTables();
        // What was stored stays stored when the run ends on an error.
        const auto announce = qScopeGuard([] { TLabChanges::Announce(); });
        QCoreApplication::processEvents();

        int count = 0;
        QStringList withoutResults;
        if (queue) {
            Show(true);
            THL7Message message;
            if (queue->IsEmpty()) {
                inform(QStringLiteral("No labs in lab queue."));
            } else {
                // GetNext also answers true for a file it held back or could not move, so both
                // checks must come before the parsing. A held-back file leaves the message empty
                // and would otherwise be listed as one without results.
                while (queue->GetNext(message)) {
                    if (queue->LastMoveFailed()) {
                        // Left in incoming, it would be imported again by the next run.
                        notices << TRunNotice{
                            TranslateText(QStringLiteral("Could not move ")) + queue->LastFile()
                            + TranslateText(QStringLiteral(" to the processed folder. Its "
                                                           "results were not imported."))};
                        continue;
                    }
                    if (!queue->LastHeldBack().isEmpty()) {
                        notices << TRunNotice{
                            queue->LastFile()
                            + TranslateText(QStringLiteral(" was not imported: "))
                            + queue->LastHeldBack()
                            + TranslateText(QStringLiteral(". It was left in the incoming "
                                                           "folder."))};
                        continue;
                    }
                    const int results = ParseMessage(message);
                    if (results == 0)
                        withoutResults << QFileInfo(queue->LastFile()).fileName();
                    count += results;
                    utility.StoreResults(Results, code, facility, tasks);
                    Results.clear();
                }
            }
            // The names passed over go with the queue; the next run builds a new one and tries
            // those files again.
            queue.reset();
            Show(false);
        }
        // Files with 3, 0 and 2 results give "5 labs processed." and then a warning naming the
        // second file.
        if (count > 0)
            inform(QString::number(count) + TranslateText(QStringLiteral(" labs processed.")));
        if (!withoutResults.isEmpty())
            notices << TRunNotice{TranslateText(QStringLiteral("No HL7 results were found in: "))
                                      + withoutResults.join(QStringLiteral(", ")),
                                  mtWarning};
        // The same list went into StoreResults for each message, so one call here covers the whole
        // run.
        utility.RaiseReviewTasks(tasks);
    } catch (const EDatabaseError &error) {
        notices << TRunNotice{error.Message()};
    } catch (const EHL7FileError &error) {
        notices << TRunNotice{error.Message()};
    }
    return notices;
}
