#pragma once

#include <QList>

#include <functional>

class TFileForm;
class TFileFormHost;
class TMaintenanceProgress;
class TTable;

// What the upgrade of an older data set asks of the program around it. The shell installs
// its update window and progress window; without them the question goes to the data
// module's host as a message and no progress is shown.
struct TUpgradeHooks
{
    // "Quillomar 8.00 Update": the host's OK result (HostModalOk) to go on.
    std::function<int()> AskUpdate;
    // The progress window, made on first use (not owned).
    std::function<TMaintenanceProgress *()> Progress;
};
void SetUpgradeHooks(TUpgradeHooks hooks);

// "Quillomar 8.00 Update": the update window, or without it the host's message; HostModalOk
// to go on.
int AskDataUpdate(TFileFormHost &host);

// The tables whose layout changed since data version, by number.
QList<int> UpgradeTables(int version);

// Brings the open practice's data set from its VERSION up to TFileForm::DataVersion; false
// when the user declined or a pass failed (VERSION is then left as it was).
bool UpgradeDataVersion(TFileForm &data);

// Gives the insurance payment and adjustment lines posted before lines carried their payer
// (PAYOR_CODE) the payer their deposit (PMT_REC_NO) or the remittance marks of their bill and
// date name; a line neither tells of stays as it is.
void GiveLedgerLinesTheirPayer(TFileForm &data);
// Exam template codes repeated within one group get "a", "b", ... appended from their
// second occurrence on.
void MakeExamCodesUnique(TFileForm &data);
// Moves the visit's recording in the blob field into a Labs row of its own.
void MoveVisitRecording(TTable &visit, TTable &labs, const QString &field);
