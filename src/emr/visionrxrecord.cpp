/*
 * Holds the data work behind a prescription row: copying lens values in and out, filling a new
 * row, building pick lists and working out a few derived values. The functions reach fields by
 * name in the caller's table and neither open it, put it in edit nor post it, so the row must be
 * current and editable before a write. The name array built with RxField fixes the order that Read
 * and Write share. TRxKind chooses between the spectacle and contact-lens rules where they differ.
 */
#include "emr/visionrxrecord.h"

#include "data/engine/table.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"

namespace {

TField Field(TTable &table, const QString &name)
{
    return table.FieldByName(name);
}

// Pads the number to two digits, so 1 gives "RX01" and 46 gives "RX46".
QString RxField(int n)
{
    return QStringLiteral("RX%1").arg(n, 2, 10, QChar(u'0'));
}

// Powers in quarters, from start down to stop: "+0.00;-0.00", the zero item named apart.
QStringList Powers(int startQuarters, int stopQuarters, const QString &zero, bool signedNegative)
{
    QStringList items;
    // Counting whole quarters keeps the steps exact: 32 down to -32 runs from "+8.00" to "-8.00",
    // and q = -3 gives "-0.75".
    for (int q = startQuarters; q >= stopQuarters; --q) {
        // With an empty zero name, a zero in the range would come out as "+0.00".
        if (q == 0 && !zero.isEmpty()) {
            items << zero;
            continue;
        }
        const QString number = QString::number(qAbs(q) / 4.0, 'f', 2);
        items << ((q < 0 && signedNegative) ? u'-' + number : u'+' + number);
    }
    return items;
}

// One-decimal values in halves, from start down to stop.
QStringList Halves(int startHalves, int stopHalves)
{
    // Start and stop are twice the value shown: 19 down to 14 gives "9.5", "9.0" and so on to
    // "7.0".
    QStringList items;
    for (int h = startHalves; h >= stopHalves; --h)
        items << QString::number(h / 2.0, 'f', 1);
    return items;
}

QStringList Range(int step, int start, int stop)
{
    QStringList items;
    AddRangeItems(items, step, start, stop);
    return items;
}

} // namespace

const std::array<QString, TRxRec::Count> &TRxRec::FieldNames()
{
    // Built once, on the first call. The loops give 10 + 6 + 8 = 24 names, skipping RX05 and RX11,
    // so Count must not be smaller, and a slot left over would hold an empty field name. A value
    // is known by its position here, so reordering the list changes what an index into Values
    // means.
    static const std::array<QString, Count> names = [] {
        std::array<QString, Count> list;
        int i = 0;
        for (int n : {1, 2, 3, 4, 6, 7, 8, 9, 10, 12})
            list[size_t(i++)] = RxField(n);
        for (int n = 31; n <= 36; ++n)
            list[size_t(i++)] = RxField(n);
        for (int n = 61; n <= 68; ++n)
            list[size_t(i++)] = RxField(n);
        return list;
    }();
    return names;
}

TRxRec TRxRec::Read(TTable &rx)
{
    TRxRec rec;
    for (int i = 0; i < Count; ++i)
        rec.Values[size_t(i)] = Field(rx, FieldNames()[size_t(i)]).AsString();
    return rec;
}

// Overwrites all the listed fields, blanks included, so a record should come from Read or be
// filled completely first.
void TRxRec::Write(TTable &rx) const
{
    for (int i = 0; i < Count; ++i)
        Field(rx, FieldNames()[size_t(i)]).SetAsString(Values[size_t(i)]);
}

void SetNewRxDefaults(TTable &rx, TRxKind kind, const QString &patient, const QDate &today)
{
    const bool spectacles = kind == TRxKind::Spectacles;
    Field(rx, QStringLiteral("PATIENT")).SetAsString(patient);
    Field(rx, QStringLiteral("TYPE")).SetAsString(spectacles ? QStringLiteral("L")
                                                             : QStringLiteral("C"));
    Field(rx, QStringLiteral("DATE")).SetAsDate(today);
    // These flags start as an explicit "N" rather than blank; spectacles add four more to the
    // eight that both kinds have.
    QStringList flags;
    for (int n = 15; n <= 22; ++n)
        flags << RxField(n);
    if (spectacles) {
        Field(rx, QStringLiteral("RX57")).SetAsString(DateToShortText(today));
        flags << QStringLiteral("RX72") << QStringLiteral("RX75") << QStringLiteral("RX76")
              << QStringLiteral("RX77");
    }
    for (const QString &flag : std::as_const(flags))
        Field(rx, flag).SetAsString(QStringLiteral("N"));
    // "PL" is also the zero item of the sphere list, so the default matches an entry the user can
    // pick.
    Field(rx, QStringLiteral("RX01")).SetAsString(QStringLiteral("PL"));
}

bool IsRxBilled(TTable &rx)
{
    // The test is for null alone; the invoice value itself is not looked at.
    return !Field(rx, QStringLiteral("INVOICE")).IsNull();
}

QStringList RxBillCodeFields(TRxKind kind)
{
    if (kind == TRxKind::ContactLens)
        return {QStringLiteral("RX86"), QStringLiteral("RX87"), QStringLiteral("RX88")};
    QStringList fields;
    for (int n = 38; n <= 46; ++n)
        fields << RxField(n);
    return fields;
}

void AddRangeItems(QStringList &list, int step, int start, int stop)
{
    // A zero or negative step would never bring the value down to stop, so the loop below would
    // not end as intended.
    if (step <= 0)
        return;
    // Runs downwards and includes stop when the steps land on it: step 5 from 165 to 120 gives ten
    // items. A start below stop adds nothing.
    for (int value = start; value >= stop; value -= step)
        list << QString::number(value);
}

QStringList RxValueList(TRxList list)
{
    switch (list) {
    case TRxList::Sphere:
        return Powers(32, -32, QStringLiteral("PL"), true);
    case TRxList::Cylinder:
        return Powers(32, -32, QStringLiteral("Sph"), true);
    case TRxList::Axis:
        // The range gives 175 down to 5, and 180 is added after it, so it stands last in the list
        // instead of first.
        return Range(5, 175, 5) << QStringLiteral("180");
    case TRxList::SpectacleAdd:
        return Powers(14, 3, QString(), false);
    case TRxList::SpectacleBCurve:
        return Powers(32, 16, QString(), false);
    case TRxList::PrismAmount:
        return Range(1, 10, 0);
    case TRxList::Pd:
        return Range(1, 35, 25);
    case TRxList::SegHt:
        return Range(1, 30, 10);
    case TRxList::FrameA:
        return Range(1, 65, 35);
    case TRxList::FrameB:
        return Range(1, 65, 40);
    case TRxList::FrameEd:
        return Range(1, 85, 50);
    case TRxList::EyeSize:
        return Range(1, 60, 40);
    case TRxList::Bridge:
        return Range(1, 25, 15);
    case TRxList::Temple:
        return Range(5, 165, 120);
    case TRxList::ContactBCurve:
        return Halves(19, 14);
    case TRxList::Diam:
        return Halves(30, 16);
    }
    return {};
}

// Takes 2 from the distance value: "63" gives "61" and "62.5" gives "60.5". Blank or non-numeric
// text throws EConvertError, so a caller must be ready for that or test the text first. Parsing
// expects a decimal point whatever the user's locale.
QString RxNearPd(const QString &distancePd)
{
    bool ok = false;
    const double distance = distancePd.trimmed().toDouble(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(distancePd));
    return QString::number(distance - 2, 'g', 15);
}

// Any index but 0 and 1, such as the -1 of a combo box with no selection, gives an empty string.
QString RxOtherVerticalBase(int selectedIndex)
{
    if (selectedIndex == 0)
        return QStringLiteral("BD");
    if (selectedIndex == 1)
        return QStringLiteral("BU");
    return {};
}

QDate RxExpiry(const QDate &exam, int years)
{
    return AddYears(years, exam);
}

// Returns a display name, or an empty string for a blank or unknown code. A nonblank code leaves
// the table on the CODE index and may move its current row, so a caller that relies on either must
// restore it.
QString RxContactName(TTable &contacts, const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return {};
    contacts.SetIndexName(QStringLiteral("CODE"));
    // The search is skipped when the current row already has this code.
    if (Field(contacts, QStringLiteral("CODE")).AsString().trimmed() != key
        && !contacts.FindKey({key}))
        return {};
    // A contact not marked as an individual goes by company name; a person's parts are joined, so
    // "Ann", "B" and "Lee" give "Ann B. Lee".
    if (!Field(contacts, QStringLiteral("INDIVIDUAL")).AsBoolean())
        return Field(contacts, QStringLiteral("COMPANY")).AsString().trimmed();
    QString name = Field(contacts, QStringLiteral("FIRSTNAME")).AsString().trimmed();
    const QString middle = Field(contacts, QStringLiteral("MIDDLE")).AsString().trimmed();
    if (!middle.isEmpty())
        name += u' ' + middle + u'.';
    return name + u' ' + Field(contacts, QStringLiteral("LASTNAME")).AsString().trimmed();
}

// The three lists run in parallel: position n holds a caption and the two eyes' field numbers, so
// an entry must be added or moved in all three. The spectacle lists have 12 entries, where an
// empty caption keeps the place of a second prism column: "Horz Prsm" stands over 61 and 62, and
// the blank after it over 63 and 64.
TRxSignColumns RxSignColumns(TRxKind kind)
{
    if (kind == TRxKind::ContactLens)
        return {{QStringLiteral("Sphere"), QStringLiteral("Cylinder"), QStringLiteral("Axis"),
                 QStringLiteral("B Curve"), QStringLiteral("Diam"), QStringLiteral("Add"),
                 QStringLiteral("Material"), QStringLiteral("Color")},
                {"01", "02", "03", "04", "82", "06", "80", "78"},
                {"07", "08", "09", "10", "83", "12", "81", "79"}};
    return {{QStringLiteral("Sphere"), QStringLiteral("Cylinder"), QStringLiteral("Axis"),
             QStringLiteral("Add"), QStringLiteral("Horz Prsm"), QString(),
             QStringLiteral("Vert Prsm"), QString(), QStringLiteral("B Curve"),
             QStringLiteral("Dist PD"), QStringLiteral("Near PD"), QStringLiteral("Seg Ht")},
            {"01", "02", "03", "06", "61", "63", "65", "67", "04", "31", "32", "33"},
            {"07", "08", "09", "12", "62", "64", "66", "68", "10", "34", "35", "36"}};
}
