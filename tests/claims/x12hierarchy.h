#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The hierarchy of an 837 professional read from its segments alone, as a payer reads it: the
// billing provider (HL level 20) over subscribers (22), a subscriber over the patients insured
// through him (23), and each claim (CLM) for the patient of the loop it stands in: the 23's
// patient (NM1*QC), or the subscriber himself (NM1*IL) when the claim stands in a 22 that says
// the subscriber is the patient (SBR02 "18").
struct TX12Hierarchy
{
    // Each claim as "CLM01 SBR01 patient | subscriber subscriber-id | payer-id", in file order;
    // a name is "LAST FIRST".
    QStringList Claims;
    // What breaks the 837's rules for the hierarchy, one line each.
    QStringList Faults;
};

inline TX12Hierarchy ReadX12Hierarchy(const QStringList &segments)
{
    struct TLevel
    {
        QString Parent, Code, ChildCode;
        int Children = 0, ClaimCount = 0, PatCount = 0, SbrCount = 0;
        QString Sbr01, Sbr02, Subscriber, SubscriberId, PayerId, Patient;
    };
    TX12Hierarchy read;
    QHash<QString, TLevel> levels;
    QStringList order;
    QString current;
    const auto fault = [&read](const QString &text, const QString &segment) {
        read.Faults << text + QStringLiteral(": ") + segment;
    };
    for (const QString &segment : segments) {
        const QStringList e = segment.split(u'*');
        const QString tag = e.value(0);
        if (tag == u"SE" || tag == u"ST") {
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
            if (!parentCode.contains(level.Code)) {
                fault(QStringLiteral("HL03 is not 20, 22 or 23"), segment);
            } else if (parentCode.value(level.Code).isEmpty()) {
                if (!level.Parent.isEmpty())
                    fault(QStringLiteral("a billing provider has a parent"), segment);
            } else if (!levels.contains(level.Parent)) {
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
            if (here.Code != u"22" && here.Code != u"23") {
                fault(QStringLiteral("a claim outside a subscriber or patient level"), segment);
                continue;
            }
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
        }
    }
    for (const QString &id : order) {
        const TLevel &level = levels[id];
        const QString hl =
            QStringLiteral("HL*%1*%2*%3*%4").arg(id, level.Parent, level.Code, level.ChildCode);
        if (level.ChildCode != (level.Children > 0 ? u"1" : u"0"))
            fault(QStringLiteral("HL04 does not say whether levels follow"), hl);
        if (level.Code == u"22") {
            if (level.SbrCount != 1)
                fault(QStringLiteral("a subscriber level without one SBR"), hl);
            // A subscriber who is the patient has no patient levels; one who is not has them.
            if ((level.Sbr02 == u"18") != (level.Children == 0))
                fault(QStringLiteral("SBR02 does not say whether the subscriber is the patient"),
                      hl);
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
