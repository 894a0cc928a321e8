/*
 * Decides which codes and tables count as a practice, and moves the running program from one
 * practice to another. ValidPracticeCode guards both paths: ListPractices drops table names with
 * it, and OpenPractice refuses a code with it before anything is closed. The switch has a fixed
 * order: appointment book stopped, tables and query closed, PracticeName changed, data module
 * started again, flags read from the Firm table now open. The marker files differ only by name, so
 * replacing a choice means deleting the other names.
 */
#include "shell/practicerules.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

std::function<void()> StopAppointmentBookHook;

bool ValidPracticeCode(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,6}$"));
    return pattern.match(code).hasMatch();
}

QString WriteMarkerFile(const QString &folder, const QString &fileName)
{
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("*\r\n") < 0)
        return path;
    return {};
}

QString ReplaceMarkerFiles(const QString &folder, const QStringList &names,
                           const QString &chosen)
{
    // Deleting comes before writing because the chosen name may itself be in the list; the other
    // way round the new marker would be removed again.
    for (const QString &name : names) {
        // Written by hand or by other systems in any case; all of them go.
        while (RemoveFileAnyCase(folder, name)) {
        }
    }
    return WriteMarkerFile(folder, chosen);
}

const QStringList &PracticeTypeMarkers()
{
    static const QStringList markers{QStringLiteral("MED.SET"), QStringLiteral("OPTO.SET"),
                                     QStringLiteral("CHIRO.SET")};
    return markers;
}

QString PracticeTypeMarker(const QString &practiceType)
{
    if (practiceType == u"O")
        return QStringLiteral("OPTO.SET");
    if (practiceType == u"C")
        return QStringLiteral("CHIRO.SET");
    // An empty or unknown type counts as medical. The comparison is exact, so a lower-case "o"
    // ends here too.
    return QStringLiteral("MED.SET");
}

const QStringList &LanguageMarkers()
{
    static const QStringList markers{QStringLiteral("ENGLISH.SET"),
                                     QStringLiteral("SPANISH.SET"),
                                     QStringLiteral("PORTUGSE.SET")};
    return markers;
}

int LanguageIndex(const QString &languageName)
{
    // The answers are positions in LanguageMarkers: "PORTUGUESE" gives 2, the place of
    // PORTUGSE.SET. Other names give 0, English.
    if (languageName == u"SPANISH")
        return 1;
    if (languageName == u"PORTUGUESE")
        return 2;
    return 0;
}

QString NormalisedCustomFieldType(const QString &typed)
{
    // " number" is trimmed to "number" and judged by "N". Empty input gives an empty letter and
    // falls through to no type.
    const QString first = typed.trimmed().left(1).toUpper();
    if (first == u"D")
        return QStringLiteral("Date");
    if (first == u"N")
        return QStringLiteral("Number");
    if (first == u"T")
        return QStringLiteral("Text");
    return {};
}

namespace {

bool ListedPrefix(const QString &prefix, bool demoMode)
{
    static const QStringList work{QStringLiteral("sched"), QStringLiteral("dep"),
                                  QStringLiteral("report"), QStringLiteral("label"),
                                  QStringLiteral("claim"), QStringLiteral("nsf")};
    static const QStringList demos{QStringLiteral("demo"), QStringLiteral("dcdemo"),
                                   QStringLiteral("oddemo")};
    // The lists hold lower-case names and are compared exactly, so the prefix must arrive in lower
    // case.
    if (!ValidPracticeCode(prefix) || work.contains(prefix))
        return false;
    if (demos.contains(prefix))
        return demoMode;
    return !(demoMode && prefix == u"data");
}

} // namespace

QList<TListedPractice> ListPractices(TDatabase &db, bool demoMode)
{
    QList<TListedPractice> practices;
    const QStringList names = db.TableNames();
    for (const QString &stored : names) {
        const QString name = stored.toLower();
        // "SMITH01" becomes "smith01" and yields the prefix "smith"; a table named just "01" would
        // leave no prefix.
        if (!name.endsWith(QStringLiteral("01")) || name.size() <= 2)
            continue;
        const QString prefix = name.chopped(2);
        if (!ListedPrefix(prefix, demoMode))
            continue;
        try {
            TTable firm(&db);
            firm.SetTableName(prefix + QStringLiteral("01.") + TableExt);
            firm.Open();
            firm.First();
            if (!firm.Eof() && firm.FieldByName(QStringLiteral("VERSION")).AsInteger() > 0)
                practices.append({prefix.toUpper(),
                                  firm.FieldByName(QStringLiteral("NAME")).AsString()});
        } catch (const EDatabaseError &) {
            // Held exclusively elsewhere, damaged or not a practice table: not listed.
        }
    }
    std::sort(practices.begin(), practices.end(),
              [](const TListedPractice &a, const TListedPractice &b) { return a.Code < b.Code; });
    return practices;
}

bool OpenPractice(TFileForm &data, const QString &code, bool setFlags)
{
    const QString prefix = code.trimmed().toLower();
    if (!ValidPracticeCode(prefix))
        return false;
    // This has to run before the tables are closed, as the test needs the employee table open.
    if (StopAppointmentBookHook && data.Employee->Active() && !data.Employee->IsEmpty())
        StopAppointmentBookHook();
    for (TTable *table : data.Tables())
        table->Close();
    if (data.SQL)
        data.SQL->Close();
    // From here on false no longer means unchanged: the old tables are closed and nothing below
    // puts the former prefix back.
    PracticeName = prefix;
    data.FileFormCreate(TFileFormSender::MenuSelectNewPractice);
    if (data.Aborted)
        return false;
    if (setFlags) {
        const QString type = data.Firm->FieldByName(QStringLiteral("PRACT_TYPE")).AsString();
        VisionPractice = type == u"O";
        ChiroPractice = type == u"C";
        DemoMode = prefix.endsWith(QStringLiteral("demo"));
    }
    return true;
}
