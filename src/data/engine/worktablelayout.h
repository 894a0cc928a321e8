#pragma once

#include <QString>

class TDatabase;

// Drops the layout stamp of a work table gone from under its name (renamed into another's
// place) that no other connection ever opened: no kept layout waits on it, and a run that
// makes such tables would otherwise leave a row for each behind. Runs in the caller's
// transaction.
void ForgetWorkTableLayout(TDatabase &db, const QString &tableName);
