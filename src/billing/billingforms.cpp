#include "billing/billingforms.h"

void RegisterBillingForms()
{
}
