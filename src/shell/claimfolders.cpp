/*
 * Builds the folder globals by joining texts: DataRoot "/data/" with practice "abc" gives
 * "/data/abc/Outgoing", so DataRoot must already end with a separator.
 */
#include "shell/claimfolders.h"

#include "data/globals.h"

void NameClaimFolders(bool withReportFolders)
{
    ClaimFolder = DataRoot + PracticeName;
    const QString base = ClaimFolder + QLatin1Char('/');
    ClaimOutgoingFolder = base + QStringLiteral("Outgoing");
    ClaimSentFolder = base + QStringLiteral("Sent");
    ClaimIncomingFolder = base + QStringLiteral("Incoming");
    if (withReportFolders) {
        ClaimErrorReportFolder = base + QStringLiteral("ErrorReport");
        ClaimRemittanceFolder = base + QStringLiteral("Remittance");
    }
}
