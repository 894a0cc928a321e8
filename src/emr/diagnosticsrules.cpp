/*
 * Turns stored lab, patient and visit values into what the diagnostics screen shows and what the
 * ECG and spirometry devices are given. Each function works from its arguments alone and the lists
 * are constants built on first use, so no order of calls is needed. Status, sex and race codes
 * that are not recognised fall back to a blank text or 0 instead of failing.
 */
#include "emr/diagnosticsrules.h"

#include <QHash>

const QStringList &DiagnosticTabTypes()
{
    // The diagnostics panel looks a letter up by tab index, so this order has to match the order
    // in which the panel adds its tabs.
    static const QStringList types{
        QStringLiteral("V"), QStringLiteral("C"), QStringLiteral("H"), QStringLiteral("M"),
        QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("O"), QStringLiteral("L"),
        QStringLiteral("E"), QStringLiteral("S")};
    return types;
}

bool ShowsLabList(const QString &type)
{
    return type != u"V" && type != u"E" && type != u"S";
}

QString LabStatusText(const QString &status)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("!"), QStringLiteral("Ready to Order")},
        {QStringLiteral("A"), QStringLiteral("Ordered")},
        {QStringLiteral("N"), QStringLiteral("Requested")},
        {QStringLiteral("P"), QStringLiteral("Preliminary")},
        {QStringLiteral("F"), QStringLiteral("Final")},
        {QStringLiteral("I"), QStringLiteral("Incomplete")},
        {QStringLiteral("X"), QStringLiteral("Canceled")},
        {QStringLiteral("S"), QStringLiteral("Partial")},
        {QStringLiteral("C"), QStringLiteral("Corrected")}};
    // The match is exact in case once the spaces are trimmed; value() gives an empty string for a
    // code outside the table.
    return words.value(status.trimmed());
}

const QStringList &VisionChoices()
{
    // The empty first choice lets a measurement stay blank.
    static const QStringList choices{
        QString(),          QStringLiteral("10"),  QStringLiteral("15"),  QStringLiteral("20"),
        QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("40"),  QStringLiteral("50"),
        QStringLiteral("70"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("400"),
        QStringLiteral(">400")};
    return choices;
}

const QStringList &HearingChoices()
{
    static const QStringList choices{QString(),           QStringLiteral("10"),
                                     QStringLiteral("20"), QStringLiteral("25"),
                                     QStringLiteral("40"), QStringLiteral(">40")};
    return choices;
}

QString OrderTaskText(const QString &kind, const QString &room)
{
    QString text = kind == u"EKG" ? QStringLiteral("Videravuv EKG")
                                  : QStringLiteral("Videravuv Spirometry");
    if (!room.trimmed().isEmpty())
        text += QStringLiteral(" in ") + room.trimmed();
    return text;
}

int DeviceSex(const QString &sex)
{
    const QString code = sex.trimmed();
    if (code == u"M")
        return 1;
    if (code == u"F")
        return 2;
    return 0;
}

int DeviceRace(const QString &race)
{
    const QString code = race.trimmed();
    // The length test keeps a longer code such as "12" from being read as its first digit.
    if (code.size() == 1 && code.at(0) >= u'0' && code.at(0) <= u'5')
        return code.at(0).digitValue();
    return 0;
}

// 7 pounds 8 ounces make 120 ounces, which gives 3.402 kg.
double DeviceWeightKg(double pounds, double ounces)
{
    // The ounces count too: an infant's weight is mostly in them.
    return (pounds * 16 + ounces) * 0.02835;
}

QString DevicePracticeAddress(const QString &address1, const QString &address2,
                              const QString &city, const QString &state, const QString &zip)
{
    QString address = address1;
    if (!address2.trimmed().isEmpty())
        address += QStringLiteral(", ") + address2;
    return address + QStringLiteral(", ") + city + QStringLiteral(", ") + state
           + QStringLiteral(", ") + zip;
}

QString DeviceClipboardLine(const QStringList &values)
{
    QStringList parts = values;
    // Padding makes sure the fixed positions below exist even for a short list; surplus values are
    // cut off at the end.
    while (parts.size() < 14)
        parts << QString();
    for (int quoted : {2, 3, 11, 12})
        parts[quoted] = u'"' + parts.at(quoted) + u'"';
    return u'~' + parts.mid(0, 14).join(u',') + QStringLiteral(",~");
}
