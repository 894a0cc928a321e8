#include "framework/systemroutines.h"

#include "framework/messagedlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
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

bool OpenDocument(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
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
