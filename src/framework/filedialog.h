#pragma once

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractFileIconProvider;
class QWidget;

// Every file and folder dialog of the program is a TFileDialog, shown through
// ExecModalDialog, so that tests answer it through TDialogRecorder (framework/dialogseam.h).
//
// Qt's own dialog tells a file's type, and picks its icon, by reading the file's first bytes:
// it opens and closes the file in this process, and closing any descriptor of a file drops
// every POSIX lock the process holds on it. Listing the data folder so dropped SQLite's locks
// on the open practice's database: another workstation then took itself for the last one,
// folded the write-ahead log into the file and deleted it, while this one went on writing
// into the deleted log. A TFileDialog is therefore never the desktop's (which reads files in
// this process too) and tells types and icons from the names alone. It is no QFileDialog to
// its callers, so none can take either away: the dialog it shows is its own, and is made
// non-native with the name-only icon provider again each time it is shown. A file the engine
// holds, which the caller would go on to open by name, is refused while the dialog is open,
// and the user chooses again.
class TFileDialog
{
    Q_DECLARE_TR_FUNCTIONS(TFileDialog)

public:
    // As QFileDialog's: folder may name a file in it to start with.
    explicit TFileDialog(QWidget *parent = nullptr, const QString &caption = QString(),
                         const QString &folder = QString(), const QString &filter = QString());
    ~TFileDialog();
    TFileDialog(const TFileDialog &) = delete;
    TFileDialog &operator=(const TFileDialog &) = delete;

    // As QFileDialog's. The options that keep the dialog the program's own hold whatever
    // setOption is given.
    void setObjectName(const QString &name);
    void setFileMode(QFileDialog::FileMode mode);
    void setAcceptMode(QFileDialog::AcceptMode mode);
    void setOption(QFileDialog::Option option, bool on = true);
    void setDefaultSuffix(const QString &suffix);
    void setNameFilter(const QString &filter);
    void setNameFilters(const QStringList &filters);
    void setDirectory(const QString &folder);
    void selectFile(const QString &file);
    QStringList selectedFiles() const;

    // The first file chosen, empty when none is.
    QString ChosenFile() const;

private:
    friend int ExecModalDialog(TFileDialog &dialog);

    // Owned; a QPointer, as the parent frees it if it goes first.
    QPointer<QFileDialog> m_window;
};

// Shows the file dialog modally through the dialog seam (framework/dialogseam.h) and returns
// its result. A choice of a file the data engine holds answers Rejected with a message.
int ExecModalDialog(TFileDialog &dialog);

// Tells a file's type and icon from its name, never from its contents.
QAbstractFileIconProvider &NameOnlyIconProvider();

// The file chosen to read, or to write, empty when the user cancels. filter as
// QFileDialog's ("Bitmaps (*.bmp);;All files (*)").
QString ChooseFileToOpen(QWidget *parent, const QString &caption = QString(),
                         const QString &folder = QString(), const QString &filter = QString());
QString ChooseFileToSave(QWidget *parent, const QString &caption = QString(),
                         const QString &folder = QString(), const QString &filter = QString());
