#include "framework/systemroutines.h"

#include "data/engine/sqlitedriver.h"
#include "framework/messagedlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeDatabase>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <memory>

namespace {

// The default-application lists in the order the desktop reads them: the user's
// configuration before the system's, a desktop's own list before the common one.
QStringList MimeAppsLists()
{
    QStringList names;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                                     .toLower()
                                     .split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops)
        names << desktop + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");

    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders << QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList files;
    for (const QString &folder : std::as_const(folders)) {
        for (const QString &name : std::as_const(names))
            files << folder + u'/' + name;
    }
    return files;
}

// The desktop entries a list names as default for the MIME type, in its order.
QStringList DefaultEntries(const QString &listFile, const QString &mimeType)
{
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inDefaults = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inDefaults = line == u"[Default Applications]";
            continue;
        }
        if (!inDefaults)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed() == mimeType)
            return line.mid(equals + 1).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

QString InstalledDefaultEntry(const QStringList &listFiles, const QString &mimeType)
{
    for (const QString &listFile : listFiles) {
        const QStringList entries = DefaultEntries(listFile, mimeType);
        for (const QString &entry : entries) {
            const QString id = entry.trimmed();
            if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id).isEmpty())
                return id;
        }
    }
    return {};
}

void ReportPrintError()
{
    TranslatedMessageDlg(QStringLiteral("Error Printing text."), mtError, mbOK);
}

} // namespace

QString GetWindowsFolder()
{
    return {};
}

QString GetTempFolder()
{
    return QDir::tempPath() + u'/';
}

QString GetAssociatedProgram(const QString &fileName)
{
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    const QStringList listFiles = MimeAppsLists();
    QStringList types{type.name()};
    types << type.allAncestors();
    for (const QString &name : std::as_const(types)) {
        const QString entry = InstalledDefaultEntry(listFiles, name);
        if (!entry.isEmpty())
            return entry;
    }
    return {};
}

namespace {

// Why a stored document must not be handed to the desktop, empty when it may: it is opened
// only as a regular file, by its canonical path, that nothing would run: no execute
// permission, and no program, script or desktop launcher by its content (its name does not
// count, and the desktop would run a launcher whatever its name). Never a file the data
// engine holds, asked before anything reads it: reading it here would drop the engine's
// locks on it, and other workstations would then take this one for gone.
QString DocumentOpenRefusal(const QString &fileName)
{
    if (TSqliteDriver::HoldsFile(fileName))
        return QStringLiteral("The document ") + fileName
               + QStringLiteral(" is one of the files that hold the practice's data and is not "
                                "opened. Check where the document is stored.");
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    if (fileName.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return QStringLiteral("The document ") + fileName + QStringLiteral(" was not found.");
    const QString refused = QStringLiteral("The document ") + fileName
                            + QStringLiteral(" is a program or script and is not opened.");
    const QFileInfo target(canonical);
    if (target.permissions()
        & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther))
        return refused;
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray head = file.read(4096);
    file.close();
    // Interpreter lines, native programs of either desktop, launchers.
    if (head.startsWith("#!") || head.startsWith("\x7F" "ELF") || head.startsWith("MZ")
        || head.trimmed().startsWith("[Desktop Entry]"))
        return refused;
    const QMimeType type = QMimeDatabase().mimeTypeForData(head);
    for (const char *kind :
         {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
          "application/x-desktop", "application/x-msdownload", "application/x-ms-dos-executable",
          "application/x-executable-script", "text/x-python", "application/x-perl",
          "application/javascript", "application/x-java-archive", "application/x-ms-shortcut"})
        if (type.inherits(QLatin1String(kind)))
            return refused;
    return {};
}

} // namespace

bool OpenDocument(const QString &fileName)
{
    const QString refusal = DocumentOpenRefusal(fileName);
    if (!refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        return false;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).canonicalFilePath())))
        return true;
    // Nothing on this workstation opens the type: said, or the click would seem lost.
    TranslatedMessageDlg(QStringLiteral("No program on this computer opens the document ")
                             + fileName + u'.',
                         mtError, mbOK);
    return false;
}

bool StartProgram(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

void PrintStrings(const QStringList &lines, QPrinter *printer)
{
    if (lines.isEmpty())
        return;
    std::unique_ptr<QPrinter> defaultPrinter;
    if (!printer) {
        defaultPrinter = std::make_unique<QPrinter>();
        printer = defaultPrinter.get();
    }
    QPainter painter;
    if (!painter.begin(printer)) {
        ReportPrintError();
        return;
    }
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    int y = 0;
    for (const QString &line : lines) {
        if (y > 0 && y + lineHeight > page.height()) {
            if (!printer->newPage()) {
                painter.end();
                ReportPrintError();
                return;
            }
            y = 0;
        }
        painter.drawText(QRect(0, y, page.width(), lineHeight),
                         Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs, line);
        y += lineHeight;
    }
    if (!painter.end())
        ReportPrintError();
}

QByteArray ReadFileToString(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileReadError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const qint64 size = file.size();
    QByteArray content = file.readAll();
    // A file read short (an input error, or one cut while being read) is not handed on.
    if (file.error() != QFileDevice::NoError || (!file.isSequential() && content.size() < size))
        throw EFileReadError(QStringLiteral("Cannot read file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return content;
}
