#pragma once

#include <QString>
#include <QStringList>

class TDatabase;
class TTable;

// Builds the EMR's reference tables: the growth table "chart" from the default data file
// the program ships ("chart.json", percentiles computed from the CDC 2000 growth charts), and
// the guidance items "aguide" from one CSV file a practice installs in the folder
// "reference" of its data folder. A table that exists is never touched again; without its
// file a table is simply not built (the EMR screen then says the growth tables are not
// installed, or works without guidance items).
class TReferenceTableLoader
{
public:
    TReferenceTableLoader(TDatabase &db, const QString &folder);

    // The growth table's default data file in the program folder.
    static QString GrowthFileName();
    static QString GuidanceFileName();

    // True when the table was built now. A file that is there but cannot be read or does
    // not hold what it should throws EDefaultDataError naming it; nothing is built then.
    bool LoadGrowthTable();
    bool LoadGuidanceTable();

private:
    TDatabase &m_db;
    QString m_folder;
};

// Opens a reference table of the practice by its name ("chart.adt") on the index tag given
// (empty: in its natural order), when the practice has it; a missing one is left closed, and
// whoever reads it takes its closed-table path. True when it is open.
bool OpenReferenceTable(TTable &table, const QString &name, const QString &index = {});

// The fields of one line of comma-separated text; a field may be quoted ("a, b"), a doubled
// quote inside one standing for a quote.
QStringList SplitCsvLine(const QString &line);
