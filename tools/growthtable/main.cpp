/*
 * Computes the whole table in memory before it opens the output, so bad input leaves an existing
 * file untouched. The exit code is 2 for wrong arguments, 1 for a failed read, computation or
 * write, and 0 on success.
 */
#include "cdcgrowthtable.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <stdexcept>

// Writes the program's growth table (app/defaults/chart.json) from the CDC 2000 LMS files:
//   quil_growthtable <folder with wtageinf.csv ... bmiagerev.csv> <chart.json>
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: quil_growthtable <CDC LMS folder> <output chart.json>\n"
            << "reads " << CdcGrowth::FileNames().join(u' ') << "\n";
        return 2;
    }
    try {
        const QList<CdcGrowth::TChartRow> rows = CdcGrowth::ComputeTable(args.at(1));
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed write keeps the old contents.
        QSaveFile out(args.at(2));
        if (!out.open(QIODevice::WriteOnly) || out.write(CdcGrowth::DefaultDataJson(rows)) < 0
            || !out.commit()) {
            err << args.at(2) << ": " << out.errorString() << "\n";
            return 1;
        }
        QTextStream(stdout) << rows.size() << " rows written to " << args.at(2) << "\n";
    } catch (const std::runtime_error &error) {
        err << error.what() << "\n";
        return 1;
    }
    return 0;
}
