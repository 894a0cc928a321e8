/*
 * Generates small families with bills of two or three payers, sends them through the claim run and
 * the remittance posting, and checks each 837 written against a model of what the payers answered.
 * TGenerator draws the bills and answers from a seed, AddBill stores the bills, RunClaims writes
 * and parses a claim file, and CheckClaims with CompareClaim hold it against the model. Post
 * renders a level's answers as an 835 and posts them, which has to happen before the next level's
 * claims are run. The primary's check must come first of all, because it records the claim IDs
 * that the 835s quote back. A second, table-driven test feeds hand-written segments to the X12
 * reader on which those checks rest.
 */
#include "../reports/recordingdevice.h"
#include "remitpractice.h"
#include "x12hierarchy.h"
#include "x12reader.h"

#include "claims/claimrun.h"
#include "claims/claimsforms.h"
#include "claims/insurance.h"
#include "claims/printinsuranceform.h"
#include "claims/remitposting.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "reports/insurancefileform.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

// Secondary and tertiary claims of generated families read back as the next payer reads them.
// Each bill's payers answer with 835s posted through the remittance run, the primary first;
// the claim run then writes the next payer's claim with the shipped 837, and every earlier
// payer's adjudication must stand in it as that payer's 835 said it: a model kept here, apart
// from the product's classes, holds per payer and line what was paid and adjusted by group and
// reason, and the claim's own adjustments.
//
// The model's rule for a claim's own adjustments (CAS of the CLP): they stay the claim's. The
// posting takes them off the lines' payments in the ledger (the lines paid past what they owe
// first, then the others in order), which is where the money sits, not what the payer said;
// the next payer is sent the adjudication as it was made: each line's 2430 has what the
// payer's SVC paid (SVD02) and the line's own CAS, the 2320 has the claim's CAS, AMT*D the
// claim's payment (CLP04), AMT*EAF what the payer left to the patient (every PR, CLP05).
// The guide's balancing follows from that and is checked on its own, per prior payer:
// SVD02 + the line's 2430 CAS = SV102, and CLM02 - (2320 CAS + all its 2430 CAS) = AMT*D.
// A payer not yet asked (a later one, or every other on the primary's claim) is named in a
// 2320 with its insured and payer but no amounts, and adjudicates no line.

namespace {

using TCents = qint64;

// An X12 decimal in cents; false where it is none.
bool ReadCents(const QString &text, TCents &cents)
{
    // Whole part, point and decimals are each optional, so "12", "12.5", ".5" and "5." match,
    // while three decimals or a plus sign do not. The three captures are sign, whole part and
    // decimals.
    static const QRegularExpression decimal(QStringLiteral("^(-?)(\\d*)(?:\\.(\\d{0,2}))?$"));
    const QRegularExpressionMatch match = decimal.match(text);
    // A lone point or a lone minus matches the pattern, since its parts are optional, and has to
    // be refused by name. The caller's cents are left untouched when false is returned.
    if (text.isEmpty() || !match.hasMatch() || text == u"." || text == u"-")
        return false;
    // Padding the decimals on the right makes one digit count as tenths: "12.5" gives 12 * 100 +
    // 50 = 1250. An empty part converts to 0.
    cents = match.captured(2).toLongLong() * 100
            + match.captured(3).leftJustified(2, QLatin1Char('0')).toLongLong();
    // The sign is applied to the finished sum, because the whole part of "-0.50" is just "0" and
    // could not carry it.
    if (!match.captured(1).isEmpty())
        cents = -cents;
    return true;
}

// One adjustment in cents. A positive amount lowers the payment, so a line's payment plus its
// adjustments come to its charge.
struct TCas
{
    QString Group, Reason;
    TCents Amount = 0;
};

using TCasSums = QMap<QString, TCents>; // "GROUP-REASON" -> amount

// Repeated group and reason pairs are added together and the map sorts its keys, so two lists
// compare equal whatever their order or split: CO-45 of 500 and CO-45 of 100 become one CO-45 of
// 600.
TCasSums Sums(const QList<TCas> &cas)
{
    TCasSums sums;
    for (const TCas &one : cas)
        sums[one.Group + u'-' + one.Reason] += one.Amount;
    return sums;
}

// Adds across all groups, PR included, which is what both balancing rules need; PatientPart is the
// one that picks out the patient's share.
TCents Total(const QList<TCas> &cas)
{
    TCents total = 0;
    for (const TCas &one : cas)
        total += one.Amount;
    return total;
}

TCents PatientPart(const QList<TCas> &cas)
{
    TCents total = 0;
    for (const TCas &one : cas)
        if (one.Group == u"PR")
            total += one.Amount;
    return total;
}

// Gives an empty map a word of its own, so that a missing CAS shows up in a fault message. An
// entry of amount zero is still listed, and so differs from no entry.
QString SumsText(const TCasSums &sums)
{
    QStringList text;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        text << it.key() + u' ' + X12Amount(*it);
    return text.isEmpty() ? QStringLiteral("none") : text.join(u',');
}

struct TPayer
{
    QString Code, Id, Name;
};

// TCoverage::Payer is an index into this list, and Render835 walks it to write one check per
// payer. The IDs must stay distinct, since CompareClaim finds a payer's 2430 by ID alone.
const QList<TPayer> &Payers()
{
    static const QList<TPayer> payers{
        {QStringLiteral("COBA"), QStringLiteral("61101"), QStringLiteral("ACME HEALTH")},
        {QStringLiteral("COBB"), QStringLiteral("62202"), QStringLiteral("BOLT MUTUAL")},
        {QStringLiteral("COBC"), QStringLiteral("63303"), QStringLiteral("CEDAR CARE")}};
    return payers;
}

// The date each level's payer answered on (its check, its production date, its lines).
QDate AnsweredOn(int level)
{
    // Levels count from 1: the primary answers on 1 March 2024, the secondary on 15 March and the
    // tertiary on 29 March. The distinct dates let the DTP*573 comparison tell one payer's
    // adjudication from another's.
    return QDate(2024, 3, 1).addDays(14 * (level - 1));
}

QString Ymd(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// Who a bill's patient is insured through on one level.
struct TCoverage
{
    // Index into Payers(), not a payer's code or ID. The generator leaves 0 here and an empty Id
    // until a bill assigns both.
    int Payer = 0;
    QString Type, Insured, InsuredName, Id, Relation;
    QString Sbr02; // the patient's relationship to the insured, as the 837 codes it
};

// One payer's adjudication of one service line.
struct TLineAnswer
{
    // Paid plus the total of Cas equals the line's charge in each generated answer; the code that
    // changes one of them must move the other by the same amount.
    TCents Paid = 0;
    QList<TCas> Cas;
};

// One payer's answer to its claim of a bill.
struct TAnswer
{
    QList<TLineAnswer> Lines;
    QList<TCas> ClaimCas;

    // What the payer really sends: the lines' payments less the claim's own adjustments. Lines
    // paid 8000 and 5000 with a claim CAS of 300 give 12700, though the lines still say 13000.
    TCents Paid() const
    {
        TCents sum = -Total(ClaimCas);
        for (const TLineAnswer &line : Lines)
            sum += line.Paid;
        return sum;
    }
    // Collects PR amounts from the claim's CAS as well as the lines', so a claim-level PR-3 raises
    // the patient's share while it lowers the payment.
    TCents PatientShare() const
    {
        TCents sum = PatientPart(ClaimCas);
        for (const TLineAnswer &line : Lines)
            sum += PatientPart(line.Cas);
        return sum;
    }
};

// Codes, Charges and the Lines of each answer run in parallel, one entry per service line. Levels
// and Answers are both indexed by level - 1.
struct TBill
{
    qint64 Number = 0;
    QString Patient, PatientName, Client;
    bool PatientHeads = false;
    QList<TCoverage> Levels;
    QStringList Codes;
    QList<TCents> Charges;
    QList<TAnswer> Answers; // by level, as the payers answer
    QString ClaimId;        // CLM01 as the primary's claim wrote it

    TCents Charge() const
    {
        TCents sum = 0;
        for (TCents charge : Charges)
            sum += charge;
        return sum;
    }
};

// A family of one seed: a subscriber, his spouse and child, the child's other parent in the
// address file; bills of its members with two or three payers each.
struct TScenario
{
    quint32 Seed = 0;
    QList<QVariantMap> Patients, Contacts;
    QList<TBill> Bills;
};

// The draws come from one seeded generator in a fixed sequence, so adding, removing or moving a
// draw changes what the later ones yield and gives existing seeds other families. Make appends to
// the stored scenario and is meant for one call per object.
class TGenerator
{
public:
    explicit TGenerator(quint32 seed) : m_random(seed) { m_scenario.Seed = seed; }

    TScenario Make()
    {
        // The last three digits of the seed go into the family's codes: 7919 gives "919" and the
        // subscriber CS919. RunScenario does not clear patients and contacts between seeds, so
        // seeds run together need different endings.
        const QString tag =
            QStringLiteral("%1").arg(m_scenario.Seed % 1000, 3, 10, QLatin1Char('0'));
        const QStringList firsts{"ADA", "BEN", "CORA", "DAN", "EVE", "FINN", "GIA", "HUGO"};
        const QStringList lasts{"GRANT", "HOLT", "MARSH", "REED", "STONE", "WEBB"};
        const QString last = lasts[Between(0, int(lasts.size()) - 1)];
        QStringList names = firsts;
        std::shuffle(names.begin(), names.end(), m_random);
        const QString subscriber = QStringLiteral("CS") + tag, spouse = QStringLiteral("CP") + tag,
                      child = QStringLiteral("CK") + tag, parent = QStringLiteral("CG") + tag;
        // Names are kept as "LAST FIRST" with a single space, which lets the patient rows and the
        // 835's NM1 split them with section(). Taking the first four shuffled names keeps the
        // members' first names distinct.
        const QHash<QString, QString> name{{subscriber, last + u' ' + names[0]},
                                           {spouse, last + u' ' + names[1]},
                                           {child, last + u' ' + names[2]},
                                           {parent, last + u' ' + names[3]}};
        const QVariantMap home{
            {"ADDRESS1", "5 Elm St"}, {"CITY", "Lakeside"}, {"STATE", "MN"}, {"ZIP", "55101"}};
        QVariantMap other{{"CODE", parent},        {"TYPE", "G"}, {"LASTNAME", last},
                          {"FIRSTNAME", names[3]}, {"SEX", "F"},  {"BIRTHDATE", QDate(1972, 5, 6)}};
        other.insert(home);
        m_scenario.Contacts << other;
        // Each member's ways of being insured: in his own name (also as "another patient"
        // who is himself), through the subscriber, through the other parent.
        const auto own = [&](const QString &code) {
            // The payer index and member ID are placeholders here; the bill loop fills them in
            // once a payer has been dealt to the level.
            return TCoverage{0, "S", code, name[code], {}, "M", "18"};
        };
        const auto ownAsPatient = [&](const QString &code) {
            return TCoverage{0, "P", code, name[code], {}, "M", "18"};
        };
        // Each member needs at least as many ways as a bill can have levels, three here, because
        // the bill loop indexes the shuffled list by level.
        const QHash<QString, QList<TCoverage>> ways{
            {subscriber,
             {own(subscriber), ownAsPatient(subscriber),
              TCoverage{0, "G", parent, name[parent], {}, "S", "01"}}},
            {spouse,
             {own(spouse), ownAsPatient(spouse),
              TCoverage{0, "P", subscriber, name[subscriber], {}, "S", "01"}}},
            {child,
             {own(child), TCoverage{0, "P", subscriber, name[subscriber], {}, "P", "19"},
              TCoverage{0, "G", parent, name[parent], {}, "P", "19"}}}};
        const QStringList members{subscriber, spouse, child};
        for (int n = 0; n < 3; ++n) {
            // The columns follow the member's position: 0 is the subscriber with client type S, 1
            // the spouse, 2 the child born in 2010. All three name the subscriber as their client.
            QVariantMap row{{"CODE", members[n]},
                            {"CLIENT", subscriber},
                            {"CLIENTTYPE", n == 0 ? "S" : "P"},
                            {"LASTNAME", last},
                            {"FIRSTNAME", name[members[n]].section(u' ', 1)},
                            {"SEX", n == 1 ? "F" : "M"},
                            {"BIRTHDATE", QDate(n == 2 ? 2010 : 1970, 1 + n, 9)},
                            {"PROVIDER", "DR1"}};
            row.insert(home);
            m_scenario.Patients << row;
        }
        const int bills = Between(1, 3);
        for (int b = 0; b < bills; ++b) {
            TBill bill;
            // Numbers start at 7001 for each seed, which works because RunScenario clears the
            // invoice and transaction tables first.
            bill.Number = 7001 + b;
            const int member = Between(0, 2);
            bill.Patient = members[member];
            bill.PatientName = name[bill.Patient];
            bill.Client = subscriber;
            bill.PatientHeads = member == 0;
            // Ways of being insured and payers are shuffled separately and then taken by level, so
            // within one bill neither repeats. CompareClaim depends on this to match payers by ID.
            QList<TCoverage> choices = ways[bill.Patient];
            std::shuffle(choices.begin(), choices.end(), m_random);
            QList<int> payers{0, 1, 2};
            std::shuffle(payers.begin(), payers.end(), m_random);
            // The first bill has three payers, so every seed reaches a tertiary claim.
            const int levels = b == 0 ? 3 : Between(2, 3);
            for (int level = 0; level < levels; ++level) {
                TCoverage cover = choices[level];
                cover.Payer = payers[level];
                // The ID joins the insured's code and the payer's index, so CS919 with payer 1
                // gets MCS9191. The same person has a different ID with each payer, and a mix-up
                // shows in the comparison.
                cover.Id = QStringLiteral("M%1%2").arg(cover.Insured).arg(cover.Payer);
                bill.Levels << cover;
            }
            static const QStringList codes{"99212", "99213", "99214", "85025", "81002", "93000"};
            const int lines = Between(2, 4);
            for (int n = 0; n < lines; ++n) {
                // A code may come up twice in a bill, so lines are told apart by position and
                // control number, not by procedure.
                bill.Codes << codes[Between(0, int(codes.size()) - 1)];
                // From 40 to 250 whole units plus 0, 25, 50 or 75 hundredths, in cents: 4000 to
                // 25075.
                bill.Charges << Between(40, 250) * 100 + Between(0, 3) * 25;
            }
            // Each later answer is worked out from the one just before it, so they must be made in
            // level order. The last flag is true only while another payer follows: with three
            // levels the secondary leaves something and the tertiary need not.
            bill.Answers << Primary(bill);
            for (int level = 1; level < levels; ++level)
                bill.Answers << Later(bill, bill.Answers.last(), level + 1 < levels);
            m_scenario.Bills << bill;
        }
        return m_scenario;
    }

private:
    // Both ends are included; bounded() excludes its upper limit, hence the + 1. High must not be
    // below low.
    int Between(int low, int high) { return low + int(m_random.bounded(high - low + 1)); }
    bool Chance(int percent) { return Between(0, 99) < percent; }
    // Integer division drops the fraction, as in 55 percent of 10025, which gives 5513. Callers
    // take the other share as a difference, so no cent is lost.
    static TCents Part(TCents amount, int percent) { return amount * percent / 100; }

    // The primary: a fee schedule's reduction (CO-45, part of it OA-94 at times), the
    // deductible and coinsurance (PR-1, PR-2), now and then a denied line (CO-50), and at
    // times adjustments of the claim as a whole.
    TAnswer Primary(const TBill &bill)
    {
        // Each line splits its charge without remainder. A charge of 10000 allowed at 80 percent
        // is reduced by 2000, as OA-94 666 and CO-45 1334; a 25 percent deductible takes 2000 of
        // the 8000, coinsurance 1200 of the remaining 6000, and 4800 is paid. Those five parts add
        // up to 10000 again.
        TAnswer answer;
        bool anyPaid = false;
        for (TCents charge : bill.Charges) {
            TLineAnswer line;
            if (Chance(20)) {
                // A denied line keeps its payment of 0 and puts the whole charge into one
                // adjustment.
                line.Cas << TCas{"CO", "50", charge};
            } else {
                const TCents allowed = Part(charge, Between(55, 95));
                TCents reduced = charge - allowed;
                if (Chance(25)) {
                    const TCents other = reduced / 3;
                    line.Cas << TCas{"OA", "94", other};
                    reduced -= other;
                }
                // CO-45 can be added only after the OA-94 part has been taken off it; prepending
                // still lists it first.
                line.Cas.prepend(TCas{"CO", "45", reduced});
                TCents rest = allowed;
                if (Chance(40)) {
                    const TCents deductible = Part(allowed, Between(10, 40));
                    line.Cas << TCas{"PR", "1", deductible};
                    rest -= deductible;
                }
                if (Chance(70)) {
                    // Coinsurance is taken from what is left after the deductible, not from the
                    // allowed amount, so the two cannot exceed it together.
                    const TCents coinsurance = Part(rest, 20);
                    line.Cas << TCas{"PR", "2", coinsurance};
                    rest -= coinsurance;
                }
                line.Paid = rest;
                anyPaid = anyPaid || rest > 0;
            }
            // A zero adjustment would be listed by SumsText and differ from none at all. The
            // present percentages do not produce one; this keeps the model sound if they are
            // changed.
            line.Cas.removeIf([](const TCas &cas) { return cas.Amount == 0; });
            answer.Lines << line;
        }
        // Reached when each line drew a denial. The first is then paid in full, and its CO-50 has
        // to go with it or the line would count its charge twice.
        if (!anyPaid) {
            // One line at least pays, so the claim's own adjustments have money to come off.
            answer.Lines[0].Paid = bill.Charges[0];
            answer.Lines[0].Cas.clear();
        }
        // Must come before room is computed, since it can move part of a line's payment to the
        // patient and so lower what Paid() returns.
        LeaveSome(answer);
        // No claim adjustment exists yet, so this is a third of the lines' payments. The
        // adjustments together stay within it: lines paid 9000 give room for 3000, two adjustments
        // get at most 1500 each, and the claim still pays at least 6000.
        TCents room = answer.Paid() / 3;
        // The floor of 300 keeps the range below valid: split in two it still leaves 150, above
        // the lower bound of 100.
        if (Chance(50) && room >= 300) {
            const QList<TCas> kinds{{"CO", "45", 0}, {"OA", "94", 0}, {"PR", "3", 0}};
            const int count = Between(1, 2);
            const int first = Between(0, 2);
            for (int n = 0; n < count; ++n) {
                // Stepping on from a random start and wrapping round picks two different kinds:
                // starting at 2 gives PR-3 and then CO-45. A CO-45 here can stand beside the
                // lines' own, which shows whether the claim keeps the two levels apart.
                TCas cas = kinds[(first + n) % 3];
                cas.Amount = Between(100, int(room / count));
                answer.ClaimCas << cas;
            }
        }
        return answer;
    }

    // A later payer pays part of what the one before left to the patient on each line, the
    // rest it leaves to the patient or writes off; what the earlier payers settled it states
    // as their part (OA-23).
    TAnswer Later(const TBill &bill, const TAnswer &before, bool leaveSome)
    {
        // For a charge of 10000 with 3200 left to the patient, OA-23 takes 6800; paying half gives
        // 1600, and the last 1600 becomes PR-2 or CO-45. The line adds up to 10000 again.
        TAnswer answer;
        for (qsizetype n = 0; n < bill.Charges.size(); ++n) {
            // Only the line's own PR counts. A PR in the previous payer's claim-level CAS is not
            // handed on to any line.
            const TCents left = PatientPart(before.Lines[n].Cas);
            TLineAnswer line;
            line.Cas << TCas{"OA", "23", bill.Charges[n] - left};
            // With nothing left to the patient the payer pays 0 and OA-23 alone covers the charge.
            if (left > 0) {
                line.Paid = Part(left, Between(40, 100));
                if (const TCents rest = left - line.Paid)
                    line.Cas << (Chance(50) ? TCas{"PR", "2", rest} : TCas{"CO", "45", rest});
            }
            answer.Lines << line;
        }
        if (leaveSome)
            LeaveSome(answer);
        return answer;
    }

    // A payer with another after it leaves the patient something on a line at least, so the
    // next one has something to answer.
    static void LeaveSome(TAnswer &answer)
    {
        // An answer that already has a PR amount on a line is left as it is. Only line adjustments
        // are looked at, because those are what Later reads.
        for (const TLineAnswer &line : std::as_const(answer.Lines))
            if (PatientPart(line.Cas) > 0)
                return;
        for (TLineAnswer &line : answer.Lines)
            if (line.Paid >= 100) {
                // Moves a fifth of the payment to the patient and keeps the line's sum: 5000 paid
                // becomes 4000 paid and PR-2 1000. One line is enough, so the function returns
                // after it.
                const TCents share = line.Paid / 5;
                line.Paid -= share;
                line.Cas << TCas{"PR", "2", share};
                return;
            }
    }

    QRandomGenerator m_random;
    TScenario m_scenario;
};

// ---- The 835 as each payer writes it ----

QString RenderClaim(const TBill &bill, int level)
{
    // The claim ID quoted in CLP01 is the one CheckClaims read from the primary's claim, so
    // rendering needs that check to have run. The level serves as CLP02.
    const TAnswer &answer = bill.Answers[level - 1];
    QString text = QStringLiteral("CLP*%1*%2*%3*%4*%5*MC*9%6~")
                       .arg(bill.ClaimId, QString::number(level), X12Amount(bill.Charge()),
                            X12Amount(answer.Paid()), X12Amount(answer.PatientShare()))
                       .arg(bill.Number);
    // Position decides whose adjustment it is: a CAS after the CLP and before the first SVC
    // belongs to the claim, one after an SVC to that line.
    for (const TCas &cas : answer.ClaimCas)
        text += QStringLiteral("CAS*%1*%2*%3~").arg(cas.Group, cas.Reason, X12Amount(cas.Amount));
    text += QStringLiteral("NM1*QC*1*%1*%2~")
                .arg(bill.PatientName.section(u' ', 0, 0), bill.PatientName.section(u' ', 1));
    for (qsizetype n = 0; n < bill.Charges.size(); ++n) {
        const TLineAnswer &line = answer.Lines[n];
        text += QStringLiteral("SVC*HC:%1*%2*%3**1~DTM*472*20240201~")
                    .arg(bill.Codes[n], X12Amount(bill.Charges[n]), X12Amount(line.Paid));
        for (const TCas &cas : line.Cas)
            text += QStringLiteral("CAS*%1*%2*%3~").arg(cas.Group, cas.Reason, X12Amount(cas.Amount));
        // Returns the line's control number, bill times 1000 plus the item: 7001 * 1000 + 1 + 1 =
        // 7001002 for the second line. The item matches the ITEM that AddBill stored.
        text += QStringLiteral("REF*6R*%1~").arg(bill.Number * 1000 + n + 1);
    }
    return text;
}

// The answers of one level's payers to the bills that reached them, a check per payer.
QString Render835(const QList<TBill> &bills, int level, quint32 seed)
{
    QString sets;
    int count = 0;
    const QString date = Ymd(AnsweredOn(level));
    // Claims are collected before the header is written, because BPR02 must hold the sum of their
    // payments. A payer with no bill on this level gets no transaction set, and the control
    // numbers stay consecutive.
    for (int payer = 0; payer < Payers().size(); ++payer) {
        QString claims;
        TCents total = 0;
        for (const TBill &bill : bills)
            if (bill.Levels.size() >= level && bill.Levels[level - 1].Payer == payer) {
                claims += RenderClaim(bill, level);
                total += bill.Answers[level - 1].Paid();
            }
        if (claims.isEmpty())
            continue;
        const TPayer &who = Payers()[payer];
        const QString control = QStringLiteral("%1").arg(++count, 4, 10, QLatin1Char('0'));
        // The placeholders are filled lowest number first, so the chained arg() calls must keep
        // this order. The check number combines seed, level and payer index, as in 7919L1P0, which
        // keeps the checks of a scenario distinct.
        QString set = QStringLiteral("ST*835*%1~BPR*I*%2*C*CHK************%3~TRN*1*T%4L%5P%6*1%7~"
                                     "DTM*405*%3~N1*PR*%8~N3*1 MAIN ST~"
                                     "N1*PE*LAKESIDE*XX*1234567893~LX*1~")
                          .arg(control, X12Amount(total), date)
                          .arg(seed)
                          .arg(level)
                          .arg(payer)
                          .arg(who.Id, who.Name);
        set += claims;
        // SE01 counts the segments from ST to SE. Each segment so far ends in a tilde, and the + 1
        // is the SE being added.
        sets += set + QStringLiteral("SE*%1*%2~").arg(set.count(u'~') + 1).arg(control);
    }
    // ISA elements have fixed widths, so the runs of spaces are part of the format. The arg()
    // calls apply to the envelope strings alone, and the finished sets are joined in without being
    // searched for placeholders.
    return QStringLiteral("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
                          "*240301*1200*^*00501*000000001*0*P*:~"
                          "GS*HP*SENDER*RECEIVER*%1*1200*1*X*005010X221A1~")
               .arg(date)
           + sets + QStringLiteral("GE*%1*1~IEA*1*000000001~").arg(count);
}

// ---- The claim as the next payer reads it ----

// SBR01 of a payer of the level.
QString Responsibility(int level)
{
    return QStringLiteral("PST").mid(level - 1, 1);
}

// The line control numbers of a claim say its bill (the bill times 1000 plus the item).
qint64 BillOf(const TX12Claim &claim)
{
    // Integer division drops the item: 7001002 gives 7001. The first line with a positive control
    // number decides, and 0 means that none had one, which matches no generated bill.
    for (const TX12ServiceLine &line : claim.Lines)
        if (line.Control.toLongLong() > 0)
            return line.Control.toLongLong() / 1000;
    return 0;
}

QList<TCas> Read(const QList<TX12Cas> &read, QStringList &faults)
{
    QList<TCas> cas;
    for (const TX12Cas &one : read) {
        TCents cents = 0;
        // An unreadable amount is reported and counted as zero, so the remaining checks still run
        // and can add their own faults.
        if (!ReadCents(one.Amount, cents))
            faults << QStringLiteral("CAS %1-%2 amount \"%3\" is no amount")
                          .arg(one.Group, one.Reason, one.Amount);
        cas << TCas{one.Group, one.Reason, cents};
    }
    return cas;
}

// Where the claim of the bill to its payer of the level differs from what the payers said.
QStringList CompareClaim(const TBill &bill, int level, const TX12Claim &claim)
{
    // Faults are gathered rather than stopping at the first, so one run shows the full difference.
    // The level is that of the payer receiving this claim.
    QStringList faults;
    // Compares text, not values, so an amount must also be written the way X12Amount writes it.
    const auto differ = [&faults](const QString &what, const QString &have, const QString &want) {
        if (have != want)
            faults << QStringLiteral("%1: \"%2\", expected \"%3\"").arg(what, have, want);
    };
    differ(QStringLiteral("the claim's SBR01"), claim.Sbr01, Responsibility(level));
    differ(QStringLiteral("CLM02"), claim.Charge, X12Amount(bill.Charge()));
    // A patient insured as himself stands in his subscriber loop, without a patient loop.
    const QString pat01 = bill.Levels[level - 1].Sbr02;
    differ(QStringLiteral("PAT01"), claim.Pat01, pat01 == u"18" ? QString() : pat01);
    // The loops below index the bill's charges and the answers by the claim's line positions, so a
    // different number of lines has to end the comparison here.
    if (claim.Lines.size() != bill.Charges.size()) {
        faults << QStringLiteral("%1 service lines, the bill has %2")
                      .arg(claim.Lines.size())
                      .arg(bill.Charges.size());
        return faults;
    }
    // The result of ReadCents need not be checked: CLM02 has already been compared as text, and an
    // unreadable one leaves 0 here.
    TCents clm02 = 0;
    ReadCents(claim.Charge, clm02);
    QSet<QString> seen;
    for (int other = 1; other <= bill.Levels.size(); ++other) {
        if (other == level)
            continue;
        const QString sbr01 = Responsibility(other);
        const TCoverage &cover = bill.Levels[other - 1];
        const TPayer &payer = Payers()[cover.Payer];
        const QString who = QStringLiteral("the %1 payer %2").arg(sbr01, payer.Code);
        // Noted before the search, so that it holds the bill's other levels whether or not they
        // are found. The receiving payer's own SBR01 is left out, and a 2320 repeating it is
        // caught after the loop.
        seen << sbr01;
        const auto found =
            std::find_if(claim.OtherPayers.cbegin(), claim.OtherPayers.cend(),
                         [&sbr01](const TX12OtherPayer &read) { return read.Sbr01 == sbr01; });
        if (found == claim.OtherPayers.cend()) {
            faults << who + QStringLiteral(" has no 2320");
            continue;
        }
        const TX12OtherPayer &read = *found;
        differ(who + QStringLiteral(": SBR02"), read.Sbr02, cover.Sbr02);
        differ(who + QStringLiteral(": 2330A insured"), read.InsuredName, cover.InsuredName);
        differ(who + QStringLiteral(": 2330A member ID"), read.InsuredId, cover.Id);
        differ(who + QStringLiteral(": 2330B payer ID"), read.PayerId, payer.Id);
        if (!read.Oi)
            faults << who + QStringLiteral(": no OI");
        const QList<TCas> claimCas = Read(read.Cas, faults);
        if (other > level) {
            // Not asked yet: named, nothing of an adjudication.
            if (!read.Cas.isEmpty() || !read.Paid.isEmpty() || !read.Remaining.isEmpty())
                faults << who
                              + QStringLiteral(" has not adjudicated the claim, yet its 2320 "
                                               "has amounts");
            for (const TX12ServiceLine &line : claim.Lines)
                for (const TX12LineAdjudication &svd : line.Adjudications)
                    if (svd.Svd.value(0) == payer.Id)
                        faults << who
                                      + QStringLiteral(" has not adjudicated line %1, yet it "
                                                       "has a 2430")
                                            .arg(line.Number);
            continue;
        }
        const TAnswer &answer = bill.Answers[other - 1];
        differ(who + QStringLiteral(": AMT*D"), read.Paid, X12Amount(answer.Paid()));
        // A missing AMT*EAF counts as zero and is accepted when the patient owes nothing. AMT*D
        // gets no such allowance and must be present even for a payment of zero.
        TCents remaining = 0;
        if (!read.Remaining.isEmpty() && !ReadCents(read.Remaining, remaining))
            faults << who + QStringLiteral(": AMT*EAF is no amount");
        differ(who + QStringLiteral(": AMT*EAF"), X12Amount(remaining), X12Amount(answer.PatientShare()));
        differ(who + QStringLiteral(": 2320 CAS"), SumsText(Sums(claimCas)),
               SumsText(Sums(answer.ClaimCas)));
        // Starts with the claim's adjustments and gains each line's 2430 CAS below, for the
        // balancing of the claim as a whole.
        TCents adjusted = Total(claimCas);
        for (qsizetype n = 0; n < claim.Lines.size(); ++n) {
            const TX12ServiceLine &line = claim.Lines[n];
            const QString where = who + QStringLiteral(", line %1").arg(n + 1);
            differ(where + QStringLiteral(": SV102"), line.Charge, X12Amount(bill.Charges[n]));
            QList<const TX12LineAdjudication *> its;
            for (const TX12LineAdjudication &svd : line.Adjudications)
                if (svd.Svd.value(0) == payer.Id)
                    its << &svd;
            // Exactly one 2430 per payer and line is expected. A line skipped here adds nothing to
            // adjusted, so the claim's balancing may report a fault as well.
            if (its.size() != 1) {
                faults << where + QStringLiteral(": %1 2430s").arg(its.size());
                continue;
            }
            const TX12LineAdjudication &svd = *its.first();
            const TLineAnswer &said = answer.Lines[n];
            // The list starts at SVD01, so index 1 is SVD02 and index 4 is SVD05. value() gives an
            // empty string where the segment is too short, which then shows as a difference.
            differ(where + QStringLiteral(": SVD02"), svd.Svd.value(1), X12Amount(said.Paid));
            differ(where + QStringLiteral(": SVD03"), svd.Svd.value(2),
                   QStringLiteral("HC:") + bill.Codes[n]);
            differ(where + QStringLiteral(": SVD05"), svd.Svd.value(4), QStringLiteral("1"));
            differ(where + QStringLiteral(": DTP*573"), svd.PaidDate, Ymd(AnsweredOn(other)));
            const QList<TCas> lineCas = Read(svd.Cas, faults);
            differ(where + QStringLiteral(": 2430 CAS"), SumsText(Sums(lineCas)),
                   SumsText(Sums(said.Cas)));
            adjusted += Total(lineCas);
            // Uses the figures of the claim itself, not the model's: a charge of 10000 balances
            // with 4800 paid and 5200 adjusted. If either amount cannot be read the sum is
            // skipped.
            TCents sv102 = 0, svd02 = 0;
            if (ReadCents(line.Charge, sv102) && ReadCents(svd.Svd.value(1), svd02)
                && svd02 + Total(lineCas) != sv102)
                faults << where
                              + QStringLiteral(" breaks the guide's balancing: SVD02 %1 + its "
                                               "CAS %2 is not SV102 %3")
                                    .arg(X12Amount(svd02), X12Amount(Total(lineCas)), X12Amount(sv102));
        }
        TCents amtD = 0;
        // Continuing that line as a whole claim with a claim CAS of 300: adjusted is 5200 + 300 =
        // 5500, and 10000 - 5500 = 4500 must be AMT*D, although SVD02 still says 4800.
        if (ReadCents(read.Paid, amtD) && clm02 - adjusted != amtD)
            faults << who
                          + QStringLiteral(" breaks the guide's balancing: CLM02 %1 - its CAS %2 "
                                           "is not AMT*D %3")
                                .arg(X12Amount(clm02), X12Amount(adjusted), X12Amount(amtD));
    }
    for (const TX12OtherPayer &read : claim.OtherPayers)
        if (!seen.contains(read.Sbr01))
            faults << QStringLiteral("a 2320 of a payer the bill does not have: SBR01 ")
                          + read.Sbr01;
    // A primary claim has no 2430, a secondary one per line and a tertiary two. The count also
    // catches a 2430 whose payer ID belongs to none of the bill's payers, which the searches by ID
    // would miss.
    for (const TX12ServiceLine &line : claim.Lines)
        if (line.Adjudications.size() != level - 1)
            faults << QStringLiteral("line %1 has %2 2430s, %3 payers adjudicated it")
                          .arg(line.Number)
                          .arg(line.Adjudications.size())
                          .arg(level - 1);
    return faults;
}

} // namespace

class TstClaimCob : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    // Serves as DataRoot while the tests run, and the claim file is read back from it; the
    // directory is removed with the test object.
    QTemporaryDir m_root;
    QString m_oldRoot;

    static QVariant Money(TCents cents)
    {
        return QVariant::fromValue(TMoney::FromCents(cents).ToDecimal(2));
    }

    // Stores the bill as pending and unpaid, its balance equal to its charge. Only the first level
    // is flagged for billing; the later levels are named with their coverage and left for the
    // posting to bill.
    void AddBill(const TBill &bill)
    {
        QVariantMap row{{"INVOICE", bill.Number},
                        {"PATIENT", bill.Patient},
                        {"CLIENT", bill.Client},
                        {"CLIENTTYPE", bill.PatientHeads ? "S" : "P"},
                        {"EMPLOYEE", "DR1"},
                        {"DATE", QDate(2024, 2, 1)},
                        {"PENDING", "Y"},
                        {"PRINT_FLAG", "N"},
                        {"DIAG1", "J06.9"},
                        {"CHARGES", Money(bill.Charge())},
                        {"BALANCE", Money(bill.Charge())},
                        {"INS1_BILL", true}};
        for (int level = 1; level <= bill.Levels.size(); ++level) {
            const TCoverage &cover = bill.Levels[level - 1];
            // Levels count from 1 in the column names, so level 2 fills INS2_CODE, INS2_ID and so
            // on. A bill with two payers sets no INS3_ columns.
            const QString prefix = QStringLiteral("INS%1_").arg(level);
            row.insert(prefix + QLatin1String("CODE"), Payers()[cover.Payer].Code);
            row.insert(prefix + QLatin1String("GTYPE"), cover.Type);
            row.insert(prefix + QLatin1String("GUAR"), cover.Insured);
            row.insert(prefix + QLatin1String("ID"), cover.Id);
            row.insert(prefix + QLatin1String("GREL"), cover.Relation);
        }
        m_fx.Add(*m_fx.Form->Invoice, row);
        for (int n = 0; n < bill.Charges.size(); ++n)
            m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", bill.Number},
                                        {"ITEM", n + 1},
                                        {"PATIENT", bill.Patient},
                                        {"CLIENT", bill.Client},
                                        {"CLIENTTYPE", bill.PatientHeads ? "S" : "P"},
                                        {"CODE", bill.Codes[n]},
                                        {"CODE_TYPE", "CH"},
                                        {"AMOUNT", Money(bill.Charges[n])},
                                        {"UNITS", 1},
                                        {"EXTENDED", Money(bill.Charges[n])},
                                        {"EMPLOYEE", "DR1"},
                                        {"DIAG", "1"},
                                        {"DATE", QDate(2024, 2, 1)}});
    }

    // Runs the shipped 837 for what is pending; the file read back and what the run said.
    TParsedX12 RunClaims(QString &said)
    {
        const QString path = m_root.filePath(QStringLiteral("837P.CLM"));
        // Without this, a run that writes nothing would leave the previous level's file to be read
        // as its own result.
        QFile::remove(path);
        TClaimRun run;
        run.Options.FormCode = run.Options.InsFormCode = QStringLiteral("ANSI837P");
        run.Options.Electronic = true;
        run.BatchNumber = 57;
        // A fixed clock keeps the run independent of the day the test is started.
        run.Engine.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(13, 5)); };
        run.PrepareReport = [](TInsurance &report) {
            report.NoPrinterDialog = true;
            report.Controller = std::make_unique<TRecordingDevice>();
        };
        // Both recorders must exist before the run starts, so that the file form is answered with
        // OK and messages are caught instead of waiting for a user.
        TDialogRecorder dialogs;
        dialogs.Answer(TInsuranceFileForm::OkResult);
        TMessageRecorder messages;
        ShowClaimRun(run);
        if (run.LastReport)
            run.LastReport->close();
        // No event loop is running here, so objects handed to deleteLater() would linger; this
        // deletes them while the recorders are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        said = Texts(messages).join(u'|');
        return QFile::exists(path) ? ParseX12(path) : TParsedX12{};
    }

    // Posts the answers of the level's payers; empty when every claim posted.
    QString Post(const QList<TBill> &bills, int level, quint32 seed)
    {
        const QString text = Render835(bills, level, seed);
        TRemitOptions options;
        options.PaymentCode = QStringLiteral("IPAY");
        options.AdjustmentCode = QStringLiteral("WO");
        options.DeductibleCode = QStringLiteral("DD");
        options.EffectiveDate = AnsweredOn(level);
        // Each answer bills the next payer alone: the tertiary waits for the secondary's.
        options.BillSecondary = level == 1;
        options.BillTertiary = level == 2;
        TRemitPosting posting(options);
        const TRemitPosting::TResult result = posting.Post835(text);
        // A result of Posted is not enough: a held claim also counts as failure, since the next
        // level's check expects a claim for each bill passed in.
        if (result == TRemitPosting::TResult::Posted && posting.Held().isEmpty())
            return {};
        // The log and the 835 are filled in by one arg() call, so a percent sign in the log is not
        // taken for a placeholder. The 835 is copied before its tildes become line breaks for
        // reading.
        return QStringLiteral("the level %1 835 did not post (%2):\n%3\n%4")
            .arg(level)
            .arg(int(result))
            .arg(posting.LogText().remove(u'\r'), QString(text).replace(u'~', u'\n'));
    }

    // The claim file of a run read as the next payer reads it, against the model: the bills'
    // claims to their payers of the level.
    QStringList CheckClaims(const QList<TBill> &bills, int level, const TParsedX12 &x12,
                            const QString &said, QList<TBill> *named = nullptr)
    {
        QStringList faults;
        // The number must equal the bills handed in, so a claim too many is noticed as well, such
        // as one for a bill that should not have reached this level.
        const QString processed = QStringLiteral("%1 claim(s) processed.").arg(bills.size());
        if (!said.startsWith(processed))
            faults << QStringLiteral("the run said \"%1\", expected \"%2\"").arg(said, processed);
        if (!x12.Diagnostic.isEmpty())
            faults << QStringLiteral("the outside parser refused the file: ") + x12.Diagnostic;
        const TX12Hierarchy read = ReadX12Hierarchy(x12.Segments);
        faults << read.Faults;
        for (const TBill &bill : bills) {
            // Claims are found through their line control numbers, so their order in the file does
            // not matter.
            const auto claim = std::find_if(
                read.ClaimLoops.cbegin(), read.ClaimLoops.cend(),
                [&bill](const TX12Claim &claim) { return BillOf(claim) == bill.Number; });
            if (claim == read.ClaimLoops.cend()) {
                faults << QStringLiteral("no claim of bill %1").arg(bill.Number);
                continue;
            }
            const TCoverage &cover = bill.Levels[level - 1];
            // Rebuilds the reader's one-line summary of a claim: claim ID, responsibility and
            // patient, then the insured with member ID, then the payer. After the ID it might read
            // "P GRANT BEN | GRANT ADA MCS9191 | 62202".
            const QString hierarchy =
                QStringLiteral("%1 %2 %3 | %4 %5 | %6")
                    .arg(claim->Id, Responsibility(level), bill.PatientName, cover.InsuredName,
                         cover.Id, Payers()[cover.Payer].Id);
            if (!read.Claims.contains(hierarchy))
                faults << QStringLiteral("bill %1: no claim reads \"%2\" in %3")
                              .arg(bill.Number)
                              .arg(hierarchy, read.Claims.join(QStringLiteral("; ")));
            for (const QString &fault : CompareClaim(bill, level, *claim))
                faults << QStringLiteral("bill %1: %2").arg(bill.Number).arg(fault);
            // Passed for the primary claims only, where it is the same list as bills and the outer
            // loop is still walking it. So only ClaimId is written, and no bill may be added or
            // removed here.
            if (named)
                for (TBill &mine : *named)
                    if (mine.Number == bill.Number)
                        mine.ClaimId = claim->Id;
        }
        return faults;
    }

    static QString Describe(const TScenario &scenario)
    {
        // One arg() call fills both places of %1, so the seed is shown and also given as the
        // setting that repeats it.
        QString text =
            QStringLiteral("seed %1 (QUIL_CLAIMCOB_SEED=%1 runs it alone)\n").arg(scenario.Seed);
        for (const TBill &bill : scenario.Bills) {
            text += QStringLiteral("bill %1 of %2:").arg(bill.Number).arg(bill.PatientName);
            for (const TCoverage &cover : bill.Levels)
                text +=
                    QStringLiteral(" %1 (%2 %3 %4)")
                        .arg(Payers()[cover.Payer].Code, cover.Type, cover.Insured, cover.Relation);
            text += u'\n';
        }
        return text;
    }

    // The whole story of one seed; empty when every claim read as the payers said.
    QString RunScenario(quint32 seed)
    {
        TScenario scenario = TGenerator(seed).Make();
        // Bills and their postings are cleared because bill numbers repeat from seed to seed.
        // Contacts and patients stay, kept apart by the seed digits in their codes.
        for (TTable *table :
             {m_fx.Form->Invoice, m_fx.Form->Tran, m_fx.Form->Deposit, m_fx.Form->BillHistory})
            m_fx.Clear(*table);
        for (const QVariantMap &row : scenario.Contacts)
            m_fx.Add(*m_fx.Form->Contact, row);
        for (const QVariantMap &row : scenario.Patients)
            m_fx.Add(*m_fx.Form->Patient, row);
        for (const TBill &bill : scenario.Bills)
            AddBill(bill);
        const auto failed = [&scenario](const QString &step, const QStringList &faults) {
            return Describe(scenario) + step + QStringLiteral(":\n  ")
                   + faults.join(QStringLiteral("\n  "));
        };
        QString said;
        const TParsedX12 primary = RunClaims(said);
        // Also fills in the claim IDs of scenario.Bills. The copies in reaching are made
        // afterwards and so carry them into the 835.
        QStringList faults = CheckClaims(scenario.Bills, 1, primary, said, &scenario.Bills);
        if (!faults.isEmpty())
            return failed(QStringLiteral("the primary claims"), faults);
        // Each round posts the answers of the level before and then runs the claims they release:
        // level 2 follows the primary's 835, level 3 the secondary's. Stopping at the first
        // failure matters, as the next round builds on this ledger.
        for (int level = 2; level <= 3; ++level) {
            QList<TBill> reaching;
            // A bill with two payers drops out at level 3, so its secondary answer is not posted.
            for (const TBill &bill : scenario.Bills)
                if (bill.Levels.size() >= level)
                    reaching << bill;
            if (reaching.isEmpty())
                break;
            const QString refused = Post(reaching, level - 1, seed);
            if (!refused.isEmpty())
                return Describe(scenario) + refused;
            const TParsedX12 x12 = RunClaims(said);
            faults = CheckClaims(reaching, level, x12, said);
            if (!faults.isEmpty())
                return failed(level == 2 ? QStringLiteral("the secondary claims")
                                         : QStringLiteral("the tertiary claims"),
                              faults);
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase keeps the test functions from running at all.
        if (!StartRemitPractice(m_fx))
            QSKIP("no practice engine for this run");
        RegisterClaimForms();
        // The global is saved before it is pointed at the temporary directory, for cleanupTestCase
        // to put back.
        m_oldRoot = DataRoot;
        DataRoot = m_root.path() + u'/';
        m_fx.SetFirm({{"NAME", "Lakeside Family Practice"},
                      {"ADDRESS1", "1 Lake Road"},
                      {"CITY", "Lakeside"},
                      {"STATE", "MN"},
                      {"ZIP", "55101-1234"},
                      {"NPI", "1234567893"},
                      {"EID", "41-1234567"},
                      {"PHONE", "(612) 555-0100"}});
        m_fx.SetFields(*m_fx.Form->Employee, QStringLiteral("EMPLOYEE"), {QStringLiteral("DR1")},
                       {{"NPI", "1234567893"}});
        // Must cover the procedure codes that TGenerator::Make draws from; a code added there is
        // needed here too.
        for (const char *code : {"99212", "99213", "99214", "85025", "81002", "93000"})
            m_fx.AddCode(QLatin1String(code), "CH");
        AddRemitCodes(m_fx);
        // Insurers come from the same list as the 835s and the expected claims, so IDs and names
        // cannot drift apart.
        for (const TPayer &payer : Payers())
            AddInsurer(m_fx, payer.Code, payer.Name, payer.Id);
    }

    void cleanupTestCase()
    {
        DataRoot = m_oldRoot;
        // Objects still waiting for deletion are removed before the fixture is stopped, in case
        // they use it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fx.Stop();
    }

    void init() { m_fx.SecurityOff(); }

    // The reading of the other payers' loops from segments alone, and what breaks their
    // places by the guide.
    void otherPayerReading_data()
    {
        QTest::addColumn<QString>("claim");
        // Holds one of two things: with a "|" it is the complete expected reading, without one it
        // is part of the fault that the reader must report.
        QTest::addColumn<QString>("read");
        const QString head = QStringLiteral("HL*1**20*1~HL*2*1*22*0~SBR*S*18~NM1*IL*1*GRAY*GUS"
                                            "****MI*G1~NM1*PR*2*BOLT*****PI*62202~CLM*B9*40~");
        // Its CAS has two adjustments in one segment, CO-45 of 5 and CO-94 of 1, with the empty
        // quantity between them. The faulty rows below each change copies of these pieces in one
        // respect.
        const QString other = QStringLiteral("SBR*P*01*GRP~CAS*CO*45*5**94*1~AMT*D*20~"
                                             "AMT*EAF*14~OI***Y***Y~NM1*IL*1*GRAY*GAIL****MI*X2~"
                                             "NM1*PR*2*ACME*****PI*61101~DTP*573*D8*20240301~");
        const QString line = QStringLiteral("LX*1~SV1*HC:99213*40*UN*1***1~DTP*472*D8*20240201~"
                                            "REF*6R*9001~");
        const QString svd = QStringLiteral("SVD*61101*20*HC:99213**1~CAS*PR*1*14~"
                                           "DTP*573*D8*20240301~");
        QTest::newRow("a secondary claim")
            << head + other + line + svd
            << "P 01 GRP | CO-45 5 CO-94 1 | D 20 EAF 14 OI | GRAY GAIL X2 | 61101\n"
               "line 1 HC:99213 40 1 9001: 61101 20 HC:99213 - 1 | PR-1 14 | 20240301";
        // A coverage that has not paid: no CAS and no amounts, so the reading has gaps in their
        // places, and a line without a 2430 ends at its colon.
        QTest::newRow("a primary naming the other coverage")
            << head
                   + "SBR*P*19~OI***Y***Y~NM1*IL*1*GRAY*GAIL****MI*X2~"
                     "NM1*PR*2*ACME*****PI*61101~"
                   + line
            << "P 19  |  | D  EAF  OI | GRAY GAIL X2 | 61101\nline 1 HC:99213 40 1 9001:";
        QTest::newRow("CAS in the claim")
            << head + "CAS*CO*45*5~" + other + line + svd << "a CAS with no SVD or 2320 before it";
        QTest::newRow("CAS in the line before its SVD")
            << head + other + line + "CAS*PR*1*14~" + svd << "a CAS with no SVD or 2320";
        // The replaced date is the last segment of the piece, so the CAS lands after the payer's
        // NM1, where it no longer belongs to the 2320.
        QTest::newRow("CAS after the 2330 loops")
            << head + QString(other).replace("DTP*573*D8*20240301~", "CAS*CO*45*1~") + line
            << "a CAS with no SVD or 2320";
        QTest::newRow("SVD without a line") << head + other + svd << "an SVD without a line";
        QTest::newRow("AMT*D twice")
            << head + QString(other).replace("AMT*D*20~", "AMT*D*20~AMT*D*20~") + line + svd
            << "AMT*D twice in a 2320";
        QTest::newRow("2330B missing")
            << head + QString(other).remove("NM1*PR*2*ACME*****PI*61101~") + line + svd
            << "a 2320 without its other payer (2330B)";
        QTest::newRow("2330A missing")
            << head + QString(other).remove("NM1*IL*1*GRAY*GAIL****MI*X2~") + line + svd
            << "a 2320 without its other subscriber (2330A)";
        QTest::newRow("OI missing")
            << head + QString(other).remove("OI***Y***Y~") + line + svd << "a 2320 without its OI";
        QTest::newRow("2430 without its date")
            << head + other + line + QString(svd).remove("DTP*573*D8*20240301~")
            << "a 2430 without its date";
        QTest::newRow("a line's own segment after its 2430")
            << head + other + "LX*1~SV1*HC:99213*40*UN*1***1~" + svd + "DTP*472*D8*20240201~"
            << "a segment of the line after its 2430";
        QTest::newRow("2320 after the lines") << head + line + other << "a 2320 after the service";
        // The claim's own SBR01 is S in the head, so turning the other payer's P into S makes the
        // two collide.
        QTest::newRow("the claim's own responsibility again")
            << head + QString(other).replace("SBR*P*", "SBR*S*") + line + svd
            << "a 2320 repeats a payer responsibility";
        QTest::newRow("a group that is none")
            << head + QString(other).replace("CAS*CO*", "CAS*XX*") + line + svd
            << "a CAS group not CO, OA, PI or PR";
    }

    void otherPayerReading()
    {
        QFETCH(QString, claim);
        QFETCH(QString, read);
        // The text ends in a tilde, and skipping empty parts avoids a last empty segment.
        const TX12Hierarchy reading = ReadX12Hierarchy(claim.split(u'~', Qt::SkipEmptyParts));
        if (!read.contains(u'|')) {
            QVERIFY2(reading.Faults.join(u'\n').contains(read),
                     qPrintable(reading.Faults.join(u'\n')));
            return;
        }
        QVERIFY2(reading.Faults.isEmpty(), qPrintable(reading.Faults.join(u'\n')));
        // Checked before first() is called, which needs a claim to be there.
        QCOMPARE(reading.ClaimLoops.size(), 1);
        const TX12Claim &loops = reading.ClaimLoops.first();
        QStringList text;
        const auto cas = [](const QList<TX12Cas> &list) {
            QStringList parts;
            for (const TX12Cas &one : list)
                parts << one.Group + u'-' + one.Reason + u' ' + one.Amount;
            return parts.join(u' ');
        };
        for (const TX12OtherPayer &payer : loops.OtherPayers)
            text << QStringLiteral("%1 %2 %3 | %4 | D %5 EAF %6 %7 | %8 %9 | %10")
                        .arg(payer.Sbr01, payer.Sbr02, payer.Sbr03, cas(payer.Cas), payer.Paid,
                             payer.Remaining, payer.Oi ? QStringLiteral("OI") : QString(),
                             payer.InsuredName, payer.InsuredId)
                        .arg(payer.PayerId);
        for (const TX12ServiceLine &line : loops.Lines) {
            QString one =
                QStringLiteral("line %1 %2 %3 %4 %5:")
                    .arg(line.Number, line.Procedure, line.Charge, line.Units, line.Control);
            for (const TX12LineAdjudication &svd : line.Adjudications)
                one += QStringLiteral(" %1 | %2 | %3")
                           .arg(svd.Svd.join(u' ').replace(QStringLiteral("  "),
                                                           QStringLiteral(" - ")),
                                cas(svd.Cas), svd.PaidDate);
            text << one;
        }
        QCOMPARE(text.join(u'\n'), read);
    }

    // Families with two and three payers: the primary's claim names the others, each later
    // claim carries every earlier payer's adjudication as its 835 said it.
    void laterClaimsCarryEarlierAnswers_data()
    {
        QTest::addColumn<quint32>("seed");
        bool alone = false;
        // An unset or non-numeric variable leaves alone false, and the standard seeds are used.
        const quint32 only = qEnvironmentVariable("QUIL_CLAIMCOB_SEED").toUInt(&alone);
        if (alone) {
            QTest::addRow("seed %u", only) << only;
            return;
        }
        // PostgreSQL gets two seeds, other engines five: 7919, 15838 and on to 39595. Their last
        // three digits differ, as the family codes need.
        const int count = m_fx.Practice->Engine().IsPostgres() ? 2 : 5;
        for (int n = 1; n <= count; ++n)
            QTest::addRow("seed %d", n * 7919) << quint32(n * 7919);
    }

    void laterClaimsCarryEarlierAnswers()
    {
        QFETCH(quint32, seed);
        const QString failure = RunScenario(seed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to be built.
QTEST_MAIN(TstClaimCob)
#include "tst_claimcob.moc"
