/*
 * Exchanges claim files with a clearinghouse through a shared folder instead of a call. Upload
 * copies a file in, Download moves the answers out, and both first have FolderError check the
 * folder. Failures come back as texts, and Show reports the steps to the terminal view.
 */
#include "platform/claimtransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString FolderKey = QStringLiteral("DirectModules/ExchangeFolder");

QSettings WorkstationSettings()
{
    return QSettings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
}

} // namespace

TFolderTransport::TFolderTransport(const QString &folder) : m_folder(folder.trimmed()) {}

QString TFolderTransport::ConfiguredFolder()
{
    return WorkstationSettings().value(FolderKey).toString().trimmed();
}

void TFolderTransport::SetConfiguredFolder(const QString &folder)
{
    WorkstationSettings().setValue(FolderKey, folder.trimmed());
}

// Also creates the folder, with missing parents, so an error about a set folder means that it
// could not be made.
QString TFolderTransport::FolderError() const
{
    if (m_folder.isEmpty())
        return QStringLiteral("No exchange folder is set for direct claim modules.");
    if (!QDir(m_folder).exists() && !QDir().mkpath(m_folder))
        return QStringLiteral("Could not create ") + QDir::toNativeSeparators(m_folder);
    return QString();
}

QString TFolderTransport::Send(const QString &text)
{
    Show(QStringLiteral("> ") + text);
    return QString();
}

QString TFolderTransport::Wait(const QString &text, int seconds)
{
    Show(QStringLiteral("< ") + text + QStringLiteral(" (") + QString::number(seconds)
         + QStringLiteral(" s)"));
    return QString();
}

QString TFolderTransport::Upload(const QString &filePath)
{
    if (const QString error = FolderError(); !error.isEmpty())
        return error;
    const QString name = QFileInfo(filePath).fileName();
    const QString target = QDir(m_folder).filePath(name);
    // The upload client may not have taken the last file of the name yet; the new one
    // holds the same claims and more.
    if (QFile::exists(target) && !QFile::remove(target))
        return QStringLiteral("Could not replace ") + QDir::toNativeSeparators(target);
    if (!QFile::copy(filePath, target))
        return QStringLiteral("Could not copy ") + name;
    Show(QStringLiteral("upload ") + name);
    return QString();
}

QString TFolderTransport::Download(const QString &folder, QStringList &received)
{
    received.clear();
    if (const QString error = FolderError(); !error.isEmpty())
        return error;
    const QDir source(m_folder);
    // QDir matches name filters without regard to case unless told otherwise, so "A.RSP" is found
    // as well. Sorting by name fixes the order of received.
    const QStringList names =
        source.entryList({QStringLiteral("*.rsp")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        const QString target = QDir(folder).filePath(name);
        // QFile::copy does not overwrite, so an older file of the name has to go first.
        if (QFile::exists(target))
            QFile::remove(target);
        // The first failure ends the run; received then still names the answers already moved.
        if (!QFile::copy(source.filePath(name), target))
            return QStringLiteral("Could not copy ") + name;
        // The original is removed only after its copy succeeded, so a failed copy leaves the
        // answer in the exchange folder.
        QFile::remove(source.filePath(name));
        received << name;
        Show(QStringLiteral("download ") + name);
    }
    return QString();
}
