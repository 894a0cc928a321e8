#pragma once

#include "claims/claimcompleteness.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TReportForm;

// How a run ended: Closed when the window should close (a finished run, or one ended by
// an error or a refusal that closes it), Stayed when the window stays open. Waiting: not
// ended yet, stopped before the question a previewed run asks until the user is done with
// its preview (see TClaimRunPrompts::WaitForPreview).
enum class TClaimRunEnd { Closed, Stayed, Waiting };

// One thing the run has to tell the user, as the window is to say it (untranslated: the
// window's message translates it).
struct TClaimRunNote
{
    enum TKind { Error, Information };
    TKind Kind = Error;
    QString Text;
};

// What a claim run did, for the window to say: the run itself shows nothing.
struct TClaimRunReport
{
    TClaimRunEnd End = TClaimRunEnd::Closed;
    // Claims printed, or counted into the claim file: one per bill and payer level.
    int ClaimsWritten = 0;
    // The printout or claim file was finished.
    bool Written = false;
    // The bills the run marked were billed; false when it took its marks back.
    bool Billed = false;
    // The bills a clearinghouse file could not hold, and what the run says of them.
    QList<qint64> AmountRejected;
    QString AmountRejectedText;
    // The bills an X12 run left out, and what the run says of them.
    QList<TRefusedClaim> Refused;
    QString RefusedText;
    // "n claim(s) processed.", with why no file was written when none was; empty when the
    // run says nothing of its count.
    QString Summary;
    // Every error and refusal, the one that stopped the run included, in the order they came.
    QStringList Errors;
    // Everything above that is said, in the order the user is told it.
    QList<TClaimRunNote> Notes;

    void Error(const QString &text)
    {
        Errors << text;
        Notes.append({TClaimRunNote::Error, text});
    }
    void Information(const QString &text) { Notes.append({TClaimRunNote::Information, text}); }
};

// The label run a printed paper run offers: as the user chose it in "Print Insurance Labels".
struct TClaimLabelChoice
{
    bool Preview = false;
    bool Batch = false; // one label per company, not one per claim
    QString Format;
    int StartRow = 0, StartColumn = 0; // the first free label, 0-based
};

// The questions of a claim run, asked where the run reaches them. Each is given what the run
// has reported so far, so that a window can say that first and the user hears it in the
// order it happened.
class TClaimRunPrompts
{
public:
    virtual ~TClaimRunPrompts() = default;
    // After a previewed paper run: are the printed claims to be marked as billed? The preview
    // (none when the claims went to a text file, or once it was closed) may be on screen.
    virtual bool ConfirmMarkPrinted(const TClaimRunReport &sofar, TReportForm *preview) = 0;
    // Whether ConfirmMarkPrinted waits until the user has closed the preview on screen or
    // printed its pages: the run then stops before it (its report's End is Waiting) and goes
    // on in TClaimRun::ContinueRun, called once that has happened. Unless a window says so,
    // the question comes at once.
    virtual bool WaitForPreview(TReportForm * /*preview*/) { return false; }
    // After a paper run with labels that printed: the label run, or none when declined.
    virtual std::optional<TClaimLabelChoice> AskLabelRun(const QString &format,
                                                         const TClaimRunReport &sofar) = 0;
    // After a direct module's claim file was written: send it now?
    virtual bool ConfirmSendNow(const TClaimRunReport &sofar) = 0;
    // Sends the claims waiting for the module now, as confirmed: the window's transmission.
    virtual void TransmitNow(const QString &moduleCode) = 0;
};
