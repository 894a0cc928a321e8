#pragma once

#include <QString>
#include <QStringList>

class TDatabase;
class TTable;

// Builds the EMR's reference tables from files a practice installs in the folder
// "reference" of its data folder: the growth table "chart" from the CDC 2000 growth-chart
// percentile files, and the guidance items "aguide" from one CSV file. The program ships
// neither; a table that exists is never touched again, and without its files a table is
// simply not built (the EMR screen then works without percentiles or guidance items).
class TReferenceTableLoader
{
public:
    TReferenceTableLoader(TDatabase &db, const QString &folder);

    // The six CDC files by chart type "1" to "6".
    static const QStringList &GrowthFileNames();
    static QString GuidanceFileName();

    // True when the table was built now. A file that is there but cannot be read or does
    // not hold what it should throws EDefaultDataError naming it; nothing is built then.
    bool LoadGrowthTable();
    bool LoadGuidanceTable();

private:
    TDatabase &m_db;
    QString m_folder;
};

// Opens a reference table of the practice by its name ("chart.adt"), in its natural order,
// when the practice has it; a missing one is left closed, and whoever reads it takes its
// closed-table path. True when it is open.
bool OpenReferenceTable(TTable &table, const QString &name);

// The fields of one line of comma-separated text; a field may be quoted ("a, b"), a doubled
// quote inside one standing for a quote.
QStringList SplitCsvLine(const QString &line);
