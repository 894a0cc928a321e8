/*
 * Fills two reference tables from files, once each, and opens them for readers. A loader first
 * checks that the table is missing and its file is present, then reads and checks the whole file,
 * and only after that creates the table, its MASTER index and its rows in one transaction. A bad
 * file therefore throws before the database is touched. Growth rows come as JSON from the program
 * folder, guidance rows as CSV from the folder given to the constructor, and both go through the
 * same table builder.
 */
#include "data/referencetableloader.h"

#include "data/defaultdatafile.h"
#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/engine/wholetransaction.h"
#include "data/tableservices.h"

#include "data/globals.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <functional>
#include <QHash>

namespace {

constexpr int ValueDecimals = 9;

const char *const GrowthPercentileColumns[] = {"P3",  "P5",  "P10", "P25", "P50",
                                               "P75", "P85", "P90", "P95", "P97"};

// TYPE, SEX and VALUE form the key of the MASTER index. The L, M and S columns and the percentile
// columns share one format, 20 wide with 9 decimals.
TFieldDefs GrowthTableFields()
{
    TFieldDefs fields{{QStringLiteral("TYPE"), TFieldKind::Char, 2, 0},
                      {QStringLiteral("SEX"), TFieldKind::Char, 1, 0},
                      {QStringLiteral("VALUE"), TFieldKind::Numeric, 12, 4}};
    for (const char *name : {"L", "M", "S"})
        fields.append({QLatin1String(name), TFieldKind::Numeric, 20, ValueDecimals});
    for (const char *name : GrowthPercentileColumns)
        fields.append({QLatin1String(name), TFieldKind::Numeric, 20, ValueDecimals});
    return fields;
}

TFieldDefs GuidanceTableFields()
{
    return {{QStringLiteral("ACTIVE"), TFieldKind::Char, 1, 0},
            {QStringLiteral("AGE"), TFieldKind::Integer, 0, 0},
            {QStringLiteral("SEQUENCE"), TFieldKind::Integer, 0, 0},
            {QStringLiteral("TYPE"), TFieldKind::Char, 10, 0},
            {QStringLiteral("DESC"), TFieldKind::Char, 60, 0}};
}

// One file's lines, CR LF or LF ended, without the empty ones.
QStringList ReadLines(const QString &path, const QString &fileName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDefaultDataError(fileName, file.errorString());
    // The text is cut at line feeds before any quote is looked at, so a quoted field cannot run
    // over two lines.
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The trimmed text serves only for this test; the line is kept with its blanks.
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

// Header name (upper case) to column.
QHash<QString, int> HeaderColumns(const QStringList &header)
{
    // Columns are found by name, so their order in the file is free and extra ones do no harm.
    // When a name comes twice, the later column replaces the earlier one.
    QHash<QString, int> columns;
    for (int i = 0; i < header.size(); ++i)
        columns.insert(header.at(i).trimmed().toUpper(), i);
    return columns;
}

QString Cell(const QStringList &cells, int column)
{
    // A line shorter than the header gives empty text for its missing cells. An empty AGE or
    // SEQUENCE then fails the number check, while an empty DESC is accepted.
    return column >= 0 && column < cells.size() ? cells.at(column).trimmed() : QString();
}

struct TGuideRow
{
    QString Active;
    qint64 Age = 0;
    qint64 Sequence = 0;
    QString Type;
    QString Desc;
};

QList<TGuideRow> ReadGuidanceFile(const QString &folder, const QString &fileName)
{
    const QStringList lines = ReadLines(folder + fileName, fileName);
    const auto bad = [&fileName](int line) {
        return EDefaultDataError(fileName, QStringLiteral("unexpected text in line %1").arg(line));
    };
    if (lines.isEmpty())
        throw bad(1);
    const QHash<QString, int> columns = HeaderColumns(SplitCsvLine(lines.first()));
    // Has to come before the rows are read, because the lookup below answers 0 for an unknown name
    // and would quietly read the first column.
    for (const char *name : {"ACTIVE", "AGE", "SEQUENCE", "TYPE", "DESC"})
        if (!columns.contains(QLatin1String(name)))
            throw bad(1);
    const auto column = [&columns](const char *name) {
        return columns.value(QLatin1String(name));
    };
    QList<TGuideRow> rows;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = SplitCsvLine(lines.at(i));
        bool ageOk = false;
        bool sequenceOk = false;
        TGuideRow row;
        row.Active = Cell(cells, column("ACTIVE")).toUpper();
        row.Age = Cell(cells, column("AGE")).toLongLong(&ageOk);
        row.Sequence = Cell(cells, column("SEQUENCE")).toLongLong(&sequenceOk);
        row.Type = Cell(cells, column("TYPE")).toUpper();
        row.Desc = Cell(cells, column("DESC"));
        // Items are kept apart by their sequence number within an age group: 0 marks none.
        if (!ageOk || !sequenceOk || row.Sequence <= 0 || row.Age < 0 || row.Age > 32767)
            throw bad(i + 1);
        rows.append(row);
    }
    return rows;
}

// Creates the table and fills it in one transaction, so a failure leaves no table.
template <class Row>
void BuildTable(TDatabase &db, const QString &name, const TFieldDefs &fields,
                const TIndexDef &index, const QList<Row> &rows,
                const std::function<void(TTable &, const Row &)> &write)
{
    // Opened before the table is created, so that the creation and the rows are committed or
    // dropped together.
    TWholeTransaction transaction(db);
    db.CreateTable(name, fields, {index});
    {
        // The inner block ends the table object's life before the commit.
        TTable table(&db);
        table.SetTableName(name);
        table.Open();
        for (const Row &row : rows) {
            table.Append();
            write(table, row);
            table.PostBatched();
        }
        // Has to come before Close and Commit, so that the rows batched last belong to the
        // transaction too.
        table.FlushBatch();
        table.Close();
    }
    transaction.Commit();
}

} // namespace

bool OpenReferenceTable(TTable &table, const QString &name, const QString &index)
{
    // The table object may still be open on another table, so it is closed before its name and
    // index change.
    table.Close();
    table.SetTableName(name);
    SetTableLocation(table);
    // Set before the open, which then reads its first row in this order once.
    table.SetIndexName(index);
    // Asking for the table first makes a missing one an ordinary false instead of an error from
    // Open. A table object without a database also ends up closed.
    if (table.Database() && table.Database()->TableExists(table.SqlName()))
        table.Open();
    return table.Active();
}

// Walks the line once, with quoted telling whether a comma separates or is text. The line A,"x,
// ""y""",3 gives three cells: A, then x, "y" and then 3. Blanks around cells are kept for the
// caller to trim, and a quote that is never closed takes in the rest of the line.
QStringList SplitCsvLine(const QString &line)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                cell += u'"';
                // Steps over the second quote of the pair, which would otherwise end the quoted
                // part.
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells.append(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell has no comma after it. An empty line thus gives one empty cell, and a trailing
    // comma adds an empty cell at the end.
    cells.append(cell);
    return cells;
}

TReferenceTableLoader::TReferenceTableLoader(TDatabase &db, const QString &folder)
    : m_db(db), m_folder(folder)
{
    // File names are simply appended to the folder, so it needs its slash: "reference" becomes
    // "reference/". An empty folder stays empty and makes the names relative to the current
    // directory.
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/'))
        m_folder += u'/';
}

QString TReferenceTableLoader::GuidanceFileName()
{
    return QStringLiteral("aguide.csv");
}

QString TReferenceTableLoader::GrowthFileName()
{
    return QStringLiteral("chart.json");
}

bool TReferenceTableLoader::LoadGrowthTable()
{
    if (m_db.TableExists(QStringLiteral("chart")))
        return false;
    // A program folder without the file leaves the practice without percentiles; every
    // place that shows one says so.
    if (!QFile::exists(QDir(ProgramFolder).filePath(GrowthFileName())))
        return false;
    const TDefaultDataFile file(GrowthFileName());
    const QList<QJsonObject> &rows = file.Rows();
    // All rows are checked before the table is built, so one bad row rejects the file.
    for (const QJsonObject &row : rows) {
        const QString type = TDefaultDataFile::Text(row, QStringLiteral("TYPE"));
        const QString sex = TDefaultDataFile::Text(row, QStringLiteral("SEX"));
        // The size is tested first because the comparisons go by text, where "10" lies between "1"
        // and "6". VALUE must be a JSON number; the same digits in quotes are refused.
        if (type.size() != 1 || type < u"1" || type > u"6" || (sex != u"1" && sex != u"2")
            || !row.value(QStringLiteral("VALUE")).isDouble())
            throw EDefaultDataError(GrowthFileName(),
                                    QStringLiteral("%1 holds a row that is no growth chart row")
                                        .arg(GrowthFileName()));
    }
    BuildTable<QJsonObject>(m_db, QStringLiteral("chart"), GrowthTableFields(),
                            {QStringLiteral("MASTER"), QStringLiteral("TYPE;SEX;VALUE"), false},
                            rows, [](TTable &table, const QJsonObject &row) {
                                TDefaultDataFile::CopyRow(row, table);
                            });
    return true;
}

bool TReferenceTableLoader::LoadGuidanceTable()
{
    if (m_db.TableExists(QStringLiteral("aguide")))
        return false;
    if (!QFile::exists(m_folder + GuidanceFileName()))
        return false;
    // A file holding just its header gives no rows but still builds the table, empty, and from
    // then on the table counts as existing.
    const QList<TGuideRow> rows = ReadGuidanceFile(m_folder, GuidanceFileName());
    BuildTable<TGuideRow>(
        m_db, QStringLiteral("aguide"), GuidanceTableFields(),
        {QStringLiteral("MASTER"), QStringLiteral("ACTIVE;AGE;SEQUENCE"), false}, rows,
        [](TTable &table, const TGuideRow &row) {
            table.FieldByName(QStringLiteral("ACTIVE")).SetAsString(row.Active);
            table.FieldByName(QStringLiteral("AGE")).SetAsInteger(row.Age);
            table.FieldByName(QStringLiteral("SEQUENCE")).SetAsInteger(row.Sequence);
            table.FieldByName(QStringLiteral("TYPE")).SetAsString(row.Type);
            table.FieldByName(QStringLiteral("DESC")).SetAsString(row.Desc);
        });
    return true;
}
