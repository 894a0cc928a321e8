#pragma once

#include <QString>

// Per-machine choices are marker files whose presence alone counts. They were written by
// hand or by other systems in any mix of case, so a marker is found without regard to
// the case of its name even where the file system tells cases apart.
bool MarkerFileExists(const QString &folder, const QString &fileName);
