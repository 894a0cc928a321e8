#pragma once

#include <QList>
#include <QString>

#include <optional>

// One direct claim module of the catalogue: its claim template (FORM) and its
// transmission script (SCRIPT, data for TModuleScript).
struct TCatalogueModule
{
    QString Code;
    QString Desc;
    int Version = 0;
    QString Script;
    QString Form;
    QString Notes;
};

// The catalogue file shipped beside the program.
inline const QString ModuleCatalogueFile = QStringLiteral("modules.json");

// The modules of the catalogue (ProgramFolder + "modules.json"); none when the file is
// missing or unreadable. The claim run and the transmission both read it.
QList<TCatalogueModule> ModuleCatalogue();
// The catalogue module of the code (trimmed, any case).
std::optional<TCatalogueModule> FindCatalogueModule(const QString &code);

// Adds a RegisteredModules row (CODE, DESC, VER) for every catalogue module the practice
// has not registered yet.
void RegisterCatalogueModules();

// Puts the practice's RegisteredModules table on the module of the code; false when it is
// not registered.
bool LocateRegisteredModule(const QString &code);
