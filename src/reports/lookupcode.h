#pragma once

#include <QString>

#include <functional>

class TTable;

// The "LookupCode(" item of print and claim templates: the text from position up to the
// next "," must read ("TABLE|KEY|FIELD") or ("TABLE|WORD:FIELD|FIELD"); the key, or the
// text of a field of the table a word names, is looked up in the table named first (by its
// EMPLOYEE, INVOICE or else CODE order) and the text of the field of the row found is the
// value. The looked-up table keeps its order and record. position moves to the ",".
// keySource names the table of a key field when it stands on a record (else null); table
// names the table looked in. A text that does not match, or a table, order or field that
// is not there, gives nothing.
QString LookupCodeText(const QString &line, int &position,
                       const std::function<TTable *(const QString &word)> &keySource,
                       const std::function<TTable *(const QString &word)> &table);
