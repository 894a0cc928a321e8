#pragma once

#include "data/engine/decimal.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TFileForm;
class TTable;

// An amount typed into a box, read as ParseMoneyText reads it and rounded half to even to
// the cent once, here, so the lines written and every total made from them agree. An empty
// box is zero; text that is no amount ("12,34", "5-") gives nothing.
std::optional<TMoney> TypedAmount(const QString &text);

// The header of a batch payment as the user typed it.
struct TDepositHeader
{
    QString Patient;
    QString BillNo;
    QString Payor;
    QString CheckNo;
    QString PaymentCode;
    QString WriteOffCode;
    QString DeductibleCode;
    QString Provider;
    QString Date;
    QString Amount;
};

// The header field a refusal points the user at.
enum class TDepositField {
    None,
    Patient,
    BillNo,
    Payor,
    CheckNo,
    PaymentCode,
    WriteOffCode,
    DeductibleCode,
    Provider,
    Date,
    Amount,
};

// What ends a batch payment's work on one account.
enum class TPostKind { NewDeposit, NextPatient, Close };

// What a step of a batch payment came to: done or not, and what the user is to be told of
// it (a refusal, a warning or an engine's error), shown as Type; nothing when Message is
// empty. A step can be done and still have something to say.
struct TBatchOutcome
{
    bool Done = true;
    TMsgDlgType Type = mtError;
    QString Message;

    explicit operator bool() const { return Done; }
};

// What a batch payment asks of the person at the window, and the warning it gives while
// amounts are typed into the grids (no step returns then). Without prompts every question
// is answered No and the warning goes unsaid.
class TBatchPaymentsPrompts
{
public:
    virtual ~TBatchPaymentsPrompts() = default;
    // A question answered mrYes or mrNo.
    virtual int Ask(const QString &question) = 0;
    virtual void Warn(const QString &warning) = 0;
};

// One payer's check spread over one account's bills or charge lines. The amounts typed are
// kept in the work columns of the bills and lines themselves (VALUE1..VALUE6, TEMPDD,
// TEMPLDD), posted through this object's own cursors, whose handlers keep the applied and
// write-off totals; posting turns them into payment, write-off and deductible lines and
// lowers the bill, patient and family totals itself, since no rule of the data module runs
// on these cursors. Each step returns what it came to; questions and the warnings of typing
// go through Prompts. The window shows the header, the grids over TableInvoice and
// TableTran, the totals and what the steps have to say.
class TBatchPayments
{
public:
    explicit TBatchPayments(TFileForm &files);
    ~TBatchPayments();

    TDepositHeader Header;
    TMoney PaymentAmount;
    TMoney AppliedTotal;
    TMoney AppliedAtStart;
    TMoney WriteOffTotal;
    qint64 DepositRecNo = 0;
    bool DepositInProgress = false;
    bool AgingFromSystemDate = false;
    // The field of the last refusal.
    TDepositField FocusField = TDepositField::None;
    // After StartDeposit: the account being worked on.
    bool Started() const { return m_started; }
    QString PatientCode() const { return m_patient; }
    QString ClientCode() const { return m_client; }
    QString ClientType() const { return m_clientType; }

    // Runs after the applied or write-off total moved (the window's labels).
    std::function<void()> OnTotals;
    TBatchPaymentsPrompts *Prompts = nullptr; // not owned

    // Ready for the next deposit: the header from the practice defaults, or from the
    // deposit DepositRecNo names, whose bills (those its payment lines went to) TableInvoice
    // then shows until the deposit starts.
    void FormSetup();
    // Leaving "Bill No.": a bill found fills a blank patient and the provider.
    void BillNoExit();
    // The deposit row written (inserted or updated); not done when refused or failed.
    TBatchOutcome SaveDeposit();
    // The header checked, the responsible party held, the account's bills listed; not done
    // (nothing held) when refused. Done with an error when the work an earlier session
    // left on the account could not be emptied.
    TBatchOutcome StartDeposit();
    // Entering a grid: saves the deposit, starts it when it has not started.
    TBatchOutcome EnterGrid();
    // "&Show Paid": every bill of the account, or only those with a balance.
    void SetShowPaid(bool on);
    // "View &Detail": the item balances of the current bill recomputed and its charge lines
    // shown in TableTran; off, the bills again.
    void SetShowDetail(bool on);
    bool ShowingDetail() const { return m_detail; }
    // Types amounts on the current bill (or, in detail, line) and posts it; empty text
    // empties a column. Throws EConvertError naming the column, before anything is changed,
    // for a text that is no amount.
    void SetBillAmounts(const QString &payment, const QString &writeOff,
                        const QString &deductible);
    void SetLineAmounts(const QString &payment, const QString &writeOff,
                        const QString &deductible);
    // Asks "The full payment has not yet been applied..." when a rest is left; false unless
    // Yes.
    bool ConfirmUnapplied();
    // Writes the account's lines and totals, saves the deposit and re-posts the account's
    // bills in one transaction; not done (nothing written, the amounts kept) when refused,
    // not confirmed or failed.
    TBatchOutcome PostDeposit(TPostKind kind);
    // "Cancel payments?" answered Yes: the deposit's applied amount put back; the error
    // when the deposit row could not be written.
    TBatchOutcome CancelDeposit();
    // Lets the responsible party's row go.
    void ReleaseClient();
    bool ClientHeld() const;
    // The payor list of a patient (starting with a blank entry) and its default payor: the
    // primary insurer's company when the payment code is an insurance payment, else the
    // responsible party.
    QStringList LoadPayors(const QString &patient, QString &defaultPayor);
    // The patient or the payment code changed: the patient's payor list, and the default
    // put into payor when it is blank or still the default filled in before; a payor the
    // user chose or typed stays.
    QStringList RefillPayors(const QString &patient, QString &payor);
    void ShowTotals(bool warn = true);

    // The cursors (owned): bills of the account, the charge lines of the current bill, the
    // line writer, and the rows the totals go to.
    TTable *TableInvoice;
    TTable *TableTran;
    TTable *TableTran1;
    TTable *TablePatient;
    TTable *TableClient;
    TTable *TableCode;
    TTable *TableEmployee;
    TTable *TableContact;
    TTable *TableDeposit;

private:
    TBatchOutcome Refuse(const QString &message, TDepositField field);
    void TypeAmounts(TTable &row, const QString &payment, const QString &writeOff,
                     const QString &deductible);
    void RestoreAfterFailure(bool clientWasHeld);
    void OpenTables();
    void ShowDepositBills();
    void BindClient(bool guarantor);
    void BillBeforePost(TTable &bill);
    void LineBeforePost(TTable &line);
    void PostBillQuietly(TTable &bill);
    void RollLastValues(TTable &row);
    void ApplyPaymentCodeFlags(TTable &bill, TMoney payment, TMoney deductible);
    void ClearAccountWork();
    void EmptyLinesWork(qint64 invoice);
    void ApplyToItem(qint64 item, const QString &provider, TMoney payment, TMoney writeOff,
                     TMoney deductible, TMoney &billTotal);
    TMoney AddPaymentLine(qint64 item, const QString &provider, int kind, const QString &code,
                          TMoney amount);
    qint64 NextItem(qint64 invoice);
    void WriteAccount();
    void RepostAccountBills();
    void SaveDefaultCodes();
    void RefreshCursors();
    void WriteDeposit();
    QString InsurerPaying(TTable &bill);

    TFileForm &m_files;
    std::unique_ptr<TTable> m_invoice, m_tran, m_tran1, m_patients, m_families, m_guarantors,
        m_code, m_employee, m_contact, m_deposit;
    bool m_started = false;
    bool m_detail = false;
    bool m_posting = false;
    bool m_clientHeld = false;
    QString m_patient;
    QString m_client;
    QString m_clientType;
    QDate m_date;
    qint64 m_startBill = 0;
    // What the deposit stood applied past its amount when opened.
    TMoney m_overAtStart;
    QString m_filledPayor;
};
