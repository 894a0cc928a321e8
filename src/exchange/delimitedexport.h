#pragma once

#include <QString>

class TTable;

// Writes every row of a table, in its current order, range and filter, as comma-separated
// text with a header line of the written field names; the import reads it back. Memo and
// picture fields are left out. Text values are quoted with any quote inside doubled; dates
// are in the short date format (an empty date writes nothing), logical values True or
// False and numbers with a "." whatever the locale. The table is given back its open state;
// its cursor is left after the last row. A file that cannot be written throws
// EDatabaseError with the file system's text.
void ExportDelimitedText(TTable &table, const QString &path);

// The value quoted for comma-separated text: between double quotes, a quote inside doubled.
QString CsvQuote(const QString &value);
