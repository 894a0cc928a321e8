#pragma once

#include "statements/statementrun.h"

class TTable;

// The five filter rows of a statement, ledger or aging run ("&Filters").

// The source a file box text names: "Client", "Patient", "Billing", "Billing Detail",
// "Employee" or "Billing Code" (blanks and case ignored); None for anything else.
TFilterSource FilterTable(const QString &fileText);
// A row as the runs load it from a tab's controls: the field cut to 20 characters, the
// operator index (no choice is "equal to"), the value trimmed, upper-cased and cut to 20.
TStatementFilterRow LoadFilterRow(const QString &fileText, const QString &fieldText,
                                  int operatorIndex, const QString &valueText);
// The table a source stands for in the run as it is now; none for an inactive row.
TTable *FilterSourceTable(const TStatementRun &run, TFilterSource source);
// Whether every active row holds for the records the run's tables stand on. The values
// are compared in memory by the field's type; a field the table lacks throws the engine's
// field-not-found error.
bool RecordMatches(const TStatementRun &run);
bool RowMatches(const TStatementFilterRow &row, TTable &table);
