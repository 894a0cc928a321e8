#pragma once

#include "reports/reportform.h"

class TClaimEngine;

// The claim report form. Its page heading prints nothing: it ends the page the previous
// claim filled and starts the claim's own page count at 1, so that every claim the claim
// output begins with it starts on a new page, the first with no empty page before it.
class TInsurance : public TReportForm
{
    Q_OBJECT

public:
    explicit TInsurance(QWidget *parent = nullptr);

    // The claim engine whose page count and pending notes the heading looks after; not
    // owned.
    TClaimEngine *Engine = nullptr;

    void PrintHeading() override;

private:
    // The report form's page count when the heading last ran: when it has moved since, a
    // page end was just written (a page break, or text run past the bottom), and the
    // heading does not end the page a second time.
    int m_pageCountAtHeading = -1;
};
