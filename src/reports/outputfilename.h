#pragma once

#include <QString>

// The file a report, claim or statement run writes for a name stored in a template
// ("FILE=") or typed in "Electronic File Creation". Stored names come from systems whose
// folders were written with "\" and began with a drive: "\" separates folders, a leading
// drive is dropped and the rest is taken in the practice's data folder, as is every name
// that is not an absolute path; an absolute path is kept. Empty for an empty name.
QString ResolveOutputFileName(const QString &name);
