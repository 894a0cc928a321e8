#include "emrfixture.h"
#include "growthfiles.h"

#include "emr/growthpercentiles.h"

#include <QApplication>

// The growth table built at start-up from the CDC files a practice installs, and the four
// percentile lookups read off it.

namespace {

using TLookup = TGrowthLookup;

// The data rows of a CDC file by sex ("1" or "2"); header lines are not data.
int DataLines(const QString &file, const QString &sex)
{
    QFile in(CdcFolder() + u'/' + file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray &line : in.readAll().split('\n'))
        if (line.startsWith(sex.toLatin1() + ','))
            ++count;
    return count;
}

} // namespace

class TstGrowth : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    bool m_started = false;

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
        int count = 0;
        for (const auto &message : std::as_const(m_fx.Host.Messages))
            count += message.Text.contains(QStringLiteral("There was a problem opening"));
        return count;
    }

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
        const bool files = HaveCdcFiles();
        m_started = m_fx.Start([files] {
            if (files)
                QVERIFY(InstallCdcFiles(DataRoot));
        });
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
        QTest::newRow("bmi at a row's P50") << "bmi" << "M" << 24.0 << 16.57502768 << 50;
        QTest::newRow("bmi between P50 and P75") << "bmi" << "M" << 24.0 << 17.0 << 60;
        QTest::newRow("bmi between P90 and P95") << "bmi" << "M" << 24.0 << 19.0 << 95;
        QTest::newRow("bmi above P95") << "bmi" << "M" << 24.0 << 20.0 << 97;
        QTest::newRow("bmi below P3") << "bmi" << "M" << 24.0 << 14.0 << 3;
        QTest::newRow("stature") << "stature" << "M" << 60.5 << 110.0 << 56;
        QTest::newRow("weight at P50") << "weight" << "M" << 60.5 << 18.5 << 50;
        QTest::newRow("weight just below") << "weight" << "M" << 60.5 << 18.48 << 49;
        QTest::newRow("head, girl, between rows") << "head" << "F" << 12.0 << 45.0 << 48;
        QTest::newRow("head, girl, 11.5 months") << "head" << "F" << 11.5 << 45.0 << 53;
        QTest::newRow("head, girl, 12.5 months") << "head" << "F" << 12.5 << 45.0 << 44;
        QTest::newRow("any sex but M reads the girls") << "head" << "m" << 12.0 << 45.0 << 48;
        QTest::newRow("head past the chart: no rows") << "head" << "M" << 100.0 << 50.0 << 0;
    }
    void percentiles()
    {
        if (!HaveCdcFiles())
            QSKIP(qPrintable(NoCdcFiles()));
        QFETCH(QString, chart);
        QFETCH(QString, sex);
        QFETCH(double, age);
        QFETCH(double, value);
        QFETCH(int, percentile);
        const QHash<QString, TLookup> lookups{{"bmi", BMIForAgePercentile},
                                              {"stature", StatureForAgePercentile},
                                              {"weight", WeightForAgePercentile},
                                              {"head", HeadCircumferenceForAgePercentile}};
        auto table = Chart();
        QCOMPARE(int(lookups.value(chart)(*table, sex, age, value)), percentile);
    }

    // The cap at 240 months and the chart types chosen at 36 months.
    void agesAtTheEdges()
    {
        if (!HaveCdcFiles())
            QSKIP(qPrintable(NoCdcFiles()));
        auto chart = Chart();
        for (TLookup lookup : {StatureForAgePercentile, WeightForAgePercentile,
                               BMIForAgePercentile}) {
            for (double value : {20.0, 70.0, 176.0}) {
                QCOMPARE(lookup(*chart, QStringLiteral("M"), 250, value),
                         lookup(*chart, QStringLiteral("M"), 240, value));
            }
        }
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
        TTable closed(m_fx.Form->Database());
        closed.SetTableName(QStringLiteral("chart"));
        QCOMPARE(int(StatureForAgePercentile(closed, QStringLiteral("M"), 60.5, 110)), 0);
        QCOMPARE(int(BMIForAgePercentile(closed, QStringLiteral("F"), 24, 16)), 0);
    }

    void percentileTexts_data()
    {
        QTest::addColumn<int>("percentile");
        QTest::addColumn<QString>("text");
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

    void tableBuiltAtStartUp()
    {
        if (!HaveCdcFiles())
            QSKIP(qPrintable(NoCdcFiles()));
        QVERIFY(m_fx.Form->Database()->TableExists(QStringLiteral("chart")));
        QCOMPARE(FileProblems(), 0);
        auto chart = Chart();
        QVERIFY(chart->FindKey({QStringLiteral("6"), QStringLiteral("1"), 24}));
        QCOMPARE(chart->FieldByName(QStringLiteral("P50")).AsFloat(), 16.57502768);
        QCOMPARE(chart->FieldByName(QStringLiteral("P85")).AsFloat(), 18.16219473);
        QCOMPARE(chart->FieldByName(QStringLiteral("M")).AsFloat(), 16.57502768);
        QVERIFY(chart->FindKey({QStringLiteral("1"), QStringLiteral("1"), 0}));
        QVERIFY(chart->FieldByName(QStringLiteral("P85")).IsNull());
        QVERIFY(!chart->FieldByName(QStringLiteral("P97")).IsNull());

        // Every data row of every file, the girls' rows after the repeated header among
        // them; no row is made of a header.
        const QStringList &files = TReferenceTableLoader::GrowthFileNames();
        int total = 0;
        for (int i = 0; i < files.size(); ++i) {
            for (const QString &sex : {QStringLiteral("1"), QStringLiteral("2")}) {
                const int expected = DataLines(files.at(i), sex);
                QVERIFY2(expected > 0, qPrintable(files.at(i)));
                QCOMPARE(Rows(*chart, QString::number(i + 1), sex), expected);
                total += expected;
            }
        }
        chart->CancelRange();
        QCOMPARE(chart->RecordCount(), total);

        // A second start finds the table and leaves it as it is.
        TReferenceTableLoader again(*m_fx.Form->Database(), DataRoot + QStringLiteral("reference"));
        QVERIFY(!again.LoadGrowthTable());
        m_fx.Form->LoadReferenceTables();
        chart->Refresh();
        QCOMPARE(chart->RecordCount(), total);
        QCOMPARE(FileProblems(), 0);
    }

    // A growth file that is missing or does not read as one is reported once, by name, and
    // no table is built from the others. Small invented files stand in for the CDC's here;
    // the table the CDC files built is dropped for it, so this runs last but one.
    void unreadableGrowthFileBuildsNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text"); // empty: the file is missing
        QTest::newRow("missing") << "statage.csv" << QByteArray();
        QTest::newRow("an age that is no number")
            << "bmiagerev.csv" << QByteArray("Sex,Agemos,L,M,S,P3,P5,P10,P25,P50,P75,P85,P90,P95,"
                                             "P97\r\n1,twenty,1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");
        QTest::newRow("a percentile column missing")
            << "wtage.csv" << QByteArray("Sex,Agemos,L,M,S,P3,P5,P10,P25,P75,P90,P95,P97\r\n"
                                         "1,24,1,2,3,4,5,6,7,9,11,12,13\r\n");
        QTest::newRow("a sex that is neither")
            << "hcageinf.csv" << QByteArray("Sex,Agemos,L,M,S,P3,P5,P10,P25,P50,P75,P90,P95,P97\n"
                                            "3,0,1,2,3,4,5,6,7,8,9,11,12,13\n");
    }
    void unreadableGrowthFileBuildsNothing()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        TDatabase &db = *m_fx.Form->Database();
        if (db.TableExists(QStringLiteral("chart")))
            db.DeleteTable(QStringLiteral("chart"));
        const QString folder = DataRoot + QStringLiteral("reference/");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const auto write = [&folder](const QString &name, const QByteArray &bytes) {
            QFile out(folder + name);
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        for (const QString &name : TReferenceTableLoader::GrowthFileNames())
            QVERIFY(write(name, "Sex,Agemos,L,M,S,P3,P5,P10,P25,P50,P75,P85,P90,P95,P97\r\n"
                                "1,24,1,2,3,4,5,6,7,8,9,10,11,12,13\r\n"));
        if (text.isEmpty())
            QVERIFY(QFile::remove(folder + file));
        else
            QVERIFY(write(file, text));

        const int before = FileProblems();
        m_fx.Form->LoadReferenceTables();
        QCOMPARE(FileProblems(), before + 1);
        QVERIFY2(m_fx.Host.Messages.last().Text.contains(file),
                 qPrintable(m_fx.Host.Messages.last().Text));
        QVERIFY(!db.TableExists(QStringLiteral("chart")));

        // Mended, the next start builds the table.
        QVERIFY(write(file, "Sex,Agemos,L,M,S,P3,P5,P10,P25,P50,P75,P85,P90,P95,P97\r\n"
                            "2,24,1,2,3,4,5,6,7,8,9,10,11,12,13\r\n"));
        m_fx.Form->LoadReferenceTables();
        QCOMPARE(FileProblems(), before + 1);
        QVERIFY(db.TableExists(QStringLiteral("chart")));
    }

    void csvLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("plain") << "1,24,-2.01" << QStringList{"1", "24", "-2.01"};
        QTest::newRow("empty cells") << "Y,,3," << QStringList{"Y", "", "3", ""};
        QTest::newRow("quoted comma") << "\"Car seat, rear facing\",x"
                                      << QStringList{"Car seat, rear facing", "x"};
        QTest::newRow("doubled quote") << "\"say \"\"no\"\"\"" << QStringList{"say \"no\""};
    }
    void csvLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QCOMPARE(SplitCsvLine(line), cells);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TstGrowth test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_growth.moc"
