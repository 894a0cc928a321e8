#pragma once

#include "claims/claimcompleteness.h"
#include "claims/claimengine.h"
#include "claims/claimfilejournal.h"
#include "claims/claimrunlock.h"
#include "claims/claimrunreport.h"
#include "claims/insurancelabels.h"
#include "claims/medeclaimfile.h"
#include "reports/recordfilter.h"
#include "reports/reportprocessform.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ERecordLocked;
class TCustomPrintForm;
class TInsurance;
class TReportProcessForm;
class TTable;

// One row of the Filters tab as the user left it: the file word, the field, the chosen
// operator (-1 for no choice) and the value as typed.
struct TClaimFilterInput
{
    QString File;
    QString Field;
    int Op = -1;
    QString Value;
};

// A filter row of a run: the table its file word names (none: the row is ignored), the
// field (up to 20 characters), the operator 0 "equal to" to 5 "contains whole word" and
// the value, trimmed and upper case, up to 20 characters.
using ClaimFilterRow = TRecordFilter;

// Everything a claim run reads of the claim window.
struct TClaimRunOptions
{
    bool Preview = false;
    bool Validation = false;
    bool Electronic = false;
    bool DentalMode = false;
    bool MedEAmerica = false; // "MedE America Claims" ticked (dental mode only)
    bool DirectModule = false;
    QString ModuleCode;
    QString FormCode;    // "Claim Form"
    QString InsFormCode; // the electronic panel's "Insurance Form"
    int InsuranceLevel = 0; // 0 all, 1 primary, 2 secondary, 3 tertiary
    int Reprint = 0;        // 0 pending only, 1 reprint all unpaid, 2 reprint all claims
    QDate PrintedFrom, PrintedTo; // "Dates Last Printed"
    QDate BillDateFrom, BillDateTo;
    qint64 InvoiceFrom = 0, InvoiceTo = 0; // 0: open
    QString GuarantorFrom, GuarantorTo;
    QString PatientFrom, PatientTo;
    QString ProviderFrom, ProviderTo;
    QString InsuranceFrom, InsuranceTo;
    QString Type1From, Type1To;
    QString Type2From, Type2To;
    QString InsTypeFrom, InsTypeTo;
    bool ShowInsurancePayments = false;
    bool ShowPatientPayments = false;
    bool Labels = false;
    bool PlainPaper = false;
    bool BillingLog = false;
    bool EstimateMode = false;
    std::array<TClaimFilterInput, 5> Filters;
};

// The claim run: selects the pending or reprinted bills payer level by payer level, prints
// each claim from the stored claim template through the claim engine on a TInsurance report
// form (paper layout, or a fixed-layout file), then bills the bills it marked or takes its
// marks back. Plain: the claim window fills Options, runs it and says what its report holds;
// tests drive it directly.
class TClaimRun
{
public:
    TClaimRun();
    ~TClaimRun();
    TClaimRun(const TClaimRun &) = delete;
    TClaimRun &operator=(const TClaimRun &) = delete;

    TClaimRunOptions Options;
    // 0: the run takes the next free number (NextClaimBatchNumber) once it holds the claim run
    // lock, and a run that bills nothing leaves it free. A number set before the run is kept.
    int BatchNumber = 0;
    TClaimEngine Engine;
    // Claims printed, or counted into the claim file, in this run: one per bill and payer
    // level, however many forms it continues onto.
    int ClaimsProcessed = 0;

    // Sets up the report form before the run starts it (tests: no printer dialog).
    std::function<void(TInsurance &)> PrepareReport;
    // Called after every bill the loop has finished with, the progress box still up.
    std::function<void()> AfterBill;
    // Called as a run that writes a claim file reaches each stage (tests: the workstation
    // stopped there).
    std::function<void(TClaimFileStage)> AtFileStage;
    TReportProcessForm *Progress() const { return m_progress; }
    // The report form of the last run: the preview, while it is open.
    QPointer<TInsurance> LastReport;

    // The run (the window's print, preview and validate buttons): what it did and has to say.
    // It shows no message itself; its questions go to prompts.
    TClaimRunReport ProcessClaims(TClaimRunPrompts &prompts);
    // A run stopped for its preview (its report's End Waiting): asks whether to bill the
    // printed claims now and finishes as ProcessClaims would have. A run not waiting answers
    // its report as it stands. A waiting run dropped unanswered bills nothing and takes its
    // marks back.
    TClaimRunReport ContinueRun(TClaimRunPrompts &prompts);
    // A run stopped for its preview whose pages never reached a printer (the preview closed
    // after a failed print): asks nothing, bills nothing, takes its marks back; the window
    // stays.
    TClaimRunReport ContinueUnprinted(TClaimRunPrompts &prompts);
    bool Waiting() const { return m_waiting; }

    // Parts of the run, for the run itself and for tests on positioned tables.
    void OpenTables();
    void CloseTables();
    void LoadClaimFilterRows();
    bool ClaimLinePassesFilters();
    // Whether the line table's current line belongs to the claim; its code type in codeType.
    bool IsClaimLine(QString *codeType = nullptr);
    bool BillPassesClaimSelection();
    // Puts the line table on the current bill's first claim line (the provider found, the
    // totals cleared); false when the bill has no claimed charge.
    bool PositionClaimLines();
    bool PayerLevelDue(const QString &prefix);
    bool PayerLevelSelected(const QString &prefix);
    // Prints the level's next form of the claim; false when its payer is outside the
    // insurance range and nothing was printed.
    bool PrintPaperClaim(int level);
    // Bills the marked bills in one transaction. A bill held elsewhere is skipped and its
    // refusal raised after the others are billed; with refuseHeld nothing is billed then.
    void MarkClaimsBilled(bool refuseHeld = false);
    void MarkPayerBilled(int level, bool &firstOfLevel);
    void ClearClaimPrintFlags();
    // Marks the bill the line table belongs to as printed in this run.
    void MarkBill(const std::array<bool, 3> &levels);

    // The ANSI X12 stream: one work row per claimed bill, then one continuous file.
    void CreateClaimWorkTables();
    void DropClaimWorkTables();
    void AddClaimWorkRow(const std::array<bool, 3> &levels);
    void WriteElectronicClaims();
    // What the claim of the current bill lacks for the X12 file, on the payer levels given;
    // the line cursor is left where it was.
    QStringList MissingAnsiClaimData(const std::array<bool, 3> &levels);
    // The bills the last X12 run left out, with what their claims lack: none of them is
    // written or marked.
    const QList<TRefusedClaim> &RefusedClaims() const { return m_refused; }
    // Fills the claim's ({ADJUSTMENTS}) CAS segments: the claim level (lineLevel false)
    // leaves the item groups that start with a charge to their service lines.
    void BuildAdjustmentSegments(qint64 invoice, qint64 item, bool lineLevel);
    // The bill the stream was writing when it stopped, for the error message.
    qint64 StreamInvoice() const { return m_streamInvoice; }

    // The label list of a run with labels, while it runs.
    TInsuranceLabelList Labels;
    // Called with the custom print window of the labels before it prints (tests: no printer
    // dialog).
    std::function<void(TCustomPrintForm &)> PrepareLabels;

    // The clearinghouse settings of a dental clearinghouse run; unset, the workstation's.
    std::function<TMedESettings()> MedESettingsSource;
    // The bills a clearinghouse run left out: a service amount its file cannot hold.
    const QList<qint64> &MedERejectedBills() const { return m_medeRejected; }

    // The direct module's claim file of the last run, where it was put; empty for other runs.
    const QString &ClaimFileName() const { return m_claimFile; }

    // The bills this run has marked (numbers), billed or cleared at its end.
    const QList<qint64> &MarkedBills() const { return m_marked; }

    std::array<ClaimFilterRow, 5> FilterRows;

    std::unique_ptr<TTable> TableInvoice, TableTran;
    std::unique_ptr<TTable> TablePrimary, TableSecondary, TableTertiary;
    std::array<std::unique_ptr<TTable>, 3> TableContacts, TablePatients;
    std::unique_ptr<TTable> TableAddress, TableSuper, TablePatient, TableCode;
    std::unique_ptr<TTable> TableClaim, TableNSF;

private:
    // The steps of ProcessClaims, in their order. Each that answers false has ended the run
    // and put why in the report.
    bool StartRun();
    // Takes the claim run lock and puts right the claim file a stopped run left.
    bool PutRightStoppedFile(std::optional<TClaimRunLock> &runLock);
    void SaveRunOptions();
    // The template, the tables, the report form and the claim file.
    bool OpenOutput();
    // Prints or writes the claims of every selected bill, marking their bills.
    bool WalkClaims();
    // The last lines of the printout: the validation verdict, the cancellation.
    void EndPrintout();
    // Whether the run's marked bills are to be billed, asking after a previewed paper run.
    bool AskToMark(TClaimRunPrompts &prompts, bool previewed, bool written);
    // Whether marking the claims billed is the user's question (a previewed paper run that
    // printed), not the run's own answer.
    bool MarkIsAsked(bool previewed, bool written) const;
    // Ends the printout or claim file; whether it was written.
    bool FinishFile();
    // Bills the marked bills (or takes the marks back) and closes the tables; whether the
    // output still counts as written.
    bool BillClaims(bool mark, bool written);
    // From the billing on: BillClaims, the lock given up, ReportRun.
    TClaimRunReport FinishRun(TClaimRunPrompts &prompts, bool mark, bool written);
    // The preview of the last run while it is on screen.
    TReportForm *OpenPreview() const;
    // What is left to say and ask once the lock is given up: rejected and refused claims, the
    // label run, the count and the sending.
    void ReportRun(TClaimRunPrompts &prompts, bool written);

    // Ends a run that failed on its way (the window closes), taking back what it did.
    void Fail(const QString &message);
    // Ends a run refused before it did anything (the window stays).
    void Refuse(const QString &message);
    // Ends a paper run that printed nothing (none selected, no printer) as a failed one, its
    // marks taken back, with what it says; the window stays.
    void EndUnprinted(const QString &message, TClaimRunNote::TKind kind);
    bool PrintsOnPaper() const;
    // Whether the run's selection holds a claim the walk would print.
    bool AnyClaimDue();
    // The run's batch number, under the claim run lock; false when it could not be read.
    bool TakeBatchNumber();
    TClaimRunReport Result();
    void ResetTotals();
    void SelectBills(int level);
    void PositionPayerTable(TTable &table, const QString &code);
    void PositionFeeRow(const QString &code);
    void PositionProvider(const QString &payer);
    QString BillText(const char *field) const;
    TMedEClaimRows MedERows() const;
    // Whether a service line of the current bill holds an amount the clearinghouse file
    // cannot hold; the line cursor is left where it was.
    bool BillHasMedEAmountOutOfRange();
    void WriteMedEClaimStart();
    // After a paper run that printed: "Print Insurance Labels" and the label run it asks for.
    void PrintInsuranceLabels(TClaimRunPrompts &prompts);
    // Bills the run's claims and puts its claim file in place (see TClaimFileJournal).
    void BillClaimFile(bool direct, bool fixedName);
    // Leaves the bookkeeping tables' edits of a billing that failed.
    void CancelBookkeeping();
    // Throws EClaimFileError, naming the bills, unless the X12 file holds the claim of every
    // marked bill with a payer level to bill and of no other bill.
    void CheckWrittenAgainstMarked() const;
    // The refusal of the bill the bookkeeping's cursor stands on, in staff words: the bill,
    // its patient and the workstation that holds it, then what became of the run (outcome,
    // translated).
    ERecordLocked HeldBillError(const ERecordLocked &locked, const QString &outcome);

    TInsurance *m_report = nullptr;
    QPointer<TReportProcessForm> m_progress;
    std::unique_ptr<TTable> m_bills; // the bookkeeping's own cursor on the bills
    std::unique_ptr<TTable> m_batches;
    std::unique_ptr<TTable> m_history;
    std::unique_ptr<TTable> m_ub92, m_rx;
    QList<qint64> m_marked;
    // The marked bills with a payer level to bill, and the bills whose claims the X12 file
    // holds: billing needs the two to agree.
    QSet<qint64> m_claimed, m_written;
    bool m_tablesOpen = false;
    std::unique_ptr<TTable> m_lineSet; // the lines applied to one bill or service line
    qint64 m_streamInvoice = 0;
    TMedEClaimFile m_mede;
    QList<qint64> m_medeRejected;
    QList<TRefusedClaim> m_refused;
    QString m_claimFile; // the direct module's claim file of this run
    std::unique_ptr<TClaimFileJournal> m_file; // the claim file of this run on its way
    QString m_finalFile;                       // where it is to stand
    TClaimRunReport m_result; // the report of the run under way
    bool m_medeRun = false;   // a clearinghouse file run
    QString m_medeFile;
    TMedESettings m_medeSettings;
    bool m_direct = false; // a direct module's claim file
    bool m_ansi = false;   // an X12 template
    bool m_cancelled = false;
    bool m_noClaimFile = false; // an electronic run that selected no claim
    bool m_billingRefused = false; // a claim file run that billed nothing, refused
    bool m_printFailed = false;    // a paper run whose pages no printer took
    bool m_batchTaken = false;     // BatchNumber is the run's own, taken again at each run
    bool m_replaceTextFile = false;
    // Held from the start of a run that may bill until its bills are billed or its marks
    // taken back, across a wait for the preview too.
    std::optional<TClaimRunLock> m_runLock;
    bool m_waiting = false; // stopped for the preview, its claims written
};

// The bill table's rule on every post: PENDING "Y" while a payer level still waits for a
// claim (resubmit asked, or to be billed, not paid and never billed), else "N".
void ClaimPendingRule(TTable &bill);

// Puts the report definitions on the claim template of the code. Empty when it stands on it;
// without a definition of TYPE "S" for it, the refusal "Invalid insurance form.".
QString OpenClaimForm(TTable &header, const QString &code);

// The claim form a run of the kind is offered: the practice's own unless it is a claim form
// of the other kind (a form not on file, or one without a patient section, is left to the
// run to judge), else the first claim form of the kind by code; empty when there is none.
// A claim form writes a claim file (an electronic run) when its options name a file or the
// X12 stream, else it prints (a paper run).
QString ClaimFormFor(bool electronic, const QString &practiceForm);

// The number the next claim batch takes: one above the practice's BATCH and every batch
// row. A run takes it under the claim run lock and uses it up only by billing under it, so two
// workstations never bill under one number and an empty, refused or failed run leaves it free.
int NextClaimBatchNumber();
// Raises the practice's BATCH to a batch number billed under; false when another workstation
// held the practice row throughout (the batch rows still hold the number).
bool StoreClaimBatchNumber(int batch);

// What a paper run whose printer failed says: why (the report form's words), then that
// nothing was printed.
QString ClaimsNotPrintedText(const QString &why);
// What a paper run with no claim to print says.
QString NothingToPrintText();
