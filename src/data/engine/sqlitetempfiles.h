#pragma once

// Where SQLite's temporary files go: a sort too big for the page cache, the statement
// journal of a long change, a TEMP table. Held in memory they grow with the practice (an
// index build of a million ledger lines held every key at once); written as they come they
// would put an encrypted practice's rows on the disk in the clear. So they go to the
// system's temporary folder sealed with a key made when the process starts and never
// written anywhere: what a dead process leaves is unreadable, and SQLite unlinks each file
// as it opens it.
class TSqliteTempFiles
{
public:
    // The file system to open connections on: the default one, with the temporary files
    // sealed. Null where it could not be set up (no random source for the key); the
    // connection then keeps its temporary files in memory.
    static const char *VfsName();
};
