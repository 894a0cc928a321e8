// Times the table engine against hand-written SQL run through the same driver, on each engine
// named on the command line, and shows the plans of the engine's navigation queries. The
// aim is the engine within twice the time of plain SQL, and a key search under 5 ms.

#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/fielddef.h"
#include "data/engine/table.h"
#include "data/views/tablemodel.h"
#include "practicebench.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Both tables get the same fields and the same rows. This one is made with tags and is read and
// written through cursors; the raw one is made without tags, gets its indexes by hand in
// CreateTables and is reached by SQL text.
const QString EngineTable = QStringLiteral("qb_patient");
const QString RawTable = QStringLiteral("qb_patient_raw");
// The order here is a contract: the field numbers below, the order of TPatient::Values and the
// column order of m_rawColumns all follow it. A field added in the middle shifts each of them.
const QString FieldText = QStringLiteral(
    "CODE,Char,10;LASTNAME,Char,20;FIRSTNAME,Char,15;ADDRESS1,Char,40;CITY,Char,20;"
    "STATE,Char,4;ZIP,Char,10;BIRTHDATE,Date;BALANCE,Numeric,15,2;INACTIVE,Logical;"
    "PILOT_STAT,Numeric,2,0;NOTES,Memo");
// These are zero-based positions in FieldText, spelled out by hand: CODE is first, so 0, and ZIP
// is seventh, so 6. They index both the values of a TPatient and the field definitions.
constexpr int CodeField = 0;
constexpr int LastNameField = 1;
constexpr int FirstNameField = 2;
constexpr int ZipField = 6;
constexpr int BalanceField = 8;
constexpr int InactiveField = 9;
constexpr int PilotStatField = 10;

constexpr int NameLookups = 1000;
// A walk reads the row it starts on and then this many more, so 10001 rows in all; the raw query
// therefore asks for a LIMIT of WalkSteps + 1.
constexpr int WalkSteps = 10000;
constexpr int WalkRepeats = 5;
constexpr int CodeRounds = 200;
// Steps taken in each direction from the row found. FindByCode also keeps its codes at least this
// many rows away from the end, so that the steps forward have rows to land on.
constexpr int CodeSteps = 10;
// Searches near the end draw from this many last rows.
constexpr int NearEndRows = 1000;
// The temporary tag groups the rows by the last digit of their code: ten groups of a
// tenth of the rows each.
constexpr int GroupRounds = 20;
// Steps after the found row, so a round reads 51 rows. Both sides read the same rows while a group
// holds at least that many: Next goes on into the next digit's rows, the raw query stops where the
// group ends.
constexpr int GroupSteps = 50;
const QString DigitTag = QStringLiteral("DIGIT");
// A code is the letter P and seven digits, so character 8 is its last digit: P0000123 falls into
// group 3. The raw side writes the same expression as substr("CODE", 8, 1) in its index and in its
// query.
const QString DigitExpression = QStringLiteral("SUBSTR(CODE,8,1)");
constexpr int PostRounds = 200;
// Rows a grid shows at once: what it reads again after a change.
constexpr int VisibleRows = 30;
// The default limit of a TLine. A line that is measured against something other than raw SQL sets
// its own RatioLimit instead, as LocateByCode does.
constexpr double RatioAim = 2.0;
// Locate on a field with a tag of its own, against FindKey on that tag.
constexpr double LocateAim = 3.0;
constexpr int LocateRounds = 200;
constexpr int FilterRounds = 5;
// The rows a filtered screen shows: the first and 20 more.
constexpr int FilterRows = 21;
// TLine::Aim writes this limit out as fixed text, so the number and that text have to change
// together.
constexpr double FindKeyAimMs = 5.0;

QString Quote(const QString &name)
{
    return TSqlDriver::QuoteIdentifier(name);
}

// ---------------------------------------------------------------------------
// Rows

struct TPatient
{
    QVariantList Values; // in field order, as a window would set them
    // The two names in upper case, as the NAME tag and the raw name index hold them. They are
    // worked out when the rows are made so that changing the case is not part of a timing. The
    // names are plain ASCII letters, for which Qt and the database's upper() agree.
    QString UpperLast;
    QString UpperFirst;
};

// Builds the rows in memory, where row i carries the code of number i + 1. The rows depend on the
// sequence of random draws, so a draw added or removed anywhere in the loop changes the rows after
// it and with them the times compared between runs.
QList<TPatient> MakePatients(int count)
{
    // A last name is a head, an optional middle and a tail, at most 48 x 7 x 40 = 13440 spellings.
    // At the default 100000 rows many patients therefore share a last name, which makes the
    // searches deal with equal keys. The longest possible, such as Jackberdriguez with 14 letters,
    // fits the 20 of LASTNAME.
    static const char *const heads[] = {
        "Smi", "Jo", "Wil", "Bro", "Da", "Mil", "Gar", "Ro", "Mar", "Her", "Lo", "Gon",
        "An", "Tho", "Tay", "Moo", "Jack", "Whi", "Har", "San", "Cla", "Ram", "Lew", "Wal",
        "Yo", "Al", "Kin", "Wri", "Sco", "Tor", "Ngu", "Hil", "Flo", "Gre", "Ada", "Nel",
        "Bak", "Hal", "Riv", "Cam", "Mit", "Car", "Pe", "Ev", "Ed", "Col", "Ste", "Mor"};
    // Four of the ten entries are empty, so about four names in ten are just head and tail, as in
    // Smi + th.
    static const char *const middles[] = {"", "", "", "", "ber", "an", "el", "or", "is", "ing"};
    static const char *const tails[] = {
        "th", "nes", "son", "wn", "vis", "ler", "cia", "driguez", "tinez", "nandez", "pez",
        "zalez", "liams", "derson", "mas", "lor", "ore", "te", "ris", "chez", "rk", "irez",
        "inson", "ker", "ung", "en", "ght", "tt", "res", "uyen", "ms", "er", "era", "pbell",
        "chell", "ter", "erts", "ez", "ley", "ford"};
    static const char *const firsts[] = {
        "James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda",
        "David", "Elizabeth", "William", "Barbara", "Richard", "Susan", "Joseph", "Jessica",
        "Thomas", "Sarah", "Charles", "Karen", "Christopher", "Lisa", "Daniel", "Nancy",
        "Matthew", "Betty", "Anthony", "Margaret", "Mark", "Sandra", "Donald", "Ashley",
        "Steven", "Kimberly", "Paul", "Emily", "Andrew", "Donna", "Joshua", "Michelle",
        "Kenneth", "Carol", "Kevin", "Amanda", "Brian", "Dorothy", "George", "Melissa",
        "Timothy", "Deborah", "Ronald", "Stephanie", "Edward", "Rebecca", "Jason", "Sharon",
        "Jeffrey", "Laura", "Ryan", "Cynthia"};
    static const char *const streets[] = {"Oak", "Maple", "Cedar", "Pine", "Elm", "Lake",
                                          "Hill", "Park", "Main", "Church", "Walnut", "Sunset"};
    static const char *const suffixes[] = {"St", "Ave", "Rd", "Blvd", "Ln", "Dr", "Ct"};
    static const char *const cities[] = {"Springfield", "Riverside", "Franklin", "Greenville",
                                         "Bristol", "Clinton", "Fairview", "Salem", "Madison",
                                         "Georgetown", "Arlington", "Ashland", "Dover"};
    static const char *const states[] = {"TX", "CA", "NY", "FL", "OH", "PA", "IL", "GA"};
    static const char *const words[] = {"patient", "reports", "pain", "follow", "up", "in",
                                        "two", "weeks", "insurance", "updated", "called",
                                        "left", "message", "referral", "from", "doctor"};

    // A fixed seed: every run, and both tables of a run, get the same rows.
    std::mt19937_64 random(20240611);
    // Takes the list by reference, so it stays an array and std::size gives its length. Passed by
    // value it would decay to a pointer and std::size would not compile.
    auto pick = [&](const auto &list) {
        return QString::fromLatin1(list[random() % std::size(list)]);
    };
    // Both ends are included: between(1, 100) takes a remainder of 100, which is 0 to 99, and adds
    // 1. The high end must not lie below the low one, since high - low + 1 is the divisor and may
    // not come to zero.
    auto between = [&](int low, int high) {
        return low + int(random() % quint64(high - low + 1));
    };

    QList<TPatient> patients;
    patients.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString last = pick(heads) + pick(middles) + pick(tails);
        const QString first = pick(firsts);
        const QString address = QStringLiteral("%1 %2 %3")
                                    .arg(between(1, 9999))
                                    .arg(pick(streets), pick(suffixes));
        QVariant notes;
        // About seven rows in ten get notes of 4 to 30 words. The others keep the QVariant
        // invalid, which is how a field without a value is handed to both sides. The draws for the
        // words are made just for rows that have notes.
        if (between(1, 10) <= 7) {
            QStringList text;
            const int length = between(4, 30);
            for (int w = 0; w < length; ++w)
                text << pick(words);
            notes = text.join(u' ');
        }
        TPatient patient;
        // The values stand in the order of FieldText. The code is padded to seven digits, so row 0
        // gets P0000001 and text order is the same as row order; FindByCode relies on this to take
        // codes near the end. ZIP starts at 10000, so no row holds 00000, which the filter without
        // matches needs.
        patient.Values = {
            QStringLiteral("P%1").arg(i + 1, 7, 10, QLatin1Char('0')),
            last,
            first,
            address,
            pick(cities),
            pick(states),
            QString::number(between(10000, 99999)),
            QDate(1930, 1, 1).addDays(between(0, 90 * 365)),
            QVariant::fromValue(TDecimal(between(-50000, 500000), 2)),
            // One in a hundred inactive: the filter measures' 1% of the rows.
            between(1, 100) == 1,
            QVariant::fromValue(TDecimal(between(0, 99), 0)),
            notes,
        };
        patient.UpperLast = last.toUpper();
        patient.UpperFirst = first.toUpper();
        patients << patient;
    }
    return patients;
}

// ---------------------------------------------------------------------------
// Results

struct TLine
{
    // Lines are made by position, as in TLine{text, engine, raw, true, true}. A new field belongs
    // at the end, or the existing lines would fill the wrong ones.
    QString Operation;
    double EngineMs = 0;
    double RawMs = 0;
    // Off for lines that hold a maximum: there the ratio sets one single worst time against
    // another, so it is printed but not judged.
    bool RatioAimed = true;
    // Set for the key searches, which must also stay under a time of their own, whatever the raw
    // query took.
    bool FindKeyAimed = false;
    double RatioLimit = RatioAim;

    // A raw time of zero gives a ratio of 0 rather than a division by zero, and such a line then
    // meets any ratio limit.
    double Ratio() const { return RawMs > 0 ? EngineMs / RawMs : 0; }
    bool Passed() const
    {
        // An aim that is not set counts as met, so a line with neither passes. With both set, 4.9
        // ms against 2.0 ms raw misses: the time is under 5 ms, but the ratio is 2.45. The ratio
        // may equal its limit, the time must be below its own.
        return (!RatioAimed || Ratio() <= RatioLimit) && (!FindKeyAimed || EngineMs < FindKeyAimMs);
    }
    QString Aim() const
    {
        // Builds the text from the aims that are set, for example "<= 2x, < 5 ms". It is empty for
        // a line that is printed for information alone.
        QStringList parts;
        if (RatioAimed)
            parts << QStringLiteral("<= %1x").arg(RatioLimit);
        if (FindKeyAimed)
            parts << QStringLiteral("< 5 ms");
        return parts.join(QStringLiteral(", "));
    }
};

struct TSample
{
    double TotalMs = 0;
    double MaxMs = 0;
    int Count = 0;
    // Kept one by one for the median; the total, the maximum and the count are enough for the
    // other results.
    QList<double> Times;

    void Add(double ms)
    {
        TotalMs += ms;
        MaxMs = qMax(MaxMs, ms);
        ++Count;
        Times << ms;
    }
    // Without samples the mean is 0, so an operation that never ran prints zeros and does not
    // divide by zero.
    double MeanMs() const { return Count > 0 ? TotalMs / Count : 0; }
    double MedianMs() const
    {
        if (Times.isEmpty())
            return 0;
        // Sorts a copy, so the samples stay in the order they were taken and the method can be
        // const. With an even count it takes the upper of the two middle values: for 200 samples
        // index 100, the 101st smallest.
        QList<double> sorted = Times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// What each side read, so a fast answer that read other rows shows up.
struct TTrace
{
    // One entry for each row read, in the order read. A search that finds nothing adds an empty
    // string on both sides, so a miss keeps its place in the list and a row found by one side
    // alone shows as a difference.
    QStringList Codes;
    // Summed in the walks alone. It makes each side really decode a second field, and shows a
    // difference in the values even where the codes agree.
    qint64 BalanceCents = 0;

    // Compares the codes in order as well as the sum, so the same rows read in another order count
    // as different.
    bool operator==(const TTrace &) const = default;
};

// ---------------------------------------------------------------------------
// The run on one engine

class TBench
{
public:
    // Keeps references to the database, the rows and the output stream and copies none of them, so
    // all three must outlive the bench.
    TBench(TDatabase &db, const QList<TPatient> &patients, QTextStream &out)
        : m_db(db), m_driver(db.Driver()), m_patients(patients), m_out(out),
          m_defs(ParseFieldDefinitions(FieldText))
    {
        // The record number comes first and the fields follow in definition order. ReadRawRow and
        // the read step of FindByCode count on this: column 0 is the record number, and field i is
        // column i + 1.
        QStringList columns{Quote(RecnoColumn)};
        for (const TFieldDef &def : m_defs)
            columns << Quote(def.Name);
        m_rawColumns = columns.join(u',');
    }

    // The order matters. Walk compares balances and so has to run before PostWithGrid, which
    // leaves changed balances in the engine's table. The measures after it compare codes alone and
    // still agree, because PostWithGrid puts moved names back. The plans come last, as their
    // operations change rows for good.
    void Run(bool plans)
    {
        CreateTables();
        Insert();
        if (m_db.IsPostgres()) {
            // Autovacuum would gather the statistics within a minute of the load; gathering
            // them now keeps the plans from changing halfway through the timings.
            m_driver.Execute(QStringLiteral("ANALYZE %1").arg(Quote(EngineTable)));
            m_driver.Execute(QStringLiteral("ANALYZE %1").arg(Quote(RawTable)));
        }
        FindByName();
        Walk();
        FindByCode();
        FindInTemporaryGroup();
        PostWithGrid(TGridPost::RowStays);
        PostWithGrid(TGridPost::RowMoves);
        PostWithGrid(TGridPost::Unread);
        LocateByCode();
        LocateByName();
        FilterScreen(QStringLiteral("1% of the rows"), QStringLiteral("INACTIVE = TRUE"),
                     QStringLiteral("\"INACTIVE\" = ?"), {{true, Def(InactiveField)}});
        // The ZIPs drawn start at 10000, so both sides search for a value that no row has. This
        // times how quickly each finds out that there is nothing to show.
        FilterScreen(QStringLiteral("no row"), QStringLiteral("ZIP = '00000'"),
                     QStringLiteral("\"ZIP\" = ?"), {{QStringLiteral("00000"), Def(ZipField)}});
        // No tag and no raw index on PILOT_STAT (0 to 99): both sides walk the name order.
        FilterScreen(QStringLiteral("1% of the rows, no tag"), QStringLiteral("PILOT_STAT = 7"),
                     QStringLiteral("\"PILOT_STAT\" = ?"),
                     {{QVariant::fromValue(TDecimal(7, 0)), Def(PilotStatField)}});
        PrintLines();
        if (plans)
            PrintPlans();
    }

    // Works on whatever is there: before the tables are made it clears those of an earlier run,
    // and as clean-up after an error it copes with one table or none having been created.
    void DropTables()
    {
        for (const QString &table : {EngineTable, RawTable})
            if (m_db.TableExists(table))
                m_db.DeleteTable(table);
    }

private:
    int Rows() const { return int(m_patients.size()); }
    const TFieldDef &Def(int field) const { return m_defs[field]; }

    void Progress(const QString &text)
    {
        // Progress goes to stderr, so that stdout carries just the results and can be redirected.
        // Qt::endl flushes, which makes the text visible before the long step it announces begins.
        QTextStream(stderr) << text << Qt::endl;
    }

    // A difference adds a warning that PrintLines shows under the table; it changes neither PASS
    // nor MISS nor the exit code. The counts may well be equal in the text, as the traces also
    // differ when one single code does.
    void CompareTraces(const QString &operation, const TTrace &engine, const TTrace &raw)
    {
        if (engine != raw)
            m_warnings << QStringLiteral("%1: the engine and the raw SQL read different rows "
                                         "(%2 and %3 rows)")
                              .arg(operation)
                              .arg(engine.Codes.size())
                              .arg(raw.Codes.size());
    }

    void CreateTables()
    {
        DropTables();
        // Each tag serves one group of measures: CODE the searches by code, NAME the name
        // searches, walks and grids, and ZIP and INACTIVE the filters. The filter on PILOT_STAT
        // depends on there being no tag for it here.
        const TIndexDefs tags{
            {QStringLiteral("CODE"), QStringLiteral("CODE")},
            {QStringLiteral("NAME"), QStringLiteral("UPPER(LASTNAME);UPPER(FIRSTNAME)")},
            {QStringLiteral("ZIP"), QStringLiteral("ZIP;CODE")},
            {QStringLiteral("INACTIVE"), QStringLiteral("INACTIVE")},
        };
        m_db.CreateTable(EngineTable, m_defs, tags);
        // Made by the engine from the same definitions, so the raw table has the same column types
        // and the record number column. Without tags given, the indexes for the same orders are
        // added by hand below.
        m_db.CreateTable(RawTable, m_defs);
        // The raw side's own indexes, on the same orders as the tags (record number last, as
        // the engine breaks ties), built before the load so both sides keep three indexes up.
        const QString table = Quote(RawTable);
        m_driver.Execute(QStringLiteral("CREATE INDEX %1 ON %2 (\"CODE\", %3)")
                             .arg(Quote(RawTable + QStringLiteral("$code")), table,
                                  Quote(RecnoColumn)));
        // An index on expressions serves a query that writes the same expressions. The raw queries
        // therefore spell upper("LASTNAME") and upper("FIRSTNAME") just as they stand here.
        m_driver.Execute(
            QStringLiteral("CREATE INDEX %1 ON %2 (upper(\"LASTNAME\"), upper(\"FIRSTNAME\"), %3)")
                .arg(Quote(RawTable + QStringLiteral("$name")), table, Quote(RecnoColumn)));
        m_driver.Execute(QStringLiteral("CREATE INDEX %1 ON %2 (\"ZIP\", \"CODE\", %3)")
                             .arg(Quote(RawTable + QStringLiteral("$zip")), table,
                                  Quote(RecnoColumn)));
        m_driver.Execute(QStringLiteral("CREATE INDEX %1 ON %2 (\"INACTIVE\", %3)")
                             .arg(Quote(RawTable + QStringLiteral("$inactive")), table,
                                  Quote(RecnoColumn)));
    }

    // Loads the same rows twice, first through a cursor and then through a prepared INSERT, each
    // in one transaction. Both loads follow the order of the list, and later measures take row i
    // of the list to be record number i + 1.
    void Insert()
    {
        Progress(QStringLiteral("  bulk insert of %1 rows").arg(Rows()));
        double engineMs = 0;
        {
            // The block closes the cursor before the raw load starts, so that it is not open on
            // the database while the other side is timed.
            TTable table(&m_db);
            table.SetTableName(EngineTable);
            table.Open();
            // The fields are looked up once, before the clock starts, and used again for each
            // record; the timing covers Append, SetValue, Post and the commit.
            QList<TField> fields;
            for (int i = 0; i < m_defs.size(); ++i)
                fields << table.Fields(i);
            const auto start = Clock::now();
            TTransaction transaction(m_db);
            for (const TPatient &patient : m_patients) {
                table.Append();
                for (int i = 0; i < fields.size(); ++i)
                    fields[i].SetValue(patient.Values[i]);
                table.Post();
            }
            // The commit is inside the timing on both sides, since part of the cost of writing
            // falls due there.
            transaction.Commit();
            engineMs = MsSince(start);
        }

        QStringList columns;
        QStringList marks;
        // The record number column is left out of the INSERT, so the table numbers its rows
        // itself.
        for (const TFieldDef &def : m_defs) {
            columns << Quote(def.Name);
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(Quote(RawTable), columns.join(u','), marks.join(u','));
        const auto start = Clock::now();
        TTransaction transaction(m_db);
        // Prepared once and bound anew for each row, so the SQL is not prepared again for every
        // row. Being prepared after the clock started, it counts towards the raw time.
        TSqlStatement &statement = m_driver.Prepare(sql);
        try {
            for (const TPatient &patient : m_patients) {
                TSqlParams params;
                params.reserve(m_defs.size());
                for (int i = 0; i < m_defs.size(); ++i)
                    params.append({patient.Values[i], m_defs[i]});
                statement.Bind(params);
                statement.Exec();
            }
        } catch (...) {
            // A prepared statement has to be given back on every way out. The same pattern of
            // release and rethrow stands wherever Prepare is called directly; the measures that
            // use TStatementLease need no such handler.
            m_driver.Release(statement);
            throw;
        }
        m_driver.Release(statement);
        transaction.Commit();
        const double rawMs = MsSince(start);

        m_lines << TLine{QStringLiteral("bulk insert %1 rows, one transaction").arg(Rows()),
                         engineMs, rawMs};
    }

    // The raw side decodes every column of the rows it lands on, as the engine does for the
    // record it makes current.
    QVariantList ReadRawRow(TSqlStatement &statement) const
    {
        // Expects a statement that stands on a row and whose columns are those of m_rawColumns.
        // The + 1 below skips the record number in column 0; a query with other columns, as in
        // RawWalk, must not be read through here.
        QVariantList values;
        values.reserve(m_defs.size());
        for (int i = 0; i < m_defs.size(); ++i)
            values << statement.Value(i + 1, m_defs[i]);
        return values;
    }

    void FindByName()
    {
        Progress(QStringLiteral("  FindKey on NAME x%1").arg(NameLookups));
        // Each measure has a generator with a seed of its own, so the picks are the same on every
        // engine and in every run, and a change to one measure leaves the picks of the others
        // alone.
        std::mt19937_64 random(7);
        QList<int> picks;
        // Drawn before the timings begin. A row may be picked more than once.
        for (int i = 0; i < NameLookups; ++i)
            picks << int(random() % quint64(Rows()));

        // Several patients can share a whole name. With the record number last in the ORDER BY,
        // LIMIT 1 takes the lowest of them, as the engine does when it breaks ties; without it the
        // traces could name different patients.
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE upper(\"LASTNAME\") = ? AND "
                           "upper(\"FIRSTNAME\") = ? ORDER BY upper(\"LASTNAME\"), "
                           "upper(\"FIRSTNAME\"), %3 LIMIT 1")
                .arg(m_rawColumns, Quote(RawTable), Quote(RecnoColumn));
        TTable table(&m_db);
        table.SetTableName(EngineTable);
        table.SetIndexName(QStringLiteral("NAME"));
        table.Open();
        // Taken once, while the table is open: the field follows the cursor, so each AsString
        // gives the code of the record that is current at that moment.
        const TField code = table.FieldByName(QStringLiteral("CODE"));
        TSample engine;
        TSample raw;
        TTrace engineTrace;
        TTrace rawTrace;
        // Each name is looked up both ways in turn, so a busy moment of the machine falls on
        // both sides alike.
        for (int pick : picks) {
            const TPatient &patient = m_patients[pick];
            auto start = Clock::now();
            // The NAME tag holds upper-case expressions, so the key is given in upper case, one
            // value for each part of the tag.
            const bool found = table.FindKey({patient.UpperLast, patient.UpperFirst});
            // Reading the code belongs to the timed part, because the raw side reads its row
            // before its clock stops as well.
            engineTrace.Codes << (found ? code.AsString() : QString());
            engine.Add(MsSince(start));

            start = Clock::now();
            QString value;
            // Preparing and releasing are timed with each lookup, so the raw time is what one
            // search by hand costs through this driver.
            TSqlStatement &statement = m_driver.Prepare(sql);
            try {
                statement.Bind({{patient.UpperLast, Def(LastNameField)},
                                {patient.UpperFirst, Def(FirstNameField)}});
                statement.Exec();
                if (statement.Next())
                    value = ReadRawRow(statement).at(CodeField).toString();
            } catch (...) {
                m_driver.Release(statement);
                throw;
            }
            m_driver.Release(statement);
            rawTrace.Codes << value;
            raw.Add(MsSince(start));
        }

        const QString operation = QStringLiteral("FindKey NAME, %1 names").arg(NameLookups);
        CompareTraces(operation, engineTrace, rawTrace);
        // The mean has to meet both aims, the ratio and the 5 ms. The line after it, with the
        // slowest lookup, is held to the 5 ms alone.
        m_lines << TLine{operation + QStringLiteral(", mean per lookup"), engine.MeanMs(),
                         raw.MeanMs(), true, true};
        m_lines << TLine{operation + QStringLiteral(", max per lookup"), engine.MaxMs,
                         raw.MaxMs, false, true};
    }

    // The last name in the middle of the NAME order.
    QString MiddleName() const
    {
        // Gathers and sorts every last name on each call, so it must stay outside the timings.
        // With 100000 rows it answers the name at index 50000, which leaves far more than the
        // 10001 rows a walk reads after it.
        QStringList names;
        names.reserve(Rows());
        for (const TPatient &patient : m_patients)
            names << patient.UpperLast;
        std::sort(names.begin(), names.end());
        return names.at(names.size() / 2);
    }

    double EngineWalk(const QString &start, TTrace &trace)
    {
        // A new cursor for each walk, so that no walk gains from rows the cursor before it had
        // already read. Opening it is not timed.
        TTable table(&m_db);
        table.SetTableName(EngineTable);
        table.SetIndexName(QStringLiteral("NAME"));
        table.Open();
        const TField code = table.FieldByName(QStringLiteral("CODE"));
        const TField balance = table.FieldByName(QStringLiteral("BALANCE"));
        const auto begin = Clock::now();
        // Only the first part of the two-part key is given, so the cursor lands on the first
        // record whose last name is the start or comes after it. The raw walk says the same with
        // its >= condition.
        table.FindNearest({start});
        // Step 0 reads the record that was found, and each later step moves first and then reads.
        // Eof is tested again after Next so that the last record is not counted twice when the
        // table ends early.
        for (int step = 0; step <= WalkSteps && !table.Eof(); ++step) {
            if (step > 0) {
                table.Next();
                if (table.Eof())
                    break;
            }
            trace.Codes << code.AsString();
            trace.BalanceCents += balance.AsMoney().Cents();
        }
        return MsSince(begin);
    }

    // The same rows by hand: one query from the same start. With whole records
    // it fetches every field, as a record cursor must; otherwise only the two read.
    double RawWalk(const QString &start, TTrace &trace, bool wholeRecords)
    {
        // The short form reads two columns, so their positions are 0 and 1 whatever their field
        // numbers are.
        QStringList columns{Quote(QStringLiteral("CODE")), Quote(QStringLiteral("BALANCE"))};
        int codeColumn = 0;
        int balanceColumn = 1;
        // Here the fields come first and the record number last, the reverse of m_rawColumns, so
        // the field numbers serve as column numbers without the + 1. The extra columns are
        // fetched, but the loop still decodes just the two.
        if (wholeRecords) {
            columns.clear();
            for (const TFieldDef &def : m_db.TableInfo(RawTable)->Fields)
                columns << Quote(def.Name);
            columns << Quote(RecnoColumn);
            codeColumn = CodeField;
            balanceColumn = BalanceField;
        }
        const QString sql =
            QStringLiteral("SELECT %3 FROM %1 WHERE upper(\"LASTNAME\") >= ? "
                           "ORDER BY upper(\"LASTNAME\"), upper(\"FIRSTNAME\"), %2 LIMIT ?")
                .arg(Quote(RawTable), Quote(RecnoColumn), columns.join(u','));
        const auto begin = Clock::now();
        TStatementLease lease(m_driver, sql);
        TSqlStatement &statement = *lease;
        // The LIMIT is a parameter too. It belongs to no field, so it gets a definition made up on
        // the spot that tells the driver to bind it as an integer.
        statement.Bind({{start, Def(LastNameField)},
                        {WalkSteps + 1, {QStringLiteral("LIMIT"), TFieldKind::Integer}}});
        statement.Exec();
        while (statement.Next()) {
            trace.Codes << statement.Value(codeColumn, Def(CodeField)).toString();
            const QVariant balance = statement.Value(balanceColumn, Def(BalanceField));
            // A balance without a value adds nothing to the sum.
            if (balance.isValid())
                trace.BalanceCents += TMoney::FromDecimal(balance.value<TDecimal>()).Cents();
        }
        return MsSince(begin);
    }

    void Walk()
    {
        const QString start = MiddleName();
        Progress(QStringLiteral("  walk %1 rows from \"%2\", %3 times")
                     .arg(WalkSteps)
                     .arg(start)
                     .arg(WalkRepeats));
        QList<double> engine;
        QList<double> raw;
        QList<double> rawWhole;
        TTrace engineTrace;
        TTrace rawTrace;
        TTrace rawWholeTrace;
        // The three walks take turns within each repeat, so a slow spell of the machine or a cache
        // that fills up touches all of them and not just one.
        for (int repeat = 0; repeat < WalkRepeats; ++repeat) {
            TTrace engineRun;
            TTrace rawRun;
            TTrace rawWholeRun;
            engine << EngineWalk(start, engineRun);
            raw << RawWalk(start, rawRun, false);
            rawWhole << RawWalk(start, rawWholeRun, true);
            // The rows do not change between the repeats, so the trace of the first one is enough
            // for the comparison.
            if (repeat == 0) {
                engineTrace = engineRun;
                rawTrace = rawRun;
                rawWholeTrace = rawWholeRun;
            }
        }
        const QString operation =
            QStringLiteral("FindNearest NAME + Next x%1, 2 fields, median").arg(WalkSteps);
        CompareTraces(operation, engineTrace, rawTrace);
        // The same engine median is set against two raw times: here against a query that fetches
        // the two fields used, and further down against one that fetches whole records, which is
        // closer to the work a cursor does.
        m_lines << TLine{operation, Median(engine), Median(raw)};
        const QString whole = QStringLiteral("same walk, raw reading whole records, median");
        CompareTraces(whole, engineTrace, rawWholeTrace);
        m_lines << TLine{whole, Median(engine), Median(rawWhole)};
    }

    // Takes the list by value because it sorts it. Of the five walks it answers the third fastest,
    // and 0 for an empty list.
    static double Median(QList<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0 : values.at(values.size() / 2);
    }

    void FindByCode()
    {
        Progress(QStringLiteral("  FindKey on CODE near the end, Next/Prior x%1, %2 rounds")
                     .arg(CodeSteps)
                     .arg(CodeRounds));
        std::mt19937_64 random(11);
        // With 100000 rows the picks lie between index 99000 and 99989. From the highest, ten
        // steps forward end on 99999, the last row, so Next does not run off the end. With 100
        // rows the range is 0 to 89.
        const int low = qMax(0, Rows() - NearEndRows);
        const int high = qMax(low, Rows() - 1 - CodeSteps);
        QList<QString> codes;
        for (int i = 0; i < CodeRounds; ++i)
            codes << m_patients[low + int(random() % quint64(high - low + 1))]
                         .Values[CodeField]
                         .toString();

        const QString rawTable = Quote(RawTable);
        const QString recno = Quote(RecnoColumn);
        const QString findSql =
            QStringLiteral("SELECT %1 FROM %2 WHERE \"CODE\" = ? ORDER BY \"CODE\", %3 LIMIT 1")
                .arg(m_rawColumns, rawTable, recno);
        // Goes on from a position by comparing code and record number together, as one row value.
        // From P0099500 with record number 99500 it reads the ten rows after that pair, without
        // skipping or repeating rows of an equal code.
        const QString nextSql = QStringLiteral("SELECT %1 FROM %2 WHERE (\"CODE\", %3) > (?, ?) "
                                               "ORDER BY \"CODE\", %3 LIMIT %4")
                                    .arg(m_rawColumns, rawTable, recno)
                                    .arg(CodeSteps);
        // The mirror of the query above: both columns sort downwards, so the rows nearest to the
        // position come first and LIMIT keeps those. In upward order it would keep the first rows
        // of the table.
        const QString priorSql =
            QStringLiteral("SELECT %1 FROM %2 WHERE (\"CODE\", %3) < (?, ?) "
                           "ORDER BY \"CODE\" DESC, %3 DESC LIMIT %4")
                .arg(m_rawColumns, rawTable, recno)
                .arg(CodeSteps);
        // The record number is not among the defined fields, so its type for binding is given
        // here.
        const TFieldDef recnoDef{RecnoColumn, TFieldKind::Integer};

        TSample engineFind;
        TSample engineMove;
        TSample rawFind;
        TSample rawMove;
        TTrace engineTrace;
        TTrace rawTrace;
        // Runs one query and keeps the code and record number of the last row read.
        auto read = [&](const QString &sql, const TSqlParams &params, QString &lastCode,
                        qint64 &lastRecno) {
            // The last code and record number are results here, but the caller also builds the
            // parameters from them. That works because the parameters hold copies of the values,
            // taken before this runs. A query without rows leaves both as they were.
            TSqlStatement &statement = m_driver.Prepare(sql);
            try {
                statement.Bind(params);
                statement.Exec();
                while (statement.Next()) {
                    lastRecno = statement.Int64(0);
                    lastCode = ReadRawRow(statement).at(CodeField).toString();
                    rawTrace.Codes << lastCode;
                }
            } catch (...) {
                m_driver.Release(statement);
                throw;
            }
            m_driver.Release(statement);
        };

        TTable table(&m_db);
        table.SetTableName(EngineTable);
        table.SetIndexName(QStringLiteral("CODE"));
        table.Open();
        const TField code = table.FieldByName(QStringLiteral("CODE"));
        for (const QString &wanted : codes) {
            auto start = Clock::now();
            const bool found = table.FindKey({wanted});
            engineTrace.Codes << (found ? code.AsString() : QString());
            engineFind.Add(MsSince(start));
            start = Clock::now();
            // No test for Eof is needed, since the codes were drawn far enough from the end. Ten
            // steps on and ten back bring the cursor to the code it started from.
            for (int step = 0; step < CodeSteps; ++step) {
                table.Next();
                engineTrace.Codes << code.AsString();
            }
            for (int step = 0; step < CodeSteps; ++step) {
                table.Prior();
                engineTrace.Codes << code.AsString();
            }
            engineMove.Add(MsSince(start));

            QString lastCode;
            qint64 lastRecno = 0;
            start = Clock::now();
            read(findSql, {{wanted, Def(CodeField)}}, lastCode, lastRecno);
            rawFind.Add(MsSince(start));
            start = Clock::now();
            // The search above left the found row's key in lastCode and lastRecno, so the next
            // rows start from it. This call moves the two on to the tenth row, from which the
            // query for the prior rows starts, just as the cursor turns round there.
            read(nextSql, {{lastCode, Def(CodeField)}, {lastRecno, recnoDef}}, lastCode,
                 lastRecno);
            read(priorSql, {{lastCode, Def(CodeField)}, {lastRecno, recnoDef}}, lastCode,
                 lastRecno);
            rawMove.Add(MsSince(start));
        }

        const QString operation =
            QStringLiteral("FindKey CODE near the end, %1 codes").arg(CodeRounds);
        CompareTraces(operation, engineTrace, rawTrace);
        m_lines << TLine{operation + QStringLiteral(", mean"), engineFind.MeanMs(),
                         rawFind.MeanMs(), true, true};
        m_lines << TLine{operation + QStringLiteral(", max"), engineFind.MaxMs, rawFind.MaxMs,
                         false, true};
        // One round sets 20 cursor moves, each with its code read, against two raw queries of ten
        // whole rows each.
        m_lines << TLine{
            QStringLiteral("then Next x%1 + Prior x%1, mean per round").arg(CodeSteps),
            engineMove.MeanMs(), rawMove.MeanMs()};
    }

    // FindKey and Next x50 on a tag the cursor made for itself at run time, in a group of
    // equal keys that holds a tenth of the rows; the raw side reads the same rows through an
    // index on the same expression, made as the tag is, after the load. (Within one group
    // the raw side orders by record number alone: SQLite sorts the whole group when the
    // ORDER BY repeats the expression.)
    void FindInTemporaryGroup()
    {
        Progress(QStringLiteral("  FindKey + Next x%1 in a group of a tenth of the rows on a "
                                "temporary tag, %2 rounds")
                     .arg(GroupSteps)
                     .arg(GroupRounds));
        m_driver.Execute(QStringLiteral("CREATE INDEX %1 ON %2 (substr(\"CODE\", 8, 1), %3)")
                             .arg(Quote(RawTable + QStringLiteral("$digit")), Quote(RawTable),
                                  Quote(RecnoColumn)));
        // PostgreSQL gathers statistics on an index's expression when the table is analyzed with
        // that index in place, so the ANALYZE made after the load does not cover this one.
        if (m_db.IsPostgres())
            m_driver.Execute(QStringLiteral("ANALYZE %1").arg(Quote(RawTable)));
        // The LIMIT is the found row and the 50 after it, 51 rows, as many as the cursor reads in
        // a round.
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE substr(\"CODE\", 8, 1) = ? "
                                           "ORDER BY %3 LIMIT %4")
                                .arg(m_rawColumns, Quote(RawTable), Quote(RecnoColumn))
                                .arg(GroupSteps + 1);

        TTable table(&m_db);
        table.SetTableName(EngineTable);
        table.Open();
        // The tag is made on the open cursor and then chosen by its name. Both happen before the
        // clock starts: the measure is about using such a tag, not about building it.
        table.CreateTemporaryIndex({DigitTag, DigitExpression, false});
        table.SetIndexName(DigitTag);
        const TField code = table.FieldByName(QStringLiteral("CODE"));
        std::mt19937_64 random(13);
        TSample engine;
        TSample raw;
        TTrace engineTrace;
        TTrace rawTrace;
        for (int round = 0; round < GroupRounds; ++round) {
            const QString digit = QString::number(random() % 10);
            auto start = Clock::now();
            // When no record has the digit the cursor side adds nothing to the trace, just as a
            // raw query without rows adds nothing.
            if (table.FindKey({digit})) {
                engineTrace.Codes << code.AsString();
                for (int step = 0; step < GroupSteps; ++step) {
                    table.Next();
                    if (table.Eof())
                        break;
                    engineTrace.Codes << code.AsString();
                }
            }
            engine.Add(MsSince(start));

            start = Clock::now();
            {
                // The block ends the lease before the clock is read, so handing the statement back
                // counts towards the raw time.
                TStatementLease lease(m_driver, sql);
                // The digit is compared with an expression on CODE, so it is bound with that
                // field's definition.
                lease->Bind({{digit, Def(CodeField)}});
                lease->Exec();
                while (lease->Next())
                    rawTrace.Codes << ReadRawRow(*lease).at(CodeField).toString();
            }
            raw.Add(MsSince(start));
        }
        const QString operation =
            QStringLiteral("temporary tag: FindKey + Next x%1 in a 10% group").arg(GroupSteps);
        CompareTraces(operation, engineTrace, rawTrace);
        m_lines << TLine{operation + QStringLiteral(", mean"), engine.MeanMs(), raw.MeanMs()};
        m_lines << TLine{operation + QStringLiteral(", max"), engine.MaxMs, raw.MaxMs, false};
    }

    // Codes spread over the table: the first, the middle and the last, then drawn at random.
    QStringList SpreadCodes(int count, quint64 seed) const
    {
        // The three fixed places come first, so at least three codes come back even for a smaller
        // count. The random ones may repeat. The list of patients must not be empty.
        QStringList codes{m_patients.front().Values[CodeField].toString(),
                          m_patients[Rows() / 2].Values[CodeField].toString(),
                          m_patients.back().Values[CodeField].toString()};
        std::mt19937_64 random(seed);
        while (codes.size() < count)
            codes << m_patients[int(random() % quint64(Rows()))].Values[CodeField].toString();
        return codes;
    }

    // One row by hand, every field decoded; answers its code (empty when none).
    QString RawFirst(const QString &sql, const TSqlParams &params)
    {
        // The code is read while the lease still holds the statement. The empty string for no row
        // matches what the cursor sides put in their traces for a record not found.
        TStatementLease lease(m_driver, sql);
        lease->Bind(params);
        lease->Exec();
        return lease->Next() ? ReadRawRow(*lease).at(CodeField).toString() : QString();
    }

    // Locate of a code with the cursor in name order, which its tag serves, against the raw
    // query by the code's index, and against FindKey on the code's own tag.
    void LocateByCode()
    {
        Progress(QStringLiteral("  Locate CODE in NAME order x%1").arg(LocateRounds));
        const QStringList codes = SpreadCodes(LocateRounds, 23);
        // A code belongs to one patient, so the ORDER BY does not change which row comes back. It
        // asks for the same order the cursor stands in and leaves the choice of index to the
        // database.
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE \"CODE\" = ? ORDER BY upper(\"LASTNAME\"), "
                           "upper(\"FIRSTNAME\"), %3 LIMIT 1")
                .arg(m_rawColumns, Quote(RawTable), Quote(RecnoColumn));
        // Two cursors, each fixed to its order, so that no time goes into switching a single one
        // between tags.
        TTable byName(&m_db);
        byName.SetTableName(EngineTable);
        byName.SetIndexName(QStringLiteral("NAME"));
        byName.Open();
        TTable byCode(&m_db);
        byCode.SetTableName(EngineTable);
        byCode.SetIndexName(QStringLiteral("CODE"));
        byCode.Open();
        TSample locate;
        TSample findKey;
        TSample raw;
        TTrace locateTrace;
        TTrace findKeyTrace;
        TTrace rawTrace;
        // Whichever side reads a code first finds its pages out of the cache and leaves them
        // in it for the others (at 1,000,000 rows that alone is several times a FindKey): the
        // sides take turns at going first.
        for (int round = 0; round < codes.size(); ++round) {
            const QString &code = codes[round];
            for (int turn = 0; turn < 3; ++turn) {
                const auto start = Clock::now();
                // Round 0 runs Locate, FindKey, raw; round 1 FindKey, raw, Locate; round 2 raw,
                // Locate, FindKey. Over three rounds each side goes first once.
                switch ((round + turn) % 3) {
                case 0: {
                    const bool located = byName.Locate(QStringLiteral("CODE"), {code});
                    locateTrace.Codes
                        << (located ? byName.Fields(CodeField).AsString() : QString());
                    locate.Add(MsSince(start));
                    break;
                }
                case 1: {
                    const bool found = byCode.FindKey({code});
                    findKeyTrace.Codes
                        << (found ? byCode.Fields(CodeField).AsString() : QString());
                    findKey.Add(MsSince(start));
                    break;
                }
                default:
                    rawTrace.Codes << RawFirst(sql, {{code, Def(CodeField)}});
                    raw.Add(MsSince(start));
                    break;
                }
            }
        }
        const QString operation =
            QStringLiteral("Locate CODE in NAME order, %1 codes").arg(LocateRounds);
        CompareTraces(operation, locateTrace, rawTrace);
        // A second comparison, between Locate and FindKey. The addition to the name tells its
        // warning apart from the one against the raw query.
        CompareTraces(operation + QStringLiteral(" (FindKey)"), locateTrace, findKeyTrace);
        m_lines << TLine{operation + QStringLiteral(", mean"), locate.MeanMs(), raw.MeanMs()};
        m_lines << TLine{operation + QStringLiteral(", max"), locate.MaxMs, raw.MaxMs, false};
        // On this line the raw column holds the FindKey time, so the ratio says how many times a
        // FindKey the Locate costs. The limit is set separately, as it differs from the default.
        TLine againstFindKey{QStringLiteral("same Locate against FindKey on CODE, mean"),
                             locate.MeanMs(), findKey.MeanMs()};
        againstFindKey.RatioLimit = LocateAim;
        m_lines << againstFindKey;
    }

    // Locate of a whole name in any case with the cursor in code order, which the NAME tag
    // serves, against the raw query by the name index.
    void LocateByName()
    {
        Progress(QStringLiteral("  Locate LASTNAME;FIRSTNAME in any case, CODE order x%1")
                     .arg(LocateRounds));
        const QStringList codes = SpreadCodes(LocateRounds, 29);
        // Leads from a code back to its patient. Codes do not repeat, so no entry replaces
        // another.
        QHash<QString, int> byCode;
        for (int i = 0; i < Rows(); ++i)
            byCode.insert(m_patients[i].Values[CodeField].toString(), i);
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE upper(\"LASTNAME\") = ? AND "
                           "upper(\"FIRSTNAME\") = ? ORDER BY \"CODE\", %3 LIMIT 1")
                .arg(m_rawColumns, Quote(RawTable), Quote(RecnoColumn));
        TTable table(&m_db);
        table.SetTableName(EngineTable);
        table.SetIndexName(QStringLiteral("CODE"));
        table.Open();
        TSample engine;
        TSample raw;
        TTrace engineTrace;
        TTrace rawTrace;
        for (const QString &code : codes) {
            const TPatient &patient = m_patients[byCode.value(code)];
            // The names are stored with a capital first letter, so in lower case they match just
            // when the search really ignores case. The raw side gets the upper-case forms, since
            // its condition compares upper().
            const QString last = patient.Values[LastNameField].toString().toLower();
            const QString first = patient.Values[FirstNameField].toString().toLower();
            auto start = Clock::now();
            const bool located = table.Locate(QStringLiteral("LASTNAME;FIRSTNAME"), {last, first},
                                              TLocateOption::CaseInsensitive);
            engineTrace.Codes << (located ? table.Fields(CodeField).AsString() : QString());
            engine.Add(MsSince(start));

            start = Clock::now();
            // Of several patients with the same name, both sides should answer the one with the
            // lowest code: the cursor because it stands in CODE order, the raw query through its
            // ORDER BY.
            rawTrace.Codes << RawFirst(sql, {{patient.UpperLast, Def(LastNameField)},
                                             {patient.UpperFirst, Def(FirstNameField)}});
            raw.Add(MsSince(start));
        }
        const QString operation = QStringLiteral("Locate a name in any case in CODE order, %1 names")
                                      .arg(LocateRounds);
        CompareTraces(operation, engineTrace, rawTrace);
        m_lines << TLine{operation + QStringLiteral(", mean"), engine.MeanMs(), raw.MeanMs()};
        m_lines << TLine{operation + QStringLiteral(", max"), engine.MaxMs, raw.MaxMs, false};
    }

    // A filter set on a cursor in name order, its first row and 20 more, against the raw
    // query of the same rows (the raw side's own index on the filtered field).
    void FilterScreen(const QString &share, const QString &filter, const QString &rawCondition,
                      const TSqlParams &rawParams)
    {
        Progress(QStringLiteral("  filter %1 (%2), first row + %3 more, %4 times")
                     .arg(filter, share)
                     .arg(FilterRows - 1)
                     .arg(FilterRounds));
        // The condition goes into the SQL as text, and its question marks are filled from
        // rawParams in order. Callers have to keep the two in step, and both in step with the
        // filter given to the cursor.
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY upper(\"LASTNAME\"), "
                           "upper(\"FIRSTNAME\"), %4 LIMIT %5")
                .arg(m_rawColumns, Quote(RawTable), rawCondition, Quote(RecnoColumn))
                .arg(FilterRows);
        QList<double> engine;
        QList<double> raw;
        TTrace engineTrace;
        TTrace rawTrace;
        for (int round = 0; round < FilterRounds; ++round) {
            // Each round opens a cursor of its own, so the filter is set on one that has read
            // nothing under it before and stands where Open left it. The clock starts after Open.
            TTable table(&m_db);
            table.SetTableName(EngineTable);
            table.SetIndexName(QStringLiteral("NAME"));
            table.Open();
            TTrace engineRun;
            auto start = Clock::now();
            table.SetFilter(filter);
            table.SetFiltered(true);
            // Row 0 is the record the cursor stands on once the filter is active; each later row
            // is reached by Next. The second test for Eof keeps a short result from adding its
            // last record twice.
            for (int row = 0; row < FilterRows && !table.Eof(); ++row) {
                if (row > 0) {
                    table.Next();
                    if (table.Eof())
                        break;
                }
                // With a filter that matches nothing there is no current record to read, and the
                // trace stays empty like that of the raw query.
                if (table.HasRecord())
                    engineRun.Codes << table.Fields(CodeField).AsString();
            }
            engine << MsSince(start);

            TTrace rawRun;
            start = Clock::now();
            {
                TStatementLease lease(m_driver, sql);
                lease->Bind(rawParams);
                lease->Exec();
                while (lease->Next())
                    rawRun.Codes << ReadRawRow(*lease).at(CodeField).toString();
            }
            raw << MsSince(start);
            if (round == 0) {
                engineTrace = engineRun;
                rawTrace = rawRun;
            }
        }
        const QString operation = QStringLiteral("filter %1 (%2) + %3 rows, median")
                                      .arg(filter, share)
                                      .arg(FilterRows - 1);
        CompareTraces(operation, engineTrace, rawTrace);
        m_lines << TLine{operation, Median(engine), Median(raw)};
    }

    // What a grid reads when it shows the rows around one: every column of a screen of rows.
    static void ReadScreen(const TTableModel &model, int center)
    {
        // For center 500 this covers rows 485 to 514. Near the top it begins at 0, so a center of
        // 0 gives rows 0 to 29, and a center of -1, no current row, gives the same. Near the end
        // the screen is cut short at the last row.
        const int first = qMax(0, center - VisibleRows / 2);
        const int last = qMin(model.rowCount(), first + VisibleRows);
        for (int row = first; row < last; ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                model.data(model.index(row, column));
    }

    enum class TGridPost { RowStays, RowMoves, Unread };

    // Edit + Post of one field through a cursor that a grid's model follows, against the same
    // through a cursor without one, record by record in turn. Timed are the edit, the post
    // and what the grid asks after it (the cursor's row and that row's values). RowStays and
    // RowMoves: both cursors go to the record first and the grid shows the screen around it,
    // not timed; with RowMoves the field leads the order, so the row moves far in it (set back
    // after, not timed). Unread: the grid has not read the record the cursor edits (a window
    // found it by key while the grid stood elsewhere). After each round the grid's model does
    // what it does when the program is idle (the exact row of a record it placed by an
    // estimate), timed apart.
    void PostWithGrid(TGridPost kind)
    {
        // Moving needs a field that leads the NAME order, so LASTNAME is edited. In the other two
        // cases it is BALANCE, which no tag holds, so the row keeps its place.
        const bool moveRow = kind == TGridPost::RowMoves;
        const int field = moveRow ? LastNameField : BalanceField;
        const QString what = kind == TGridPost::RowStays   ? QStringLiteral(" (row stays)")
                             : kind == TGridPost::RowMoves ? QStringLiteral(" (row moves)")
                                                           : QStringLiteral(" (row not read)");
        Progress(QStringLiteral("  Edit + Post of %1%2, grid vs none, %3 rounds")
                     .arg(Def(field).Name, what)
                     .arg(PostRounds));
        // Both cursors stand in NAME order on the same table and differ in one thing: a model
        // follows the second. What the model adds to an edit is the difference between their
        // times.
        TTable plain(&m_db);
        TTable shown(&m_db);
        for (TTable *table : {&plain, &shown}) {
            table->SetTableName(EngineTable);
            table->SetIndexName(QStringLiteral("NAME"));
            table->Open();
        }
        // Declared after the cursor it follows, so it is destroyed before that cursor.
        TTableModel model(&shown);
        ReadScreen(model, 0);

        std::mt19937_64 random(kind == TGridPost::RowMoves ? 19 : kind == TGridPost::RowStays ? 17 : 23);
        TSample withGrid;
        TSample without;
        TSample idle;
        int misplaced = 0;
        for (int round = 0; round < PostRounds; ++round) {
            // The loads number the records from 1, so this draws from 1 to the number of rows.
            const qint64 recno = 1 + qint64(random() % quint64(Rows()));
            // The last name of some other row, so an edited row moves to a place among the
            // existing names. It is drawn even when unused, which keeps the number of draws per
            // round the same for all three kinds.
            const QVariant moved = m_patients[int(random() % quint64(Rows()))].Values[LastNameField];
            for (TTable *table : {&plain, &shown}) {
                // When the balance is edited the side decides the last digit: in round 3 the plain
                // cursor writes 1000006 and the other 1000007. Both are above the 500000 that the
                // loaded balances reach, so neither repeats a loaded value.
                const bool grid = table == &shown;
                // Each side writes a value of its own: the second to write the first's value
                // would change nothing.
                const QVariant changed =
                    moveRow ? moved
                            : QVariant::fromValue(TDecimal(1000000 + 2 * round + (grid ? 1 : 0), 2));
                if (!table->GotoRecord(recno))
                    continue;
                // Lets the model read the rows around the record before the clock starts, as a
                // grid showing it would have done. For Unread this is left out on purpose, so the
                // edit meets a record the model has not read.
                if (grid && kind != TGridPost::Unread)
                    ReadScreen(model, model.CurrentRow());
                const QVariant original = table->Fields(field).Value();
                const auto start = Clock::now();
                table->Edit();
                table->Fields(field).SetValue(changed);
                table->Post();
                if (grid) {
                    // Finding the cursor's row again and reading its columns is part of the timed
                    // work, because a grid has to do this after a post before it can paint the
                    // row.
                    const int row = model.CurrentRow();
                    // Checks that the row the model names really holds the edited record. A round
                    // can count twice, once here and once after FinishCount, so the number in the
                    // warning can exceed the number of rounds.
                    if (row < 0 || model.RecnoOfRow(row) != recno)
                        ++misplaced;
                    for (int column = 0; column < model.columnCount(); ++column)
                        model.data(model.index(row, column));
                }
                (grid ? withGrid : without).Add(MsSince(start));
                if (grid) {
                    const auto counting = Clock::now();
                    // Run after the clock of the post has stopped and timed into a sample of its
                    // own, so the edit does not carry the cost of work that can wait.
                    model.FinishCount();
                    idle.Add(MsSince(counting));
                    const int row = model.CurrentRow();
                    if (row < 0 || model.RecnoOfRow(row) != recno)
                        ++misplaced;
                }
                if (moveRow) {
                    // Putting the name back does two things. The second cursor writes the same new
                    // name in its turn, which would otherwise be no change, and the searches by
                    // name that follow compare with a raw table whose names were left alone.
                    table->Edit();
                    table->Fields(field).SetValue(original);
                    table->Post();
                }
            }
            if (kind == TGridPost::Unread) {
                // The grid goes back to its first screen, where the next record is not.
                model.FinishCount();
                // For the next round the model has to be away from the record again, or the post
                // would no longer meet an unread one.
                ReadScreen(model, 0);
            }
        }
        const QString operation =
            QStringLiteral("Edit + Post %1%2, grid vs none").arg(Def(field).Name, what);
        if (misplaced > 0)
            m_warnings << QStringLiteral("%1: the grid lost the cursor's row %2 times")
                              .arg(operation)
                              .arg(misplaced);
        // The median carries the aim: a commit that happens to checkpoint the write-ahead
        // log costs tens of ms on either side, and a few of them decide a mean.
        m_lines << TLine{operation + QStringLiteral(", median"), withGrid.MedianMs(),
                         without.MedianMs()};
        // Mean and maximum are printed for information, without an aim.
        m_lines << TLine{operation + QStringLiteral(", mean"), withGrid.MeanMs(),
                         without.MeanMs(), false};
        m_lines << TLine{operation + QStringLiteral(", max"), withGrid.MaxMs, without.MaxMs,
                         false};
        if (kind != TGridPost::RowStays)
            m_lines << TLine{QStringLiteral("  then the grid's idle count of the row, mean"),
                             idle.MeanMs(), without.MeanMs(), false};
    }

    void PrintLines()
    {
        // The header has the same widths as the rows below, so a width changed here must be
        // changed there too. A negative width aligns to the left.
        m_out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                     .arg(QStringLiteral("operation"), -58)
                     .arg(QStringLiteral("engine ms"), 11)
                     .arg(QStringLiteral("raw ms"), 11)
                     .arg(QStringLiteral("ratio"), 7)
                     .arg(QStringLiteral("aim"), -15)
                     .arg(QStringLiteral("result"));
        for (const TLine &line : std::as_const(m_lines)) {
            // The arguments go in one after another, so a percent sign followed by a digit in an
            // operation's text would be taken for a place to fill. Texts such as "1% of the rows"
            // have a space there and come through unchanged.
            m_out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                         .arg(line.Operation, -58)
                         .arg(line.EngineMs, 11, 'f', 3)
                         .arg(line.RawMs, 11, 'f', 3)
                         .arg(QString::number(line.Ratio(), 'f', 2) + u'x', 7)
                         .arg(line.Aim(), -15)
                         .arg(line.Passed() ? QStringLiteral("PASS") : QStringLiteral("MISS"));
        }
        for (const QString &warning : std::as_const(m_warnings))
            m_out << QStringLiteral("WARNING: %1\n").arg(warning);
        // Flushed before the plans begin, so the measured times are out even if a plan query then
        // fails.
        m_out.flush();
    }

    // -----------------------------------------------------------------------
    // Plans

    struct TPlanQuery
    {
        QString Label;
        QString Sql;
        TSqlParams Params;
    };

    // The cursor operations a practice's windows do most, and a grid's model over a cursor,
    // on the bench table; `operation` names the one running. whileOpen runs at the end, while
    // the cursor (and its temporary tag) is still open.
    void RunCursorOperations(QString &operation, const std::function<void()> &whileOpen)
    {
        // Sets the label before running, so that the trace in PrintCursorPlans, which reads the
        // same string, files each statement under the operation that sent it.
        auto step = [&](const QString &label, const std::function<void()> &run) {
            operation = label;
            run();
        };
        const TPatient &middle = m_patients[Rows() / 2];
        const qint64 middleRecno = Rows() / 2;
        TTable table(&m_db);
        table.SetTableName(EngineTable);
        table.SetIndexName(QStringLiteral("NAME"));
        // Opening is a step as well, because it already sends statements. The tag is chosen
        // beforehand, so they are those of the NAME order.
        step(QStringLiteral("NAME: Open (First)"), [&] { table.Open(); });
        step(QStringLiteral("NAME: Next x100 (growing windows)"), [&] { table.MoveBy(100); });
        step(QStringLiteral("NAME: Prior x100"), [&] { table.MoveBy(-100); });
        step(QStringLiteral("NAME: Last"), [&] { table.Last(); });
        step(QStringLiteral("NAME: FindKey"),
             [&] { table.FindKey({middle.UpperLast, middle.UpperFirst}); });
        step(QStringLiteral("NAME: FindNearest, Next x20"), [&] {
            table.FindNearest({MiddleName()});
            table.MoveBy(20);
        });
        step(QStringLiteral("GotoRecord"), [&] { table.GotoRecord(middleRecno); });
        step(QStringLiteral("NAME: SetRange, Next x20, CancelRange"), [&] {
            table.SetRange({QStringLiteral("M")}, {QStringLiteral("N")});
            table.MoveBy(20);
            table.CancelRange();
        });
        // RecordCount is called while the filter is on, so the count under a filter is caught here
        // and the count without one in the next step.
        step(QStringLiteral("NAME: filter, Next x20"), [&] {
            table.SetFilter(QStringLiteral("STATE = 'TX'"));
            table.SetFiltered(true);
            table.MoveBy(20);
            table.RecordCount();
            table.SetFiltered(false);
        });
        step(QStringLiteral("RecordCount"), [&] { table.RecordCount(); });
        step(QStringLiteral("Edit + Post"), [&] {
            table.GotoRecord(middleRecno);
            table.Edit();
            table.Fields(BalanceField).SetValue(QVariant::fromValue(TDecimal(4200, 2)));
            table.Post();
        });
        // Adds a copy of the middle patient and deletes it again, so the number of rows is the
        // same afterwards.
        step(QStringLiteral("Append + Post, Delete"), [&] {
            table.Append();
            for (int i = 0; i < m_defs.size(); ++i)
                table.Fields(i).SetValue(middle.Values[i]);
            table.Post();
            table.Delete();
        });
        step(QStringLiteral("CODE: FindKey near the end, Next x10, Prior x10"), [&] {
            table.SetIndexName(QStringLiteral("CODE"));
            // Twenty rows before the end leaves room for the ten steps forward; the minimum of 100
            // rows that main demands keeps the index valid.
            table.FindKey({m_patients[Rows() - 20].Values[CodeField]});
            table.MoveBy(10);
            table.MoveBy(-10);
        });
        step(QStringLiteral("record order: Next x20"), [&] {
            // An empty index name takes the cursor off its tag and back to record order.
            table.SetIndexName(QString());
            table.GotoRecord(middleRecno);
            table.MoveBy(20);
        });
        step(QStringLiteral("temporary tag: create"), [&] {
            table.CreateTemporaryIndex({DigitTag, DigitExpression, false});
            table.SetIndexName(DigitTag);
        });
        step(QStringLiteral("temporary tag: FindKey, Next x50, Prior x10"), [&] {
            table.FindKey({QStringLiteral("5")});
            table.MoveBy(50);
            table.MoveBy(-10);
        });
        step(QStringLiteral("temporary tag: Edit + Post"), [&] {
            table.Edit();
            table.Fields(BalanceField).SetValue(QVariant::fromValue(TDecimal(4300, 2)));
            table.Post();
        });
        // Back to the name order before the model is built, as the last grid step edits LASTNAME
        // to make the row move.
        table.SetIndexName(QStringLiteral("NAME"));
        // Empty at first, so that the model can be built inside a step and its first statements
        // get that step's label. Declared out here, it lives until whileOpen has run and goes
        // before the table does.
        std::optional<TTableModel> model;
        step(QStringLiteral("grid: open, first screen"), [&] {
            model.emplace(&table);
            ReadScreen(*model, 0);
        });
        step(QStringLiteral("grid: screen in the middle, near the end"), [&] {
            ReadScreen(*model, model->rowCount() / 2);
            ReadScreen(*model, model->rowCount() - 100);
        });
        step(QStringLiteral("grid: cursor's row after a far GotoRecord"), [&] {
            table.GotoRecord(middleRecno);
            ReadScreen(*model, model->CurrentRow());
        });
        step(QStringLiteral("grid: Edit + Post that moves the row"), [&] {
            table.Edit();
            // In upper case this sorts before every name MakePatients can build, so the row goes
            // from its place to the top of the order. The name is not put back.
            table.Fields(LastNameField).SetValue(QStringLiteral("Aaron"));
            table.Post();
            ReadScreen(*model, model->CurrentRow());
        });
        // The plans are made in this call, while the temporary tag still exists; a statement that
        // uses it could not be explained the same way once the cursor is gone.
        whileOpen();
    }

    // The statements the cursors and the grid's model send, caught as they are bound, each
    // with the values of its first run, and explained: whatever the engine sends is shown,
    // so a change in its SQL shows here.
    void PrintCursorPlans()
    {
        QList<TPlanQuery> queries;
        QSet<QString> seen;
        QString operation;
        // Lets through the four kinds of statement that have a plan worth showing and drops the
        // rest, such as the CREATE INDEX of the temporary tag.
        static const QRegularExpression planned(QStringLiteral("^\\s*(SELECT|INSERT|UPDATE|DELETE)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        // Windows grow as a cursor keeps moving: one statement whatever its LIMIT.
        static const QRegularExpression limit(QStringLiteral("LIMIT \\d+"));
        // The callback refers to variables of this method, so it has to be taken off the driver
        // before the method ends, both on the normal way and after an exception.
        m_driver.SetStatementTrace([&](const QString &sql, const TSqlParams &params) {
            QString shape = sql;
            // A statement with LIMIT 20 and the same one with LIMIT 40 become one shape. The shape
            // serves to recognise repeats; what is kept is the first statement as it was sent,
            // with its own LIMIT and values.
            shape.replace(limit, QStringLiteral("LIMIT n"));
            if (seen.contains(shape) || !planned.match(sql).hasMatch())
                return;
            seen.insert(shape);
            queries << TPlanQuery{operation, sql, params};
        });
        try {
            RunCursorOperations(operation, [&] {
                // The trace is taken off before the plans are printed, so the statements sent to
                // explain do not come back into the callback while the list is being read.
                m_driver.SetStatementTrace({});
                for (const TPlanQuery &query : std::as_const(queries))
                    PrintPlan(query);
            });
        } catch (...) {
            m_driver.SetStatementTrace({});
            throw;
        }
    }

    // Writes the raw queries of the timings out a second time, with values from the middle of the
    // table. A query changed in its measure has to be changed here too, or the plan shown is not
    // that of the SQL timed.
    QList<TPlanQuery> RawQueries()
    {
        const TPatient &middle = m_patients[Rows() / 2];
        const QString code = middle.Values[CodeField].toString();
        const TFieldDef recnoDef{RecnoColumn, TFieldKind::Integer};
        const QString table = Quote(RawTable);
        const QString recno = Quote(RecnoColumn);
        const QString nameOrder =
            QStringLiteral("upper(\"LASTNAME\"), upper(\"FIRSTNAME\"), %1").arg(recno);
        // The patient at index Rows() / 2 has record number Rows() / 2 + 1, which is why the
        // position queries pair the code with that number. The query on the digit group relies on
        // the index that FindInTemporaryGroup made.
        return {
            {QStringLiteral("raw: FindKey by name"),
             QStringLiteral("SELECT %1 FROM %2 WHERE upper(\"LASTNAME\") = ? AND "
                            "upper(\"FIRSTNAME\") = ? ORDER BY %3 LIMIT 1")
                 .arg(m_rawColumns, table, nameOrder),
             {{middle.UpperLast, Def(LastNameField)}, {middle.UpperFirst, Def(FirstNameField)}}},
            {QStringLiteral("raw: walk by name"),
             QStringLiteral("SELECT \"CODE\", \"BALANCE\" FROM %1 WHERE upper(\"LASTNAME\") >= ? "
                            "ORDER BY %2 LIMIT ?")
                 .arg(table, nameOrder),
             {{MiddleName(), Def(LastNameField)},
              {WalkSteps + 1, {QStringLiteral("LIMIT"), TFieldKind::Integer}}}},
            {QStringLiteral("raw: find by code"),
             QStringLiteral("SELECT %1 FROM %2 WHERE \"CODE\" = ? ORDER BY \"CODE\", %3 LIMIT 1")
                 .arg(m_rawColumns, table, recno),
             {{code, Def(CodeField)}}},
            {QStringLiteral("raw: next by code"),
             QStringLiteral("SELECT %1 FROM %2 WHERE (\"CODE\", %3) > (?, ?) "
                            "ORDER BY \"CODE\", %3 LIMIT %4")
                 .arg(m_rawColumns, table, recno)
                 .arg(CodeSteps),
             {{code, Def(CodeField)}, {qint64(Rows() / 2 + 1), recnoDef}}},
            {QStringLiteral("raw: a group of the temporary tag's expression"),
             QStringLiteral("SELECT %1 FROM %2 WHERE substr(\"CODE\", 8, 1) = ? "
                            "ORDER BY %3 LIMIT %4")
                 .arg(m_rawColumns, table, recno)
                 .arg(GroupSteps + 1),
             {{QStringLiteral("5"), Def(CodeField)}}},
            {QStringLiteral("raw: prior by code"),
             QStringLiteral("SELECT %1 FROM %2 WHERE (\"CODE\", %3) < (?, ?) "
                            "ORDER BY \"CODE\" DESC, %3 DESC LIMIT %4")
                 .arg(m_rawColumns, table, recno)
                 .arg(CodeSteps),
             {{code, Def(CodeField)}, {qint64(Rows() / 2 + 1), recnoDef}}},
        };
    }

    QStringList Explain(const QString &sql, const TSqlParams &params)
    {
        // Both forms describe the plan without running the statement, so a caught INSERT, UPDATE
        // or DELETE changes nothing when it is explained.
        const QString prefix = m_db.IsPostgres() ? QStringLiteral("EXPLAIN ")
                                                 : QStringLiteral("EXPLAIN QUERY PLAN ");
        // SQLite: selectid, order, from, detail. PostgreSQL: one text column.
        const int column = m_db.IsPostgres() ? 0 : 3;
        QStringList lines;
        TSqlStatement &statement = m_driver.Prepare(prefix + sql);
        try {
            // Binds the values the statement ran with, so the plan can take them into account.
            statement.Bind(params);
            statement.Exec();
            while (statement.Next())
                lines << statement.NaturalValue(column).toString();
        } catch (...) {
            m_driver.Release(statement);
            throw;
        }
        m_driver.Release(statement);
        return lines;
    }

    // PostgreSQL plans a prepared statement for its values for five runs, then may keep one
    // plan for any values; that generic plan is the one a long session runs. It does not
    // depend on the values, so none are given.
    QStringList ExplainGeneric(const QString &sql, const TSqlParams &params)
    {
        QString numbered;
        int count = 0;
        // PREPARE wants numbered parameters, so "A = ? AND B = ?" becomes "A = $1 AND B = $2".
        // Each question mark is taken for a parameter, so the SQL must not have one inside a
        // literal.
        for (const QChar c : sql) {
            if (c == u'?')
                numbered += u'$' + QString::number(++count);
            else
                numbered += c;
        }
        QStringList types;
        QStringList nulls;
        for (const TSqlParam &param : params) {
            // The values are all NULL and say nothing of their types, so the types are declared
            // from the field definitions, one for each parameter in order.
            types << PgType(param.Def.Kind);
            nulls << QStringLiteral("NULL");
        }
        // One fixed name serves every statement, so each must be deallocated before the next is
        // prepared.
        const QString name = QStringLiteral("qb_generic_plan");
        const QString deallocate = QStringLiteral("DEALLOCATE %1").arg(name);
        const QString reset = QStringLiteral("RESET plan_cache_mode");
        // This setting holds for the whole session. It is reset on both ways out, or statements
        // sent later on this connection would get generic plans as well.
        m_driver.Execute(QStringLiteral("SET plan_cache_mode = force_generic_plan"));
        QStringList lines;
        try {
            m_driver.Execute(types.isEmpty()
                                 ? QStringLiteral("PREPARE %1 AS %2").arg(name, numbered)
                                 : QStringLiteral("PREPARE %1(%2) AS %3")
                                       .arg(name, types.join(u','), numbered));
            const QString execute = nulls.isEmpty()
                                        ? name
                                        : QStringLiteral("%1(%2)").arg(name, nulls.join(u','));
            // The inner handler drops the prepared statement and the outer one resets the setting.
            // Two levels are needed because a PREPARE that fails leaves nothing to deallocate,
            // while the setting has to go back in either case.
            try {
                lines = Explain(QStringLiteral("EXECUTE ") + execute, {});
            } catch (...) {
                m_driver.Execute(deallocate);
                throw;
            }
            m_driver.Execute(deallocate);
        } catch (...) {
            m_driver.Execute(reset);
            throw;
        }
        m_driver.Execute(reset);
        return lines;
    }

    static QString PgType(TFieldKind kind)
    {
        // Lists the kinds without a default, so a compiler can warn when a new one is added. Char
        // and Memo leave the switch and end up as text.
        switch (kind) {
        case TFieldKind::Binary:
        case TFieldKind::Image:
            return QStringLiteral("bytea");
        case TFieldKind::Integer:
            return QStringLiteral("bigint");
        case TFieldKind::Numeric:
            return QStringLiteral("numeric");
        case TFieldKind::Date:
            return QStringLiteral("date");
        case TFieldKind::DateTime:
            return QStringLiteral("timestamp(3)");
        case TFieldKind::Logical:
            return QStringLiteral("boolean");
        case TFieldKind::Char:
        case TFieldKind::Memo:
            break;
        }
        return QStringLiteral("text");
    }

    static QString Verdict(const QString &sql, const QStringList &plan)
    {
        // Judges by the words in the plan, taken as one text, and knows those of both engines:
        // SQLite writes SEARCH and SCAN, PostgreSQL writes Index Cond and Scan.
        const QString text = plan.join(u'\n');
        const bool seek = text.contains(QStringLiteral("SEARCH "))
                          || text.contains(QStringLiteral("Index Cond:"));
        // The search for these words is case-sensitive, so both spellings are tested. A plan with
        // neither a seek nor a scan, such as that of a plain INSERT, reads no table.
        if (!seek && !text.contains(QStringLiteral("Scan"))
            && !text.contains(QStringLiteral("SCAN")))
            return QStringLiteral("reads no table");
        const bool tableScan = text.contains(QStringLiteral("Seq Scan"))
                               || (text.contains(QStringLiteral("SCAN TABLE"))
                                   && !text.contains(QStringLiteral(" USING ")));
        const bool sort = text.contains(QStringLiteral("TEMP B-TREE"))
                          || text.contains(QStringLiteral("Sort"));
        // A seek anywhere in the plan decides the verdict, even where another part scans. The
        // lines of the plan are printed below it for the details.
        QString verdict = seek        ? QStringLiteral("seeks the index")
                          : tableScan ? QStringLiteral("SCANS the table")
                                      : QStringLiteral("walks an index from one end");
        // A seek on a row value's first column alone names no record number: the rows of an
        // equal key that lie before the position are then read one by one.
        const bool rowValue = sql.contains(QStringLiteral(") > (?, ?)"))
                              || sql.contains(QStringLiteral(") < (?, ?)"));
        if (seek && rowValue && !text.contains(RecnoColumn))
            verdict += QStringLiteral(" on the key only (not on key and record number)");
        if (sort)
            verdict += QStringLiteral(", then SORTS");
        return verdict;
    }

    void PrintPlan(const TPlanQuery &query)
    {
        // Statements that insert many rows at once are shown by their start.
        constexpr int Shown = 400;
        // Shortens just what is printed: the full text goes to Explain, since a statement cut off
        // at 400 characters could not be planned.
        const QString sql = query.Sql.size() <= Shown
                                ? query.Sql
                                : QStringLiteral("%1 ... (%2 characters)")
                                      .arg(query.Sql.left(Shown))
                                      .arg(query.Sql.size());
        // Both texts go in with a single call, so a percent sign in the label or in the SQL is not
        // taken for a place to fill.
        m_out << QStringLiteral("\n%1\n  %2\n").arg(query.Label, sql);
        const QStringList plan = Explain(query.Sql, query.Params);
        const QString heading = m_db.IsPostgres() ? QStringLiteral("plan for these values")
                                                  : QStringLiteral("plan");
        m_out << QStringLiteral("  %1: %2\n").arg(heading, Verdict(query.Sql, plan));
        for (const QString &line : plan)
            m_out << QStringLiteral("    %1\n").arg(line);
        // PostgreSQL gets a second plan, the generic one, with a verdict of its own, so a
        // statement that seeks for given values but scans in general can be seen.
        if (m_db.IsPostgres()) {
            const QStringList generic = ExplainGeneric(query.Sql, query.Params);
            m_out << QStringLiteral("  generic plan: %1\n").arg(Verdict(query.Sql, generic));
            for (const QString &line : generic)
                m_out << QStringLiteral("    %1\n").arg(line);
        }
    }

    void PrintPlans()
    {
        m_out << QStringLiteral("\nPlans of the statements the cursors and a grid send (%1), "
                                "each under the first operation that sent it\n")
                     .arg(m_db.IsPostgres() ? QStringLiteral("EXPLAIN")
                                            : QStringLiteral("EXPLAIN QUERY PLAN"));
        // The cursors' statements come first. They are printed from inside the run, while its
        // cursor is open; the raw queries need no cursor and follow afterwards.
        PrintCursorPlans();
        m_out << QStringLiteral("\nPlans of the raw side's queries\n");
        for (const TPlanQuery &query : RawQueries())
            PrintPlan(query);
        m_out.flush();
    }

    TDatabase &m_db;
    TSqlDriver &m_driver;
    // A reference to the list main made, shared by the runs on all engines; nothing in the bench
    // changes it.
    const QList<TPatient> &m_patients;
    QTextStream &m_out;
    TFieldDefs m_defs;
    QString m_rawColumns;
    // Results gather here and are printed together by PrintLines, so an exception in one of the
    // measures ends the run before any of them is shown.
    QList<TLine> m_lines;
    QStringList m_warnings;
};

// Runs the bench and removes what it made, however it ends: a PostgreSQL server may be
// shared, and a data folder may be the caller's.
void RunOn(const TConnectionParams &params, const QList<TPatient> &patients, bool plans,
           QTextStream &out)
{
    // Declared before the bench, which keeps a reference to it, so the connection is closed after
    // the bench is gone.
    TDatabase db(params);
    TBench bench(db, patients, out);
    // On PostgreSQL the whole schema named in the parameters goes, with all that is in it, so it
    // must be one made for this run. On the other engine just the two bench tables are dropped.
    const auto cleanUp = [&] {
        if (params.Kind == TConnectionParams::Engine::Postgres)
            db.Driver().Execute(
                QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Quote(params.Schema)));
        else
            bench.DropTables();
    };
    try {
        bench.Run(plans);
    } catch (...) {
        try {
            // A database error during this clean-up is swallowed, so that the error which ended
            // the run is the one main reports.
            cleanUp();
        } catch (const EDatabaseError &) {
            // The first error is the one worth reporting.
        }
        throw;
    }
    // After a run that went well nothing catches a failing clean-up here: its error reaches main
    // and counts as a failure of that engine.
    cleanUp();
}

} // namespace

// Exits with 2 for arguments it cannot use, with 1 when at least one engine could not be measured,
// and with 0 otherwise.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the table engine against plain SQL through the same driver. A measurement, "
        "not a test: it exits 0 whether the aims are met or not."));
    parser.addHelpOption();
    const TScratchOptions placeOptions;
    // Adds the shared options that say which engines to run on and where. They must be added
    // before process, which ends the program on an option it does not know.
    placeOptions.AddTo(parser);
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("Rows per table (default 100000)."),
                                        QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption plansOption(
        QStringLiteral("plans"), QStringLiteral("Also print the plans of the queries."));
    parser.addOptions({rowsOption, plansOption});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool ok = false;
    const int rows = parser.value(rowsOption).toInt(&ok);
    // Text that is no number fails through ok. The lower limit keeps the fixed offsets valid, such
    // as the 20 rows before the end that RunCursorOperations takes.
    if (!ok || rows < 100) {
        err << "--rows takes a whole number of at least 100\n";
        return 2;
    }
    QStringList engines;
    QString why;
    if (!placeOptions.Engines(parser, engines, why)) {
        err << why << "\n";
        return 2;
    }

    // Made once, before the loop, so every engine is measured on the same rows.
    const QList<TPatient> patients = MakePatients(rows);
    int failures = 0;
    for (const QString &engine : std::as_const(engines)) {
        // Belongs to one pass of the loop and outlives RunOn, so the database has been closed by
        // the time the place goes.
        TScratchPlace place;
        if (!placeOptions.Make(parser, engine, QStringLiteral("tablebench"), QStringLiteral("qb"),
                               place, why)) {
            err << why << "\n";
            ++failures;
            // An engine without a place to work in is counted and passed over; those after it are
            // still measured.
            continue;
        }
        const TConnectionParams &params = place.Params;
        out << QStringLiteral("\n== %1, %2 rows ==\n").arg(engine).arg(rows);
        // Puts the heading out before the progress texts, which go to stderr and would otherwise
        // appear ahead of it on a terminal.
        out.flush();
        try {
            RunOn(params, patients, parser.isSet(plansOption), out);
        } catch (const EDatabaseError &error) {
            // A database error ends the run on this engine alone. It is reported with the engine's
            // name, and the loop goes on to the next.
            err << engine << ": " << error.Message() << "\n";
            ++failures;
        }
    }
    // A missed aim is a result; only a run that could not measure fails.
    return failures > 0 ? 1 : 0;
}
