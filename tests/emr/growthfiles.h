#pragma once

#include "cdcgrowthtable.h"
#include "data/engine/database.h"
#include "data/referencetableloader.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QString>

// The public CDC growth-chart LMS files the tests compare the shipped growth table with; they
// live beside the repository and are never part of it.
inline QString CdcFolder()
{
    return TestSharedPath("oracles/growth/cdc");
}

inline bool HaveCdcFiles()
{
    for (const QString &name : CdcGrowth::FileNames())
        if (!QFile::exists(CdcFolder() + u'/' + name))
            return false;
    return true;
}

inline QString NoCdcFiles()
{
    return QStringLiteral("the CDC growth files are not in ") + CdcFolder();
}

// A bare clone has no shared folder beside it and skips; where the folder is, the files
// belong in it and their absence fails.
#define QUIL_REQUIRE_CDC_FILES()                                                              \
    do {                                                                                      \
        if (!QDir(TestSharedPath("")).exists())                                               \
            QSKIP("no shared folder beside this clone");                                      \
        if (!HaveCdcFiles())                                                                  \
            QFAIL(qPrintable(NoCdcFiles()));                                                  \
    } while (false)

// The practice as one whose program folder lacked the growth table at every start.
inline void DropGrowthTable(TDatabase &db)
{
    if (db.TableExists(QStringLiteral("chart")))
        db.DeleteTable(QStringLiteral("chart"));
}

// The shipped table put back, as the next start does.
inline bool ReinstallGrowthTable(TDatabase &db)
{
    return TReferenceTableLoader(db, QString()).LoadGrowthTable();
}
