#pragma once

#include <QString>

#include <optional>

// How a claim and its lines are numbered between the 837 we send and the 835 a payer answers
// with. The claim's number is what the claim template writes in CLM01 (the shipped 837 writes
// the bill's number) and the payer echoes in CLP01; reading it back takes either the bill's
// number alone or the patient's code, "B" and the bill's number, as payers and older
// templates send it. A line's control number (REF*6R, echoed in the 835's REF*6R) is the
// bill times 1000 plus the line's item, written and read through here so that the two files
// cannot come to disagree.
struct TClaimNumber
{
    QString Patient;  // empty when the number held the bill alone
    qint64 Bill = 0;

    // The patient's code before the last "B" short of the end ("B01000" is bill 1000), else
    // the bill's number alone. Empty when no positive bill number can be read.
    static std::optional<TClaimNumber> Read(const QString &clp01);
};

struct TLineControlNumber
{
    static constexpr qint64 ItemsPerBill = 1000;

    qint64 Bill = 0;
    qint64 Item = 0;

    // The REF*6R value of a bill's line; empty when the item cannot be numbered (outside
    // 1..999) or the bill is not a positive number, so no such line goes out.
    static QString Text(qint64 bill, qint64 item);
    // The bill and item a REF*6R value names; empty when it is not a whole number of digits
    // naming a positive bill and an item of 1..999. The caller decides what an unreadable
    // value does to its claim.
    static std::optional<TLineControlNumber> Read(const QString &ref02);
};
