#pragma once

#include <QString>

#include <functional>

class QComboBox;
class QWidget;
class TTable;

// Re-reads, in every MDI child in use, each open table of that exact table name that is
// browsing, with the grids over it. Called after a window changed a table that other open
// windows show.
void RefreshTableViews(const QString &tableName);

// Switches the data sources of a window off or on: its grid models (TTableModel) and
// field binders (TFieldBinder). While off, grids are not told of each record a long loop
// moves or posts; switched on, they read their tables again and the bound controls show
// the current record.
void SetDataSourcesEnabled(QWidget *window, bool on);

// The table that answers a report file word of the print-template language, nullptr when
// none does.
using TReportTableResolver = std::function<TTable *(const QString &word)>;

// Fills a drop-down list with the field names of the table the word names, in field
// order, and selects the given field when there is one. A closed table is opened for it
// and closed again; when it cannot be opened the list is left empty and editable. The
// word is answered by FindReportFileTable unless another resolver is given.
void FillFieldList(QComboBox *list, const QString &word, const QString &field,
                   const TReportTableResolver &resolveTable = {});
