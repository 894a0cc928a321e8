#include "billing/billingforms.h"

#include "billing/ledgerrules.h"

void RegisterBillingForms()
{
    InstallLedgerRules();
}
