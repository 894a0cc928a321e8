#pragma once

#include "data/engine/fielddef.h"

#include <QString>

class TTable;

// The page tables "report00" to "report99" in which preview and text-file runs keep their
// items. Several report forms of one program and of several workstations share the data
// root; each takes a name that nobody else holds.

// The fields of a page table, in their stored order.
TFieldDefs PageTableFields();
// The longest text an item keeps (the longest text a report prints).
constexpr int PageTableTextLength = 255;

// Creates the first free page table on the table component's database (which the caller
// set) and opens it exclusively in the order of its PAGE tag. A name is free when no
// report form of this program holds it and no other workstation holds its table lock; a
// table left under a free name (by a program that stopped) is deleted and its name reused.
// The name's table lock is taken before the table is made, so two workstations never make
// or delete the same page table. Throws EDatabaseError when all hundred names are held.
void CreatePageTable(TTable &table);

// Closes the page table and deletes it; the name is free again. Nothing when the component
// holds no page table.
void RemovePageTable(TTable &table);
