#pragma once

// Gives the form registry the windows of billing and installs the bill rules that the
// data module runs when a bill is posted through it.
void RegisterBillingForms();
