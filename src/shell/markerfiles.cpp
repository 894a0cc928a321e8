/*
 * Looks up marker files, with an empty folder counting as no marker.
 */
#include "shell/markerfiles.h"

#include "data/tableservices.h"

bool MarkerFileExists(const QString &folder, const QString &fileName)
{
    return !folder.isEmpty() && FileExistsAnyCase(folder, fileName);
}
