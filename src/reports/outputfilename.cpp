/*
 * Turns a stored or typed file name into a clean path on this system.
 */
#include "reports/outputfilename.h"

#include "data/globals.h"

#include <QDir>
#include <QRegularExpression>

QString ResolveOutputFileName(const QString &name)
{
    QString path = name.trimmed();
    path.remove(u'"');
    if (path.isEmpty())
        return {};
    path.replace(u'\\', u'/');
    // The pattern also takes the slashes after the drive: "C:\out\a.txt" becomes "out/a.txt". A
    // slash left in front would make the rest absolute and bypass the data folder.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/*"));
    const bool hadDrive = drive.match(path).hasMatch();
    if (hadDrive)
        path.remove(drive);
    if (!hadDrive && QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    QString root = DataRoot;
    if (root.isEmpty())
        root = QDir::currentPath();
    return QDir::cleanPath(QDir(root).filePath(path));
}
