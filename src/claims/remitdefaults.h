#pragma once

#include "data/ledgerlinetypes.h"

#include <QString>

#include <optional>

class TFileForm;

// The billing codes a remittance run posts under, and the ones its window starts from.
struct TRemitDefaultCodes
{
    QString Payment;    // an insurance payment code
    QString Adjustment; // a write-off code
    QString Deductible; // a deductible code

    // The practice's kept codes (APPLY_PMT, APPLY_WO, APPLY_DD) while they are active billing
    // codes of the type the remittance posts under (RemitLineType): the batch-payment window
    // keeps them from its last deposit, which may have been a patient's. Else payment and
    // adjustment take the first active code of their type, or a kept text that is no billing
    // code at all as it is (empty in a new practice), which the run then refuses by name; the
    // deductible stays empty.
    static TRemitDefaultCodes Load(TFileForm &files);
};

// A code box a run refuses: the system's own first line, then the box named with what is
// wrong and what to enter or set up in Billing Codes.
struct TRemitCodeRefusal
{
    TRemitLine Box = TRemitLine::Payment;
    QString FirstLine;
    QString Detail;
};

// Whether a run may post under these codes, before anything is read or written: the payment
// code, and the adjustment code when adjustments are posted, must be billing codes of the
// type the remittance posts them as, and so must a deductible code on file. An empty or
// unknown deductible code is left to the run, which refuses it only for a file that needs it.
// The first box refused, in the window's order.
std::optional<TRemitCodeRefusal> RefuseRemitCodes(TFileForm &files, const TRemitDefaultCodes &codes,
                                                  bool postAdjustments);
