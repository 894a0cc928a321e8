/*
 * Turns the rows of the catalogue file into module records and brings the practice's
 * RegisteredModules table up to them. Nothing is cached: a lookup by code and a registration run
 * each read the file again through ModuleCatalogue. Codes are compared in upper case throughout.
 * Registration works on a table object of its own, while LocateRegisteredModule moves the shared
 * one.
 */
#include "claims/modulecatalogue.h"

#include "data/defaultdatafile.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

#include <QJsonObject>

QList<TCatalogueModule> ModuleCatalogue()
{
    QList<TCatalogueModule> modules;
    try {
        const TDefaultDataFile file(ModuleCatalogueFile);
        for (const QJsonObject &row : file.Rows()) {
            TCatalogueModule module;
            // Upper case here is what lets FindCatalogueModule and the key search in
            // RegisterCatalogueModules compare codes exactly.
            module.Code = TDefaultDataFile::Text(row, QStringLiteral("CODE")).toUpper();
            module.Desc = TDefaultDataFile::Text(row, QStringLiteral("DESC"));
            module.Version = row.value(QStringLiteral("VERSION")).toInt();
            module.Script = row.value(QStringLiteral("SCRIPT")).toString();
            module.Form = row.value(QStringLiteral("FORM")).toString();
            module.Notes = row.value(QStringLiteral("NOTES")).toString();
            if (!module.Code.isEmpty())
                modules << module;
        }
    } catch (const EDefaultDataError &) {
        // No catalogue: no module can be used, which the callers say in their own words.
    }
    return modules;
}

std::optional<TCatalogueModule> FindCatalogueModule(const QString &code)
{
    const QString wanted = code.trimmed().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const TCatalogueModule &module : ModuleCatalogue())
        if (module.Code == wanted)
            return module;
    return std::nullopt;
}

void RegisterCatalogueModules()
{
    // A separate table object, so the index and the appended rows do not move the cursor of the
    // shared RegisteredModules.
    TTable registered;
    CloneTableSettings(registered, *FileForm->RegisteredModules);
    registered.SetIndexName(QStringLiteral("CODE"));
    registered.Open();
    for (const TCatalogueModule &module : ModuleCatalogue()) {
        // A row already there is left as it is, even when the catalogue has another DESC or
        // VERSION for the code.
        if (registered.FindKey({module.Code}))
            continue;
        registered.Append();
        registered.FieldByName(QStringLiteral("CODE")).SetAsString(module.Code);
        registered.FieldByName(QStringLiteral("DESC")).SetAsString(module.Desc);
        registered.FieldByName(QStringLiteral("VER")).SetValue(module.Version);
        registered.Post();
    }
}

bool LocateRegisteredModule(const QString &code)
{
    // The shared table itself is moved on purpose: its current row is how the choice reaches the
    // caller.
    TTable &registered = *FileForm->RegisteredModules;
    if (!registered.Active())
        registered.Open();
    return registered.Locate(QStringLiteral("CODE"), {code.trimmed().toUpper()});
}
