#pragma once

#include <QHash>
#include <QPair>
#include <QString>

// The billing codes as the ledger's totals class lines by them (code -> code type and CPT
// code), read once for a run over many lines; empty without the data module.
QHash<QString, QPair<QString, QString>> LedgerBillingCodes();
