#pragma once

#include "emr/visionrxform.h"

// "Spectacle Prescription": a spectacle prescription (TYPE "L") of the patient, written
// new, edited, or copied from another one's lens values; signed, printed as "VISIONRX" and
// billed from the nine lens and frame codes.
class TFormSpectacles : public TVisionRxForm
{
    Q_OBJECT

public:
    explicit TFormSpectacles(QWidget *parent = nullptr);

    // With RxRecNo: a new prescription with that row's lens values.
    bool CopyRx = false;

protected:
    bool OpenRow() override;
};
