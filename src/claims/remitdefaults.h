#pragma once

#include <QString>

class TFileForm;

// The billing codes the remittance window starts from, and what it says when a box holds none.
struct TRemitDefaultCodes
{
    QString Payment;    // "IP"
    QString Adjustment; // "WO"
    QString Deductible; // "DD"

    // The practice's kept codes (APPLY_PMT, APPLY_WO, APPLY_DD, the ones batch payments keep)
    // while they are billing codes. Else payment and adjustment take the first active billing
    // code of their type, or the kept text as it is (empty in a new practice), which the run
    // then refuses by name; the deductible stays empty.
    static TRemitDefaultCodes Load(TFileForm &files);
};

// The refusal of a box whose text is no billing code: the system's own first line, then the
// box named with what to enter or set up in Billing Codes. box is "Payment Code" or
// "Adjustment Code".
QString RemitCodeRefusal(const QString &firstLine, const QString &box, const QString &code);
