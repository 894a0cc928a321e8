#pragma once

#include <QString>

#include <array>

class TTable;

// The tables behind the file words of a claim run's filter rows and of the claim
// template's code look-up. The insured parties and the bill table are the run's own;
// the other words name the practice's shared tables.
struct TClaimFilterTables
{
    std::array<TTable *, 3> Guarantors{}; // insured parties of the claim's three policies
    TTable *Invoice = nullptr;             // the run's bill table
};

// The table a file word names (blanks removed, upper-cased): "PRIMARYGUARANTOR",
// "SECONDARYGUARANTOR", "TERTIARYGUARANTOR", "PATIENT", "ADDRESS", "CODE",
// "BILLINGCODE", "DIAGNOSIS", "EMPLOYEE", "BILLING", "BILLINGDETAIL", "EXAM"; null for
// any other word, a blank one included, and for an insured party the claim has not.
TTable *ClaimFilterResolver(const QString &word, const TClaimFilterTables &tables);
