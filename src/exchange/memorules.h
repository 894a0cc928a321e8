#pragma once

#include <QString>

class TTable;

// Memos of the memo pad (PilotMemos): per employee and category, with the marks the
// handheld synchronisation reads (PILOT_ID its identifier, PILOT_STAT 1 changed here and
// 2 deleted here).
enum class TMemoSave { Saved, Marked, Deleted, InvalidEmployee };

// The close check of the memo editor on a row in edit or insert: the employee must exist;
// an emptied memo is deleted when it never went to the handheld, else marked deleted; any
// other is saved with its first line as description.
TMemoSave SaveMemo(TTable &memos, const QString &employee, const QString &category,
                   const QString &notes);

// The editor's delete: a synchronised memo is marked deleted, any other removed.
void DeleteMemo(TTable &memos);

// Whether a memo row belongs in the list for the filter texts: its employee begins with the
// employee text, its category (case ignored) with the category text, and it is not marked
// deleted.
bool MemoInRange(TTable &memos, const QString &employee, const QString &category);
