#include "framework/filedialog.h"

#include "data/engine/sqlitedriver.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"

#include <QDir>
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

namespace {

// A file the engine holds is refused with a word: whoever asked would open it by name, and
// closing any descriptor of it drops SQLite's locks on it for the whole process.
bool RefuseEngineFile(const QStringList &files)
{
    for (const QString &file : files) {
        if (TSqliteDriver::HoldsFile(file)) {
            TranslatedMessageDlg(QStringLiteral("%1 belongs to the practice's data in use and "
                                                "cannot be chosen.")
                                     .arg(QDir::toNativeSeparators(file)),
                                 mtError, mbOK);
            return true;
        }
    }
    return false;
}

} // namespace

// The dialog a TFileDialog shows. Held to the program's own each time it is shown, whoever
// reached it since; a choice of a file the engine holds leaves it open.
class TFileDialogWindow : public QFileDialog
{
    Q_OBJECT

public:
    using QFileDialog::QFileDialog;

    void HoldToOwn()
    {
        // The folder's listing reaches the model through this thread's event loop, which
        // tells each file's type and icon as it arrives: set before the loop runs again, the
        // provider answers for every file.
        setOption(DontUseNativeDialog, true);
        if (iconProvider() != &NameOnlyIconProvider())
            setIconProvider(&NameOnlyIconProvider());
    }

    void setVisible(bool visible) override
    {
        if (visible)
            HoldToOwn();
        QFileDialog::setVisible(visible);
    }

    void accept() override
    {
        // Before Qt's own checks, which would first ask to replace the file.
        if (!RefuseEngineFile(selectedFiles()))
            QFileDialog::accept();
    }
};

TFileDialog::TFileDialog(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter)
    : m_window(new TFileDialogWindow(parent, caption, folder, filter))
{
    static_cast<TFileDialogWindow &>(*m_window).HoldToOwn();
}

TFileDialog::~TFileDialog()
{
    delete m_window;
}

void TFileDialog::setObjectName(const QString &name)
{
    m_window->setObjectName(name);
}

void TFileDialog::setFileMode(QFileDialog::FileMode mode)
{
    m_window->setFileMode(mode);
}

void TFileDialog::setAcceptMode(QFileDialog::AcceptMode mode)
{
    m_window->setAcceptMode(mode);
}

void TFileDialog::setOption(QFileDialog::Option option, bool on)
{
    m_window->setOption(option, on);
}

void TFileDialog::setDefaultSuffix(const QString &suffix)
{
    m_window->setDefaultSuffix(suffix);
}

void TFileDialog::setNameFilter(const QString &filter)
{
    m_window->setNameFilter(filter);
}

void TFileDialog::setNameFilters(const QStringList &filters)
{
    m_window->setNameFilters(filters);
}

void TFileDialog::setDirectory(const QString &folder)
{
    m_window->setDirectory(folder);
}

void TFileDialog::selectFile(const QString &file)
{
    m_window->selectFile(file);
}

QStringList TFileDialog::selectedFiles() const
{
    return m_window ? m_window->selectedFiles() : QStringList();
}

QString TFileDialog::ChosenFile() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

int ExecModalDialog(TFileDialog &dialog)
{
    if (!dialog.m_window)
        return QDialog::Rejected;
    auto &window = static_cast<TFileDialogWindow &>(*dialog.m_window);
    window.HoldToOwn();
    const int result = ExecModalDialog(static_cast<QDialog &>(window));
    if (result != QDialog::Accepted)
        return result;
    // A choice made past the dialog's own accept (a test's answer), or a file that became a
    // link to an engine file since, is refused here.
    if (!dialog.m_window || RefuseEngineFile(window.selectedFiles())) {
        if (dialog.m_window)
            window.setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return result;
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

#include "filedialog.moc"
