/*
 * Replaces one medication code by another, table by table, by setting a range on the old code and
 * changing rows until the range is empty. MoveRange is that loop; MoveClone runs it on a separate
 * table object for the code and lookup tables, while Run takes the shared medication table
 * exclusively. Database errors met while moving rows end Run with an outcome, their text kept for
 * Detail().
 */
#include "billing/medicationrename.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"


#include <functional>

namespace {

constexpr int CodeWidth = 10;
const QString MedicationType = QStringLiteral("14");
const QString FormulationType = QStringLiteral("15");

// A code as an exact key segment, so a range on it does not take longer codes.
QString Exact(const QString &code)
{
    // "ASP" gets seven trailing spaces. The last argument also cuts a code longer than ten
    // characters to the key's width.
    return code.leftJustified(CodeWidth, u' ', true);
}

// Moves every row of the table's current range to the new value of the field, one post per
// row, reading the range from its first row again after each. A row that will not leave the
// range stops the move instead of being met again and again.
void MoveRange(TTable &table, const QString &fieldName, const QString &newCode)
{
    qint64 last = 0;
    for (;;) {
        // A posted row drops out of the range because its key changed, so the next one is now
        // first. With records 4 and 9 in the range, 4 is changed, then 9 is met, then the range is
        // empty.
        table.First();
        if (table.Eof() || !table.HasRecord())
            return;
        if (table.RecNo() == last)
            throw EDatabaseError(QStringLiteral("Record %1 of %2 could not be changed.")
                                     .arg(last)
                                     .arg(table.TableName()));
        last = table.RecNo();
        table.Edit();
        table.FieldByName(fieldName).SetAsString(newCode);
        table.Post();
    }
}

void MoveClone(TTable &shared, const QString &tag, const QVariantList &key,
               const QString &fieldName, const QString &newCode)
{
    // The field must belong to the index named by the tag, or the rows would stay in the range and
    // MoveRange would throw. With the filter off, rows it would hide are moved too.
    TTable table;
    CloneTableSettings(table, shared);
    table.SetFiltered(false);
    table.SetIndexName(tag);
    table.Open();
    table.SetRange(key, key);
    MoveRange(table, fieldName, newCode);
}

} // namespace

TMedicationRename::TOutcome TMedicationRename::Run(const QString &oldCode, const QString &newCode,
                                                   const TMedicationRow &row)
{
    m_detail.clear();
    TFileForm &files = PracticeData();
    {
        // Checked before a single row changes, so a taken code leaves every table as it was.
        TTable lookup;
        CloneTableSettings(lookup, *files.Lookup);
        lookup.SetFiltered(false);
        lookup.SetIndexName(QStringLiteral("KEY"));
        lookup.Open();
        if (lookup.FindKey({MedicationType, Exact(newCode)}))
            return TOutcome::NewCodeInUse;
    }

    TTable &medication = *files.Medication;
    const bool wasOpen = medication.Active();
    // Every way out after this point goes through here, so the table ends up shared again, and
    // open just when it was open before. It has to be closed first for the change of mode to take
    // effect at the next Open.
    const auto reopenShared = [&] {
        if (medication.Active())
            medication.Close();
        medication.SetExclusive(false);
        if (wasOpen)
            medication.Open();
    };
    if (wasOpen)
        medication.Close();
    medication.SetExclusive(true);
    try {
        medication.Open();
    } catch (const EDatabaseError &) {
        reopenShared();
        m_detail = TableCaption(medication);
        return TOutcome::NotExclusive;
    }

    try {
        medication.SetIndexName(QStringLiteral("MED_CODE"));
        medication.SetRange({Exact(oldCode)}, {Exact(oldCode)});
        MoveRange(medication, QStringLiteral("MED_CODE"), newCode);
        medication.CancelRange();
    } catch (const EDatabaseError &error) {
        // A failed post can leave the row in edit state; the half-made change is dropped before
        // the table is closed.
        if (medication.State() != TDataSetState::Browse)
            medication.Cancel();
        reopenShared();
        // The move switched the index to MED_CODE, so it is set to PATIENT here and after success.
        // The failed exclusive open needs no such step, as it comes before the switch.
        medication.SetIndexName(QStringLiteral("PATIENT"));
        m_detail = error.Message();
        return TOutcome::Stopped;
    }
    reopenShared();
    medication.SetIndexName(QStringLiteral("PATIENT"));

    try {
        MoveClone(*files.Code, QStringLiteral("MED_CODE1"), {Exact(oldCode)},
                  QStringLiteral("MED_CODE"), newCode);
        // TYPE leads this key, so just the formulations under the old code move; the medication's
        // own row, of type 14, is left for the last step.
        MoveClone(*files.Lookup, QStringLiteral("KEY"), {FormulationType, Exact(oldCode)},
                  QStringLiteral("CODE"), newCode);

        // The medication's own row last: until here the new code is free, so the rename
        // can be run again.
        TTable &lookup = *files.Lookup;
        if (!lookup.Active())
            lookup.Open();
        if (lookup.State() != TDataSetState::Browse)
            lookup.Cancel();
        lookup.SetIndexName(QStringLiteral("KEY"));
        lookup.SetRange({MedicationType}, {MedicationType});
        // Found by record number, as noted when the dialog opened. If the row is gone, the error
        // ends the run as Stopped, with the other tables already moved.
        if (!GotoRecordNumber(lookup, row.LookupRecNo))
            throw EDatabaseError(QStringLiteral("Medication code ") + oldCode
                                 + QStringLiteral(" is no longer on file."));
        lookup.Edit();
        try {
            lookup.FieldByName(QStringLiteral("TYPE")).SetAsString(MedicationType);
            lookup.FieldByName(QStringLiteral("CODE")).SetAsString(newCode);
            lookup.FieldByName(QStringLiteral("DESC1")).SetAsString(row.Description.trimmed());
            lookup.FieldByName(QStringLiteral("DESC2")).SetAsString(row.BillingCode.trimmed());
            lookup.FieldByName(QStringLiteral("SHOWNR")).SetAsBoolean(row.ShowNotRecorded);
            lookup.Post();
        } catch (...) {
            // Leaves the shared table out of edit state whatever was thrown. The outer handler
            // then turns a database error into Stopped; other exceptions reach the caller.
            lookup.Cancel();
            throw;
        }
    } catch (const EDatabaseError &error) {
        m_detail = error.Message();
        return TOutcome::Stopped;
    }
    return TOutcome::Renamed;
}
