#include "claims/remitposting.h"

#include "claims/remitbalance.h"

#include "billing/billposting.h"
#include "billing/tablefields.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/engine/wholetransaction.h"
#include "data/fileform.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/textroutines.h"

#include <QElapsedTimer>
#include <QScopeGuard>

using billing::Editing;
using billing::Field;
using billing::Text;

namespace {

// A kept cursor whose posts run the data module's rules of the shared table.
TTable &PostingCursor(std::unique_ptr<TTable> &kept, const TTable &shared, const QString &tag)
{
    TTable &cursor = billing::KeptCursor(kept, shared, tag);
    cursor.BeforePost = shared.BeforePost;
    cursor.AfterPost = shared.AfterPost;
    return cursor;
}

const QString LineEnd = QStringLiteral("\r\n");

// The billing history row that marks a claim of a check as posted: method "R", beside the
// claim run's "P" and "E".
const QString RemittanceMethod = QStringLiteral("R");

QString CheckText(const QString &check)
{
    return (QStringLiteral("Check ") + check.trimmed()).left(40);
}

// Amounts under a thousandth count as none.
constexpr TMoney Tolerance = TMoney::FromUnits(10);

// An amount of a text remittance, read exactly; an empty field is 0.00.
std::optional<TMoney> TextAmount(const QString &field)
{
    if (field.trimmed().isEmpty())
        return TMoney();
    return ParseMoneyText(field);
}

// A date of service: month first with "/", else a yyyymmdd number; invalid when neither.
QDate ServiceDateOf(const QString &field)
{
    if (field.contains(u'/'))
        return QDate::fromString(field.trimmed(), QStringLiteral("M/d/yyyy"));
    bool ok = false;
    const int number = field.trimmed().toInt(&ok);
    if (!ok)
        return {};
    try {
        return YMDToDate(number);
    } catch (const EConvertError &) {
        return {};
    }
}

} // namespace

QString TRemitPosting::KindWord(const QString &code) const
{
    if (code == m_options.PaymentCode)
        return QStringLiteral("PAYMENT");
    if (code == m_options.DeductibleCode)
        return QStringLiteral("DEDUCTIBLE");
    return QStringLiteral("ADJUSTMENT");
}

TRemitPosting::TResult TRemitPosting::Post835(const QString &text)
{
    m_errors.clear();
    m_postingsText.clear();
    m_refusal.clear();
    m_transactionSet.clear();
    TANSI835Parser parser;
    if (!parser.ReadDelimiters(text))
        return TResult::Unreadable;
    parser.SplitSegments(text);
    // An acknowledgment or a claim file of our own fed to the window is no remittance.
    if (parser.TransactionSetCode() != u"835") {
        m_transactionSet = parser.TransactionSetCode();
        return TResult::NotRemittance;
    }
    // A file cut short or changed on the way would post money the payer never sent.
    m_refusal = TRemitBalance(parser).Fault();
    if (!m_refusal.isEmpty())
        return TResult::Unbalanced;
    parser.EffectiveDate = m_options.EffectiveDate;
    const QList<TANSI835Parser::TTransaction> postings =
        parser.Parse(m_options.PaymentCode, m_options.AdjustmentCode, m_options.DeductibleCode,
                     m_errors);
    if (postings.isEmpty())
        return TResult::NothingPosted;
    if (!CodeOnFile(m_options.DeductibleCode)) {
        for (const TANSI835Parser::TTransaction &posting : postings) {
            if (posting.Kind != 0 || posting.AdjGroup.trimmed().toUpper() != u"PR")
                continue;
            m_refusal = m_options.DeductibleCode.isEmpty()
                            ? QStringLiteral("The file holds patient responsibility (PR) "
                                             "adjustments and Deductible Code is empty. Enter "
                                             "the billing code to post them with.")
                            : QStringLiteral("The file holds patient responsibility (PR) "
                                             "adjustments and Deductible Code %1 is not a "
                                             "billing code.")
                                  .arg(m_options.DeductibleCode);
            return TResult::NoDeductibleCode;
        }
    }

    // Each claim is its own transaction, so no workstation waits on a long file; the
    // claim's mark and its share of the check's deposit go with it, so a run again after a
    // refusal posts only what is not on file yet.
    bool depositOnFile = DepositOnFile(parser.PayerCode, parser.TraceNumber);
    bool anyDone = false;
    TRun run;
    // The run's own cursors go with it.
    const auto release = qScopeGuard([this] {
        m_depositRecNo = 0;
        m_deposits.reset();
        m_marks.reset();
        m_history.reset();
    });
    int position = 0;
    for (const TANSI835Parser::TClaimPostings &claim : parser.Claims()) {
        ++position;
        if (claim.Count == 0)
            continue;
        // A reversal and its corrected claim share the payer's control number, so the
        // claim's place in the file keeps their marks apart.
        const QString mark = QStringLiteral("Claim %1 (%2)")
                                 .arg(claim.ControlNumber.isEmpty() ? claim.Claim
                                                                    : claim.ControlNumber)
                                 .arg(position);
        if (ClaimMarked(claim.Bill, parser.PayerCode, parser.TraceNumber, mark)) {
            anyDone = true;
            continue;
        }
        const QList<TANSI835Parser::TTransaction> claimPostings =
            postings.mid(claim.First, claim.Count);
        TMoney paid;
        for (const TANSI835Parser::TTransaction &posting : claimPostings)
            if (posting.Kind == 1)
                paid += posting.Amount;
        QString claimText;
        const bool posted = Transacted(*run, [&] {
            if (!depositOnFile) {
                parser.AddDeposit();
                NoteProviderAdjustments(parser);
            }
            if (!PostAll(*run, claimPostings, claimText))
                return false;
            ApplyToDeposit(parser.PayerCode, parser.TraceNumber, paid);
            MarkClaim(claim.Bill, parser.PayerCode, parser.TraceNumber, mark);
            return true;
        });
        if (!posted)
            return TResult::Refused;
        depositOnFile = true;
        anyDone = true;
        m_postingsText += claimText;
    }
    return anyDone ? TResult::Posted : TResult::NothingPosted;
}

bool TRemitPosting::CodeOnFile(const QString &code)
{
    if (code.isEmpty())
        return false;
    auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
    return codes->FindKey({code}) && Text(*codes, "CODE") == code;
}

void TRemitPosting::ApplyToDeposit(const QString &payer, const QString &check, TMoney paid) const
{
    TTable &deposits = PostingCursor(m_deposits, *PracticeData().Deposit, QStringLiteral("PAYOR"));
    const auto isCheck = [&] {
        return Text(deposits, "PAYOR") == payer && Text(deposits, "CHECK_NO") == check.trimmed()
               && Field(deposits, "ELECTRONIC").AsBoolean();
    };
    const auto apply = [&] {
        const TMoney applied = Field(deposits, "APPLIED").AsMoney() + paid;
        deposits.Edit();
        Field(deposits, "APPLIED").SetAsMoney(applied);
        Field(deposits, "UNAPPLIED").SetAsMoney(Field(deposits, "PAYMENT").AsMoney() - applied);
        deposits.Post();
    };
    // The claims of a run after the first go straight to the deposit the first found.
    if (m_depositRecNo > 0 && deposits.GotoRecord(m_depositRecNo) && isCheck()) {
        apply();
        return;
    }
    deposits.SetRange({payer}, {payer, QDate(9999, 12, 31)});
    for (deposits.First(); !deposits.Eof(); deposits.Next()) {
        if (!isCheck())
            continue;
        m_depositRecNo = deposits.RecNo();
        apply();
        break;
    }
}

void TRemitPosting::NoteProviderAdjustments(const TANSI835Parser &parser) const
{
    // The deposit row has no notes of its own; the check's history is where its claims are
    // marked, so a reconciliation of the check finds what the payer kept back there.
    for (const TANSI835Parser::TProviderAdjustment &adjustment : parser.ProviderAdjustments())
        WriteCheckHistory(0, parser.PayerCode, parser.TraceNumber, adjustment.Text());
}

bool TRemitPosting::DepositOnFile(const QString &payer, const QString &check) const
{
    auto deposits = billing::OwnCursor(*PracticeData().Deposit, QStringLiteral("PAYOR"));
    deposits->SetRange({payer}, {payer, QDate(9999, 12, 31)});
    for (deposits->First(); !deposits->Eof(); deposits->Next())
        if (Text(*deposits, "PAYOR") == payer && Text(*deposits, "CHECK_NO") == check.trimmed()
            && Field(*deposits, "ELECTRONIC").AsBoolean())
            return true;
    return false;
}

bool TRemitPosting::ClaimMarked(qint64 bill, const QString &payer, const QString &check,
                                const QString &mark) const
{
    TTable &history =
        billing::KeptCursor(m_marks, *PracticeData().BillHistory, QStringLiteral("INVOICE"));
    history.SetRange({bill}, {bill, QDate(9999, 12, 31)});
    for (; !history.Eof(); history.Next())
        if (Text(history, "METHOD") == RemittanceMethod && Text(history, "BILL_CODE") == payer
            && Text(history, "DESC") == CheckText(check)
            && Field(history, "NOTES").AsString() == mark)
            return true;
    return false;
}

void TRemitPosting::MarkClaim(qint64 bill, const QString &payer, const QString &check,
                              const QString &mark) const
{
    WriteCheckHistory(bill, payer, check, mark);
}

void TRemitPosting::WriteCheckHistory(qint64 bill, const QString &payer, const QString &check,
                                      const QString &notes) const
{
    TTable &history = PostingCursor(m_history, *PracticeData().BillHistory, QString());
    history.Append();
    Field(history, "INVOICE").SetAsInteger(bill);
    Field(history, "DATE").SetAsDate(m_options.EffectiveDate);
    Field(history, "METHOD").SetAsString(RemittanceMethod);
    Field(history, "BILL_CODE").SetAsString(payer);
    Field(history, "DESC").SetAsString(CheckText(check));
    Field(history, "NOTES").SetAsString(notes);
    history.Post();
}

QString TRemitPosting::LogText() const
{
    QString text = m_postingsText;
    if (!m_errors.isEmpty())
        text = QStringLiteral("** ERRORS") + LineEnd + m_errors + LineEnd
               + QStringLiteral("** Postings") + LineEnd + m_postingsText;
    if (!m_refusal.isEmpty())
        text += QStringLiteral("** Refused, not posted from here on") + LineEnd + m_refusal
                + LineEnd;
    return text;
}

bool TRemitPosting::PostAll(TBillPosting &posting,
                            const QList<TANSI835Parser::TTransaction> &postings,
                            QString &postingsText)
{
    for (qsizetype n = 0; n < postings.size(); ++n) {
        const TANSI835Parser::TTransaction &posting835 = postings[n];
        TLine line;
        line.Bill = posting835.BillNumber;
        line.Item = posting835.ItemNumber;
        line.Provider = posting835.Provider;
        line.Code = posting835.BillingCode;
        line.Amount = posting835.Amount;
        line.Adjustment = posting835.Kind == 0;
        line.AdjGroup = posting835.AdjGroup;
        line.AdjReason = posting835.AdjReason;
        const bool lastOfBill =
            n + 1 == postings.size() || postings[n + 1].BillNumber != line.Bill;
        if (!OpenBill(posting, line.Bill) || !PostLine(posting, line)
            || (lastOfBill && !FinishBill(posting)))
            return false;
        postingsText += QStringLiteral("ADDED ") + KindWord(posting835.BillingCode)
                        + QStringLiteral(" of ") + MoneyText(posting835.Amount)
                        + QStringLiteral(" to invoice ") + QString::number(posting835.BillNumber)
                        + LineEnd;
    }
    return true;
}

TRemitPosting::TRun::TRun() : m_posting(std::make_unique<TBillPosting>()) {}

TRemitPosting::TRun::~TRun()
{
    try {
        m_posting->AbandonBill();
        m_posting.reset();
        // A rollback leaves the shared cursors on what they read before it.
        TBillPosting::RefreshShared();
        TFileForm &files = PracticeData();
        for (TTable *shared : {files.Deposit, files.BillHistory})
            billing::RefreshShared(*shared);
    } catch (...) {
        // The posting's tables are closed with it.
    }
}

bool TRemitPosting::Transacted(TBillPosting &posting, const std::function<bool()> &work)
{
    m_refusal.clear();
    QElapsedTimer open;
    open.start();
    bool done = false;
    try {
        // A refusal undoes the whole claim, so no write in it needs a savepoint of its own.
        TWholeTransaction transaction(*PracticeData().Invoice->Database());
        done = work();
        if (done)
            transaction.Commit();
        else
            posting.AbandonBill();
    } catch (...) {
        posting.AbandonBill();
        throw;
    }
    m_longestMs = qMax(m_longestMs, open.nsecsElapsed() / 1e6);
    return done;
}

bool TRemitPosting::Refuse(TBillPosting &posting)
{
    // Transacted lets the bill go before it rolls back.
    m_refusal = posting.Refusal();
    return false;
}

bool TRemitPosting::OpenBill(TBillPosting &posting, qint64 bill)
{
    // The lines of a bill that follow one another go to the bill opened for the first.
    if (posting.BillOpen() && posting.State().BillNumber == bill)
        return true;
    if (!posting.OpenBillOnFile(bill))
        return Refuse(posting);
    // The bill row stays in edit, held, until the finish posts it with its totals.
    TTable &row = *posting.Tables().Invoice;
    if (!Editing(row))
        row.Edit();
    if (m_options.BillPatientNow)
        Field(row, "BILL_PAT").SetAsBoolean(true);
    if (m_options.BillSecondary)
        Field(row, "INS2_BILL").SetAsBoolean(true);
    if (m_options.BillTertiary)
        Field(row, "INS3_BILL").SetAsBoolean(true);
    return true;
}

bool TRemitPosting::PostLine(TBillPosting &posting, const TLine &line)
{
    TTable &lines = posting.NewLine();
    Field(lines, "DATE").SetAsDate(m_options.EffectiveDate);
    Field(lines, "EMPLOYEE").SetAsString(line.Provider);
    Field(lines, "CODE").SetAsString(line.Code);
    Field(lines, "ITEM").SetAsInteger(line.Item);
    Field(lines, "AMOUNT").SetAsMoney(line.Amount);
    Field(lines, "NOTES").SetAsString(
        m_options.Reference.isEmpty()
            ? QString()
            : TranslateText(QStringLiteral("Posting Reference:")) + u' ' + m_options.Reference);
    if (line.Adjustment) {
        Field(lines, "ADJ_GROUP").SetAsString(line.AdjGroup);
        Field(lines, "ADJ_RSN").SetAsString(line.AdjReason);
    }
    if (!posting.PostLine())
        return Refuse(posting);
    return true;
}

bool TRemitPosting::FinishBill(TBillPosting &posting)
{
    if (!posting.FinishBill())
        return Refuse(posting);
    return true;
}

QStringList TRemitPosting::ParseTextRemittance(const QStringList &records, bool &error)
{
    TFileForm &files = PracticeData();
    auto patients = billing::OwnCursor(*files.Patient, QStringLiteral("CODE"));
    auto lines = billing::OwnCursor(*files.Tran, QStringLiteral("DATE1"));
    auto fees = billing::OwnCursor(*files.FeeDetail, QStringLiteral("CPT_CODE"));
    QStringList rewritten;
    int number = 0;
    for (const QString &record : records) {
        ++number;
        const QStringList fields = CommaList(FilterChars(record, u' '));
        if (fields.isEmpty()) {
            rewritten << record;
            continue;
        }
        const QString patient = fields.value(0).trimmed().toUpper();
        if (!patients->FindKey({patient})) {
            error = true;
            m_errorList << QStringLiteral("Missing Patient Code: ") + patient;
        }

        const QString dateField = fields.value(1);
        QDate date;
        if (!dateField.trimmed().isEmpty()) {
            date = ServiceDateOf(dateField);
            if (!date.isValid()) {
                error = true;
                m_errorList << QStringLiteral("Invalid date format: ") + dateField;
            } else if (!lines->FindKey({date, patient})) {
                error = true;
                m_errorList << QStringLiteral("Missing Date of Service for Patient: ")
                                   + fields.value(0) + QStringLiteral(", ") + dateField;
            }
        }

        const QString code = fields.value(2).trimmed().toUpper();
        QString invoice, provider, item;
        bool matched = false;
        if (date.isValid() && !code.isEmpty()) {
            lines->SetRange({date, patient}, {date, patient});
            fees->SetRange({code}, {code});
            for (lines->First(); !lines->Eof() && !matched; lines->Next()) {
                const QString lineCode = Text(*lines, "CODE");
                for (fees->First(); !fees->Eof(); fees->Next()) {
                    if (Text(*fees, "CPT_CODE") == code && Text(*fees, "BILL_CODE") == lineCode) {
                        invoice = Text(*lines, "INVOICE");
                        provider = Text(*lines, "EMPLOYEE");
                        item = Text(*lines, "ITEM");
                        matched = true;
                        break;
                    }
                }
            }
            lines->CancelRange();
            fees->CancelRange();
        }
        if (!matched) {
            error = true;
            m_errorList << QStringLiteral("Invalid CPT Code/Service Date Match: ") + code
                               + QStringLiteral(", ") + dateField;
        }
        // Amounts are read exactly or refused; the rewritten record carries them as plain
        // decimals, so a grouping comma cannot split a field.
        QStringList amounts;
        for (const auto &[at, name] : {std::pair{3, "paid"}, std::pair{4, "adjustment"}}) {
            const std::optional<TMoney> amount = TextAmount(fields.value(at));
            if (!amount) {
                error = true;
                m_errorList << QStringLiteral("Invalid %1 amount in record %2: %3")
                                   .arg(QLatin1String(name))
                                   .arg(number)
                                   .arg(fields.value(at));
            }
            amounts << amount.value_or(TMoney()).ToDecimal(4).ToString();
        }
        rewritten << QStringList{provider, invoice, item, amounts[0], amounts[1]}.join(u',');
    }
    return rewritten;
}

TRemitPosting::TResult TRemitPosting::PostTextRemittance(const QStringList &records)
{
    m_refusal.clear();
    TRun run;
    TBillPosting &posting = *run;
    const bool posted = Transacted(posting, [&] {
        for (const QString &record : records) {
            const QStringList fields = record.split(u',');
            if (fields.size() < 5)
                continue;
            TLine line;
            line.Provider = fields[0];
            line.Bill = fields[1].toLongLong();
            bool whole = false;
            line.Item = fields[2].toLongLong(&whole);
            if (!whole)
                line.Item = 0;
            line.Code = m_options.PaymentCode;
            line.Amount = RemitAmount(fields[3]);
            if (!OpenBill(posting, line.Bill) || !PostLine(posting, line))
                return false;
            const TMoney adjustment = RemitAmount(fields[4]);
            if (m_options.PostAdjustments
                && (adjustment > Tolerance || adjustment < -Tolerance)) {
                TLine second = line;
                second.Code = m_options.AdjustmentCode;
                second.Amount = adjustment;
                if (!PostLine(posting, second))
                    return false;
            }
            if (!FinishBill(posting))
                return false;
        }
        return true;
    });
    return posted ? TResult::Posted : TResult::Refused;
}
