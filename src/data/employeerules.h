#pragma once

#include <QString>

class TFileForm;
class TTable;

// The rules of the employee record that windows call: whether an employee may be
// deleted, how a deletion is carried out, whether a new code may be used, and the
// signature PIN. Refusals come back as the system's texts; the window shows them.
class TEmployeeRules
{
public:
    // The access feature that guards the employee file.
    static constexpr int EmployeeFeature = 2;

    // The first refusal that stops the deletion of the employee of the code, in the
    // order the checks run; empty when nothing stops it. Each shared table searched gets
    // its fixed index back; Task is opened for the search when it is closed and closed
    // again.
    static QString DeletionRefusal(TFileForm &data, const QString &code);
    // Deletes the employee row the cursor stands on, once DeletionRefusal found nothing. A
    // row a handheld knows (PILOT_ID not 0) stays, marked PILOT_STAT 2, so that the next
    // synchronisation deletes it there too; the window filters then hide it. The secrets
    // of a row that is really deleted are dropped with it.
    static void RemoveEmployee(TTable &employee);

    // "Missing employee code." for a blank code, "Employee code already on file." for one
    // any employee row holds (also a row marked deleted for synchronisation); empty when
    // the code may be used.
    static QString NewCodeRefusal(TFileForm &data, const QString &code);

    // Keeps the PIN, in the secret store only, for the employee row the cursor stands on
    // and marks ADMIN 126 to 131 "*    *". The row is put into edit when it browses and
    // posted. An empty PIN changes nothing (blank means "keep").
    static void SetSignaturePin(TTable &employee, const QString &pin);
};
