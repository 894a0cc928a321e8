#include "platform/privatetempfolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

QString PrivateTempFolder()
{
    // Destroyed at program end, which removes the folder and what it holds.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid() || !QDir(folder->path()).exists())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                 + QStringLiteral("/quillomar-XXXXXX"));
    if (!folder->isValid())
        return QString();
    return folder->path() + u'/';
}
