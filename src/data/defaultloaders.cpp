/*
 * Merges shipped lists of medications, formulations and adjustment codes into the practice's
 * lookup tables. Each load opens its own cursor on the shared table, then a transaction, and finds
 * every row by key, so running it again updates rows instead of doubling them. The cursor is
 * declared before the transaction and so is destroyed after it: the shared table is refreshed only
 * once the transaction has ended. The medication update runs the setup import first and the drug
 * list second, and that order decides which medications get formulations.
 */
#include "data/defaultloaders.h"

#include "data/defaultdatafile.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"

#include <QFile>
#include <QTextStream>

namespace {

const QString MedicationType = QStringLiteral("14");
const QString FormulationType = QStringLiteral("15");

int Ask(TFileForm &data, const QString &question)
{
    return data.Host()->ShowMessage(question, THostMessageKind::Confirmation,
                                    THostButton::OK | THostButton::Cancel);
}

void Tell(TFileForm &data, const QString &text, THostMessageKind kind)
{
    data.Host()->ShowMessage(text, kind, THostButton::OK);
}

void NotFound(TFileForm &data, const QString &fileName)
{
    // The folder and name are joined as plain text here and in the existence checks, so
    // ProgramFolder must end with a separator.
    Tell(data, ProgramFolder + fileName + QStringLiteral(" not found."), THostMessageKind::Error);
}

// A cursor of the loader's own on a practice table, so the shared table keeps its index,
// range and record; the shared one reads the new rows afterwards.
class TLoaderCursor
{
public:
    TLoaderCursor(TTable &shared, const char *index) : m_shared(shared), Table(shared.Database())
    {
        Table.SetTableName(shared.TableName());
        Table.SetIndexName(QLatin1String(index));
        Table.Open();
    }
    ~TLoaderCursor()
    {
        // A shared table in the middle of an edit or insert is not refreshed, which leaves its
        // unposted record alone.
        if (m_shared.Active() && m_shared.State() == TDataSetState::Browse)
            m_shared.Refresh();
    }

private:
    TTable &m_shared;

public:
    TTable Table;
};

// Finds the row with the key or starts a new one; true when it is new.
bool EditOrInsert(TTable &table, const QVariantList &key)
{
    if (table.FindKey(key)) {
        table.Edit();
        return false;
    }
    table.Append();
    return true;
}

void SetLookup(TTable &table, const QString &type, const QString &code, const QString &desc)
{
    table.FieldByName(QStringLiteral("TYPE")).SetAsString(type);
    table.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    table.FieldByName(QStringLiteral("DESC1")).SetAsString(desc);
}

} // namespace

// Goes through the setup rows for medications and, for each one new to the practice, searches the
// same rows again for formulations with its code. All of it is committed together, so an error
// partway does not reach the commit.
bool ImportSetupMedications(TFileForm &data)
{
    const QString fileName = QStringLiteral("setup30.json");
    if (!QFile::exists(ProgramFolder + fileName)) {
        NotFound(data, fileName);
        return false;
    }
    const TDefaultDataFile setup(fileName);
    TLoaderCursor lookup(*data.Lookup, "KEY");
    TTable &table = lookup.Table;
    TTransaction transaction(*data.Database());
    for (const QJsonObject &row : setup.Rows()) {
        if (TDefaultDataFile::Text(row, QStringLiteral("TYPE")) != MedicationType)
            continue;
        const QString code = TDefaultDataFile::Text(row, QStringLiteral("CODE"));
        const bool added = EditOrInsert(table, {MedicationType, code});
        SetLookup(table, MedicationType, code, TDefaultDataFile::Text(row, QStringLiteral("DESC1")));
        table.Post();
        // Formulations are appended without a key search, so this test is what keeps them from
        // doubling on a second run. It also covers a code listed twice in the file: the second
        // time the row is found and its formulations are not added again.
        if (!added)
            continue; // a medication the practice has keeps its own formulations
        for (const QJsonObject &form : setup.Rows()) {
            if (TDefaultDataFile::Text(form, QStringLiteral("TYPE")) != FormulationType
                || TDefaultDataFile::Text(form, QStringLiteral("CODE")) != code)
                continue;
            table.Append();
            SetLookup(table, FormulationType, code,
                      TDefaultDataFile::Text(form, QStringLiteral("DESC1")));
            table.Post();
        }
    }
    transaction.Commit();
    return true;
}

void UpdateMedicationList(TFileForm &data)
{
    if (Ask(data, QStringLiteral("Add new medications from the Quillomar drug database?"))
        != HostResultOk)
        return;
    // Must come before the drug list. Were the list loaded first, its codes would already be on
    // file and the import would add no formulations for them. The import has already told the user
    // when its file is missing.
    if (!ImportSetupMedications(data))
        return;
    const QString fileName = QStringLiteral("dlist.json");
    // The setup medications are already committed at this point and stay even when the drug list
    // is missing.
    if (!QFile::exists(ProgramFolder + fileName)) {
        NotFound(data, fileName);
        return;
    }
    const TDefaultDataFile drugs(fileName);
    {
        TLoaderCursor lookup(*data.Lookup, "KEY");
        TTable &table = lookup.Table;
        TTransaction transaction(*data.Database());
        for (const QJsonObject &row : drugs.Rows()) {
            const QString code = TDefaultDataFile::Text(row, QStringLiteral("CODE"));
            if (code.isEmpty())
                continue;
            // The result is not needed, as this list brings no formulations; a known code only
            // gets the list's description.
            EditOrInsert(table, {MedicationType, code});
            SetLookup(table, MedicationType, code,
                      TDefaultDataFile::Text(row, QStringLiteral("DESC1")));
            table.Post();
        }
        transaction.Commit();
    }
    Tell(data, QStringLiteral("Your medication list has been updated."),
         THostMessageKind::Information);
}

void UpdateAdjustmentCodes(TFileForm &data)
{
    if (Ask(data, QStringLiteral("Update adjustment reason codes?")) != HostResultOk)
        return;
    const QString fileName = ProgramFolder + QStringLiteral("cascodes.txt");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Tell(data, fileName + QStringLiteral(" not found."), THostMessageKind::Error);
        return;
    }
    {
        TLoaderCursor codes(*data.AdjustmentLookup, "KEY");
        TTable &table = codes.Table;
        TTransaction transaction(*data.Database());
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.trimmed().isEmpty())
                continue;
            // Only the first comma separates, so a description may hold commas: "A1,Late, no
            // notice" gives code "A1" and description "Late, no notice". A line without a comma is
            // all code, and its empty description replaces the one on file.
            const qsizetype comma = line.indexOf(u',');
            const QString code = (comma < 0 ? line : line.left(comma)).trimmed();
            const QString desc = comma < 0 ? QString() : line.mid(comma + 1).trimmed();
            if (code.isEmpty())
                continue;
            // When a code appears twice in the file, the later line's description wins.
            EditOrInsert(table, {code});
            table.FieldByName(QStringLiteral("CODE")).SetAsString(code);
            table.FieldByName(QStringLiteral("DESC1")).SetAsString(desc);
            table.Post();
        }
        transaction.Commit();
    }
    Tell(data, QStringLiteral("Your adjustment code list has been updated."),
         THostMessageKind::Information);
}
