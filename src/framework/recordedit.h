#pragma once

#include <QString>

class TFieldBinder;
class TTable;

// Puts the current record of a file window's table into edit; a record already in edit or
// insert stays as it is. False without a record, or when the edit is refused: the refusal
// given (the engine's own message when none is) has then been shown.
bool EditRecord(TTable &table, const QString &refusal = QString());

// Writes what the binder's controls hold and posts a record in edit or insert; true when
// there was nothing to post. A refused post has shown its reason (a before-post check
// shows its own and aborts) and leaves the row in edit.
bool PostBoundRecord(TTable &table, TFieldBinder &binder);
