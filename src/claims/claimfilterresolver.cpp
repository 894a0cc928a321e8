/*
 * Matches a file word, blanks dropped and upper-cased, against fixed names and answers either a
 * table the caller passed in or one that the global FileForm holds.
 */
#include "claims/claimfilterresolver.h"

#include "data/fileform.h"
#include "framework/textroutines.h"

TTable *ClaimFilterResolver(const QString &given, const TClaimFilterTables &tables)
{
    const QString word = FilterChars(given, u' ').trimmed().toUpper();
    if (word == u"PRIMARYGUARANTOR")
        return tables.Guarantors[0];
    if (word == u"SECONDARYGUARANTOR")
        return tables.Guarantors[1];
    if (word == u"TERTIARYGUARANTOR")
        return tables.Guarantors[2];
    if (word == u"BILLING")
        return tables.Invoice;
    // The words above need only the caller's tables, so they resolve without a FileForm; those
    // below read through it and would dereference null.
    if (!FileForm)
        return nullptr;
    if (word == u"PATIENT")
        return FileForm->Patient;
    if (word == u"ADDRESS")
        return FileForm->Contact;
    if (word == u"CODE" || word == u"BILLINGCODE")
        return FileForm->Code;
    if (word == u"DIAGNOSIS")
        return FileForm->Diagnosis;
    if (word == u"EMPLOYEE")
        return FileForm->Employee;
    if (word == u"BILLINGDETAIL")
        return FileForm->Tran;
    if (word == u"EXAM")
        return FileForm->Rx;
    return nullptr;
}
