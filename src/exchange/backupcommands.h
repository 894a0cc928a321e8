#pragma once

#include <QString>

// The shell's backup, restore and signed-encounter copy commands, run by the actions the
// exchange library registers.
void RegisterBackupCommands();

// Opens the backup window in backup mode, modally.
void ShowBackupForm();
// The restore command after its table picker: the ticked tables from the archive.
void RestoreDataFiles();
// Copies the practice's signed-encounter archive (table 42) into location as the table
// file "VISITS.adt", asking before it replaces one; messages are shown here.
void CopySignedEncounters(const QString &location);

// Reopens the data module's working tables after a run that closed them; an error is kept in
// failure unless an earlier one is there already.
void ReopenWorkingTables(QString &failure);
