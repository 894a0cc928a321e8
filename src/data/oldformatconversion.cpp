/*
 * Turns old .dbf tables into database tables, one at a time and restartably. ConvertFromFoxPro and
 * ConvertFromDBase call connect, which has to set up the data module's database, and hand over to
 * ConvertDueTables; that takes the practice lock, lists what is due and passes each table to
 * ConvertTableToAdt. Rows run through CopyOldRows and CopyOldValue into a work table prefixed
 * "cvt", which PutInPlace renames before the old files are moved. A fault of the old file is
 * reported and the table skipped, while other failures drop the work tables and travel up to the
 * caller. The hooks and the data root are shared global state, read at the time of use.
 */
#include "data/oldformatconversion.h"

#include "data/dbasetable.h"
#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/maintenancerun.h"
#include "data/schemawriter.h"
#include "data/tableservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

std::function<void(const QString &)> ConversionFault;
int ConversionChunkSize = 2000;

namespace {

constexpr int FirmTag = 1;

// Built on the first call, so setting hooks does not depend on the order in which static objects
// of other source files are initialised.
TConversionHooks &Hooks()
{
    static TConversionHooks hooks;
    return hooks;
}

QString DBaseQuestion()
{
    return QStringLiteral(
        "Quillomar 3.10 Update\n\nYou are about to rebuild your data files.\n\n** MAKE SURE YOU "
        "HAVE A CURRENT BACKUP BEFORE PROCEEDING **\n\nIf you are unsure whether or not you "
        "have a current backup, select\nthe CANCEL button now.\n\n");
}

// Tags 13 and 14 have names of their own in two cases: dBase in form setup mode, and FoxPro with
// the Spanish interface. Otherwise the number is padded to two digits, so tag 4 of a practice
// named "data" gives "data04".
QString OldBaseName(int tag, TOldFormat format)
{
    if (tag == 13 || tag == 14) {
        if (format == TOldFormat::DBase && FormSetupMode)
            return tag == 13 ? QStringLiteral("forms1") : QStringLiteral("forms2");
        if (format == TOldFormat::FoxPro && LanguageName == u"SPANISH")
            return PracticeName + (tag == 13 ? QStringLiteral("S1") : QStringLiteral("S2"));
    }
    return PracticeName + QStringLiteral("%1").arg(tag, 2, 10, QChar(u'0'));
}

bool InDataRootOrConverted(const QString &name)
{
    return FileExistsAnyCase(DataRoot, name) || FileExistsAnyCase(ConvertedFolder(), name);
}

// The old table's files (table, index and memo, by their own extensions) go into the
// converted folder; a name already taken there gets a number.
void MoveOldFiles(const QString &base)
{
    const QString folder = ConvertedFolder();
    for (const char *extension : {"dbf", "mdx", "cdx", "dbt", "fpt"}) {
        const QString path = FindFileAnyCase(DataRoot, base + u'.' + QLatin1String(extension));
        if (path.isEmpty())
            continue;
        QDir().mkpath(folder);
        const QString name = QFileInfo(path).fileName();
        QString target = folder + name;
        // Earlier files are not overwritten: if data04.dbf is taken the name becomes data04.dbf.1,
        // then data04.dbf.2, until one is free.
        for (int n = 1; QFile::exists(target); ++n)
            target = folder + name + u'.' + QString::number(n);
        if (!QFile::rename(path, target))
            MoveFileByCopy(path, target);
    }
}

// The practice held to this connection while it converts: the engine's exclusive lock
// under the practice table's name, taken also before that table exists.
class TPracticeHold
{
public:
    // Failing to get the lock is not an error here; the caller has to ask Held() before it touches
    // a table. The hold must not outlive the database it refers to.
    explicit TPracticeHold(TDatabase &db)
        : m_db(db), m_name(TDatabase::SqlTableName(TFileForm::PracticeTableName(FirmTag)))
    {
        m_held = m_db.Driver().TryLockTable(m_name, true);
    }
    ~TPracticeHold()
    {
        if (!m_held)
            return;
        // An exception leaving a destructor would end the program, above all while another one is
        // already unwinding the conversion.
        try {
            m_db.Driver().UnlockTable(m_name, true);
        } catch (const EDatabaseError &) {
            // The lock dies with the connection.
        }
    }
    // A copy would release the same lock a second time.
    TPracticeHold(const TPracticeHold &) = delete;
    TPracticeHold &operator=(const TPracticeHold &) = delete;

    bool Held() const { return m_held; }

private:
    TDatabase &m_db;
    QString m_name;
    bool m_held = false;
};

QString HeldElsewhereText()
{
    return QStringLiteral("Could not open ") + TableTitles.value(FirmTag)
           + QStringLiteral(" exclusively.");
}

bool WholeNumber(const TFieldDef &def)
{
    return def.Kind == TFieldKind::Integer
           || (def.Kind == TFieldKind::Numeric && def.Decimals == 0);
}

// Goes by the type of the value, not its amount: a double of 7.0 counts as a fraction too.
bool Fraction(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<TDecimal>()
           || value.typeId() == QMetaType::Double;
}

// Sums the counts per field, because a FoxPro table is copied twice and can lose values in both
// passes: 3 emptied in the first and 2 in the second are reported as 5.
void AddReport(TCarryOverReport &into, const TCarryOverReport &report)
{
    for (auto it = report.Emptied.begin(); it != report.Emptied.end(); ++it)
        into.Emptied[it.key()] += it.value();
    for (auto it = report.Shortened.begin(); it != report.Shortened.end(); ++it)
        into.Shortened[it.key()] += it.value();
}

// Swallows engine errors because it also runs inside catch blocks, where a second exception would
// replace the one about to be rethrown or reported.
void DropIfThere(TDatabase &db, const QString &name)
{
    try {
        if (db.TableExists(name))
            db.DeleteTable(name);
    } catch (const EDatabaseError &) {
        // Left to the next run, which drops it before it converts this table.
    }
}

// The finished work table takes the practice table's name in one step; its tags are built
// first, before the step's transaction, where the engine can build them side by side.
void PutInPlace(TDatabase &db, const QString &work, const QString &name, int tag, bool tolerant)
{
    db.BuildTagIndexesAside(work);
    // The rename, the record number sequence and the indexes are committed together. The name is
    // what marks a table as converted, so it must not become visible with only part of this done.
    TTransaction swap(db);
    db.RenameTable(work, name);
    // The highest record number is read under the new name, so this has to follow the rename.
    db.Driver().ResetRecnoSequence(name, db.Driver().RecnoHighWater(name));
    db.TableInfo(name, true);
    CreateTableIndexes(db, name, tag, tolerant);
    swap.Commit();
}

// Needs the practice table with at least one row, and does nothing without them. It is called
// after the loop over the tables, since that table may itself have just been converted.
void SetDataVersion(TDatabase &db)
{
    const QString name = TFileForm::PracticeTableName(FirmTag);
    if (!db.TableExists(TDatabase::SqlTableName(name)))
        return;
    TTable firm(&db);
    firm.SetTableName(name);
    firm.Open();
    if (firm.IsEmpty())
        return;
    firm.First();
    firm.Edit();
    firm.FieldByName(QStringLiteral("VERSION")).SetAsInteger(TFileForm::DataVersion);
    firm.Post();
}


// The program folder's own old tables: the interface translations and the demonstration
// tables. Each goes, in its own layout, into the program folder's database beside the
// translation tables, once; their old files stay where they are.
const std::array<const char *, 4> ProgramTableNames{"spanish", "portugse", "demos1", "demos2"};

// True only when the table was converted by this call; a missing file, a table already there and
// an unreadable file all give false. As the old file stays in place, the existing table is what
// prevents a second conversion.
bool ConvertProgramTable(TFileFormHost &host, TDatabase &db, const QString &base)
{
    const QString name = TDatabase::SqlTableName(base);
    const QString fileName = FindFileAnyCase(ProgramFolder, base + QStringLiteral(".dbf"));
    if (fileName.isEmpty() || db.TableExists(name))
        return false;
    const QString work = QStringLiteral("cvt") + name;
    std::unique_ptr<TDbaseTable> old;
    try {
        old = std::make_unique<TDbaseTable>(fileName);
    } catch (const EDatabaseError &) {
        host.ShowMessage(QStringLiteral("Problem with ") + base, THostMessageKind::Warning,
                         THostButton::OK);
        return false;
    }
    // A run that was stopped can have left a partly filled work table under this name.
    DropIfThere(db, work);
    try {
        const TFieldDefs fields = old->EngineFields();
        TIndexDefs tags;
        // A translation table is looked up by its English text.
        const auto english = std::find_if(fields.cbegin(), fields.cend(), [](const TFieldDef &def) {
            return def.Kind == TFieldKind::Char
                   && def.Name.compare(QLatin1String("ENGLISH"), Qt::CaseInsensitive) == 0;
        });
        // Tables without a character field named ENGLISH get no tag, as the key expression could
        // not be evaluated on them.
        if (english != fields.cend())
            tags.append({QStringLiteral("KEY"), QStringLiteral("UPPER(ENGLISH)"), false});
        db.CreateTable(work, fields, tags, TTagIndexes::AtRename);
        TCarryOverReport report;
        // With a report passed in, a value that does not fit leaves its field empty; without one
        // it would stop the copy.
        CopyOldRows(db, *old, work, {ConversionChunkSize, &report, {}});
        db.RenameTable(work, name);
    } catch (const EOldTableError &) {
        DropIfThere(db, work);
        host.ShowMessage(QStringLiteral("Problem with ") + base, THostMessageKind::Warning,
                         THostButton::OK);
        return false;
    } catch (...) {
        DropIfThere(db, work);
        throw;
    }
    return true;
}

// Runs the conversion of the due tables of one format, holding the practice.
bool ConvertDueTables(TFileForm &data, TOldFormat format)
{
    TFileFormHost &host = *data.Host();
    TDatabase &db = *data.Database();
    // Taken before the due tables are listed, so that two workstations cannot both find the same
    // table missing and convert it. It is released when the function is left, by whatever way.
    TPracticeHold hold(db);
    if (!hold.Held()) {
        host.ShowMessage(HeldElsewhereText(), THostMessageKind::Error, THostButton::OK);
        return false;
    }
    const QList<int> due = PendingOldTables(format, [&db](int tag) {
        return db.TableExists(TDatabase::SqlTableName(TFileForm::PracticeTableName(tag)));
    });

    TMaintenanceProgress *progress = Hooks().Progress ? Hooks().Progress(format) : nullptr;
    // Its destructor takes the progress window down on a normal return and on an exception alike.
    // Being declared after the hold it is destroyed first, so the window goes before the lock
    // does.
    struct TDone
    {
        TOldFormat Format;
        ~TDone()
        {
            if (Hooks().Done)
                Hooks().Done(Format);
        }
    } done{format};

    QStringList carryOver;
    // Tables are converted in the order of the data module's list, not by number.
    for (TTable *table : data.Tables()) {
        const int tag = table->Tag();
        if (!due.contains(tag))
            continue;
        const QString fileName = FindFileAnyCase(DataRoot, OldTableFileName(tag, format));
        if (progress) {
            const QString title = host.Translate(TableTitles.value(tag));
            const QString shown = QFileInfo(fileName).fileName();
            progress->ShowTable(format == TOldFormat::DBase ? shown.toUpper() : shown, title);
        }
        // The result is not needed: an unreadable table has already been reported, and the others
        // still get their turn.
        ConvertTableToAdt(data, *table, fileName, format, progress, carryOver);
    }
    SetDataVersion(db);
    if (!carryOver.isEmpty())
        host.ShowMessage(QStringLiteral("Values not carried over whole:\n") + carryOver.join(u'\n'),
                         THostMessageKind::Information, THostButton::OK);
    return true;
}

} // namespace

// One old value into a field of the new row: a whole number from a fraction is rounded, a
// fraction from a whole number takes the number, a binary field takes a memo's bytes, the
// rest converts as the field converts. Throws EDatabaseError when the field cannot take it.
void CopyOldValue(const TDbaseTable &old, int source, const TField &target)
{
    const QVariant value = old.Value(source);
    // An invalid value stands for nothing to carry over, so the new field keeps what the appended
    // row gave it.
    if (!value.isValid())
        return;
    const TFieldDef &def = target.Def();
    if (WholeNumber(def) && Fraction(value)) {
        // A double is first made a decimal with as many places as the type allows, so that both
        // kinds are rounded by the same ToInteger.
        const TDecimal number = value.typeId() == QMetaType::Double
                                    ? TDecimal::FromDouble(value.toDouble(), TDecimal::MaxScale)
                                    : value.value<TDecimal>();
        target.SetAsInteger(number.ToInteger());
    } else if ((def.Kind == TFieldKind::Binary || def.Kind == TFieldKind::Image)
               && value.typeId() == QMetaType::QString) {
        // The value has already been turned into text at this point, so the memo's raw bytes are
        // fetched from the old table instead.
        target.SetValue(old.MemoBytes(source));
    } else {
        target.SetValue(value);
    }
}

// Does not clean up after itself: when it throws, chunks already committed stay in the target, and
// the caller has to drop that table.
void CopyOldRows(TDatabase &db, TDbaseTable &old, const QString &target, const TOldRowCopy &how)
{
    TTable to(&db);
    to.SetTableName(target);
    to.SetExclusive(true);
    to.Open();
    // Matched once by name, before the rows. Old fields A, B, C and new fields C, A give the pairs
    // (2,0) and (0,1); B is not copied, and a new field without an old one is left as appended.
    QList<std::pair<int, int>> pairs; // old field, new field
    for (int i = 0; i < to.FieldCount(); ++i) {
        const int source = old.FieldIndex(to.Fields(i).FieldName());
        if (source >= 0)
            pairs.append({source, i});
    }
    const qint64 count = old.RecordCount();
    qint64 row = 0;
    std::optional<TTransaction> chunk;
    int inChunk = 0;
    while (old.Next()) {
        if (how.Progress)
            how.Progress(++row, count);
        // Opened with the first row of a chunk, so an empty old table starts no transaction. With
        // 4500 rows and chunks of 2000, commits come after rows 2000 and 4000 and once more for
        // the last 500.
        if (!chunk)
            chunk.emplace(db);
        to.Append();
        // Inside this loop target is the index of the new field and hides the parameter holding
        // the table name.
        for (const auto &[source, target] : pairs) {
            const TField field = to.Fields(target);
            try {
                CopyOldValue(old, source, field);
            } catch (const EOldTableError &) {
                // Handled ahead of the general database error, so that a damaged old file ends the
                // copy instead of being counted as one emptied value.
                throw;
            } catch (const EDatabaseError &) {
                if (!how.Emptied)
                    throw;
                ++how.Emptied->Emptied[field.FieldName()];
            }
        }
        to.PostBatched();
        if (++inChunk >= how.ChunkRows) {
            // Batched rows have to be written before the commit, or they would fall outside the
            // transaction meant for them. A ChunkRows of 1 or less commits after every row.
            to.FlushBatch();
            chunk->Commit();
            chunk.reset();
            inChunk = 0;
        }
    }
    to.FlushBatch();
    if (chunk)
        chunk->Commit();
}

// Ends in a slash because callers append the file name directly; DataRoot must end in a separator
// for the same reason.
QString ConvertedFolder()
{
    return DataRoot + QStringLiteral("converted/");
}

// Having both index files, or neither, gives FoxPro.
TOldFormat OldPracticeFormat()
{
    const QString base = PracticeName + QStringLiteral("02.");
    return InDataRootOrConverted(base + QStringLiteral("MDX"))
                   && !InDataRootOrConverted(base + QStringLiteral("cdx"))
               ? TOldFormat::DBase
               : TOldFormat::FoxPro;
}

QString OldTableFileName(int tag, TOldFormat format)
{
    return OldBaseName(tag, format) + QStringLiteral(".dbf");
}

QList<int> PendingOldTables(TOldFormat format, const std::function<bool(int)> &exists)
{
    QList<int> due;
    // The database is asked only about numbers whose old file is present, as the file test comes
    // first.
    for (int tag = 1; tag <= 60; ++tag)
        if (FileExistsAnyCase(DataRoot, OldTableFileName(tag, format)) && !exists(tag))
            due << tag;
    return due;
}

void SetConversionHooks(TConversionHooks hooks)
{
    Hooks() = std::move(hooks);
}

QString ProgramTablesFolder()
{
    return QDir(ProgramFolder).filePath(QStringLiteral("translations")) + QDir::separator();
}

// The password is tried first and the plain open is only a fallback. When the fallback fails too,
// or opens a database that says it is encrypted, the caller gets the first error, which tells more
// about the real cause.
std::unique_ptr<TDatabase> ConnectProgramTables()
{
    TConnectionParams params;
    params.Kind = TConnectionParams::Engine::Sqlite;
    params.DataRoot = ProgramTablesFolder();
    params.Key = TranslationTablePassword();
    QDir().mkpath(params.DataRoot);
    try {
        return std::make_unique<TDatabase>(params);
    } catch (const EDatabaseError &keyed) {
        // A data file written without the password (copied in by hand, say) is encrypted
        // on its first use; anything else is the error of the first attempt.
        TConnectionParams plain = params;
        plain.Key.clear();
        std::unique_ptr<TDatabase> database;
        try {
            database = std::make_unique<TDatabase>(plain);
        } catch (const EDatabaseError &) {
            throw keyed;
        }
        if (database->IsEncrypted())
            throw keyed;
        // From here on the file opens with the password, so the fallback is not taken at the next
        // connection.
        database->ChangeKey(params.Key);
        return database;
    }
}

QStringList ConvertProgramTables(TFileFormHost &host)
{
    QStringList due;
    for (const char *name : ProgramTableNames)
        if (FileExistsAnyCase(ProgramFolder, QLatin1String(name) + QStringLiteral(".dbf")))
            due << QLatin1String(name);
    QStringList converted;
    // Returning before the connection is made means that no folder or database is created when
    // there is nothing to convert.
    if (due.isEmpty())
        return converted;
    const std::unique_ptr<TDatabase> db = ConnectProgramTables();
    for (const QString &name : std::as_const(due))
        if (ConvertProgramTable(host, *db, name))
            converted << name;
    return converted;
}

// The program folder's tables use a connection of their own and can therefore go before connect;
// the practice tables cannot, since they are reached through the data module's database.
bool ConvertFromFoxPro(TFileForm &data, const std::function<void()> &connect)
{
    ConvertProgramTables(*data.Host());
    connect();
    return ConvertDueTables(data, TOldFormat::FoxPro);
}

bool ConvertFromDBase(TFileForm &data, const std::function<void()> &connect)
{
    // Asked before connect, so that Cancel leaves without a connection having been made.
    if (data.Host()->ShowMessage(DBaseQuestion(), THostMessageKind::Warning,
                                 THostButton::OK | THostButton::Cancel)
        != HostResultOk) {
        data.Aborted = true;
        return false;
    }
    connect();
    return ConvertDueTables(data, TOldFormat::DBase);
}

// The two formats take different routes. A dBase table is copied straight into the practice
// layout, while a FoxPro table goes first into a work table with its own fields and from there
// into a second one with the practice layout. Either way the practice name appears only in
// PutInPlace.
bool ConvertTableToAdt(TFileForm &data, TTable &table, const QString &fileName,
                       TOldFormat format, TMaintenanceProgress *progress, QStringList &carryOver)
{
    TDatabase &db = *data.Database();
    const int tag = table.Tag();
    const QString name = TDatabase::SqlTableName(TFileForm::PracticeTableName(tag));
    const QString work = QStringLiteral("cvt") + name;
    const QString plain = QStringLiteral("cvtnew") + name;
    const auto problem = [&] {
        data.Host()->ShowMessage(QStringLiteral("Problem with ") + table.objectName(),
                                 THostMessageKind::Warning, THostButton::OK);
        return false;
    };

    std::unique_ptr<TDbaseTable> old;
    try {
        // Opened before anything is dropped or created, so a file that cannot be opened leaves the
        // database as it was.
        old = std::make_unique<TDbaseTable>(fileName);
    } catch (const EDatabaseError &) {
        return problem();
    }
    if (ConversionFault)
        ConversionFault(name);

    // Work tables of a run that stopped are made again.
    DropIfThere(db, work);
    DropIfThere(db, plain);
    TCarryOverReport report;
    try {
        // The practice layout is made with its tags, so each row's keys are written with it;
        // their indexes are built in one pass as the table moves into place.
        if (format == TOldFormat::FoxPro)
            db.CreateTable(work, old->EngineFields());
        else
            CreateTableIndexes(db, work, tag, false, nullptr, TTagIndexes::AtRename);
        TOldRowCopy how{ConversionChunkSize, &report, {}};
        if (progress) {
            progress->StartProgress(0, int(old->RecordCount()));
            how.Progress = [progress](qint64, qint64) { progress->StepProgress(); };
        }
        CopyOldRows(db, *old, work, how);
        if (format == TOldFormat::FoxPro) {
            // The old table's own layout into the current one: the plain copy of a rebuild.
            CreateTableIndexes(db, plain, tag, true, nullptr, TTagIndexes::AtRename);
            AddReport(report, db.CopyTableContents(work, plain));
            // The first copy is no longer needed once the second is full, and is removed before
            // the second takes the practice name.
            DeleteTableInChunks(db, work);
            PutInPlace(db, plain, name, tag, true);
        } else {
            PutInPlace(db, work, name, tag, false);
        }
    } catch (const EOldTableError &) {
        // Either table may not exist yet, depending on the format and on how far the copy came;
        // DropIfThere checks for each.
        DropIfThere(db, work);
        DropIfThere(db, plain);
        return problem();
    } catch (...) {
        DropIfThere(db, work);
        DropIfThere(db, plain);
        throw;
    }
    if (!report.IsComplete())
        carryOver << table.objectName() + QStringLiteral(": ") + report.Text();
    // Comes after the swap is committed. If the run ends between the two, the old files are still
    // in the data root but the table exists, so it is not due again.
    MoveOldFiles(QFileInfo(fileName).completeBaseName());
    return true;
}
