/*
 * Reads and writes the flags and marks packed into an employee's ADMIN text and decides from them
 * what the signed-on employee may use. Helpers that cut or replace a range pad the text first, so
 * that the fixed positions exist. HasClearance asks the practice's switch and then, where needed,
 * reads the employee's row anew. UpdateSecuritySwitch works the other way and derives the switch
 * from the employees' rows, so changed rights must be posted before it runs.
 */
#include "data/accessrights.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"

namespace {

const QString AdminField = QStringLiteral("ADMIN");

struct TMarkPlace
{
    int Position;
    int Length;
};

TMarkPlace MarkPlace(TSecretKind kind)
{
    // The password mark fills 102 to 113 and the PIN mark 126 to 131. The default provider starts
    // at 114 and the patient access trail is at 132, so a longer mark would overwrite its
    // neighbour.
    return kind == TSecretKind::Password ? TMarkPlace{PasswordMarkPosition, 12}
                                         : TMarkPlace{SignaturePinMarkPosition, 6};
}

// A cursor of its own on the practice's employee table, so that reading rights never
// moves the shared table or trips over a row another window holds in edit.
class TEmployeeReader
{
public:
    TEmployeeReader()
    {
        // This error reaches the callers of EmployeeAdmin, HasClearance and UpdateSecuritySwitch,
        // as none of them catches it.
        if (!FileForm || !FileForm->Database())
            throw EDatabaseError(QStringLiteral("No practice is open"));
        m_table.SetDatabase(FileForm->Database());
        m_table.SetTableName(FileForm->Employee->TableName());
    }
    TTable &operator*() { return m_table; }
    TTable *operator->() { return &m_table; }

private:
    TTable m_table;
};

bool DeletedForSync(TTable &employee)
{
    const TField state = employee.FieldByName(QStringLiteral("PILOT_STAT"));
    return !state.IsNull() && state.AsInteger() == 2;
}

} // namespace

QString PaddedAdmin(const QString &admin)
{
    return admin.leftJustified(AdminLength, u' ', true);
}

bool AdminFlag(const QString &admin, int position)
{
    // The bounds check makes a position beyond a short text read as not held. Only a capital X
    // counts.
    return position >= 1 && position <= admin.size() && admin.at(position - 1) == u'X';
}

void SetAdminFlag(QString &admin, int position, bool on)
{
    // A position outside the text is ignored and the text is not extended, so ADMIN has to be
    // padded before a flag is set.
    if (position >= 1 && position <= admin.size())
        admin[position - 1] = on ? u'X' : u' ';
}

QString SecretMark(TSecretKind kind, bool set)
{
    const int length = MarkPlace(kind).Length;
    if (!set)
        return QString(length, u' ');
    // Two stars and length - 2 blanks fill the place exactly (1 + 10 + 1 = 12 for a password), so
    // the replacement in SetSecretMark moves no later position.
    return u'*' + QString(length - 2, u' ') + u'*';
}

void SetSecretMark(QString &admin, TSecretKind kind, bool set)
{
    admin = PaddedAdmin(admin);
    const TMarkPlace place = MarkPlace(kind);
    admin.replace(place.Position - 1, place.Length, SecretMark(kind, set));
}

bool HasSecretMark(const QString &admin, TSecretKind kind)
{
    const TMarkPlace place = MarkPlace(kind);
    // Any character other than a blank counts as a mark, not only the stars.
    return !PaddedAdmin(admin).mid(place.Position - 1, place.Length).trimmed().isEmpty();
}

QString AdminDefaultProvider(const QString &admin)
{
    return PaddedAdmin(admin)
        .mid(DefaultProviderPosition - 1, DefaultProviderLength)
        .trimmed()
        .toUpper();
}

void SetAdminDefaultProvider(QString &admin, const QString &provider)
{
    admin = PaddedAdmin(admin);
    // The code is padded or cut to ten characters, which keeps the provider from shifting the
    // flags behind it.
    admin.replace(DefaultProviderPosition - 1, DefaultProviderLength,
                  provider.leftJustified(DefaultProviderLength, u' ', true));
}

bool PracticeSecurityOn()
{
    if (!FileForm || !FileForm->Firm->Active() || !FileForm->Firm->HasRecord())
        return false;
    TPracticeOptionSet options;
    options.Load();
    return options.GetFlag(SecuritySwitchPosition);
}

std::optional<QString> EmployeeAdmin(const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    TEmployeeReader employee;
    employee->SetIndexName(QStringLiteral("EMPLOYEE"));
    employee->Open();
    if (!employee->FindKey({key}) || DeletedForSync(*employee))
        return std::nullopt;
    return PaddedAdmin(employee->FieldByName(AdminField).AsString());
}

bool HasClearance(int feature)
{
    const bool signedOn = !CurrentEmployee.trimmed().isEmpty();
    if (PracticeSecurityOn()) {
        if (!signedOn)
            return true;
    } else if (feature != EmployeeAuditTrailFeature) {
        return true;
    } else if (!signedOn) {
        return false;
    }
    const std::optional<QString> admin = EmployeeAdmin(CurrentEmployee);
    // Feature n is at position n + 1: feature 4 reads position 5 and feature 124 reads position
    // 125. An employee without a usable row gets false.
    return admin && AdminFlag(*admin, feature + 1);
}

bool UpdateSecuritySwitch()
{
    bool on = false;
    {
        // The inner block ends this cursor before the practice row is touched. One holder is
        // enough, so the walk stops at the first.
        TEmployeeReader employee;
        employee->SetFilter(FileForm->Employee->Filter());
        employee->SetFiltered(FileForm->Employee->Filtered());
        employee->Open();
        for (employee->First(); !employee->Eof() && !on; employee->Next())
            on = AdminFlag(PaddedAdmin(employee->FieldByName(AdminField).AsString()),
                           PasswordMaintenanceFeature + 1);
    }

    TTable &firm = *FileForm->Firm;
    // Another window's pending change of the practice row is not ours to post or drop.
    if (firm.Active() && firm.State() != TDataSetState::Browse)
        return false;
    // Engine errors end as false from here on. The catch cancels an open edit, because a practice
    // table left in edit would make the state check above turn down later calls.
    try {
        if (!firm.Active())
            firm.Open();
        firm.First();
        TPracticeOptionSet options;
        options.Load();
        // An unchanged switch counts as success and is not written, so the practice row is not
        // edited for nothing.
        if (options.GetFlag(SecuritySwitchPosition) == on)
            return true;
        options.SetFlag(SecuritySwitchPosition, on);
        return options.Save();
    } catch (const EDatabaseError &) {
        // Held on another workstation: the switch is set again at the next save.
        if (firm.State() == TDataSetState::Edit)
            firm.Cancel();
        return false;
    }
}
