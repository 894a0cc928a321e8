#include "claims/insurance.h"

#include "claims/claimengine.h"

TInsurance::TInsurance(QWidget *parent)
    : TReportForm(parent)
{}

void TInsurance::PrintHeading()
{
    // Pending notes lines belong to the claim's next line end, not to the heading.
    TClaimPendingNotes notes;
    if (Engine)
        notes = std::exchange(Engine->PendingNotes, TClaimPendingNotes());
    if (Page > 0 && PageCount == m_pageCountAtHeading)
        EndPage();
    ++Page;
    LineFontSize = 0;
    m_pageCountAtHeading = PageCount;
    if (Engine) {
        Engine->ClaimPage = 1;
        Engine->PendingNotes = notes;
    }
}
