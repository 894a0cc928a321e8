#pragma once

#include <QByteArray>
#include <QString>

// Files that hold a secret (a data key, a practice's mail key) are readable and writable by
// their owner alone (mode 0600) from their first byte on: never written first and closed
// down afterwards.

// For a file another writer fills (the program's settings): makes it, empty and of mode
// 0600, when it is missing, or brings an existing one down to that mode, its folder made
// where needed. The writer must keep a file's mode, as QSettings and QSaveFile do. False
// when the file could not be made so.
bool RestrictFileToOwner(const QString &path);

enum class TPrivateFileResult { Written, Exists, Failed };

// Who may read a private file besides its owner. A secret the whole practice shares (the mail
// key) sits beside the data file and is shared as it is: with the owner's group, so that
// workstations running as different users of that group all read it.
enum class TPrivateFileReaders { Owner, OwnerAndGroup };

// Writes a new file of mode 0600 (0660 for OwnerAndGroup) holding bytes, whole or not at all:
// it appears under its name only once complete, so a reader never meets half a secret. Exists
// when the file was there already (another writer came first; it is left as it is).
TPrivateFileResult CreatePrivateFile(const QString &path, const QByteArray &bytes,
                                     TPrivateFileReaders readers = TPrivateFileReaders::Owner);
