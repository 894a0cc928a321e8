#pragma once

#include <functional>

class QObject;
class QTableView;
class TTable;
class TTableModel;

// The rows of identifiers a provider holds per insurance company (InsuranceID), as the
// file windows of providers and contacts list them under their record.

// Moves the table to the row the user picks in the grid. mayMove is asked first, once the
// pick is a different row: a window that is loading, or whose pending row cannot be
// posted, refuses. A failed move is shown. context owns the connection.
void FollowGridPicks(QObject *context, QTableView *grid, TTableModel *model,
                     std::function<bool()> mayMove);

// Asks "Delete insurance ID record?" and deletes the current row; a row not yet posted is
// only dropped. A failure is shown. Nothing happens without a row.
void DeleteInsuranceIdRow(TTable &table);
