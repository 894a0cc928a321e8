/*
 * Turns the text of an electronic remittance (X12 835) into a payer, a payment total and a list of
 * claims with their service lines and adjustments, and can write the total as a deposit record.
 * Order matters: ReadDelimiters takes the separators from the ISA header, SplitSegments cuts the
 * text with them into m_segments, and Parse walks one ST set of that list. Parse clears the
 * results of the set before, so AddDeposit has to run before the next set is parsed. Amounts that
 * cannot be read end the parse with an exception, while an unknown payer and provider adjustments
 * are reported in the errors text.
 */
#include "claims/ansi835parser.h"

#include "billing/ledgerrules.h"
#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"

#include <algorithm>

using billing::Field;
using billing::Text;

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// The size of an ISA segment, whose fixed places hold the separators.
constexpr int IsaLength = 106;

// Covers CR, LF and tab but not the space (32), so blanks at the ends of a segment survive the
// trimming.
bool IsLineBreakOrControl(QChar c)
{
    return c.unicode() < 32;
}

} // namespace

TANSI835Parser::TANSI835Parser() = default;
TANSI835Parser::~TANSI835Parser() = default;

// Blank and unreadable text both give nullopt; the caller decides whether that counts as zero or
// as an error.
std::optional<TMoney> ReadRemitAmount(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<TDecimal> value = TDecimal::Parse(text, 4);
    if (!value)
        return std::nullopt;
    return TMoney::FromDecimal(*value);
}

// The strict reading: blank text throws as well, so a missing paid amount is never taken for zero.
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
    // The character after "ISA" is the element separator, and counting starts on it. In a header
    // of the right size the sixteenth separator stands at 103, the component separator at 104 and
    // the terminator at 105, which gives 103 + 3 = 106.
    const QChar separator = text.at(3);
    int seen = 0;
    for (qsizetype i = 3; i < text.size() && i <= IsaLength; ++i) {
        if (text.at(i) == separator && ++seen == 16)
            return qMin<qsizetype>(i + 3, text.size());
    }
    // Sixteen separators were not found within reach: the result is one more than the proper
    // length, or the whole text if that is shorter.
    return qMin<qsizetype>(text.size(), IsaLength + 1);
}

// On false the three separators keep their former values. A header with one character too few in
// an element has its sixteenth separator at 102 and measures 105, so the fixed places below would
// be off by one and it is refused.
bool TANSI835Parser::ReadDelimiters(const QString &text)
{
    if (text.size() < IsaLength || HeaderLength(text) != IsaLength)
        return false;
    ElementSeparator = text.at(3);
    ComponentSeparator = text.at(104);
    SegmentTerminator = text.at(105);
    return true;
}

// Line breaks after a terminator end up at the start of the next piece and are trimmed there;
// otherwise "\r\nST" would not be recognised as ST. A piece of nothing but line breaks, as after
// the last terminator, is dropped.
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

// The segment name is element 0, so index 2 of a BPR is BPR02. Callers read with value(), which
// gives an empty string for elements left off the end of a segment.
QStringList TANSI835Parser::Elements(const QString &segment) const
{
    return segment.split(ElementSeparator);
}

// The character after the name must not be a letter or digit: "ST" matches "ST*835" but not
// "STC*A1".
bool TANSI835Parser::Begins(const QString &segment, const char *id)
{
    const QLatin1String name(id);
    return segment.startsWith(name)
           && (segment.size() == name.size() || !segment.at(name.size()).isLetterOrNumber());
}

// Needs m_segments filled. The set is counted from 0; with no such set, or no BPR, it returns with
// the results empty and no error. Messages are appended to what errors already holds.
void TANSI835Parser::Parse(QString &errors, int set)
{
    m_claims.clear();
    m_providerAdjustments.clear();
    PayerId.clear();
    PayerCode.clear();
    Handling.clear();
    TotalPayment = TMoney();
    TraceNumber.clear();

    qsizetype position = SetStart(set);
    if (position < 0)
        return;
    while (position < m_segments.size() && !Begins(m_segments[position], "BPR"))
        ++position;
    if (position >= m_segments.size())
        return;
    // The check's amount becomes the deposit: a total that cannot be read stops the run
    // before anything is written, instead of depositing nothing.
    const QStringList bpr = Elements(m_segments[position]);
    Handling = bpr.value(1).trimmed();
    const QString total = bpr.value(2);
    // A blank total is refused like an unreadable one, while a plain "0" passes as a remittance
    // without payment.
    const std::optional<TDecimal> totalValue =
        total.trimmed().isEmpty() ? std::nullopt : TDecimal::Parse(total, 4);
    if (!totalValue)
        throw EConvertError(
            QStringLiteral("The check's total payment (BPR02) '%1' is not an amount").arg(total));
    TotalPayment = TMoney::FromDecimal(*totalValue);
    while (position < m_segments.size() && !Begins(m_segments[position], "TRN"))
        ++position;
    if (position >= m_segments.size())
        return;
    const QStringList trn = Elements(m_segments[position]);
    TraceNumber = trn.value(2).trimmed();
    // TRN03 is "1" and an identifier of the payer's: the payer ID our claims are sent with,
    // or, from many payers, their tax ID; the payer ID then stands in REF*2U or N1*PR.
    PayerId = trn.value(3).mid(1);
    QStringList identifiers{PayerId};
    // Looks ahead with its own index, so the claim walk below still starts right after the TRN. It
    // stops at the first LX, CLP or SE, because a REF beyond that belongs to a claim or line.
    for (qsizetype at = position + 1; at < m_segments.size(); ++at) {
        const QStringList elements = Elements(m_segments[at]);
        const QString id = elements.value(0);
        if (id == u"LX" || id == u"CLP" || id == u"SE")
            break;
        // Inserting at 1 puts REF*2U ahead of N1*PR even when the N1 came first: [TRN03, N1]
        // becomes [TRN03, REF, N1].
        if (id == u"REF" && elements.value(1).trimmed() == u"2U")
            identifiers.insert(1, elements.value(2).trimmed());
        else if (id == u"N1" && elements.value(1).trimmed() == u"PR")
            identifiers << elements.value(4).trimmed();
    }
    // FindPayer also sets PayerCode, and the search ends at the first match, so PayerCode and the
    // identifier found belong to the same contact.
    const auto found = std::find_if(identifiers.begin(), identifiers.end(),
                                    [this](const QString &identifier) {
                                        return FindPayer(identifier);
                                    });
    if (found == identifiers.end()) {
        errors += QStringLiteral("Invalid Electronic Claims Payor ID: ") + PayerId;
        return;
    }
    PayerId = *found;

    // Where the CAS, DTM and REF segments met go: the claim, or its last service line.
    bool inClaim = false;
    // Is true only while inClaim is true, which is what makes the calls of last() below valid: a
    // claim, and for inLine a line, has been appended by then.
    bool inLine = false;
    for (++position; position < m_segments.size(); ++position) {
        const QStringList elements = Elements(m_segments[position]);
        const QString id = elements.value(0);
        if (id == u"CLP") {
            ReadClaim(elements);
            inClaim = true;
            inLine = false;
        } else if (id == u"SVC") {
            if (!inClaim)
                continue;
            TServiceLine line;
            // The procedure is a composite: "HC:99213" gives 99213. The sixth element, the code as
            // submitted, is often absent and then leaves Submitted empty.
            line.Code = elements.value(1).split(ComponentSeparator).value(1).trimmed();
            line.Submitted = elements.value(6).split(ComponentSeparator).value(1).trimmed();
            line.Charge = RemitAmount(elements.value(2));
            line.Paid = RemitAmount(elements.value(3));
            m_claims.last().Lines.append(line);
            inLine = true;
        } else if (id == u"CAS") {
            if (inLine)
                m_claims.last().Lines.last().Adjustments += ReadAdjustments(elements);
            else if (inClaim)
                m_claims.last().Adjustments += ReadAdjustments(elements);
        } else if (id == u"DTM") {
            const QString qualifier = elements.value(1);
            if (inLine && (qualifier == u"472" || qualifier == u"150"))
                m_claims.last().Lines.last().Date = ParseYMDDate(elements.value(2));
            // Lines without dates of their own were given on the dates of the claim.
            else if (inClaim && !inLine && qualifier == u"232")
                m_claims.last().From = ParseYMDDate(elements.value(2));
            else if (inClaim && !inLine && qualifier == u"233")
                m_claims.last().To = ParseYMDDate(elements.value(2));
        } else if (id == u"REF") {
            // A control number that cannot be read is kept as raw text, so the line can still be
            // reported; a later readable one clears that text.
            if (inLine && elements.value(1) == u"6R") {
                TServiceLine &line = m_claims.last().Lines.last();
                line.Control = TLineControlNumber::Read(elements.value(2));
                line.UnreadableControl =
                    line.Control ? QString() : elements.value(2).trimmed();
            }
        } else if (id == u"NM1") {
            if (inClaim && !inLine && elements.value(1) == u"QC")
                m_claims.last().PatientName = elements.value(3).trimmed();
        } else if (id == u"LX") {
            // Closes the claim, so that segments before the next CLP are not added to the previous
            // one.
            inClaim = inLine = false;
        } else if (id == u"PLB") {
            inClaim = inLine = false;
            ReadProviderAdjustments(elements, errors);
        } else if (id == u"SE") {
            break;
        }
    }
}

int TANSI835Parser::SetCount() const
{
    int count = 0;
    for (const QString &segment : m_segments)
        if (Begins(segment, "ST"))
            ++count;
    return count;
}

// Gives the index of the ST segment of the set counted from 0, or -1 when there are fewer sets.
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

// PayerCode is emptied first, so after a failed search it never holds the code of an earlier
// payer. A record found by key counts only if its EMC_ID1 equals the trimmed identifier.
bool TANSI835Parser::FindPayer(const QString &identifier)
{
    PayerCode.clear();
    if (identifier.trimmed().isEmpty())
        return false;
    // A key search with the identifier as a value: nothing of the file reaches SQL text.
    auto contacts = billing::OwnCursor(*PracticeData().Contact, QStringLiteral("EMC_ID1"));
    if (!contacts->FindKey({identifier}) || Text(*contacts, "EMC_ID1") != identifier.trimmed())
        return false;
    PayerCode = Text(*contacts, "CODE");
    return true;
}

void TANSI835Parser::ReadClaim(const QStringList &elements)
{
    TClaimPostings claim;
    claim.Claim = elements.value(1).trimmed();
    // A claim number that cannot be read does not drop the claim: it is appended with its raw
    // text, and Bill and Patient stay as constructed.
    if (const std::optional<TClaimNumber> number = TClaimNumber::Read(claim.Claim)) {
        claim.Bill = number->Bill;
        claim.Patient = number->Patient;
    }
    claim.Status = elements.value(2).trimmed();
    // The charge may be blank or unreadable and then counts as zero; the paid amount must be
    // readable, or the parse ends.
    claim.Charge = ReadRemitAmount(elements.value(3)).value_or(TMoney());
    claim.Paid = RemitAmount(elements.value(4));
    claim.ControlNumber = elements.value(7).trimmed();
    m_claims.append(claim);
}

QList<TANSI835Parser::TAdjustment>
TANSI835Parser::ReadAdjustments(const QStringList &elements) const
{
    QList<TAdjustment> adjustments;
    const QString group = elements.value(1).trimmed();
    // After the group come triples of reason, amount and quantity; the quantity is skipped.
    // CAS*PR*1*20**2*5 gives reason 1 with 20 and reason 2 with 5, both under PR. A reason with a
    // blank amount throws.
    for (qsizetype j = 2; j + 1 < elements.size(); j += 3) {
        if (elements[j].trimmed().isEmpty() && elements[j + 1].trimmed().isEmpty())
            continue;
        adjustments.append({group, elements[j].trimmed(), RemitAmount(elements[j + 1])});
    }
    return adjustments;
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

// Gives the first set code other than 835, so one foreign set among several is noticed; "835" if
// all are, and empty if there is no ST.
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

// The whole total starts as unapplied: 500 is stored as PAYMENT 500, APPLIED 0, UNAPPLIED 500.
// PayerCode, TraceNumber and TotalPayment are those of the set last parsed; Parse does not touch
// EffectiveDate, so it has to be set separately. The record is written through a cursor of its
// own, and the shared table is refreshed after the post.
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
