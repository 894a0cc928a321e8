#include "claims/remitbalance.h"

#include "claims/ansi835parser.h"
#include "claims/claimnumbering.h"
#include "data/engine/decimal.h"
#include "framework/moneytext.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>

#include <optional>

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// A segment quoted in a message is cut to what fits a line of the message box.
constexpr int QuotedLength = 60;

// How deep in the envelope a segment stands.
enum TLevel { Outside, InInterchange, InGroup, InSet };

QString Expected(TLevel level)
{
    switch (level) {
    case Outside:
        return QStringLiteral("an interchange header (ISA) was expected");
    case InInterchange:
        return QStringLiteral("a functional group header (GS) or the interchange trailer (IEA) "
                              "was expected");
    case InGroup:
        return QStringLiteral("a transaction set header (ST) or the functional group trailer "
                              "(GE) was expected");
    case InSet:
        break;
    }
    return QStringLiteral("the transaction set trailer (SE) was expected");
}

QString Missing(TLevel level)
{
    switch (level) {
    case InSet:
        return QStringLiteral("the transaction set trailer (SE), the functional group trailer "
                              "(GE) and the interchange trailer (IEA)");
    case InGroup:
        return QStringLiteral("the functional group trailer (GE) and the interchange trailer "
                              "(IEA)");
    default:
        break;
    }
    return QStringLiteral("the interchange trailer (IEA)");
}

bool SameCount(const QString &element, int count)
{
    bool number = false;
    const qint64 value = element.trimmed().toLongLong(&number);
    return number && value == count;
}

// Control numbers agree as text, or as numbers where a sender pads one of them with zeros.
bool SameControl(const QString &trailer, const QString &header)
{
    if (trailer.trimmed() == header.trimmed())
        return true;
    bool trailerNumber = false;
    bool headerNumber = false;
    const qint64 a = trailer.trimmed().toLongLong(&trailerNumber);
    const qint64 b = header.trimmed().toLongLong(&headerNumber);
    return trailerNumber && headerNumber && a == b;
}

// Sums of the file's amounts: a sum past what money holds is refused, never wrapped.
bool Add(TMoney &sum, TMoney amount)
{
    qint64 units = 0;
    if (__builtin_add_overflow(sum.Units(), amount.Units(), &units))
        return false;
    sum = TMoney::FromUnits(units);
    return true;
}

bool Subtract(TMoney &from, TMoney amount)
{
    qint64 units = 0;
    if (__builtin_sub_overflow(from.Units(), amount.Units(), &units))
        return false;
    from = TMoney::FromUnits(units);
    return true;
}

QString ElementName(const char *segment, qsizetype element)
{
    return QLatin1String(segment) + QStringLiteral("%1").arg(element, 2, 10, QLatin1Char('0'));
}

// The three envelopes, outermost first: a header opens one inside the one before, its
// trailer counts what it holds and repeats its control number.
struct TEnvelope
{
    const char *Header;
    const char *Trailer;
    int ControlElement; // of the header
    const char *Name;
    const char *Counted;
};

constexpr TEnvelope Envelopes[] = {
    {"ISA", "IEA", 13, "interchange", "functional groups"},
    {"GS", "GE", 6, "functional group", "transaction sets"},
    {"ST", "SE", 2, "transaction set", "segments from ST to SE"},
};

// What a service line or a claim says it was charged and paid, and the adjustments under it.
struct TAmounts
{
    int At = -1; // its segment; -1 when none is open
    QString Claim;
    TMoney Charge;
    TMoney Paid;
    TMoney Adjusted;
};

// A claim adds what its service lines say to its own amounts: the lines must add up to it.
struct TClaimAmounts : TAmounts
{
    std::optional<qint64> Bill; // empty when CLP01 names none
    int Lines = 0;
    TMoney LinesCharge;
    TMoney LinesPaid;
    TMoney ClaimAdjusted; // the adjustments before its first line
};

// An amount has at most this many digits before the point: what the ledger's amount fields
// (15 places, two of them decimals, one the point) hold of a negative amount. A bigger one
// would stop the posting half-way in an engine error, at the same claim every run.
constexpr qsizetype WholeDigits = 11;

// The segments an 835 holds. Any other name is a segment damaged on the way: a service line
// whose SVC lost its name would leave its money to the claim as a whole.
bool RemittanceSegment(const QString &id)
{
    static const QSet<QString> names{
        QStringLiteral("ISA"), QStringLiteral("IEA"), QStringLiteral("GS"),
        QStringLiteral("GE"),  QStringLiteral("ST"),  QStringLiteral("SE"),
        QStringLiteral("BPR"), QStringLiteral("TRN"), QStringLiteral("CUR"),
        QStringLiteral("REF"), QStringLiteral("DTM"), QStringLiteral("N1"),
        QStringLiteral("N2"),  QStringLiteral("N3"),  QStringLiteral("N4"),
        QStringLiteral("PER"), QStringLiteral("RDM"), QStringLiteral("LX"),
        QStringLiteral("TS3"), QStringLiteral("TS2"), QStringLiteral("CLP"),
        QStringLiteral("CAS"), QStringLiteral("NM1"), QStringLiteral("MIA"),
        QStringLiteral("MOA"), QStringLiteral("AMT"), QStringLiteral("QTY"),
        QStringLiteral("SVC"), QStringLiteral("LQ"),  QStringLiteral("PLB")};
    return names.contains(id.trimmed());
}

// Why the text of an amount cannot be posted as it stands; empty when it can. An amount
// finer than cents would be rounded where it is stored, after the file was found to balance.
QString AmountProblem(const QString &text)
{
    QStringView number = QStringView(text).trimmed();
    if (number.startsWith(u'-') || number.startsWith(u'+'))
        number = number.mid(1);
    const qsizetype point = number.indexOf(u'.');
    QStringView whole = point < 0 ? number : number.left(point);
    const QStringView decimals = point < 0 ? QStringView() : number.mid(point + 1);
    const auto digits = [](QStringView part) {
        return std::all_of(part.begin(), part.end(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (whole.size() + decimals.size() == 0 || !digits(whole) || !digits(decimals))
        return QStringLiteral("is not an amount");
    while (whole.startsWith(u'0'))
        whole = whole.mid(1);
    if (whole.size() > WholeDigits)
        return QStringLiteral("is too large to be an amount");
    if (decimals.size() > 2)
        return QStringLiteral("has more than two decimals");
    return {};
}

// The bill a claim pays, read from CLP01 the way posting reads it.
std::optional<qint64> ClaimBill(const QString &clp01)
{
    const std::optional<TClaimNumber> number = TClaimNumber::Read(clp01);
    return number ? std::optional<qint64>(number->Bill) : std::nullopt;
}

} // namespace

TRemitBalance::TRemitBalance(const TANSI835Parser &parser)
    : m_segments(parser.Segments()), m_elementSeparator(parser.ElementSeparator)
{
}

QString TRemitBalance::Fault() const
{
    QString fault = EnvelopeFault();
    if (fault.isEmpty())
        fault = BalanceFault();
    if (fault.isEmpty())
        return fault;
    return QStringLiteral("The remittance file was not posted: it is incomplete or does not "
                          "add up. Nothing of it was written.")
           + LineEnd + fault + u'.';
}

QStringList TRemitBalance::Elements(int index) const
{
    return m_segments[index].split(m_elementSeparator);
}

QString TRemitBalance::Where(int index, const QString &claim) const
{
    QString text = m_segments[index];
    if (text.size() > QuotedLength)
        text = text.left(QuotedLength - 3) + QStringLiteral("...");
    if (claim.isEmpty())
        return QStringLiteral("Segment %1 (%2)").arg(QString::number(index + 1), text);
    return QStringLiteral("Claim %1, segment %2 (%3)")
        .arg(claim, QString::number(index + 1), text);
}

QString TRemitBalance::EnvelopeFault() const
{
    // Per envelope, outermost first: its control number and what it holds so far.
    QString control[3];
    int held[3] = {};
    int depth = Outside;
    QString claim;
    int last = -1;
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].trimmed().isEmpty())
            continue;
        last = i;
        const QStringList elements = Elements(i);
        const QString &id = elements.constFirst();
        if (id == u"CLP")
            claim = elements.value(1).trimmed();
        else if (id == u"LX" || id == u"PLB" || id == u"SE")
            claim.clear();
        const auto outOfPlace = [&] {
            return Where(i, claim) + QStringLiteral(" is out of place: ")
                   + Expected(TLevel(depth));
        };
        const auto envelope = std::find_if(
            std::begin(Envelopes), std::end(Envelopes), [&](const TEnvelope &candidate) {
                return id == QLatin1String(candidate.Header)
                       || id == QLatin1String(candidate.Trailer);
            });
        if (envelope == std::end(Envelopes)) {
            if (depth != InSet)
                return outOfPlace();
            ++held[InSet - 1];
            continue;
        }
        const int k = int(envelope - std::begin(Envelopes));
        const TEnvelope &e = *envelope;
        if (id == QLatin1String(e.Header)) {
            if (depth != k)
                return outOfPlace();
            control[k] = elements.value(e.ControlElement).trimmed();
            // A transaction set's count takes in its ST and SE.
            held[k] = k == InSet - 1 ? 1 : 0;
            if (k > 0)
                ++held[k - 1];
            depth = k + 1;
            continue;
        }
        if (depth != k + 1)
            return outOfPlace();
        if (k == InSet - 1)
            ++held[k];
        const QString trailer = QLatin1String(e.Trailer);
        if (!SameCount(elements.value(1), held[k]))
            return Where(i, claim)
                   + QStringLiteral(": %1 counts %2 %3, but the %4 holds %5")
                         .arg(trailer + QStringLiteral("01"), elements.value(1).trimmed(),
                              QLatin1String(e.Counted), QLatin1String(e.Name),
                              QString::number(held[k]));
        if (!SameControl(elements.value(2), control[k]))
            return Where(i, claim)
                   + QStringLiteral(": the control number in %1 (%2) is not the %3's in %4 (%5)")
                         .arg(trailer + QStringLiteral("02"), elements.value(2).trimmed(),
                              QLatin1String(e.Name), ElementName(e.Header, e.ControlElement),
                              control[k]);
        depth = k;
    }
    if (last < 0)
        return QStringLiteral("The file holds no segments");
    if (depth != Outside)
        return Where(last, claim) + QStringLiteral(": the file ends here, without ")
               + Missing(TLevel(depth)) + QStringLiteral("; it may have been cut short");
    return {};
}

QString TRemitBalance::BalanceFault() const
{
    int total = -1; // the BPR segment of the set
    TMoney checkTotal, claimsPaid, keptBack;
    TClaimAmounts claim;
    TAmounts line;

    // Each reader leaves the first fault it meets in fault.
    QString fault;
    const auto amountAt = [&](int i, const QStringList &elements, qsizetype at,
                              const char *segment, const char *meaning) -> std::optional<TMoney> {
        const QString problem = AmountProblem(elements.value(at));
        const std::optional<TMoney> amount =
            problem.isEmpty() ? ReadRemitAmount(elements.value(at)) : std::nullopt;
        if (!amount)
            fault = Where(i, claim.Claim)
                    + QStringLiteral(": %1 (%2) '%3' %4")
                          .arg(QLatin1String(meaning), ElementName(segment, at),
                               elements.value(at),
                               problem.isEmpty() ? QStringLiteral("is not an amount") : problem);
        return amount;
    };
    const auto tooLarge = [&](int i) {
        fault = Where(i, claim.Claim) + QStringLiteral(": its amounts are too large to add up");
        return false;
    };
    // A line or a claim: its charge less its adjustments must be its payment.
    const auto settled = [&](const TAmounts &amounts, const char *owner,
                             const char *adjustments, const char *paidElement) {
        TMoney expected = amounts.Charge;
        if (!Subtract(expected, amounts.Adjusted))
            return tooLarge(amounts.At);
        if (expected != amounts.Paid)
            fault = Where(amounts.At, amounts.Claim)
                    + QStringLiteral(": the %1's charge %2 less its %3 %4 is %5, but its payment "
                                     "(%6) is %7")
                          .arg(QLatin1String(owner), MoneyText(amounts.Charge),
                               QLatin1String(adjustments), MoneyText(amounts.Adjusted),
                               MoneyText(expected), QLatin1String(paidElement),
                               MoneyText(amounts.Paid));
        return fault.isEmpty();
    };
    const auto finishLine = [&] {
        if (line.At < 0)
            return true;
        if (!settled(line, "line", "adjustments", "SVC03"))
            return false;
        if (!Add(claim.LinesCharge, line.Charge) || !Add(claim.LinesPaid, line.Paid))
            return tooLarge(line.At);
        ++claim.Lines;
        line = TAmounts();
        return true;
    };
    // A claim with service lines is what they add up to: the difference would be posted to
    // its bill as a payment nobody made.
    const auto linesAddUp = [&] {
        if (claim.Lines == 0)
            return true;
        if (claim.LinesCharge != claim.Charge) {
            fault = Where(claim.At, claim.Claim)
                    + QStringLiteral(": its service lines' charges (SVC02) add up to %1, but "
                                     "the claim's charge (CLP03) is %2")
                          .arg(MoneyText(claim.LinesCharge), MoneyText(claim.Charge));
            return false;
        }
        TMoney expected = claim.LinesPaid;
        if (!Subtract(expected, claim.ClaimAdjusted))
            return tooLarge(claim.At);
        if (expected != claim.Paid)
            fault = Where(claim.At, claim.Claim)
                    + QStringLiteral(": its service lines' payments (SVC03) %1 less its claim "
                                     "adjustments %2 come to %3, but the claim's payment "
                                     "(CLP04) is %4")
                          .arg(MoneyText(claim.LinesPaid), MoneyText(claim.ClaimAdjusted),
                               MoneyText(expected), MoneyText(claim.Paid));
        return fault.isEmpty();
    };
    const auto finishClaim = [&] {
        if (!finishLine())
            return false;
        if (claim.At < 0)
            return true;
        if (!linesAddUp() || !settled(claim, "claim", "claim and line adjustments", "CLP04"))
            return false;
        if (!Add(claimsPaid, claim.Paid))
            return tooLarge(claim.At);
        claim = TClaimAmounts();
        return true;
    };

    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].trimmed().isEmpty())
            continue;
        const QStringList elements = Elements(i);
        const QString &id = elements.constFirst();
        if (!RemittanceSegment(id))
            return Where(i, claim.Claim)
                   + QStringLiteral(": %1 is not a segment of a remittance; it may have been "
                                    "damaged on the way")
                         .arg(id);
        if (id == u"ST") {
            total = -1;
            checkTotal = claimsPaid = keptBack = TMoney();
        } else if (id == u"BPR") {
            const std::optional<TMoney> amount =
                amountAt(i, elements, 2, "BPR", "the check's total payment");
            if (!amount)
                return fault;
            total = i;
            checkTotal = *amount;
        } else if (id == u"CLP") {
            if (!finishClaim())
                return fault;
            claim.At = i;
            claim.Claim = elements.value(1).trimmed();
            claim.Bill = ClaimBill(claim.Claim);
            const auto charge = amountAt(i, elements, 3, "CLP", "the claim's charge");
            const auto paid = charge ? amountAt(i, elements, 4, "CLP", "the claim's payment")
                                     : std::nullopt;
            if (!paid)
                return fault;
            claim.Charge = *charge;
            claim.Paid = *paid;
        } else if (id == u"SVC") {
            if (!finishLine())
                return fault;
            if (claim.At < 0)
                return Where(i, QString())
                       + QStringLiteral(": a service line outside a claim pays no bill");
            line.At = i;
            line.Claim = claim.Claim;
            const auto charge = amountAt(i, elements, 2, "SVC", "the line's charge");
            const auto paid =
                charge ? amountAt(i, elements, 3, "SVC", "the line's payment") : std::nullopt;
            if (!paid)
                return fault;
            line.Charge = *charge;
            line.Paid = *paid;
        } else if (id == u"CAS") {
            if (claim.At < 0)
                return Where(i, QString())
                       + QStringLiteral(": an adjustment outside a claim adjusts no bill");
            // Reason, amount and quantity, up to six times; an unused triplet is blank.
            for (qsizetype at = 2; at + 1 < elements.size(); at += 3) {
                if (elements[at].trimmed().isEmpty() && elements[at + 1].trimmed().isEmpty())
                    continue;
                const auto amount = amountAt(i, elements, at + 1, "CAS", "the adjustment");
                if (!amount)
                    return fault;
                if (!Add(claim.Adjusted, *amount)
                    || !Add(line.At >= 0 ? line.Adjusted : claim.ClaimAdjusted, *amount)) {
                    tooLarge(i);
                    return fault;
                }
            }
        } else if (id == u"REF") {
            // The line control number names a line of a bill; posting places the line's
            // money on that bill, so it must be the claim's. One that cannot be read holds
            // its claim when posted, not the file.
            std::optional<qint64> bill;
            if (line.At >= 0 && elements.value(1).trimmed() == u"6R")
                if (const auto control = TLineControlNumber::Read(elements.value(2)))
                    bill = control->Bill;
            if (bill && claim.Bill && *bill != *claim.Bill)
                return Where(i, claim.Claim)
                       + QStringLiteral(": the line's control number (REF02) names bill %1, "
                                        "not the claim's bill %2")
                             .arg(QString::number(*bill), QString::number(*claim.Bill));
        } else if (id == u"LX" || id == u"PLB" || id == u"SE") {
            if (!finishClaim())
                return fault;
        }

        if (id == u"PLB") {
            // Reason and amount pairs after the provider and the fiscal period.
            for (qsizetype at = 3; at + 1 < elements.size(); at += 2) {
                if (elements[at].isEmpty() && elements[at + 1].isEmpty())
                    continue;
                const auto amount =
                    amountAt(i, elements, at + 1, "PLB", "the provider adjustment");
                if (!amount)
                    return fault;
                if (!Add(keptBack, *amount)) {
                    tooLarge(i);
                    return fault;
                }
            }
        } else if (id == u"SE") {
            if (total < 0)
                return Where(i, QString())
                       + QStringLiteral(": the transaction set has no check total (BPR)");
            TMoney expected = claimsPaid;
            if (!Subtract(expected, keptBack)) {
                tooLarge(i);
                return fault;
            }
            if (expected != checkTotal)
                return Where(total, QString())
                       + QStringLiteral(": the claims' payments %1 less the provider "
                                        "adjustments %2 come to %3, but the check's total "
                                        "payment (BPR02) is %4")
                             .arg(MoneyText(claimsPaid), MoneyText(keptBack),
                                  MoneyText(expected), MoneyText(checkTotal));
        }
    }
    return {};
}
