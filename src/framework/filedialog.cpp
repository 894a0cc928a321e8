#include "framework/filedialog.h"

#include "framework/dialogseam.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

class TNameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(info.isRoot() ? Drive : Folder);
        if (!info.isFile())
            return QFileIconProvider::icon(File);
        const QMimeType mime = ByName(info);
        QIcon themed;
        if (!mime.isDefault())
            themed = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo &info) const override
    {
        // Not a regular file (a folder, a drive, a device or a pipe): Qt reads nothing.
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = ByName(info);
        if (!mime.isDefault() && !mime.comment().isEmpty())
            return mime.comment();
        return info.suffix().isEmpty() ? TFileDialog::tr("File")
                                       : TFileDialog::tr("%1 File").arg(info.suffix());
    }

private:
    static QMimeType ByName(const QFileInfo &info)
    {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

} // namespace

QAbstractFileIconProvider &NameOnlyIconProvider()
{
    // Never freed before the program ends: a dialog's model may ask it while it goes.
    static TNameOnlyIconProvider *provider = new TNameOnlyIconProvider;
    return *provider;
}

TFileDialog::TFileDialog(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter)
    : QFileDialog(parent, caption, folder, filter)
{
    // The folder's listing reaches the model through this thread's event loop, which tells
    // each file's type and icon as it arrives: set before the loop runs again, the provider
    // answers for every file.
    setOption(DontUseNativeDialog);
    setIconProvider(&NameOnlyIconProvider());
}

QString TFileDialog::ChosenFile() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

QString ChooseFileToOpen(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter)
{
    TFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ExecModalDialog(dialog) == QDialog::Accepted ? dialog.ChosenFile() : QString();
}

QString ChooseFileToSave(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter)
{
    TFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return ExecModalDialog(dialog) == QDialog::Accepted ? dialog.ChosenFile() : QString();
}

QString BrowseForFolder(const QString &title, const QString &startFolder, QWidget *parent)
{
    TFileDialog dialog(parent, title, startFolder);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return ExecModalDialog(dialog) == QDialog::Accepted ? dialog.ChosenFile() : QString();
}
