/*
 * Turns the segments of an 837 professional into claim summaries and nested claim records, and
 * collects rule breaches as text while reading on. ReadX12Hierarchy walks the segments once and
 * tracks the current HL level; a CLM opens a TX12ClaimReader, which receives what follows until
 * the next HL, CLM, ST or SE closes it. The reader writes straight into the last entry of
 * ClaimLoops and shares the Faults list, so faults found during the walk stay in reading order.
 * Checks that need a level's final counts of children, claims, SBRs and PATs run after the walk.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One adjustment of a CAS segment: its group (CAS01), a reason and its amount.
struct TX12Cas
{
    QString Group, Reason, Amount;
};

// A payer of the bill other than the claim's own (loop 2320 with its 2330A and 2330B): who
// insures the patient there and, once it has adjudicated the claim, what it did.
struct TX12OtherPayer
{
    QString Sbr01, Sbr02, Sbr03;
    QList<TX12Cas> Cas;
    QString Paid;      // AMT*D, empty when not sent
    QString Remaining; // AMT*EAF, empty when not sent
    // True once an OI segment has been read in this 2320; its elements are not kept.
    bool Oi = false;
    QString InsuredName, InsuredId; // 2330A, the name as "LAST FIRST"
    QString PayerId;                // 2330B
};

// A prior payer's adjudication of one service line (loop 2430).
struct TX12LineAdjudication
{
    QStringList Svd; // SVD01 .. SVD05
    QList<TX12Cas> Cas;
    QString PaidDate; // DTP*573
};

// One LX loop. Values stay the text that was sent, so "80" and "80.00" remain different strings.
struct TX12ServiceLine
{
    QString Number, Procedure, Charge, Units, Control; // LX01, SV101, SV102, SV104, REF*6R
    QList<TX12LineAdjudication> Adjudications;
};

// Sbr01 has to be filled before the claim reader starts, because each 2320's SBR01 is compared
// with it.
struct TX12Claim
{
    QString Id, Charge, Sbr01; // CLM01, CLM02, the SBR01 of its subscriber loop
    QString Pat01;             // of its patient loop; empty where the subscriber is the patient
    QList<TX12OtherPayer> OtherPayers;
    QList<TX12ServiceLine> Lines;
};

// The hierarchy of an 837 professional read from its segments alone, as a payer reads it: the
// billing provider (HL level 20) over subscribers (22), a subscriber over the patients insured
// through him (23), and each claim (CLM) for the patient of the loop it stands in: the 23's
// patient (NM1*QC), or the subscriber himself (NM1*IL) when the claim stands in a 22 that says
// the subscriber is the patient (SBR02 "18"). Within a claim, the other payers (2320, 2330A,
// 2330B) before its service lines (2400) and, after each line's own segments, the prior
// payers' adjudications of it (2430).
struct TX12Hierarchy
{
    // Each claim as "CLM01 SBR01 patient | subscriber subscriber-id | payer-id", in file order;
    // a name is "LAST FIRST".
    QStringList Claims;
    // The same claims with their other payers and lines.
    QList<TX12Claim> ClaimLoops;
    // What breaks the 837's rules for the hierarchy, one line each.
    QStringList Faults;
};

// Reads the segments of one claim after its CLM, in the order the 837 places them: the
// claim's own segments, each other payer's 2320 and its 2330 loops, then the service lines,
// each with its 2430s last.
class TX12ClaimReader
{
public:
    // Both references are kept, so the claim must stay at its address and the fault list must
    // outlive the reader.
    TX12ClaimReader(TX12Claim &claim, QStringList &faults) : m_claim(claim), m_faults(faults) {}

    // Works as a state machine: m_where tells which loop the segment stands in, and the tag either
    // moves it on or is checked against it. A fault does not end the reading of the claim, and one
    // segment can give two: AMT*D after an SVD is reported first as foreign to the 2430 and then
    // as outside its 2320.
    void Read(const QString &segment)
    {
        // The tag is element 0, so e.value(n) is the element numbered n: in SBR*S*18, e.value(2)
        // is "18". Past the end value() gives an empty string, so a short segment reads as one
        // with empty elements.
        const QStringList e = segment.split(u'*');
        const QString tag = e.value(0);
        if (m_where == TWhere::Adjudication && !InAdjudication(tag, e))
            Fault(QStringLiteral("a segment of the line after its 2430"), segment);
        if (tag == u"SBR") {
            // The state is left as it is, so this payer is not recorded and the segments after it
            // are still read as part of the line or its 2430.
            if (m_where == TWhere::Line || m_where == TWhere::Adjudication) {
                Fault(QStringLiteral("a 2320 after the service lines"), segment);
                return;
            }
            // The previous payer must be checked before the new one is appended, because
            // ClosePayer looks only at the last.
            ClosePayer();
            m_where = TWhere::OtherPayer;
            TX12OtherPayer payer;
            payer.Sbr01 = e.value(1);
            payer.Sbr02 = e.value(2);
            payer.Sbr03 = e.value(3);
            if (payer.Sbr02.isEmpty())
                Fault(QStringLiteral("a 2320 without the patient's relationship (SBR02)"), segment);
            // SBR01 must differ between the claim's own payer and all the others. With a claim of
            // P, a first 2320 of S passes, while a second S or another P is reported; the payer is
            // added either way.
            if (payer.Sbr01 == m_claim.Sbr01 || m_responsibilities.contains(payer.Sbr01))
                Fault(QStringLiteral("a 2320 repeats a payer responsibility (SBR01)"), segment);
            m_responsibilities << payer.Sbr01;
            m_claim.OtherPayers << payer;
        } else if (tag == u"CAS") {
            // A CAS goes to the 2320 or 2430 that is open. After a 2330 name the state is no
            // longer OtherPayer, so a CAS there is reported instead of being credited to the
            // payer.
            QList<TX12Cas> *into = m_where == TWhere::OtherPayer ? &m_claim.OtherPayers.last().Cas
                                   : m_where == TWhere::Adjudication
                                       ? &m_claim.Lines.last().Adjudications.last().Cas
                                       : nullptr;
            if (!into) {
                Fault(QStringLiteral("a CAS with no SVD or 2320 before it in its loop"), segment);
                return;
            }
            static const QSet<QString> groups{QStringLiteral("CO"), QStringLiteral("OA"),
                                              QStringLiteral("PI"), QStringLiteral("PR")};
            if (!groups.contains(e.value(1)))
                Fault(QStringLiteral("a CAS group not CO, OA, PI or PR"), segment);
            // Adjustments come in threes of reason, amount and quantity; the quantity is not kept.
            // CAS*PR*1*50**2*10 gives reason 1 with 50 at n = 2 and reason 2 with 10 at n = 5. A
            // wholly empty pair is skipped, a half-filled one is reported and still stored.
            for (int n = 2; n < e.size(); n += 3) {
                if (e.value(n).isEmpty() && e.value(n + 1).isEmpty())
                    continue;
                if (e.value(n).isEmpty() || e.value(n + 1).isEmpty())
                    Fault(QStringLiteral("a CAS reason without its amount"), segment);
                *into << TX12Cas{e.value(1), e.value(n), e.value(n + 1)};
            }
        } else if (tag == u"AMT" && (e.value(1) == u"D" || e.value(1) == u"EAF")) {
            const bool paid = e.value(1) == u"D";
            // AMT*EAF may also stand in a 2430, where it is accepted but not stored.
            if (m_where == TWhere::Adjudication && !paid)
                return;
            if (m_where != TWhere::OtherPayer) {
                Fault(QStringLiteral("an AMT of a 2320 outside its 2320"), segment);
                return;
            }
            QString &amount =
                paid ? m_claim.OtherPayers.last().Paid : m_claim.OtherPayers.last().Remaining;
            // An amount already present marks a repeat; the later one replaces it.
            if (!amount.isEmpty())
                Fault(QStringLiteral("AMT*%1 twice in a 2320").arg(e.value(1)), segment);
            amount = e.value(2);
        } else if (tag == u"OI") {
            // std::exchange sets the flag and returns its old value, so the first OI passes and a
            // second is reported.
            if (m_where != TWhere::OtherPayer)
                Fault(QStringLiteral("an OI outside its 2320"), segment);
            else if (std::exchange(m_claim.OtherPayers.last().Oi, true))
                Fault(QStringLiteral("OI twice in a 2320"), segment);
        } else if (tag == u"NM1") {
            ReadName(e, segment);
        } else if (tag == u"HI" && m_where != TWhere::Claim) {
            Fault(QStringLiteral("a diagnosis after the claim's 2320 or lines"), segment);
        } else if (tag == u"LX") {
            // Both checks depend on the old state and on the last payer and line, so they must
            // come before m_where changes and the new line is appended.
            ClosePayer();
            CloseAdjudication();
            m_where = TWhere::Line;
            m_claim.Lines << TX12ServiceLine{e.value(1), {}, {}, {}, {}, {}};
        } else if (tag == u"SV1") {
            if (m_where != TWhere::Line) {
                Fault(QStringLiteral("an SV1 outside its line"), segment);
                return;
            }
            TX12ServiceLine &line = m_claim.Lines.last();
            line.Procedure = e.value(1);
            line.Charge = e.value(2);
            line.Units = e.value(4);
        } else if (tag == u"REF" && e.value(1) == u"6R" && m_where == TWhere::Line) {
            m_claim.Lines.last().Control = e.value(2);
        } else if (tag == u"SVD") {
            if (m_claim.Lines.isEmpty()) {
                Fault(QStringLiteral("an SVD without a line"), segment);
                return;
            }
            // A line may carry several 2430s, one per SVD. The open one is checked for its date
            // before it stops being the last.
            CloseAdjudication();
            m_where = TWhere::Adjudication;
            // mid() stops at the end of the segment, so Svd holds fewer than five entries when
            // trailing elements were not sent.
            m_claim.Lines.last().Adjudications << TX12LineAdjudication{e.mid(1, 5), {}, {}};
        } else if (tag == u"DTP" && e.value(1) == u"573") {
            if (m_where == TWhere::Adjudication) {
                QString &date = m_claim.Lines.last().Adjudications.last().PaidDate;
                if (!date.isEmpty())
                    Fault(QStringLiteral("DTP*573 twice in a 2430"), segment);
                date = e.value(3);
            } else if (m_where != TWhere::OtherPayerName) {
                // A DTP*573 in a 2330B is allowed but not stored, so only the other places are
                // reported.
                Fault(QStringLiteral("a DTP*573 outside a 2430 or 2330B"), segment);
            }
        }
    }

    // The claim's segments are over.
    void Close()
    {
        // Call this once per claim: payers are remembered as closed, but the state stays at
        // Adjudication, so a second call would report a missing 2430 date again.
        ClosePayer();
        CloseAdjudication();
    }

private:
    // The state also guarantees what last() may be called on: the four Other states imply at least
    // one payer, Line at least one service line, and Adjudication a last line with at least one
    // adjudication. Set a state only together with the entry it stands for.
    enum class TWhere {
        Claim,
        OtherPayer,
        OtherInsured,
        OtherPayerName,
        OtherLoop,
        Line,
        Adjudication
    };

    // Tells whether a segment may follow an SVD. LX and SVD are let through because they end the
    // open 2430 and start the next loop.
    static bool InAdjudication(const QString &tag, const QStringList &e)
    {
        static const QSet<QString> within{QStringLiteral("SVD"), QStringLiteral("CAS"),
                                          QStringLiteral("LX"), QStringLiteral("LQ"),
                                          QStringLiteral("FRM")};
        return within.contains(tag) || (tag == u"DTP" && e.value(1) == u"573")
               || (tag == u"AMT" && e.value(1) == u"EAF");
    }

    // Within a 2320 the names must run IL, then PR, then any others. A name out of order is
    // reported but still stored and still moves the state, so a PR without an IL before it fills
    // PayerId all the same.
    void ReadName(const QStringList &e, const QString &segment)
    {
        if (m_where == TWhere::Line)
            return; // a line's own providers (2420)
        if (m_where == TWhere::Adjudication) {
            Fault(QStringLiteral("a line's provider after its 2430"), segment);
            return;
        }
        if (m_where == TWhere::Claim)
            return; // the claim's providers (2310)
        TX12OtherPayer &payer = m_claim.OtherPayers.last();
        const QString entity = e.value(1);
        if (entity == u"IL") {
            if (m_where != TWhere::OtherPayer)
                Fault(QStringLiteral("a 2330A after another 2330 loop"), segment);
            m_where = TWhere::OtherInsured;
            payer.InsuredName = e.value(3) + u' ' + e.value(4);
            payer.InsuredId = e.value(9);
        } else if (entity == u"PR") {
            if (m_where != TWhere::OtherInsured)
                Fault(QStringLiteral("a 2330B not right after its 2330A"), segment);
            m_where = TWhere::OtherPayerName;
            payer.PayerId = e.value(9);
        } else {
            m_where = TWhere::OtherLoop;
        }
    }

    void ClosePayer()
    {
        // Called from each SBR, each LX and the end of the claim, so the count keeps a payer from
        // being judged twice: with one payer, the first LX sets it to 1 and a second LX returns
        // here.
        if (m_claim.OtherPayers.isEmpty() || m_payersClosed == m_claim.OtherPayers.size())
            return;
        m_payersClosed = int(m_claim.OtherPayers.size());
        const TX12OtherPayer &payer = m_claim.OtherPayers.last();
        const QString sbr = QStringLiteral("SBR*%1*%2").arg(payer.Sbr01, payer.Sbr02);
        // A name with both parts missing is stored as a single space, hence the trim.
        if (payer.InsuredName.trimmed().isEmpty())
            Fault(QStringLiteral("a 2320 without its other subscriber (2330A)"), sbr);
        if (payer.PayerId.isEmpty())
            Fault(QStringLiteral("a 2320 without its other payer (2330B)"), sbr);
        if (!payer.Oi)
            Fault(QStringLiteral("a 2320 without its OI"), sbr);
    }

    void CloseAdjudication()
    {
        // Relies on m_where still being Adjudication, so callers run it before they change the
        // state.
        if (m_where != TWhere::Adjudication)
            return;
        const TX12LineAdjudication &line = m_claim.Lines.last().Adjudications.last();
        if (line.PaidDate.isEmpty())
            Fault(QStringLiteral("a 2430 without its date (DTP*573)"),
                  QStringLiteral("SVD*") + line.Svd.join(u'*'));
    }

    void Fault(const QString &text, const QString &segment)
    {
        // The three values go through one arg() call, so a "%1" inside a segment is not taken for
        // a placeholder.
        m_faults << QStringLiteral("%1: %2 (claim %3)").arg(text, segment, m_claim.Id);
    }

    TX12Claim &m_claim;
    QStringList &m_faults;
    TWhere m_where = TWhere::Claim;
    QSet<QString> m_responsibilities;
    int m_payersClosed = 0;
};

inline TX12Hierarchy ReadX12Hierarchy(const QStringList &segments)
{
    // What is known of one HL. The names, SBR and PAT values come from segments before the level's
    // first claim, since later ones go to the claim reader.
    struct TLevel
    {
        QString Parent, Code, ChildCode;
        int Children = 0, ClaimCount = 0, PatCount = 0, SbrCount = 0;
        QString Sbr01, Sbr02, Subscriber, SubscriberId, PayerId, Patient, Pat01;
    };
    TX12Hierarchy read;
    // The hash finds a parent by its HL01; order keeps the file's sequence, which a QHash does
    // not.
    QHash<QString, TLevel> levels;
    QStringList order;
    QString current;
    const auto fault = [&read](const QString &text, const QString &segment) {
        read.Faults << text + QStringLiteral(": ") + segment;
    };
    std::optional<TX12ClaimReader> claim;
    for (const QString &segment : segments) {
        const QStringList e = segment.split(u'*');
        const QString tag = e.value(0);
        const bool claimEnds = tag == u"SE" || tag == u"ST" || tag == u"HL" || tag == u"CLM";
        // While a claim is open its segments bypass the level code, so an SBR here means another
        // payer and not the level's subscriber.
        if (claim && !claimEnds) {
            claim->Read(segment);
            continue;
        }
        if (claim) {
            claim->Close();
            claim.reset();
        }
        if (tag == u"SE" || tag == u"ST") {
            // With no current level, segments up to the next HL are ignored, such as the submitter
            // and receiver names at the start of a transaction.
            current.clear();
            continue;
        }
        if (tag == u"HL") {
            TLevel level;
            const QString id = e.value(1);
            level.Parent = e.value(2);
            level.Code = e.value(3);
            level.ChildCode = e.value(4);
            if (id != QString::number(order.size() + 1))
                fault(QStringLiteral("HL01 is not the next number"), segment);
            static const QHash<QString, QString> parentCode{
                {QStringLiteral("20"), QString()},
                {QStringLiteral("22"), QStringLiteral("20")},
                {QStringLiteral("23"), QStringLiteral("22")}};
            // Unknown codes must be ruled out first: value() would give them an empty string,
            // which the next branch takes for a level that needs no parent.
            if (!parentCode.contains(level.Code)) {
                fault(QStringLiteral("HL03 is not 20, 22 or 23"), segment);
            } else if (parentCode.value(level.Code).isEmpty()) {
                if (!level.Parent.isEmpty())
                    fault(QStringLiteral("a billing provider has a parent"), segment);
            } else if (!levels.contains(level.Parent)) {
                // The new level is inserted only further down, so a new HL01 that names itself as
                // parent is caught here too. Testing first also keeps operator[] from creating an
                // empty parent.
                fault(QStringLiteral("HL02 names no earlier level"), segment);
            } else if (levels[level.Parent].Code != parentCode.value(level.Code)) {
                fault(QStringLiteral("HL02 names a level of the wrong kind"), segment);
            } else {
                ++levels[level.Parent].Children;
            }
            if (level.ChildCode != u"0" && level.ChildCode != u"1")
                fault(QStringLiteral("HL04 is not 0 or 1"), segment);
            current = id;
            order << id;
            levels.insert(id, level);
            continue;
        }
        if (current.isEmpty())
            continue;
        // This reference stays valid because nothing is inserted into levels until the next HL.
        TLevel &here = levels[current];
        if (tag == u"SBR") {
            if (here.Code != u"22")
                fault(QStringLiteral("SBR outside a subscriber level"), segment);
            ++here.SbrCount;
            here.Sbr01 = e.value(1);
            here.Sbr02 = e.value(2);
            if (!here.Sbr02.isEmpty() && here.Sbr02 != u"18")
                fault(QStringLiteral("SBR02 is neither 18 nor empty"), segment);
        } else if (tag == u"PAT") {
            if (here.Code != u"23")
                fault(QStringLiteral("PAT outside a patient level"), segment);
            ++here.PatCount;
            here.Pat01 = e.value(1);
        } else if (tag == u"NM1") {
            const QString name = e.value(3) + u' ' + e.value(4);
            if (e.value(1) == u"IL" && here.Code == u"22") {
                here.Subscriber = name;
                here.SubscriberId = e.value(9);
            } else if (e.value(1) == u"PR" && here.Code == u"22") {
                here.PayerId = e.value(9);
            } else if (e.value(1) == u"QC") {
                if (here.Code != u"23")
                    fault(QStringLiteral("a patient named outside a patient level"), segment);
                here.Patient = name;
            }
        } else if (tag == u"CLM") {
            ++here.ClaimCount;
            // No reader is opened for such a claim, so the segments after it are handled as the
            // level's own.
            if (here.Code != u"22" && here.Code != u"23") {
                fault(QStringLiteral("a claim outside a subscriber or patient level"), segment);
                continue;
            }
            // For a patient level the subscriber is its parent. If HL02 names no known level,
            // value() gives an empty one and the claim is still listed, with blanks for the
            // subscriber.
            const TLevel subscriber = here.Code == u"22" ? here : levels.value(here.Parent);
            QString patient = here.Patient;
            if (here.Code == u"22") {
                if (here.Sbr02 != u"18")
                    fault(QStringLiteral("a claim in a subscriber level whose subscriber is not "
                                         "the patient"),
                          segment);
                if (here.Children > 0)
                    fault(QStringLiteral("a claim in a subscriber level after its patients"),
                          segment);
                patient = here.Subscriber;
            }
            read.Claims << QStringLiteral("%1 %2 %3 | %4 %5 | %6")
                               .arg(e.value(1), subscriber.Sbr01, patient, subscriber.Subscriber,
                                    subscriber.SubscriberId, subscriber.PayerId);
            read.ClaimLoops << TX12Claim{e.value(1),
                                         e.value(2),
                                         subscriber.Sbr01,
                                         here.Code == u"23" ? here.Pat01 : QString(),
                                         {},
                                         {}};
            // The reader points into ClaimLoops, and appending there may move the entries. That is
            // why a CLM closes and resets the old reader before this code adds the next claim.
            claim.emplace(read.ClaimLoops.last(), read.Faults);
        }
    }
    if (claim)
        claim->Close();
    // Only now are the counts final. Going through order reports the levels in file order.
    for (const QString &id : order) {
        const TLevel &level = levels[id];
        const QString hl =
            QStringLiteral("HL*%1*%2*%3*%4").arg(id, level.Parent, level.Code, level.ChildCode);
        // A level with two children must have sent "1", one with none "0". A child counts only if
        // its HL02 named a parent of the right kind.
        if (level.ChildCode != (level.Children > 0 ? u"1" : u"0"))
            fault(QStringLiteral("HL04 does not say whether levels follow"), hl);
        if (level.Code == u"22") {
            if (level.SbrCount != 1)
                fault(QStringLiteral("a subscriber level without one SBR"), hl);
            // A subscriber who is the patient has no patient levels; one who is not has them.
            if ((level.Sbr02 == u"18") != (level.Children == 0))
                fault(QStringLiteral("SBR02 does not say whether the subscriber is the patient"),
                      hl);
            // A subscriber with patient levels needs no claim of his own, since the claims stand
            // in those levels and are checked there.
            if (level.Children == 0 && level.ClaimCount == 0)
                fault(QStringLiteral("a subscriber level without claims"), hl);
        } else if (level.Code == u"23") {
            if (level.PatCount != 1)
                fault(QStringLiteral("a patient level without one PAT"), hl);
            if (level.ClaimCount == 0)
                fault(QStringLiteral("a patient level without claims"), hl);
        }
    }
    return read;
}
