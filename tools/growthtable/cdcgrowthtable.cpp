/*
 * Turns files of L, M and S parameters into percentile rows and formats them as JSON. ComputeTable
 * drives the work: ZScore gives one deviate per percentile, ReadLmsFile parses each file in
 * FileNames, and LmsValue combines every row with every deviate before the rows are sorted.
 * Percentiles, the deviates and a row's Values share one index order, which DefaultDataJson relies
 * on to label the columns. Bad input ends in an exception, so no partial table comes back.
 */
#include "cdcgrowthtable.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace CdcGrowth {

namespace {

[[noreturn]] void Fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// The complementary error function keeps its precision in the lower tail, where 1 + erf would
// cancel.
double NormalShareBelow(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

} // namespace

const QStringList &FileNames()
{
    static const QStringList names{
        QStringLiteral("wtageinf.csv"), QStringLiteral("lenageinf.csv"),
        QStringLiteral("hcageinf.csv"), QStringLiteral("wtage.csv"),
        QStringLiteral("statage.csv"),  QStringLiteral("bmiagerev.csv")};
    return names;
}

const std::array<int, PercentileCount> &Percentiles()
{
    static const std::array<int, PercentileCount> percentiles{3,  5,  10, 25, 50,
                                                              75, 85, 90, 95, 97};
    return percentiles;
}

double ZScore(int percentile)
{
    // The normal distribution is monotonic: halving the interval converges to double
    // precision well within a hundred steps.
    const double share = percentile / 100.0;
    // For percentile 97 the first middle is 0, whose share 0.5 is below 0.97, so the search goes
    // on between 0 and 10. A width of 20 needs about 55 halvings to reach 1e-15; the cap of 200
    // ends the loop where neighbouring doubles lie further apart than that.
    double low = -10;
    double high = 10;
    for (int i = 0; i < 200 && high - low > 1e-15; ++i) {
        const double middle = (low + high) / 2;
        if (NormalShareBelow(middle) < share)
            low = middle;
        else
            high = middle;
    }
    return (low + high) / 2;
}

double LmsValue(const TLmsRow &row, double z)
{
    // The power form divides by L, so its limit is used near zero.
    if (std::fabs(row.L) < 1e-12)
        return row.M * std::exp(row.S * z);
    // With L 1, M 10, S 0.1 and z 1 this gives 10 * 1.1 = 11. A negative base under a fractional
    // exponent gives NaN, which ComputeTable rejects.
    return row.M * std::pow(1 + row.L * row.S * z, 1 / row.L);
}

QList<TLmsRow> ReadLmsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const auto bad = [&path](int line) {
        Fail(QStringLiteral("%1: unexpected text in line %2").arg(path).arg(line));
    };
    if (lines.isEmpty())
        bad(1);

    // Cells are looked up by upper-cased header name, so column order and extra columns do not
    // matter.
    QHash<QString, int> columns;
    const QList<QByteArray> header = lines.first().trimmed().split(',');
    for (int i = 0; i < header.size(); ++i)
        columns.insert(QString::fromLatin1(header.at(i).trimmed()).toUpper(), i);
    for (const char *name : {"SEX", "AGEMOS", "L", "M", "S"})
        if (!columns.contains(QLatin1String(name)))
            bad(1);

    QList<TLmsRow> rows;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> cells = line.split(',');
        const auto cell = [&](const char *name) -> QByteArray {
            // A line that is too short yields an empty cell, which then fails the checks below.
            const int column = columns.value(QLatin1String(name));
            return column < cells.size() ? cells.at(column).trimmed() : QByteArray();
        };
        // The files repeat their header line where the girls' rows begin.
        if (cell("SEX").compare("Sex", Qt::CaseInsensitive) == 0)
            continue;
        TLmsRow row;
        row.Sex = QString::fromLatin1(cell("SEX"));
        bool ok[4] = {};
        row.AgeMonths = cell("AGEMOS").toDouble(&ok[0]);
        row.L = cell("L").toDouble(&ok[1]);
        row.M = cell("M").toDouble(&ok[2]);
        row.S = cell("S").toDouble(&ok[3]);
        if ((row.Sex != u"1" && row.Sex != u"2") || !ok[0] || !ok[1] || !ok[2] || !ok[3]
            || row.M <= 0)
            bad(i + 1);
        rows.append(row);
    }
    if (rows.isEmpty())
        Fail(QStringLiteral("%1: no data rows").arg(path));
    return rows;
}

QList<TChartRow> ComputeTable(const QString &folder)
{
    std::array<double, PercentileCount> z{};
    for (size_t i = 0; i < z.size(); ++i)
        z[i] = ZScore(Percentiles()[i]);

    QList<TChartRow> table;
    // A file's position gives its chart type, so reordering FileNames would relabel the data.
    for (int type = 1; type <= FileNames().size(); ++type) {
        const QString path = folder + u'/' + FileNames().at(type - 1);
        for (const TLmsRow &lms : ReadLmsFile(path)) {
            TChartRow row{QString::number(type), lms.Sex, lms.AgeMonths, {}};
            for (size_t i = 0; i < z.size(); ++i) {
                row.Values[i] = LmsValue(lms, z[i]);
                if (!std::isfinite(row.Values[i]) || row.Values[i] <= 0)
                    Fail(QStringLiteral("%1: no measurement at the %2th percentile, age %3")
                             .arg(path)
                             .arg(Percentiles()[i])
                             .arg(lms.AgeMonths));
            }
            table.append(row);
        }
    }
    // Types compare as text, which matches numeric order only while they have one digit: "10"
    // would sort before "2".
    std::stable_sort(table.begin(), table.end(), [](const TChartRow &a, const TChartRow &b) {
        if (a.Type != b.Type)
            return a.Type < b.Type;
        if (a.Sex != b.Sex)
            return a.Sex < b.Sex;
        return a.AgeMonths < b.AgeMonths;
    });
    return table;
}

QByteArray DefaultDataJson(const QList<TChartRow> &rows)
{
    QByteArray json("[\n");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const TChartRow &row = rows.at(r);
        QString line = QStringLiteral("{\"TYPE\": \"%1\", \"SEX\": \"%2\", \"VALUE\": %3")
                           .arg(row.Type, row.Sex, QString::number(row.AgeMonths, 'g', 10));
        for (size_t i = 0; i < row.Values.size(); ++i)
            line += QStringLiteral(", \"P%1\": %2")
                        .arg(Percentiles()[i])
                        .arg(QString::number(row.Values[i], 'f', 6));
        // JSON allows no comma after the last row.
        line += r + 1 < rows.size() ? QStringLiteral("},\n") : QStringLiteral("}\n");
        json += line.toLatin1();
    }
    json += "]\n";
    return json;
}

} // namespace CdcGrowth
