#pragma once

#include "framework/runnotice.h"

#include <QString>

#include <functional>

class TTable;

// The save rules of the billing code file: the before-post handlers of the billing code
// window's code table and fee table, which work on the window's own clones of
// FileForm.Code and FileForm.FeeDetail. Anything that must save a code through those
// rules (the sales-tax code, the conversion import) hosts them on clones of its own.
// A refused save adds its error to Notices, calls Refused with the control to mend, and
// aborts the post silently (EAbort), the record staying in edit.
class TCodeRules
{
public:
    TCodeRules(TTable &code, TTable &fee);

    // Sets the new-record, before-post and after-post handlers of both tables.
    void Install();

    void CodeNewRecord(TTable &code);
    void CodeBeforePost(TTable &code);
    void CodeAfterPost(TTable &code);
    void FeeBeforePost(TTable &fee);
    void FeeAfterPost(TTable &fee);

    // The refusals of saves, in order; the window shows them.
    TRunNotices Notices;
    // Called on a refusal once its notice is in Notices, with the control to mend: "EditCode"
    // (on the first tab) or "EditWOCode". The window shows the notices and moves the focus
    // there.
    std::function<void(const QString &control)> Refused;

private:
    void Refuse(const QString &message, const QString &control);

    TTable &m_code; // not owned
    TTable &m_fee;  // not owned
};

// Deletes the current code of the code table when nothing cites it: refuses, its message
// added to notices, a code used on a bill line, an estimate line, a reminder or an appointment;
// otherwise deletes its fee rows, then the code, or marks a code shared with a handheld
// deleted (PILOT_STAT 2). True when the code was deleted or marked.
bool DeleteBillingCode(TTable &code, TRunNotices &notices);

// The sales-tax code "TAX", created through the save rules when the file has none. True
// when it is on file.
bool EnsureTaxCode();

// Installs the billing code file's deletion into the billing code list, and the list's
// own command.
void InstallBillingCodeFile();
