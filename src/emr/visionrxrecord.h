#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

class TTable;

// A vision prescription is one row of the Rx table: a spectacle prescription (TYPE "L") or a
// contact-lens one ("C"), which is also the order of the glasses or lenses. Lens values are
// the texts picked or typed, never numbers: nothing here converts or checks them.
enum class TRxKind { Spectacles, ContactLens };

// The lens values a copied spectacle prescription takes over, in this order: RX01, RX02,
// RX03, RX04, RX06, RX07, RX08, RX09, RX10, RX12, RX31 to RX36, RX61 to RX68.
struct TRxRec
{
    static constexpr int Count = 24;
    std::array<QString, Count> Values;

    static const std::array<QString, Count> &FieldNames();
    // From the current row of an Rx cursor.
    static TRxRec Read(TTable &rx);
    // Into the row in edit or insert, over what it holds.
    void Write(TTable &rx) const;
};

// The defaults of a new row of the kind (the table inserting): the patient, the type, the
// exam date today, "PL" sphere and the "N" flags; spectacles also the order date today as
// date text and their own flags.
void SetNewRxDefaults(TTable &rx, TRxKind kind, const QString &patient, const QDate &today);

// A prescription counts as billed once INVOICE holds any number, 0 included.
bool IsRxBilled(TTable &rx);

// The billing-code fields Bill Now posts, in posting order.
QStringList RxBillCodeFields(TRxKind kind);

// The value lists of the lens and frame boxes, in list order.
enum class TRxList {
    Sphere,
    Cylinder,
    Axis,
    SpectacleAdd,
    SpectacleBCurve,
    PrismAmount,
    Pd,
    SegHt,
    FrameA,
    FrameB,
    FrameEd,
    EyeSize,
    Bridge,
    Temple,
    ContactBCurve,
    Diam,
};
QStringList RxValueList(TRxList list);
// Whole numbers from start down to stop by step, stop included, formatted "0".
void AddRangeItems(QStringList &list, int step, int start, int stop);

// The near PD of a distance PD: the number minus 2 as plain number text (30 gives 28, 30.5
// gives 28.5). Throws EConvertError for a text that is not a number.
QString RxNearPd(const QString &distancePd);
// The left eye's vertical prism base for the right eye's selected item (0 "BU", 1 "BD");
// empty when none is selected.
QString RxOtherVerticalBase(int selectedIndex);
// The expiry years after the exam: same day and month, 29 February giving 28 February.
QDate RxExpiry(const QDate &exam, int years);

// The name of an address-file code as the manufacturer label shows it: a business's
// COMPANY; a person's first name, " " middle name "." when there is one, " " last name.
// Empty when the code is not on file. contacts is a cursor over the address file.
QString RxContactName(TTable &contacts, const QString &code);

// What signing a prescription tabulates: the column titles and the field suffixes of the
// right (OD) and left (OS) eye, read as "RX" followed by the suffix.
struct TRxSignColumns
{
    QStringList Titles;
    QStringList Od;
    QStringList Os;
};
TRxSignColumns RxSignColumns(TRxKind kind);
