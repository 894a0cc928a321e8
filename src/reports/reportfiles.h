#pragma once

#include <QString>
#include <QStringList>

class TTable;

// The report "file" names the column-report designer offers, in their order.
const QStringList &ReportFileNames();
// The names, without those ending in a digit when the flag is set (the primary-file
// list: the numbered names are views of another file).
QStringList ReportFileList(bool withoutNumbered);

// The file names of the custom form designer, an empty entry first: unlike the column
// reports it keeps the numbered names and offers a few files of its own.
const QStringList &FormFileNames();

// The data-module table behind a report file name (trimmed and upper-cased, compared
// exactly); null for a name it does not know, and for the appointment book's and the
// main window's tables while their windows have not set them.
TTable *ReportFileTable(const QString &name);
