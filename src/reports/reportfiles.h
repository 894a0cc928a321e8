#pragma once

#include <QString>
#include <QStringList>

class TTable;

// The report "file" names the column-report designer offers, in their order.
const QStringList &ReportFileNames();
// The names, without those ending in a digit when the flag is set (the primary-file
// list: the numbered names are views of another file).
QStringList ReportFileList(bool withoutNumbered);

// The data-module table behind a report file name (trimmed and upper-cased, compared
// exactly); null for a name it does not know, and for the appointment book's and the
// main window's tables while their windows have not set them.
TTable *ReportFileTable(const QString &name);
