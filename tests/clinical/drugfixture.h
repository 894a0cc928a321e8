#pragma once

#include "../data/practicefixture.h"

#include "clinical/druginteractions.h"
#include "data/engine/database.h"
#include "data/engine/table.h"

#include <QDir>
#include <QTemporaryDir>

// A small interaction database of the project's own, in the layout of the licensed tables
// (their fields and tags, with invented drug names and texts), written into the folder the
// program reads them from.
//
// Classes: ZETA BLOCKERS (Zetalin, generic zetaprolol), QUINOFEN (the sees brand Quinofen),
// ALPHA CLASS and BETA CLASS (both in Mixtra), PLAIN CLASS (Plainol). Interacting pairs as
// stored: (QUINOFEN, ZETA BLOCKERS) and (ALPHA CLASS, BETA CLASS).
class TDrugFixture
{
public:
    // Points the program folder at a folder of the fixture's own.
    TDrugFixture() { ProgramFolder = m_folder.path() + u'/'; }

    // Writes the tables, encrypted with the key (plain without one), leaving out those
    // named in without.
    void Write(const QByteArray &key = DataTablePassword(), const QStringList &without = {})
    {
        QDir().mkpath(TDrugDatabase::Folder());
        TConnectionParams params;
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = TDrugDatabase::Folder();
        params.Key = key;
        TDatabase db(params);
        const auto create = [&](const QString &name, const QString &fields,
                                const TIndexDefs &tags, const QList<QStringList> &rows) {
            if (without.contains(name))
                return;
            db.CreateTable(name, fields, tags);
            TTable table(&db);
            table.SetTableName(name);
            table.Open();
            for (const QStringList &row : rows) {
                table.Append();
                for (int i = 0; i < row.size(); ++i)
                    table.Fields(i).SetAsString(row.at(i));
                table.Post();
            }
        };
        create(QStringLiteral("brands"),
               QStringLiteral("BRAND,Char,40;GENERIC,Char,40;DRUG,Char,120"),
               {{QStringLiteral("BRAND"), QStringLiteral("BRAND")},
                {QStringLiteral("GENERIC"), QStringLiteral("GENERIC")}},
               {{"Zetalin", "zetaprolol", "ZETA BLOCKERS"},
                {"Mixtra", "mixtrazine", "Alpha Class; Beta Class"},
                {"Plainol", "plainolate", "PLAIN CLASS;"}});
        create(QStringLiteral("sees"),
               QStringLiteral("DRUG,Char,120;BRAND,Char,40;GENERIC,Char,40"),
               {{QStringLiteral("DRUG"), QStringLiteral("DRUG")},
                {QStringLiteral("BRAND"), QStringLiteral("BRAND")},
                {QStringLiteral("GENERIC"), QStringLiteral("GENERIC")}},
               {{"QUINOFEN", "Quinofen", "quinofenic acid"}});
        create(QStringLiteral("drugs1"), QStringLiteral("DRUG1,Char,60;DRUG2,Char,60"),
               {{QStringLiteral("KEY"), QStringLiteral("DRUG1;DRUG2")}},
               {{"QUINOFEN", "ZETA BLOCKERS"}, {"ALPHA CLASS", "BETA CLASS"}});
        create(QStringLiteral("drugs2"),
               QStringLiteral("DRUG1,Char,60;DRUG2,Char,60;EFFECT,Memo;COMMENT,Memo;"
                              "REFERENCE,Memo"),
               {{QStringLiteral("KEY"), QStringLiteral("DRUG1;DRUG2")}},
               {{"QUINOFEN", "ZETA BLOCKERS", "Quinofen slows the clearing of zeta blockers.",
                 "Watch the pulse.", "Invented Journal 1 (2001)"},
                {"ALPHA CLASS", "BETA CLASS", "Alpha and beta agents cancel out.",
                 "Space the doses.", "Invented Journal 2 (2002)"},
                // A longer second class that a prefix search would take in.
                {"QUINOFEN", "ZETA BLOCKERS EXTENDED", "Not this pair.", "", ""}});
    }

private:
    QTemporaryDir m_folder;
};
