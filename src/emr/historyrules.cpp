/*
 * Converts yes/no answers between nullable fields and optional booleans, and writes them and the
 * school into table rows. Both row writers test Writable first and turn ERecordLocked into a
 * return value; answers stay in edit for the caller to post, the school is posted here.
 */
#include "emr/historyrules.h"

#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"

using billing::Editing;

bool THistoryRules::Writable(const TTable &table)
{
    return table.Active() && !table.ReadOnly() && table.HasRecord();
}

THistoryRules::TAnswer THistoryRules::ReadAnswer(const TField &field)
{
    if (field.IsNull())
        return std::nullopt;
    return field.AsBoolean();
}

void THistoryRules::WriteAnswer(const TField &field, TAnswer answer)
{
    if (answer)
        field.SetAsBoolean(*answer);
    else
        field.Clear();
}

bool THistoryRules::WriteAnswers(TTable &history,
                                 const QList<std::pair<QString, TAnswer>> &answers)
{
    if (!Writable(history))
        return true;
    // A row already in edit is used as it is, keeping its pending values.
    if (!Editing(history)) {
        try {
            history.Edit();
        } catch (const ERecordLocked &) {
            return false;
        }
    }
    for (const auto &[name, answer] : answers)
        WriteAnswer(history.FieldByName(name), answer);
    return true;
}

THistoryRules::TSchoolWrite THistoryRules::WriteSchool(TTable &patient, const QString &school)
{
    if (!Writable(patient))
        return TSchoolWrite::Unchanged;
    const QString code = school.trimmed().toUpper();
    const QString name = QStringLiteral("SCHOOL");
    // The stored side is trimmed but not upper-cased, so a stored "abc" differs from a typed "abc"
    // and is rewritten as "ABC".
    if (code == patient.FieldByName(name).AsString().trimmed())
        return TSchoolWrite::Unchanged;
    try {
        if (!Editing(patient))
            patient.Edit();
        patient.FieldByName(name).SetAsString(code);
        patient.Post();
    } catch (const ERecordLocked &) {
        // Edit can throw before the row is in edit, leaving nothing to cancel.
        if (Editing(patient))
            patient.Cancel();
        return TSchoolWrite::Held;
    }
    return TSchoolWrite::Written;
}
