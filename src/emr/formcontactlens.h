#pragma once

#include "emr/visionrxform.h"

class QLabel;
class QStatusBar;

// "Contact Lens Prescription": a contact-lens prescription (TYPE "C") of the patient,
// written new or edited; signed, printed as "CONTACTRX" and billed from the solutions and
// the two lens codes.
class TFormContactLens : public TVisionRxForm
{
    Q_OBJECT

public:
    explicit TFormContactLens(QWidget *parent = nullptr);

    // The manufacturer label's name of an address-file code; empty when not on file.
    static QString ContactName(const QString &code);

    QLabel *LabelMfg;
    QStatusBar *StatusBar1; // the status line

protected:
    void RowOpened() override;
    void CodeAccepted(const QString &field, bool picked) override;
};
