/*
 * Creates files with a fixed mode for content that others should not read. One path only prepares
 * a file, leaving any content in place, for a writer that comes later. The other writes the
 * complete content to a work file in the same folder, flushes it to disk and only then gives it
 * its final name. The work file is removed on failure as well as on success.
 */
#include "data/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

bool MakeFolderOf(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal may interrupt a write before any byte is out; that is retried, while any other
        // error or a write of 0 bytes ends the loop as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

} // namespace

bool RestrictFileToOwner(const QString &path)
{
    if (!MakeFolderOf(path))
        return false;
    const QByteArray name = QFile::encodeName(path);
    // Made with the mode it keeps, whatever the umask: open's mode can only take bits away.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, OwnerOnly);
    if (fd < 0)
        return false;
    // The mode given to open counts only for a new file, so an existing one is brought to 0600
    // here.
    const bool restricted = ::fchmod(fd, OwnerOnly) == 0;
    ::close(fd);
    return restricted;
}

TPrivateFileResult CreatePrivateFile(const QString &path, const QByteArray &bytes,
                                     TPrivateFileReaders readers)
{
    const mode_t mode = readers == TPrivateFileReaders::OwnerAndGroup
                            ? mode_t(OwnerOnly | S_IRGRP | S_IWGRP)
                            : OwnerOnly;
    if (!MakeFolderOf(path))
        return TPrivateFileResult::Failed;
    const QByteArray name = QFile::encodeName(path);
    // Spares the work when the name is taken already; the link below still decides if another
    // writer comes in between.
    if (::access(name.constData(), F_OK) == 0)
        return TPrivateFileResult::Exists;
    // A random name opened with O_EXCL keeps two writers off each other's work file, and the same
    // folder keeps the link within one file system.
    const QByteArray work = name + ".new"
                            + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd = ::open(work.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return TPrivateFileResult::Failed;
    // The umask may have cut the mode: 0660 under umask 022 opens as 0640, and fchmod restores it.
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes);
    ::close(fd);
    if (!written) {
        ::unlink(work.constData());
        return TPrivateFileResult::Failed;
    }
    // A link, unlike a rename, never replaces a file another writer put there meanwhile; a
    // shared folder that has no links gets the rename.
    TPrivateFileResult result = TPrivateFileResult::Written;
    if (::link(work.constData(), name.constData()) != 0) {
        // The name is checked besides errno because the rename that follows would replace a file
        // already there.
        if (errno == EEXIST || ::access(name.constData(), F_OK) == 0)
            result = TPrivateFileResult::Exists;
        else if (::rename(work.constData(), name.constData()) != 0)
            result = TPrivateFileResult::Failed;
    }
    ::unlink(work.constData());
    return result;
}
