#pragma once

#include "data/engine/decimal.h"

#include <QString>

#include <functional>

class QWidget;
class TFileForm;
class TTable;

// The schedule "0" every practice has; it is never deleted.
inline const QString StandardFeeSchedule = QStringLiteral("0");
inline const QString StandardScheduleRefusal =
    QStringLiteral("You cannot delete the standard fee schedule.");

// StandardScheduleRefusal when code names the standard schedule, for the caller to show;
// empty otherwise. Asked before the delete window opens.
QString StandardScheduleDeleteRefusal(const QString &code);

// Why a whole-schedule job refused to start, and the edit a window puts the focus on.
struct TFeeJobRefusal
{
    enum TEdit { NoEdit, CodeEdit, SecondEdit };
    QString Message; // empty: the job ran
    TEdit Focus = NoEdit;
    bool Refused() const { return !Message.isEmpty(); }
};

// Creating and deleting whole fee schedules over the practice's tables. Neither job runs as
// one transaction (a deletion walks every contact and patient, which would hold every other
// workstation's posts): the checks come first, then short transactions of consistent chunks.
// What a chunk wrote marks what is done, so the same job run again after an engine error
// (a row held on another workstation) finishes the work without repeating or losing any:
// a creation writes the fee rows first and the header last; a deletion moves the patients
// and contacts first, then removes the fee rows, and the header last. An engine error
// stops the job and passes to the caller (EDatabaseError), which shows it.
class TFeeScheduleJobs
{
public:
    explicit TFeeScheduleJobs(TFileForm &files) : m_files(files) {}

    // Rows written per transaction.
    int ChunkRows = 500;
    // Called with the position and the maximum while the billing codes are walked.
    std::function<void(int position, int maximum)> Progress;

    // A new schedule code with its description, with a row per billing code or, with
    // copyFrom, a copy of that schedule's rows. Refuses a blank code, an existing one and a
    // copyFrom that does not exist.
    TFeeJobRefusal CreateFeeSchedule(const QString &code, const QString &description,
                                     const QString &copyFrom = {});
    // Removes a schedule and its rows; the patients and contacts on it move to reassignTo,
    // or lose their schedule when it is empty. Refuses a code or a reassignTo not on file;
    // the standard schedule is the caller's to refuse (StandardScheduleDeleteRefusal).
    TFeeJobRefusal DeleteFeeSchedule(const QString &code, const QString &reassignTo = {});

    // Whether the schedule is on file (sought by its trimmed code).
    bool ScheduleExists(const QString &code);

private:
    void AddCodeRows(const QString &code);
    void CopyRows(const QString &code, const QString &copyFrom);
    void Reassign(TTable &shared, const QString &code, const QString &reassignTo);
    void DeleteRows(const QString &code);

    TFileForm &m_files;
};

// How the adjust window rounds a new fee; the order of its "Rounding Method" box.
enum class TFeeRounding { Nearest = 0, Up = 1, Down = 2 };

// A raise or cut of every fee of a schedule, as typed into the adjust window.
struct TFeeAdjustment
{
    TMoney Amount;      // a magnitude above 0.001 is added as it is and wins over Percent
    TDecimal Percent;   // 10 is ten percent of the current fee, in whole cents
    TFeeRounding Rounding = TFeeRounding::Nearest;
    TMoney Unit;        // the rounding unit; 0.001 or less leaves the fee unrounded

    // From the texts of the edits, read as TextToFloat reads them (no number counts as 0).
    static TFeeAdjustment FromTexts(const QString &amount, const QString &percent,
                                    int rounding, const QString &unit);
    // The new fee of a charge code whose current fee is fee.
    TMoney NewFee(TMoney fee) const;
};

// The adjustment over the rows of one schedule in a table of FeeDetail's layout that the
// caller holds (the adjust window's exclusive clone), ranged on that schedule.
class TFeeAdjustJob
{
public:
    TFeeAdjustJob(TFileForm &files, TTable &rows) : m_files(files), m_rows(rows) {}

    int ChunkRows = 500;

    // The new fee of the current row: 0 for a code that is not on file or not a charge.
    TMoney NewFee(const TFeeAdjustment &adjustment);
    // Proposes a new fee (SAVE_FEE) and keeps the write-off (SAVE_WO) for every row.
    void Calculate(const TFeeAdjustment &adjustment);
    // Makes the proposed fees and write-offs the row's own and empties them. A row whose
    // proposals are both empty was saved already and is left alone, so after an engine
    // error the same Save finishes the rest without touching a saved fee.
    void Save();

private:
    TFileForm &m_files;
    TTable &m_rows; // not owned
};

// The windows of whole schedules for the billing code window's "&New Fee Schedule" and
// "&Delete Fee Schedule". The first answers true with the new code when one was created;
// the second refuses the standard schedule before it opens and answers true when the
// schedule was deleted.
bool OpenCreateFeeSchedule(QWidget *parent, QString &createdCode);
bool OpenDeleteFeeSchedule(QWidget *parent, const QString &code);
