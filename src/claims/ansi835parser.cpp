#include "claims/ansi835parser.h"

#include "billing/ledgerrules.h"
#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"

using billing::Field;
using billing::Text;

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// The size of an ISA segment, whose fixed places hold the separators.
constexpr int IsaLength = 106;

bool IsLineBreakOrControl(QChar c)
{
    return c.unicode() < 32;
}

qint64 WholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace

TANSI835Parser::TANSI835Parser() = default;
TANSI835Parser::~TANSI835Parser() = default;

std::optional<TMoney> ReadRemitAmount(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<TDecimal> value = TDecimal::Parse(text, 4);
    if (!value)
        return std::nullopt;
    return TMoney::FromDecimal(*value);
}

TMoney RemitAmount(const QString &text)
{
    const std::optional<TMoney> amount = ReadRemitAmount(text);
    if (!amount)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *amount;
}

qsizetype TANSI835Parser::HeaderLength(const QString &text)
{
    // The ISA has sixteen elements; the last, one character, is followed by the terminator.
    if (!text.startsWith(QLatin1String("ISA")) || text.size() < 4)
        return qMin<qsizetype>(text.size(), IsaLength);
    const QChar separator = text.at(3);
    int seen = 0;
    for (qsizetype i = 3; i < text.size() && i <= IsaLength; ++i) {
        if (text.at(i) == separator && ++seen == 16)
            return qMin<qsizetype>(i + 3, text.size());
    }
    return qMin<qsizetype>(text.size(), IsaLength + 1);
}

bool TANSI835Parser::ReadDelimiters(const QString &text)
{
    if (text.size() < IsaLength || HeaderLength(text) != IsaLength)
        return false;
    ElementSeparator = text.at(3);
    ComponentSeparator = text.at(104);
    SegmentTerminator = text.at(105);
    return true;
}

void TANSI835Parser::SplitSegments(const QString &text)
{
    m_segments.clear();
    const QStringList pieces = text.split(SegmentTerminator);
    for (const QString &piece : pieces) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && IsLineBreakOrControl(piece.at(from)))
            ++from;
        while (to > from && IsLineBreakOrControl(piece.at(to - 1)))
            --to;
        if (to > from)
            m_segments << piece.mid(from, to - from);
    }
}

QStringList TANSI835Parser::Elements(const QString &segment) const
{
    return segment.split(ElementSeparator);
}

bool TANSI835Parser::Begins(const QString &segment, const char *id)
{
    const QLatin1String name(id);
    return segment.startsWith(name)
           && (segment.size() == name.size() || !segment.at(name.size()).isLetterOrNumber());
}

QString TANSI835Parser::CodeOf(const QString &group) const
{
    return group.trimmed().toUpper() == u"PR" ? m_deductibleCode : m_adjustmentCode;
}

const QList<TANSI835Parser::TTransaction> &
TANSI835Parser::Parse(const QString &paymentCode, const QString &adjustmentCode,
                      const QString &deductibleCode, QString &errors, int set)
{
    m_postings.clear();
    m_claims.clear();
    m_providerAdjustments.clear();
    m_paymentCode = paymentCode;
    m_adjustmentCode = adjustmentCode;
    m_deductibleCode = deductibleCode;
    m_invoices.reset();
    m_lines.reset();
    m_billLines.reset();
    m_billLinesBill = 0;
    PayerId.clear();
    PayerCode.clear();
    TotalPayment = TMoney();
    TraceNumber.clear();

    qsizetype position = SetStart(set);
    if (position < 0)
        return m_postings;
    while (position < m_segments.size() && !Begins(m_segments[position], "BPR"))
        ++position;
    if (position >= m_segments.size())
        return m_postings;
    // The check's amount becomes the deposit: a total that cannot be read stops the run
    // before anything is written, instead of depositing nothing.
    const QString total = Elements(m_segments[position]).value(2);
    const std::optional<TDecimal> totalValue =
        total.trimmed().isEmpty() ? std::nullopt : TDecimal::Parse(total, 4);
    if (!totalValue)
        throw EConvertError(
            QStringLiteral("The check's total payment (BPR02) '%1' is not an amount").arg(total));
    TotalPayment = TMoney::FromDecimal(*totalValue);
    while (position < m_segments.size() && !Begins(m_segments[position], "TRN"))
        ++position;
    if (position >= m_segments.size())
        return m_postings;
    const QStringList trn = Elements(m_segments[position]);
    TraceNumber = trn.value(2);
    PayerId = trn.value(3).mid(1);
    if (!FindPayer()) {
        errors += QStringLiteral("Invalid Electronic Claims Payor ID: ") + PayerId;
        return m_postings;
    }

    ClaimSeen = false;
    m_inLine = false;
    for (++position; position < m_segments.size(); ++position) {
        const QString &segment = m_segments[position];
        const QStringList elements = Elements(segment);
        const QString id = elements.value(0);
        if (id == u"CLP") {
            FinishLine(errors);
            FinishClaim(errors);
            ReadClaim(elements, errors);
        } else if (id == u"SVC") {
            FinishLine(errors);
            if (!ClaimSeen)
                continue;
            m_inLine = true;
            m_lineAdjustments.clear();
            ProcCode = elements.value(1).split(ComponentSeparator).value(1).trimmed();
            LinePaid = RemitAmount(elements.value(3));
            ServiceDate = QDate();
            LineControl = -1;
        } else if (id == u"CAS") {
            if (m_inLine)
                m_lineAdjustments += ReadAdjustments(elements);
            else if (ClaimSeen)
                PostClaimAdjustments(ReadAdjustments(elements), errors);
        } else if (id == u"DTM") {
            const QString qualifier = elements.value(1);
            if (m_inLine && (qualifier == u"472" || qualifier == u"150"))
                ServiceDate = ParseYMDDate(elements.value(2));
        } else if (id == u"REF") {
            if (m_inLine && elements.value(1) == u"6R")
                LineControl = WholeNumber(elements.value(2));
        } else if (id == u"LX") {
            FinishLine(errors);
            FinishClaim(errors);
        } else if (id == u"PLB") {
            FinishLine(errors);
            FinishClaim(errors);
            ReadProviderAdjustments(elements, errors);
        } else if (id == u"SE") {
            FinishLine(errors);
            FinishClaim(errors);
            break;
        }
    }
    FinishLine(errors);
    FinishClaim(errors);
    return m_postings;
}

int TANSI835Parser::SetCount() const
{
    int count = 0;
    for (const QString &segment : m_segments)
        if (Begins(segment, "ST"))
            ++count;
    return count;
}

qsizetype TANSI835Parser::SetStart(int set) const
{
    // Before the first ST the walk starts at the top, as it did for a file of one set.
    if (set == 0 && SetCount() == 0)
        return 0;
    int seen = 0;
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        if (Begins(m_segments[i], "ST") && seen++ == set)
            return i;
    return -1;
}

bool TANSI835Parser::FindPayer()
{
    PayerCode.clear();
    if (PayerId.isEmpty())
        return false;
    // A key search with the identifier as a value: nothing of the file reaches SQL text.
    auto contacts = billing::OwnCursor(*PracticeData().Contact, QStringLiteral("EMC_ID1"));
    if (!contacts->FindKey({PayerId}) || Text(*contacts, "EMC_ID1") != PayerId.trimmed())
        return false;
    PayerCode = Text(*contacts, "CODE");
    return true;
}

void TANSI835Parser::ReadClaim(const QStringList &elements, QString &errors)
{
    ClaimSeen = false;
    LinePaidTotal = TMoney();
    LineControl = -1;
    ProcCode.clear();
    ClaimPaid = TMoney();
    ClaimPatient.clear();

    const QString clp01 = elements.value(1).trimmed();
    qsizetype split = -1;
    for (qsizetype i = clp01.size() - 2; i >= 0; --i) {
        if (clp01.at(i) == u'B') {
            split = i;
            break;
        }
    }
    if (split >= 0) {
        ClaimBill = clp01.mid(split + 1);
        ClaimPatient = clp01.left(split);
        WholeNumber(ClaimBill);
    } else {
        ClaimBill = clp01;
        WholeNumber(ClaimBill);
        if (FindInvoice(ClaimBill, errors))
            ClaimPatient = Text(*m_invoices, "PATIENT");
    }
    ClaimPaid = RemitAmount(elements.value(4));
    ClaimSeen = true;
    m_claims.append({elements.value(7).trimmed(), clp01, ClaimBill.toLongLong(),
                     int(m_postings.size()), 0, elements.value(2).trimmed(),
                     ReadRemitAmount(elements.value(3)).value_or(TMoney()), ClaimPaid,
                     ClaimPatient});
}

QList<TANSI835Parser::TAdjustment>
TANSI835Parser::ReadAdjustments(const QStringList &elements) const
{
    QList<TAdjustment> adjustments;
    const QString group = elements.value(1).trimmed();
    for (qsizetype j = 2; j + 1 < elements.size(); j += 3) {
        if (elements[j].trimmed().isEmpty() && elements[j + 1].trimmed().isEmpty())
            continue;
        adjustments.append({group, elements[j].trimmed(), RemitAmount(elements[j + 1])});
    }
    return adjustments;
}

void TANSI835Parser::PostClaimAdjustments(const QList<TAdjustment> &adjustments,
                                          QString &errors)
{
    if (adjustments.isEmpty() || !FindInvoice(ClaimBill, errors))
        return;
    const qint64 bill = Field(*m_invoices, "INVOICE").AsInteger();
    for (const TAdjustment &adjustment : adjustments)
        AddAdjustment(bill, 0, m_billEmployee, adjustment.Group, adjustment.Reason,
                      adjustment.Amount);
}

void TANSI835Parser::FinishLine(QString &errors)
{
    if (!m_inLine)
        return;
    m_inLine = false;
    if (FindCharge(errors)) {
        for (const TAdjustment &adjustment : std::as_const(m_lineAdjustments))
            AddAdjustment(m_lineBill, m_lineItem, m_lineEmployee, adjustment.Group,
                          adjustment.Reason, adjustment.Amount);
        AddPayment(m_lineBill, m_lineItem, m_lineEmployee, LinePaid);
        LinePaidTotal += LinePaid;
    } else {
        // The line's payment stays in the claim payment and reaches the bill as a whole;
        // its adjustments name no line to post to, so they are listed for the staff.
        errors += QStringLiteral("Could not find charge") + LineEnd;
        for (const TAdjustment &adjustment : std::as_const(m_lineAdjustments))
            errors += QStringLiteral("Adjustment %1 %2 of ")
                          .arg(adjustment.Group, adjustment.Reason)
                      + MoneyText(adjustment.Amount) + QStringLiteral(" not posted") + LineEnd;
    }
    m_lineAdjustments.clear();
    ProcCode.clear();
    LinePaid = TMoney();
    ServiceDate = QDate();
    LineControl = -1;
}

void TANSI835Parser::FinishClaim(QString &errors)
{
    if (!ClaimSeen)
        return;
    ClaimSeen = false;
    if (FindInvoice(ClaimBill, errors))
        AddPayment(Field(*m_invoices, "INVOICE").AsInteger(), 0, m_billEmployee,
                   ClaimPaid - LinePaidTotal);
    else
        errors += QStringLiteral("Could not find a bill with invoice #") + ClaimBill + LineEnd;
    m_claims.last().Count = int(m_postings.size()) - m_claims.last().First;
}

void TANSI835Parser::ReadProviderAdjustments(const QStringList &elements, QString &errors)
{
    // A provider adjustment names no bill line, so it is listed for the staff to post.
    for (qsizetype j = 3; j + 1 < elements.size(); j += 2) {
        if (elements[j].isEmpty() && elements[j + 1].isEmpty())
            continue;
        const QStringList identifier = elements[j].split(ComponentSeparator);
        TProviderAdjustment adjustment{identifier.value(0).trimmed(),
                                       identifier.value(1).trimmed(),
                                       RemitAmount(elements[j + 1])};
        errors += adjustment.Text() + QStringLiteral(" not posted") + LineEnd;
        m_providerAdjustments.append(adjustment);
    }
}

QString TANSI835Parser::TProviderAdjustment::Text() const
{
    QString text = QStringLiteral("Provider adjustment ") + Reason;
    if (!Reference.isEmpty())
        text += QStringLiteral(" reference ") + Reference;
    return text + QStringLiteral(" of ") + MoneyText(Amount);
}

QString TANSI835Parser::TransactionSetCode() const
{
    QString code;
    for (const QString &segment : m_segments) {
        const QStringList elements = Elements(segment);
        if (elements.value(0).trimmed() != u"ST")
            continue;
        code = elements.value(1).trimmed();
        if (code != u"835")
            break;
    }
    return code;
}

bool TANSI835Parser::FindInvoice(const QString &bill, QString &errors)
{
    if (!m_invoices)
        m_invoices = billing::OwnCursor(*PracticeData().Invoice, QStringLiteral("INVOICE"));
    bool number = false;
    const qint64 value = bill.trimmed().toLongLong(&number);
    // A claim's adjustments and its payment name the same bill: it is read once.
    const bool read = number && m_invoices->HasRecord()
                      && Field(*m_invoices, "INVOICE").AsInteger() == value;
    if (!number || (!read && !m_invoices->FindKey({value}))) {
        errors += QStringLiteral("Could not find invoice ") + bill + LineEnd;
        return false;
    }
    m_billEmployee = Text(*m_invoices, "EMPLOYEE");
    return true;
}

bool TANSI835Parser::FindCharge(QString &errors)
{
    if (!m_lines)
        m_lines = billing::OwnCursor(*PracticeData().Tran, QStringLiteral("ITEM"));
    TTable &lines = *m_lines;
    bool found = false;
    if (LineControl >= 0) {
        const qint64 bill = LineControl / 1000;
        const qint64 item = LineControl % 1000;
        found = FindBillLine(bill, item);
        if (!found)
            errors += QStringLiteral("Could not find invoice %1 item %2").arg(bill).arg(item)
                      + LineEnd;
    } else {
        lines.SetIndexName(QStringLiteral("PATIENT1"));
        found = ServiceDate.isValid() && lines.FindKey({ClaimPatient, ProcCode, ServiceDate});
        if (!found)
            errors += QStringLiteral("Could not transaction for patient ") + ClaimPatient
                      + QStringLiteral(" with billing code ") + ProcCode
                      + QStringLiteral(" and date of ") + DateToShortText(ServiceDate) + LineEnd;
    }
    if (found) {
        TTable &line = LineControl >= 0 ? *m_billLines : lines;
        m_lineBill = Field(line, "INVOICE").AsInteger();
        m_lineItem = Field(line, "ITEM").AsInteger();
        m_lineEmployee = Text(line, "EMPLOYEE");
    }
    return found;
}

bool TANSI835Parser::FindBillLine(qint64 bill, qint64 item)
{
    // A claim names its lines in item order as a rule: the window read for its first line
    // holds the next ones, so a claim's lines cost one read, not one each.
    if (!m_billLines)
        m_billLines = billing::OwnCursor(*PracticeData().Tran, QStringLiteral("ITEM"));
    TTable &lines = *m_billLines;
    const auto itemOf = [&lines] { return Field(lines, "ITEM").AsInteger(); };
    if (m_billLinesBill != bill || lines.Eof() || itemOf() > item) {
        lines.SetRange({bill, item}, {bill, qint64(999999999)});
        m_billLinesBill = bill;
    }
    while (!lines.Eof() && itemOf() < item)
        lines.Next();
    return !lines.Eof() && Field(lines, "INVOICE").AsInteger() == bill && itemOf() == item;
}

void TANSI835Parser::AddPayment(qint64 bill, qint64 item, const QString &provider,
                                TMoney amount)
{
    // A payment of nothing would stand on the bill as a line of its own.
    if (amount == TMoney())
        return;
    TTransaction posting;
    posting.Kind = 1;
    posting.BillNumber = bill;
    posting.BillingCode = m_paymentCode;
    posting.ItemNumber = item;
    posting.Provider = provider;
    posting.Amount = amount;
    m_postings.append(posting);
}

void TANSI835Parser::AddAdjustment(qint64 bill, qint64 item, const QString &provider,
                                   const QString &group, const QString &reason, TMoney amount)
{
    TTransaction posting;
    posting.Kind = 0;
    posting.BillNumber = bill;
    posting.BillingCode = CodeOf(group);
    posting.ItemNumber = item;
    posting.Provider = provider;
    posting.Amount = amount;
    posting.AdjGroup = group;
    posting.AdjReason = reason;
    m_postings.append(posting);
}

void TANSI835Parser::AddDeposit()
{
    TTable &shared = *PracticeData().Deposit;
    const auto cursor = billing::OwnPostingCursor(shared);
    TTable &deposit = *cursor;
    deposit.Append();
    Field(deposit, "PAYOR").SetAsString(PayerCode);
    Field(deposit, "CHECK_NO").SetAsString(TraceNumber);
    Field(deposit, "DATE").SetAsDate(EffectiveDate);
    Field(deposit, "PAYMENT").SetAsMoney(TotalPayment);
    Field(deposit, "APPLIED").SetAsMoney(TMoney());
    Field(deposit, "UNAPPLIED").SetAsMoney(TotalPayment);
    Field(deposit, "ELECTRONIC").SetAsBoolean(true);
    Field(deposit, "EMPLOYEE").SetAsString(CurrentEmployee);
    deposit.Post();
    billing::RefreshShared(shared);
}
