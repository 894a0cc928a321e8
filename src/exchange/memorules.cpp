/*
 * Decides how a memo is saved, deleted and listed. A memo with a non-zero PILOT_ID is not removed
 * here: PILOT_STAT is set to 2, and MemoInRange leaves the row out from then on, while others are
 * deleted outright. Callers pass the table standing on the row concerned.
 */
#include "exchange/memorules.h"

#include "data/accessrights.h"
#include "data/engine/table.h"

namespace {

bool Synchronised(TTable &memos)
{
    return memos.FieldByName(QStringLiteral("PILOT_ID")).AsInteger() != 0;
}

} // namespace

// Needs the row in edit or insert. The code is checked before a field is written, so a refusal
// leaves the row unchanged and still pending.
TMemoSave SaveMemo(TTable &memos, const QString &employee, const QString &category,
                   const QString &notes)
{
    const QString code = employee.trimmed().toUpper();
    if (code.isEmpty() || !EmployeeAdmin(code))
        return TMemoSave::InvalidEmployee;
    memos.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(code);
    memos.FieldByName(QStringLiteral("CATEGORY")).SetAsString(category.trimmed());
    memos.FieldByName(QStringLiteral("NOTES")).SetAsString(notes);
    if (notes.isEmpty()) {
        memos.FieldByName(QStringLiteral("DESC")).Clear();
        if (Synchronised(memos)) {
            memos.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
            memos.Post();
            return TMemoSave::Marked;
        }
        // A new row was never posted, so Cancel alone drops it; a stored one leaves edit first and
        // is then deleted.
        if (memos.State() == TDataSetState::Insert) {
            memos.Cancel();
        } else {
            memos.Cancel();
            memos.Delete();
        }
        return TMemoSave::Deleted;
    }
    // DESC takes the first line of the notes: "Call back", a line break and "Tuesday" give "Call
    // back".
    memos.FieldByName(QStringLiteral("DESC")).SetAsString(notes.section(u'\n', 0, 0));
    memos.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);
    memos.Post();
    return TMemoSave::Saved;
}

void DeleteMemo(TTable &memos)
{
    // Cancelling first keeps unsaved typing out of a row that is only marked.
    if (memos.State() != TDataSetState::Browse)
        memos.Cancel();
    if (!memos.HasRecord())
        return;
    if (Synchronised(memos)) {
        memos.Edit();
        memos.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
        memos.Post();
    } else {
        memos.Delete();
    }
}

// An empty filter matches every text. The category ignores case, so "per" finds "Personal"; the
// employee comparison does not.
bool MemoInRange(TTable &memos, const QString &employee, const QString &category)
{
    return memos.FieldByName(QStringLiteral("EMPLOYEE"))
               .AsString()
               .startsWith(employee.trimmed()) &&
           memos.FieldByName(QStringLiteral("CATEGORY"))
               .AsString()
               .toUpper()
               .startsWith(category.trimmed().toUpper()) &&
           memos.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger() != 2;
}
