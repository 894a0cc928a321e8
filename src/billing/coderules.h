#pragma once

#include <QString>

#include <functional>

class TTable;

// The save rules of the billing code file: the before-post handlers of the billing code
// window's code table and fee table, which work on the window's own clones of
// FileForm.Code and FileForm.FeeDetail. Anything that must save a code through those
// rules (the sales-tax code, the conversion import) hosts them on clones of its own.
// A refused save shows its error, asks for the focus of the control to mend, and aborts
// the post silently (EAbort), the record staying in edit.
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

    // Names the control a refusal puts the focus on: "EditCode" (on the first tab) or
    // "EditWOCode". Unset, nothing moves.
    std::function<void(const QString &control)> FocusControl;

private:
    void Refuse(const QString &message, const QString &control);

    TTable &m_code; // not owned
    TTable &m_fee;  // not owned
};

// Deletes the current code of the code table when nothing cites it: refuses, with its
// message, a code used on a bill line, an estimate line, a reminder or an appointment;
// otherwise deletes its fee rows, then the code, or marks a code shared with a handheld
// deleted (PILOT_STAT 2). True when the code was deleted or marked.
bool DeleteBillingCode(TTable &code);

// The sales-tax code "TAX", created through the save rules when the file has none. True
// when it is on file.
bool EnsureTaxCode();

// Installs the billing code file's deletion into the billing code list, and the list's
// own command.
void InstallBillingCodeFile();
