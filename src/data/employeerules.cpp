/*
 * Decides whether an employee may be deleted or a new code used, and carries out the removal and
 * the setting of a signature PIN. The two checks return the text of a refusal, or an empty string
 * when nothing stands in the way; they change no rows, and the caller must ask them first, since
 * the removal does not check again. Removal and PIN setting change the employee row and the secret
 * store in one transaction, so that the two stay in step.
 */
#include "data/employeerules.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/secretstore.h"

namespace {

// One place an employee code may be in use: the tag to search it by, the tag to leave the table
// on, and the text to show when it is found.
struct TUseCheck
{
    TTable *Table;
    const char *SearchTag;
    const char *RestoreTag;
    const char *Refusal;
};

// Opens the table for the search when it is closed and closes it again.
bool IsUsed(TTable &table, const char *searchTag, const char *restoreTag, const QString &code)
{
    const bool wasOpen = table.Active();
    if (!wasOpen)
        table.Open();
    bool found = false;
    try {
        table.SetIndexName(QLatin1String(searchTag));
        found = table.FindKey({code});
        table.SetIndexName(QLatin1String(restoreTag));
    } catch (...) {
        if (!wasOpen)
            table.Close();
        throw;
    }
    if (!wasOpen)
        table.Close();
    return found;
}

TTable &Required(TTable *table)
{
    if (!table)
        throw EDatabaseError(QStringLiteral("The practice tables are not set up."));
    return *table;
}

} // namespace

QString TEmployeeRules::DeletionRefusal(TFileForm &data, const QString &code)
{
    const QString key = code.trimmed().toUpper();
    if (key == CurrentEmployee.trimmed().toUpper())
        return QStringLiteral("You cannot delete the currently logged in employee.");

    const TUseCheck checks[] = {
        {data.Invoice, "EMPLOYEE", "CLIENT",
         "This employee has already been used in a billing and cannot be deteted."},
        {data.Tran, "EMPLOYEE", "INVOICE",
         "This employee has already been used in a transaction and cannot be deteted."},
        {data.Estimate, "EMPLOYEE", "CLIENT",
         "This employee has already been used in an estimate and cannot be deteted."},
        {data.EstimateDetail, "EMPLOYEE", "INVOICE",
         "This employee has already been used in an estimate transaction and cannot be "
         "deteted."},
        {data.Patient, "PROVIDER", "CODE",
         "This employee has already been assigned to a patient and cannot be deteted."},
        {data.Task, "EMPLOYEE", "DATE",
         "This employee has already been assigned a task and cannot be deleted."},
        {data.Appt, "EMPLOYEE", "MASTER",
         "This employee has already been assigned an appointment and cannot be deteted."},
        {data.Recall, "EMPLOYEE", "DATE",
         "This employee has already been assigned a reminder and cannot be deteted."},
    };
    // The first hit ends the search, so the order of the list decides which reason the user sees:
    // an employee with both billings and tasks is refused for the billings. A table that is not
    // set up throws when its turn comes instead of counting as unused.
    for (const TUseCheck &check : checks) {
        if (IsUsed(Required(check.Table), check.SearchTag, check.RestoreTag, key))
            return QLatin1String(check.Refusal);
    }
    return {};
}

void TEmployeeRules::RemoveEmployee(TTable &employee)
{
    // A row with a PILOT_ID is kept and only marked, so its code still counts as taken in
    // NewCodeRefusal.
    if (employee.FieldByName(QStringLiteral("PILOT_ID")).AsInteger() != 0) {
        employee.Edit();
        employee.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
        employee.Post();
        employee.Refresh();
        return;
    }
    // Read before the delete, because the store needs the code to find the secrets and the row is
    // gone afterwards.
    const QString code = employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
    TDatabase &db = *employee.Database();
    TSecretStore store(db, PracticeName);
    store.Ensure();
    TTransaction transaction(db);
    store.Remove(code);
    employee.Delete();
    transaction.Commit();
}

QString TEmployeeRules::NewCodeRefusal(TFileForm &data, const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return QStringLiteral("Missing employee code.");
    // A cursor of its own, without the filters of the shared table: a code stays taken
    // while a row marked deleted for synchronisation still carries it.
    TTable search(data.Database());
    search.SetTableName(Required(data.Employee).TableName());
    search.Open();
    search.SetIndexName(QStringLiteral("EMPLOYEE"));
    if (search.FindKey({key.toUpper()}))
        return QStringLiteral("Employee code already on file.");
    return {};
}

void TEmployeeRules::SetSignaturePin(TTable &employee, const QString &pin)
{
    const QString secret = pin.trimmed().toUpper();
    // An empty PIN changes nothing; it does not remove the one already set.
    if (secret.isEmpty())
        return;
    const QString code = employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
    if (code.isEmpty())
        throw EDatabaseError(QStringLiteral("The employee has no code."));
    TDatabase &db = *employee.Database();
    TSecretStore store(db, PracticeName);
    store.Ensure();
    TTransaction transaction(db);
    store.Set(code, TSecretKind::SignaturePin, secret);
    // A record already in edit or insert is used as it stands, so the post below also saves its
    // other pending changes.
    if (employee.State() == TDataSetState::Browse)
        employee.Edit();
    const TField admin = employee.FieldByName(QStringLiteral("ADMIN"));
    // The mark is set on a padded copy of the text, which is then written back whole, so the other
    // characters of ADMIN are carried over.
    QString text = PaddedAdmin(admin.AsString());
    SetSecretMark(text, TSecretKind::SignaturePin, true);
    admin.SetAsString(text);
    employee.Post();
    transaction.Commit();
}
