/*
 * Gives windows shared operations on stored tables and plain files: copying, renaming and dropping
 * tables, positioning cursors, reading employee settings, making numbered work tables and finding
 * files without regard to case. The table overloads without a database argument fetch FileForm's
 * connection and hand on to the overload that takes one. Copy and rename share CopyStoredTable,
 * which relies on its caller for the transaction. A missing data module or connection raises
 * EDatabaseError there, while the plain file helpers report failure through their return value.
 */
#include "data/tableservices.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/engine/sqldriver.h"
#include "data/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

TFileForm &RequireFileForm()
{
    if (!FileForm)
        throw EDatabaseError(QStringLiteral("The data module has not been created"));
    return *FileForm;
}

TDatabase &RequireDatabase()
{
    TDatabase *db = RequireFileForm().Database();
    if (!db)
        throw EDatabaseError(QStringLiteral("The practice data is not connected"));
    return *db;
}

// The stored table a file base names; the extension appended first is the only one cut.
QString TableOfBase(const QString &base)
{
    return TDatabase::SqlTableName(base + QStringLiteral(".adt"));
}

// Cuts one trailing TableExt in whatever case: with "adt", "Data04.adt" becomes "DATA04" before
// TableOfBase. Without the check for an empty TableExt the ending would be a bare dot, and a
// name's own final dot would be lost.
QString TableOfName(const QString &name)
{
    QString base = name.toUpper();
    const QString ending = u'.' + TableExt.toUpper();
    if (!TableExt.isEmpty() && base.endsWith(ending))
        base.chop(ending.size());
    return TableOfBase(base);
}

// target := a copy of source with its record numbers, in the caller's transaction.
void CopyStoredTable(TDatabase &db, const QString &source, const QString &target)
{
    const auto info = db.TableInfo(source, true);
    const TIndexDefs tags = db.IndexDefs(source);
    if (db.TableExists(target))
        db.DeleteTable(target);
    db.CreateTable(target, info->Fields);
    // Naming the record number column explicitly is what lets the rows keep their numbers. The
    // same list serves INSERT and SELECT, so the columns pair up by position.
    QStringList columns{TSqlDriver::QuoteIdentifier(RecnoColumn)};
    for (const TFieldDef &def : info->Fields)
        columns << TSqlDriver::QuoteIdentifier(def.Name);
    const QString list = columns.join(u',');
    db.Driver().Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                            .arg(TSqlDriver::QuoteIdentifier(target), list,
                                 TSqlDriver::QuoteIdentifier(source)));
    // The copied rows brought their numbers with them, so the target's numbering is set from the
    // source's mark; otherwise a new row could be given a number already in use.
    db.Driver().ResetRecnoSequence(target, db.Driver().RecnoHighWater(source));
    for (const TIndexDef &tag : tags)
        db.AddIndex(target, tag);
}

} // namespace

void SetTableLocation(TTable &table)
{
    RequireFileForm().SetTableLocation(table);
}

void CloneTableSettings(TTable &target, const TTable &source)
{
    if (target.Active())
        return;
    target.SetTableName(source.TableName());
    SetTableLocation(target);
}

TOneRowReads::TOneRowReads(TTable &cursor) : m_cursor(cursor)
{
    m_cursor.SetReadAhead(1);
}

TOneRowReads::~TOneRowReads()
{
    // Sets 0 rather than the value found at construction, so a cursor with a read-ahead of its own
    // would lose it here.
    m_cursor.SetReadAhead(0);
}

void OpenToSeek(TTable &cursor)
{
    const TOneRowReads oneRow(cursor);
    cursor.Open();
}

bool GotoRecord(TTable &dataset, qint64 n)
{
    return dataset.GotoRecord(n);
}

void ResyncDataSet(TTable &dataset)
{
    const TBookmark bookmark = dataset.GetBookmark();
    if (bookmark > 0)
        dataset.GotoBookmark(bookmark);
}

bool GotoRecordNumber(TTable &dataset, qint64 n)
{
    if (n < 1)
        return false;
    // The result is ignored on purpose of the check below: the answer is the record the dataset
    // stands on after the reread.
    GotoRecord(dataset, n);
    ResyncDataSet(dataset);
    return dataset.RecNo() == n;
}

QString SqlTableName(const TTable &table)
{
    // The table's own name holds the zero-padded number and the language variants.
    if (!table.TableName().isEmpty())
        return table.SqlName();
    // Tag 4 is padded to "04" and tag 12 gives "12". The arg call binds to "%1" alone, so a
    // percent sign in PracticeName is left as it is.
    return TDatabase::SqlTableName(PracticeName + QStringLiteral("%1").arg(table.Tag(), 2, 10, QChar(u'0')));
}

void DeleteTableFiles(const QString &base)
{
    DeleteTableFiles(RequireDatabase(), base);
}

void DeleteTableFiles(TDatabase &db, const QString &base)
{
    const QString name = TableOfBase(base);
    if (db.TableExists(name))
        db.DeleteTable(name);
}

void CopyTableFiles(const QString &source, const QString &target)
{
    CopyTableFiles(RequireDatabase(), source, target);
}

void CopyTableFiles(TDatabase &db, const QString &source, const QString &target)
{
    const QString from = TableOfName(source);
    const QString to = TableOfName(target);
    // The equality test protects the rows: CopyStoredTable deletes an existing target before it
    // fills it, which for one and the same table would empty the source.
    if (from == to || !db.TableExists(from))
        return;
    TTransaction transaction(db);
    CopyStoredTable(db, from, to);
    transaction.Commit();
}

void RenameTableFiles(const QString &source, const QString &target)
{
    RenameTableFiles(RequireDatabase(), source, target);
}

void RenameTableFiles(TDatabase &db, const QString &source, const QString &target)
{
    const QString from = TableOfBase(source);
    const QString to = TableOfBase(target);
    if (from == to || !db.TableExists(from) || db.TableExists(to))
        return;
    // A rename is a copy followed by a delete of the source. Both sit in one transaction, and
    // Commit is reached only when the two have succeeded.
    TTransaction transaction(db);
    CopyStoredTable(db, from, to);
    db.DeleteTable(from);
    transaction.Commit();
}

bool MoveFileByCopy(const QString &source, const QString &target)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    // Two paths may lead to one file, for example through a link; going on would end by deleting
    // the only copy. Both must exist because canonicalFilePath is empty for a missing file, and
    // two empty paths would compare equal.
    if (to.exists() && from.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The copy goes to a temporary file beside the target, which replaces the target only
    // once it is complete: a failed copy leaves the old target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer;
    bool copied = true;
    // Copies in pieces of 64 KB: 150000 bytes go as 65536, 65536 and 18928. An empty read before
    // the end counts as a failure, while an empty source skips the loop and commits an empty
    // target.
    while (copied && !in.atEnd()) {
        buffer = in.read(64 * 1024);
        copied = !buffer.isEmpty() && out.write(buffer) == buffer.size();
    }
    // Without a commit the temporary file goes with `out`.
    if (!copied || in.error() != QFileDevice::NoError || !out.commit())
        return false;
    in.close();
    QFile::remove(source);
    return true;
}

namespace {

// Runs a search on Employee's EMPLOYEE index for the signed-on employee and puts the
// table's index and record back afterwards.
template<typename Action>
void WithSignedOnEmployee(Action action)
{
    if (!FileForm || CurrentEmployee.trimmed().isEmpty())
        return;
    TTable &employee = *FileForm->Employee;
    // The search changes index and record, so it runs only while the table is browsing and not in
    // the middle of someone's edit.
    if (!employee.Active() || employee.State() != TDataSetState::Browse)
        return;
    const QString index = employee.IndexName();
    const qint64 recno = employee.RecNo();
    try {
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        if (employee.FindKey({CurrentEmployee}))
            action(employee);
    } catch (const EDatabaseError &) {
        // An action that failed between Edit and Post leaves the row in edit; cancelling returns
        // the table to browsing before its index and record are put back.
        if (employee.State() != TDataSetState::Browse)
            employee.Cancel();
    }
    // Separate from the first try so that the old position is restored after a failed search as
    // well.
    try {
        employee.SetIndexName(index);
        GotoRecordNumber(employee, recno);
    } catch (const EDatabaseError &) {
        // The table stays where the search left it.
    }
}

} // namespace

int GetEmployeeListSetting(const QString &fieldName)
{
    int value = 0;
    WithSignedOnEmployee([&](TTable &employee) {
        value = int(employee.FieldByName(fieldName).AsInteger());
    });
    return value;
}

void SetEmployeeListSetting(const QString &fieldName, int value)
{
    WithSignedOnEmployee([&](TTable &employee) {
        employee.Edit();
        employee.FieldByName(fieldName).SetAsInteger(value);
        employee.Post();
    });
}

TTable *FindReportFileTable(const QString &word)
{
    if (!FileForm)
        return nullptr;
    TFileForm &f = *FileForm;
    const QString key = word.trimmed().toUpper();
    // Built on the first call and kept. It holds table numbers, not pointers, so TableByTag looks
    // the table up anew each time. Words must be entered in upper case, as the key is; " billing
    // code " becomes "BILLING CODE" and finds 10. Inner blanks count, hence the joined spellings
    // beside the spaced ones.
    static const QHash<QString, int> byWord = [] {
        QHash<QString, int> map;
        const auto add = [&map](std::initializer_list<const char *> words, int tag) {
            for (const char *w : words)
                map.insert(QLatin1String(w), tag);
        };
        add({"APPOINTMENT"}, 7);
        add({"CODE", "BILLING CODE", "BILLINGCODE"}, 10);
        add({"DIAGNOSIS"}, 21);
        add({"LOCATION", "ADDRESS", "ADDRESS1", "ADDRESS2", "ADDRESS3", "ADDRESS4", "CONTACT",
             "CLIENT", "CLIENT PRIMARY", "CLIENT SECONDARY", "CLIENT TERTIARY", "CLIENTPRIMARY",
             "CLIENTSECONDARY", "CLIENTTERTIARY", "INSURANCE", "PRIMARY", "SECONDARY", "TERTIARY",
             "GUARANTOR1", "GUARANTOR2", "PRIMARYGUARANTOR", "SECONDARYGUARANTOR",
             "TERTIARYGUARANTOR", "SCHOOL", "REFERRAL", "EMPLOYER1", "EMPLOYER2", "FACILITY"},
            16);
        add({"AUDIT LOG"}, 25);
        add({"BILLING HISTORY"}, 24);
        add({"DEPOSIT"}, 46);
        add({"EMPLOYEE"}, 2);
        add({"BILL", "BILLING"}, 11);
        add({"UB92", "UB"}, 31);
        add({"DETAIL", "BILL DETAIL", "BILLING DETAIL"}, 12);
        add({"ESTIMATE"}, 19);
        add({"ESTIMATE DETAIL"}, 20);
        add({"PATIENT", "PATIENT1", "PATIENT2", "PATIENT3", "PATIENT4"}, 4);
        add({"IMAGE"}, 23);
        add({"PRACTICE"}, 1);
        add({"RECALL"}, 17);
        add({"TASK"}, 9);
        add({"EXAM"}, 26);
        add({"PRESCRIPTION"}, 38);
        add({"VISIT"}, 34);
        add({"REFERENCE"}, 30);
        add({"FEE"}, 6);
        add({"IMMUNIZATION"}, 37);
        add({"INSURANCEID", "REFERRALID"}, 3);
        add({"LAB"}, 41);
        add({"LAB PANEL"}, 52);
        add({"LAB CONNECTION"}, 43);
        add({"AUTHORIZATION"}, 28);
        return map;
    }();
    if (key == u"SCHEDULE")
        return f.ResourceTable.data();
    // The appointment table is preferred while it is open; otherwise the word falls through to the
    // map and gives table 7.
    if (key == u"APPOINTMENT" && f.AppointmentTable && f.AppointmentTable->Active())
        return f.AppointmentTable.data();
    if (key == u"INSURANCE LABEL")
        return f.InsuranceLabelTable.data();
    const auto it = byWord.constFind(key);
    return it == byWord.constEnd() ? nullptr : f.TableByTag(*it);
}

QString BuildIpDataRoot(const QString &dataRoot, const QString &address)
{
    const QString server = QStringLiteral("\\\\") + address;
    // Replaces the server and keeps the share: in \\srv\data\x the search from position 2 finds
    // the backslash at 5, and "data\x" follows the new server. With no share the result ends in a
    // backslash.
    if (dataRoot.startsWith(QStringLiteral("\\\\"))) {
        const qsizetype third = dataRoot.indexOf(u'\\', 2);
        return server + u'\\' + (third < 0 ? QString() : dataRoot.mid(third + 1));
    }
    // Drops the drive and makes sure of one separator: D:\data and D:data both become \\A\data.
    if (dataRoot.size() >= 2 && dataRoot.at(1) == u':') {
        QString rest = dataRoot.mid(2);
        if (!rest.startsWith(u'\\'))
            rest.prepend(u'\\');
        return server + rest;
    }
    // A folder of this system's own form keeps its path under the server's name.
    QString rest = dataRoot;
    if (!rest.startsWith(u'/') && !rest.startsWith(u'\\'))
        rest.prepend(u'\\');
    return server + rest;
}

void BuildIpDataRoot()
{
    // IpDataRoot holds the bare address on entry and the full network path afterwards, so this
    // must run once per address; a second run would take the path for a server name.
    IpDataRoot = BuildIpDataRoot(DataRoot, IpDataRoot);
}

QString IpServerAddress()
{
    // Works on both forms: \\A\data loses its leading pair and is cut at the next separator,
    // giving A, and a plain A has no separator and is returned whole.
    QString text = IpDataRoot.trimmed();
    if (text.startsWith(QStringLiteral("\\\\")) || text.startsWith(QStringLiteral("//")))
        text = text.mid(2);
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\\\/]")));
    return end < 0 ? text : text.left(end);
}

QString FindFileAnyCase(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return {};
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Hidden and system files are included, folders are not. When several names differ only in
    // case, the first in this listing is returned.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

bool FileExistsAnyCase(const QString &folder, const QString &name)
{
    return !FindFileAnyCase(folder, name).isEmpty();
}

bool RemoveFileAnyCase(const QString &folder, const QString &name)
{
    const QString path = FindFileAnyCase(folder, name);
    return !path.isEmpty() && QFile::remove(path);
}

QString CreateNumberedWorkTable(TTable &table, const std::function<QString(int)> &nameOf,
                                const TFieldDefs &fields, const TIndexDef &index,
                                const QString &exhausted,
                                const std::function<bool(const QString &)> &skip)
{
    TDatabase *db = table.Database();
    if (!db)
        throw EDatabaseError(QStringLiteral("The work table has no database"));
    if (table.Active())
        table.Close();
    TSqlDriver &driver = db->Driver();
    QString lastError;
    for (int number = 0; number <= 99; ++number) {
        const QString name = nameOf(number);
        if (skip && skip(name))
            continue;
        // The lock on the name is taken before the table is looked at, because a table found under
        // it is deleted as a leftover.
        if (!driver.TryLockTable(name, true))
            continue; // another workstation has it open
        try {
            if (db->TableExists(name))
                db->DeleteTable(name); // left behind by a program that stopped
            db->CreateTable(name, fields, {index});
            table.SetTableName(name);
            table.SetExclusive(true);
            table.SetIndexName(index.Name);
            table.Open();
        } catch (const EDatabaseError &error) {
            // A program that does not take the name's lock may have made it meanwhile.
            lastError = error.Message();
            driver.UnlockTable(name, true);
            continue;
        }
        // The open table holds its own exclusive lock now.
        driver.UnlockTable(name, true);
        return name;
    }
    // The last failure while making a table outranks the general message: if one number failed and
    // the others were locked, the caller sees that failure.
    throw EDatabaseError(lastError.isEmpty() ? exhausted : lastError);
}

void DropNumberedWorkTable(TTable &table)
{
    TDatabase *db = table.Database();
    // The name is read and its lock requested while the table is still open. Without the lock the
    // table is closed but not deleted.
    const QString name = table.SqlName();
    const bool locked = db && !name.isEmpty() && db->Driver().TryLockTable(name, true);
    table.Close();
    // Catches more than EDatabaseError so that a failed delete still reaches the unlock below.
    try {
        if (locked && db->TableExists(name))
            db->DeleteTable(name);
    } catch (const std::exception &) {
        // Made again by the next run that takes the name.
    }
    if (locked)
        db->Driver().UnlockTable(name, true);
}
