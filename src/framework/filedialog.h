#pragma once

#include <QFileDialog>
#include <QString>

class QAbstractFileIconProvider;
class QWidget;

// Every file and folder dialog of the program is a TFileDialog, shown through
// ExecModalDialog (framework/dialogseam.h), so that tests answer it through TDialogRecorder.
//
// Qt's own dialog tells a file's type, and picks its icon, by reading the file's first bytes:
// it opens and closes the file in this process, and closing any descriptor of a file drops
// every POSIX lock the process holds on it. Listing the data folder so dropped SQLite's locks
// on the open practice's database: another workstation then took itself for the last one,
// folded the write-ahead log into the file and deleted it, while this one went on writing
// into the deleted log. A TFileDialog is therefore never the desktop's (which reads files in
// this process too) and tells types and icons from the names alone; ExecModalDialog refuses
// a choice of a file the engine holds, which the program would go on to open by name.
class TFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    // As QFileDialog's: folder may name a file in it to start with.
    explicit TFileDialog(QWidget *parent = nullptr, const QString &caption = QString(),
                         const QString &folder = QString(), const QString &filter = QString());

    // The first file chosen, empty when none is.
    QString ChosenFile() const;
};

// Tells a file's type and icon from its name, never from its contents.
QAbstractFileIconProvider &NameOnlyIconProvider();

// The file chosen to read, or to write, empty when the user cancels. filter as
// QFileDialog's ("Bitmaps (*.bmp);;All files (*)").
QString ChooseFileToOpen(QWidget *parent, const QString &caption = QString(),
                         const QString &folder = QString(), const QString &filter = QString());
QString ChooseFileToSave(QWidget *parent, const QString &caption = QString(),
                         const QString &folder = QString(), const QString &filter = QString());
