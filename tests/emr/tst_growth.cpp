/*
 * Reads the installed growth table through the four percentile lookups and checks the answers, the
 * texts made from them, and how the table gets into a practice. One fixture starts a practice for
 * the whole run, and the tests share its database, its message list and the table called chart.
 * Expected numbers are either fixed in data rows or taken from the CDC files, which are read once
 * through the generator and once as printed columns. Qt Test runs the functions in the order they
 * are declared, and that matters: the installation is checked before the test that drops the
 * table, and that test puts the table back after each row.
 */
#include "emrfixture.h"
#include "growthfiles.h"

#include "data/defaultdatafile.h"
#include "data/engine/database.h"
#include "emr/growthpercentiles.h"
#include "testpaths.h"

#include <QApplication>

// The growth table the program ships and installs at a practice's first start, and the four
// percentile lookups read off it.

namespace {

using TLookup = TGrowthLookup;

// Data rows carry a plain name such as "head", and the test turns it into the lookup here. A name
// missing from the hash would give an empty lookup and crash the call, so a new data row needs its
// name listed first.
const QHash<QString, TLookup> &Lookups()
{
    static const QHash<QString, TLookup> lookups{{"bmi", BMIForAgePercentile},
                                                 {"stature", StatureForAgePercentile},
                                                 {"weight", WeightForAgePercentile},
                                                 {"head", HeadCircumferenceForAgePercentile}};
    return lookups;
}

// The CDC's own printed percentile columns of one file, by sex and age: an oracle for the
// LMS method that owes nothing to the generator.
QHash<QString, QHash<QString, double>> PrintedColumns(const QString &file)
{
    // Outer key is sex and age as the file writes them, such as "1/24.5"; inner key is the column
    // name in capitals. A file that does not open gives an empty hash, which the caller notices
    // because its first key is not found.
    QHash<QString, QHash<QString, double>> rows;
    QFile in(CdcFolder() + u'/' + file);
    if (!in.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = in.readAll().split('\n');
    const QList<QByteArray> header = lines.first().trimmed().split(',');
    // Trimming takes off a carriage return, so the last column keeps a clean name and value with
    // either kind of line end.
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> cells = line.trimmed().split(',');
        // Drops the empty piece after the final line break, which has one cell instead of a full
        // row, and a heading line repeated further down the file.
        if (cells.size() != header.size() || cells.first() == "Sex")
            continue;
        QHash<QString, double> row;
        // Capitals make the names match the "P3" style the comparison builds. A cell that is no
        // number becomes 0 here.
        for (int i = 0; i < cells.size(); ++i)
            row.insert(QString::fromLatin1(header.at(i)).toUpper(), cells.at(i).toDouble());
        rows.insert(QString::fromLatin1(cells.at(0)) + u'/' + QString::fromLatin1(cells.at(1)),
                    row);
    }
    return rows;
}

} // namespace

// Tests that read the table rely on the one before having left it installed. A new test that drops
// or alters chart has to restore it before it ends, and must not come before the check of the
// first start.
class TstGrowth : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    bool m_started = false;

    // Each caller gets its own open table, so a range or a current row left by one test does not
    // reach the next. The index is named before opening because range and key searches go by its
    // fields: type, sex, then age. The fixture must be started, as the database comes from its
    // form.
    std::unique_ptr<TTable> Chart()
    {
        auto chart = std::make_unique<TTable>(m_fx.Form->Database());
        chart->SetTableName(QStringLiteral("chart"));
        chart->SetIndexName(QStringLiteral("MASTER"));
        chart->Open();
        return chart;
    }

    // The start-up messages about reference files that could not be read.
    int FileProblems()
    {
        // The host keeps its messages for the whole run, so the figure only grows. A test that
        // expects a new message has to compare it with the count taken beforehand.
        int count = 0;
        for (const auto &message : std::as_const(m_fx.Host.Messages))
            count += message.Text.contains(QStringLiteral("There was a problem opening"));
        return count;
    }

    // Counts by walking a range whose two ends are the same type and sex; the age is left out of
    // the key, so the rows of every age fall inside. The range stays set on the table afterwards,
    // and the caller must cancel it before looking at the whole table.
    int Rows(TTable &chart, const QString &type, const QString &sex)
    {
        chart.SetRange({type, sex}, {type, sex});
        int count = 0;
        for (chart.First(); !chart.Eof(); chart.Next())
            ++count;
        return count;
    }

private slots:
    void initTestCase()
    {
        m_started = m_fx.Start();
        // A skip here makes Qt Test pass over the test functions, so none of them has to ask
        // whether the database is there.
        if (!m_started)
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }

    void percentiles_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QString>("sex");
        QTest::addColumn<double>("age");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("percentile");
        // The value is the table's own P50 for a boy of 24 months, so nothing is interpolated and
        // the answer must be exactly 50.
        QTest::newRow("bmi at a row's P50") << "bmi" << "M" << 24.0 << 16.575028 << 50;
        QTest::newRow("bmi between P50 and P75") << "bmi" << "M" << 24.0 << 17.0 << 60;
        QTest::newRow("bmi between P90 and P95") << "bmi" << "M" << 24.0 << 19.0 << 95;
        // The scale ends at 97 and, in the next row, at 3: a value outside the curves gets the end
        // figure, not an estimate beyond it.
        QTest::newRow("bmi above P95") << "bmi" << "M" << 24.0 << 20.0 << 97;
        QTest::newRow("bmi below P3") << "bmi" << "M" << 24.0 << 14.0 << 3;
        QTest::newRow("stature") << "stature" << "M" << 60.5 << 110.0 << 56;
        QTest::newRow("weight at P50") << "weight" << "M" << 60.5 << 18.5 << 50;
        QTest::newRow("weight just below") << "weight" << "M" << 60.5 << 18.48 << 49;
        // The same 45 cm is read at three ages. It is the 53rd percentile at 11.5 months and the
        // 44th at 12.5, and at 12.0 the answer must lie between them, at 48.
        QTest::newRow("head, girl, between rows") << "head" << "F" << 12.0 << 45.0 << 48;
        QTest::newRow("head, girl, 11.5 months") << "head" << "F" << 11.5 << 45.0 << 53;
        QTest::newRow("head, girl, 12.5 months") << "head" << "F" << 12.5 << 45.0 << 44;
        // Only a capital "M" selects the boys. The small letter gives 48, the same as the "F" row
        // with this age and value.
        QTest::newRow("any sex but M reads the girls") << "head" << "m" << 12.0 << 45.0 << 48;
        // Zero stands for no percentile at all; the lowest real answer is 3.
        QTest::newRow("head past the chart: no rows") << "head" << "M" << 100.0 << 50.0 << 0;
    }
    void percentiles()
    {
        QFETCH(QString, chart);
        QFETCH(QString, sex);
        QFETCH(double, age);
        QFETCH(double, value);
        QFETCH(int, percentile);
        auto table = Chart();
        QCOMPARE(int(Lookups().value(chart)(*table, sex, age, value)), percentile);
    }

    // The cap at 240 months and the chart types chosen at 36 months.
    void agesAtTheEdges()
    {
        auto chart = Chart();
        for (TLookup lookup : {StatureForAgePercentile, WeightForAgePercentile,
                               BMIForAgePercentile}) {
            // As an adult's figures, 20 suits a BMI, 70 a weight in kilograms and 176 a stature in
            // centimetres. Each lookup gets all three, so the cap is tried with values far off its
            // curves as well as near them.
            for (double value : {20.0, 70.0, 176.0}) {
                QCOMPARE(lookup(*chart, QStringLiteral("M"), 250, value),
                         lookup(*chart, QStringLiteral("M"), 240, value));
            }
        }
        // A lookup leaves the table on a row of the chart it used, so TYPE tells which one was
        // chosen. Exactly 36 months already counts as the older chart (5 for stature, 4 for
        // weight), while 35.9 still reads type 2. The check for more than 0 comes first to show
        // that rows were found.
        QVERIFY(StatureForAgePercentile(*chart, QStringLiteral("M"), 36, 95) > 0);
        QCOMPARE(chart->FieldByName(QStringLiteral("TYPE")).AsString(), QStringLiteral("5"));
        QVERIFY(WeightForAgePercentile(*chart, QStringLiteral("M"), 36, 14) > 0);
        QCOMPARE(chart->FieldByName(QStringLiteral("TYPE")).AsString(), QStringLiteral("4"));
        QVERIFY(StatureForAgePercentile(*chart, QStringLiteral("M"), 35.9, 95) > 0);
        QCOMPARE(chart->FieldByName(QStringLiteral("TYPE")).AsString(), QStringLiteral("2"));
        // At birth the first two rows of the chart bracket the age; at a row's own age its
        // percentile stands.
        const double p50AtBirth = 3.530203168;
        QCOMPARE(int(WeightForAgePercentile(*chart, QStringLiteral("M"), 0, p50AtBirth)), 50);
    }

    void closedTableAnswersNothing()
    {
        // Never opened on purpose. The lookups must answer 0 instead of failing, which is the same
        // figure they give for an age without rows; the place text is what tells the user the
        // table is absent.
        TTable closed(m_fx.Form->Database());
        closed.SetTableName(QStringLiteral("chart"));
        QCOMPARE(int(StatureForAgePercentile(closed, QStringLiteral("M"), 60.5, 110)), 0);
        QCOMPARE(int(BMIForAgePercentile(closed, QStringLiteral("F"), 24, 16)), 0);
        // A place that shows the percentile says why there is none.
        QCOMPARE(PercentilePlaceText(StatureForAgePercentile, closed, QStringLiteral("M"), 60.5,
                                     110),
                 QStringLiteral("(growth tables not installed)"));
        auto open = Chart();
        QCOMPARE(PercentilePlaceText(StatureForAgePercentile, *open, QStringLiteral("M"), 60.5,
                                     110),
                 QStringLiteral("(56%)"));
    }

    void percentileTexts_data()
    {
        QTest::addColumn<int>("percentile");
        QTest::addColumn<QString>("text");
        // Zero gives an empty text, so a place without a percentile shows nothing. The end figures
        // 3 and 97 also cover everything beyond them and therefore carry a sign.
        QTest::newRow("none") << 0 << "";
        QTest::newRow("lowest") << 3 << "(<=3%)";
        QTest::newRow("between") << 56 << "(56%)";
        QTest::newRow("highest") << 97 << "(>=97%)";
    }
    void percentileTexts()
    {
        QFETCH(int, percentile);
        QFETCH(QString, text);
        QCOMPARE(PercentileText(percentile), text);
    }

    // The first start of a practice installs the shipped table, every chart type for both
    // sexes, without a word; a later start leaves it as it is.
    void tableInstalledAtFirstStart()
    {
        QVERIFY(m_fx.Form->Database()->TableExists(QStringLiteral("chart")));
        QCOMPARE(FileProblems(), 0);
        // The expected count comes from the shipped file itself, so a regenerated file with more
        // or fewer rows needs no change here.
        const qsizetype shipped =
            TDefaultDataFile(TReferenceTableLoader::GrowthFileName()).Rows().size();
        auto chart = Chart();
        for (int type = 1; type <= 6; ++type)
            for (const QString &sex : {QStringLiteral("1"), QStringLiteral("2")})
                QVERIFY2(Rows(*chart, QString::number(type), sex) > 30,
                         qPrintable(QString::number(type) + u'/' + sex));
        // The last call of Rows left the table limited to type 6, sex 2; without this the count
        // would cover only that part.
        chart->CancelRange();
        QCOMPARE(chart->RecordCount(), shipped);
        QVERIFY(chart->FindKey({QStringLiteral("6"), QStringLiteral("1"), 24}));
        QCOMPARE(chart->FieldByName(QStringLiteral("P85")).AsFloat(), 18.162195);

        // False means nothing was installed, since the table is already there. Loading the
        // reference tables again then plays the part of a later start, and neither step may add
        // rows or a message.
        QVERIFY(!ReinstallGrowthTable(*m_fx.Form->Database()));
        m_fx.Form->LoadReferenceTables();
        chart->Refresh();
        QCOMPARE(chart->RecordCount(), shipped);
        QCOMPARE(FileProblems(), 0);
    }

    // The shipped file is what the generator makes of the CDC's LMS files, and those values
    // are the CDC's own printed percentiles.
    void shippedTableComesFromTheCdcFiles()
    {
        QUIL_REQUIRE_CDC_FILES();
        const QList<CdcGrowth::TChartRow> rows = CdcGrowth::ComputeTable(CdcFolder());
        QFile shipped(TestDefaultsDir() + u'/' + TReferenceTableLoader::GrowthFileName());
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // Compared byte for byte, so a change of spacing or number format in the generator fails
        // here too, until the shipped file is generated again.
        QCOMPARE(shipped.readAll(), CdcGrowth::DefaultDataJson(rows));

        int compared = 0;
        for (int type = 1; type <= 6; ++type) {
            // The file names are listed in the order of the chart types: type 1 reads the first
            // name, type 6 the last.
            const auto printed = PrintedColumns(CdcGrowth::FileNames().at(type - 1));
            for (const CdcGrowth::TChartRow &row : rows) {
                if (row.Type != QString::number(type))
                    continue;
                // Must be spelled as the file spells it. Up to ten significant digits without
                // trailing zeros turn 24.0 into "24" and 24.5 into "24.5".
                const QString key = row.Sex + u'/' + QString::number(row.AgeMonths, 'g', 10);
                QVERIFY2(printed.contains(key), qPrintable(row.Type + u' ' + key));
                for (size_t i = 0; i < row.Values.size(); ++i) {
                    const QString column = QStringLiteral("P%1").arg(CdcGrowth::Percentiles()[i]);
                    // A percentile the file does not print has nothing to be compared with and is
                    // passed over; the total at the end makes sure this does not become the rule.
                    if (!printed.value(key).contains(column))
                        continue;
                    QVERIFY2(std::fabs(printed.value(key).value(column) - row.Values[i]) < 1e-4,
                             qPrintable(row.Type + u' ' + key + u' ' + column));
                    ++compared;
                }
            }
        }
        // More than 13,500 values must really have been compared. Without this the test would also
        // pass if the column names stopped matching.
        QVERIFY(compared > 1500 * 9);
    }

    // A girl of 8 years 9 months 9 days (105.3 months), 28.5 kg and 132 cm: the shipped table
    // gives what the same lookups give on the CDC's values at full precision.
    void girlOfEightYearsNineMonths_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("percentile");
        QTest::newRow("stature") << "stature" << 132.0 << 50;
        QTest::newRow("weight") << "weight" << 28.5 << 51;
        // 28.5 kg over 1.32 m squared is 28.5 / 1.7424, about 16.36.
        QTest::newRow("bmi") << "bmi" << 28.5 / (1.32 * 1.32) << 52;
    }
    void girlOfEightYearsNineMonths()
    {
        QFETCH(QString, chart);
        QFETCH(double, value);
        QFETCH(int, percentile);
        const TLookup lookup = Lookups().value(chart);
        auto shipped = Chart();
        // Needs only the installed table, so it stands ahead of the part that reads the CDC files.
        QCOMPARE(int(lookup(*shipped, QStringLiteral("F"), 105.3, value)), percentile);

        QUIL_REQUIRE_CDC_FILES();
        TDatabase &db = *m_fx.Form->Database();
        const QString name = QStringLiteral("chartlms");
        // The function runs once per data row. The first row builds this second table and the
        // later ones find it ready.
        if (!db.TableExists(name)) {
            TFieldDefs fields{{QStringLiteral("TYPE"), TFieldKind::Char, 2, 0},
                              {QStringLiteral("SEX"), TFieldKind::Char, 1, 0},
                              {QStringLiteral("VALUE"), TFieldKind::Numeric, 20, 9}};
            for (int p : CdcGrowth::Percentiles())
                fields.append({QStringLiteral("P%1").arg(p), TFieldKind::Numeric, 20, 9});
            // The index has the same name and field order as the one the lookups use on the real
            // table, so they can search this one unchanged.
            db.CreateTable(name, fields,
                           {{QStringLiteral("MASTER"), QStringLiteral("TYPE;SEX;VALUE"), false}});
            TTable table(&db);
            table.SetTableName(name);
            table.Open();
            // One transaction spans all the inserts, so the rows are committed together.
            TTransaction transaction(db);
            for (const CdcGrowth::TChartRow &row : CdcGrowth::ComputeTable(CdcFolder())) {
                table.Append();
                table.FieldByName(QStringLiteral("TYPE")).SetAsString(row.Type);
                table.FieldByName(QStringLiteral("SEX")).SetAsString(row.Sex);
                table.FieldByName(QStringLiteral("VALUE")).SetAsFloat(row.AgeMonths);
                for (size_t i = 0; i < row.Values.size(); ++i)
                    table.FieldByName(QStringLiteral("P%1").arg(CdcGrowth::Percentiles()[i]))
                        .SetAsFloat(row.Values[i]);
                table.Post();
            }
            transaction.Commit();
        }
        TTable full(&db);
        full.SetTableName(name);
        full.SetIndexName(QStringLiteral("MASTER"));
        full.Open();
        QCOMPARE(int(lookup(full, QStringLiteral("F"), 105.3, value)), percentile);
    }

    // A program folder without the file leaves the practice without the table and without a
    // message (the percentile places say it); a file that does not read as the table is
    // reported once, by name, and builds nothing. Runs last but one: it drops the table.
    void unreadableGrowthFileBuildsNothing_data()
    {
        QTest::addColumn<QByteArray>("text"); // empty: the file is missing
        QTest::addColumn<bool>("reported");
        QTest::newRow("missing") << QByteArray() << false;
        // Valid JSON, but a single object where a list of rows is expected.
        QTest::newRow("not a list") << QByteArray("{\"TYPE\": \"1\"}") << true;
        QTest::newRow("a chart type past 6")
            << QByteArray("[{\"TYPE\": \"7\", \"SEX\": \"1\", \"VALUE\": 0, \"P3\": 1}]") << true;
        QTest::newRow("a sex that is neither")
            << QByteArray("[{\"TYPE\": \"1\", \"SEX\": \"M\", \"VALUE\": 0, \"P3\": 1}]") << true;
        QTest::newRow("an age that is no number")
            << QByteArray("[{\"TYPE\": \"1\", \"SEX\": \"1\", \"VALUE\": \"x\", \"P3\": 1}]")
            << true;
    }
    void unreadableGrowthFileBuildsNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, reported);
        TDatabase &db = *m_fx.Form->Database();
        // The loader leaves an existing table alone, so without the drop it would have no reason
        // to read the file.
        DropGrowthTable(db);
        QTemporaryDir folder;
        // ProgramFolder is shared by the whole program. It is put back right after the load and
        // before the checks, because a failing check returns from the function at once and would
        // leave later tests looking in a deleted folder.
        const QString shippedFolder = ProgramFolder;
        ProgramFolder = folder.path() + u'/';
        const auto write = [&folder](const QByteArray &bytes) {
            // The file closes when the lambda returns, so the bytes are on disk before the loader
            // reads them. A short write counts as a failure.
            QFile out(folder.filePath(TReferenceTableLoader::GrowthFileName()));
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        if (!text.isEmpty())
            QVERIFY(write(text));

        // Earlier data rows may have added messages of their own, so only the difference says what
        // this load reported.
        const int before = FileProblems();
        m_fx.Form->LoadReferenceTables();
        ProgramFolder = shippedFolder;
        QCOMPARE(FileProblems(), before + (reported ? 1 : 0));
        if (reported)
            QVERIFY2(m_fx.Host.Messages.last().Text.contains(
                         TReferenceTableLoader::GrowthFileName()),
                     qPrintable(m_fx.Host.Messages.last().Text));
        QVERIFY(!db.TableExists(QStringLiteral("chart")));

        // The next start with the program's own file installs the table.
        m_fx.Form->LoadReferenceTables();
        // The good file must add no message. The table is back now, ready for the next data row
        // and the tests after it.
        QCOMPARE(FileProblems(), before + (reported ? 1 : 0));
        QVERIFY(db.TableExists(QStringLiteral("chart")));
    }

    void csvLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("plain") << "1,24,-2.01" << QStringList{"1", "24", "-2.01"};
        // Three commas make four cells; the one after the last comma is kept although it is empty.
        QTest::newRow("empty cells") << "Y,,3," << QStringList{"Y", "", "3", ""};
        QTest::newRow("quoted comma") << "\"Car seat, rear facing\",x"
                                      << QStringList{"Car seat, rear facing", "x"};
        // Inside quotes a doubled quote stands for one, and the outer pair is dropped.
        QTest::newRow("doubled quote") << "\"say \"\"no\"\"\"" << QStringList{"say \"no\""};
    }
    void csvLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QCOMPARE(SplitCsvLine(line), cells);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstGrowth test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_growth.moc"
