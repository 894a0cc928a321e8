#pragma once

#include "data/engine/database.h"

#include <QString>

// Table n's fields as the engine creates them. Where a layout names a field
// twice, only its first entry becomes a column.
TFieldDefs TableFieldDefs(int n);

// Creates table n under the given name with the fields of the dictionary.
void CreateTableFile(TDatabase &db, const QString &tableName, int n);

// The schema check of one table: creates it when it is missing and adds its
// index tags when it has none. A table that exists keeps its columns and rows.
// With tolerant set an error while adding a tag is swallowed and the remaining
// tags of the table are skipped; otherwise it goes to the caller. Stored, when given, is
// what TDatabase::AllIndexDefs read for a check of many tables: a table it lists with tags
// (or the practice record) is complete without asking the database again. Built says when
// the engine indexes of a table made here are built (a work table: when renamed into place).
void CreateTableIndexes(TDatabase &db, const QString &tableName, int n, bool tolerant,
                        const QHash<QString, TIndexDefs> *stored = nullptr,
                        TTagIndexes built = TTagIndexes::WithTable);

// Writes a zero at offset 28 of a dBase file's header (the flag that announces
// a production index) and deletes its .mdx and .cdx companions; does nothing
// when the file cannot be opened.
void ClearProductionIndexFlag(const QString &fileName);
