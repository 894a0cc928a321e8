#pragma once

#include "data/referencetableloader.h"

#include <QDir>
#include <QFile>
#include <QString>

// The public CDC growth-chart files the tests read; they live beside the repository and are
// never part of it.
inline QString CdcFolder()
{
    return QStringLiteral(QUIL_CDC_DIR);
}

inline bool HaveCdcFiles()
{
    for (const QString &name : TReferenceTableLoader::GrowthFileNames())
        if (!QFile::exists(CdcFolder() + u'/' + name))
            return false;
    return true;
}

inline QString NoCdcFiles()
{
    return QStringLiteral("the CDC growth files are not in ") + CdcFolder();
}

// Copies the six files into the practice's reference folder.
inline bool InstallCdcFiles(const QString &dataRoot)
{
    const QString folder = dataRoot + QStringLiteral("reference/");
    QDir().mkpath(folder);
    for (const QString &name : TReferenceTableLoader::GrowthFileNames())
        if (!QFile::copy(CdcFolder() + u'/' + name, folder + name))
            return false;
    return true;
}
