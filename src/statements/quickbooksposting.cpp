/*
 * Sends the unposted transaction lines of a date range to an accounting program, as IIF text or as
 * journal entries over a connection, and marks them POSTED. Both runs walk their own cursors in
 * date order; ReadPostingLine joins a line with its billing code, and CostAmount decides whether a
 * second, inventory entry follows. The IIF run ties a chunk's marks to its bytes: the file is
 * flushed first, the transaction commits after, and the file is cut back when either fails. The
 * direct run goes line by line and needs OpenAndCheck before Post.
 */
#include "statements/quickbooksposting.h"

#include "data/engine/database.h"
#include "data/engine/sqldriver.h"
#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/table.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "platform/accountingconnection.h"
#include "statements/inventorycost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Trimmed so that a field holding only blanks counts as empty in the isEmpty() tests that choose
// accounts.
QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

const QString kJournal = QStringLiteral("GENERAL JOURNAL");

// Builds one balanced transaction: the TRNS row carries the amount on the first account, the SPL
// row the negated amount on the second. Halves round to even for both signs, so the rows cancel:
// 12.345 gives 12.34 and -12.34. The fields stand in the column order Iif::Header declares, and
// the two must change together.
QByteArray Group(const QDate &date, const QString &first, const QString &second,
                 const TMoney &amount, const QString &memo)
{
    const QString d = Iif::Date(date);
    const QString text = QStringLiteral("TRNS\t") + kJournal + u'\t' + d + u'\t' + first + u'\t'
                         + Iif::Amount(amount) + u'\t' + memo + QStringLiteral("\r\n")
                         + QStringLiteral("SPL\t") + kJournal + u'\t' + d + u'\t' + second
                         + u'\t' + Iif::Amount(-amount) + u'\t' + memo
                         + QStringLiteral("\r\nENDTRNS\r\n");
    return text.toUtf8();
}

// The writer Run uses when Write is not set. A short write counts as a failure, and the flush
// brings out a buffered error here, before the chunk's marks are committed.
bool DefaultWrite(QFile &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size() && file.flush();
}

// The lines a chunk marks stay locked against other workstations until the chunk's
// transaction has ended: the table lets a record go at Post, and until the commit another
// workstation would still read the line as unposted and send it as well.
class TChunkHolds
{
public:
    explicit TChunkHolds(TTable &table) : m_table(table) {}
    // Runs at the end of a chunk on every path, exceptions included. Each EDatabaseError is caught
    // inside the loop, so one failed unlock neither skips the rest nor leaves the destructor,
    // which would end the program.
    ~TChunkHolds()
    {
        for (qint64 recno : std::as_const(m_recnos)) {
            try {
                m_table.Database()->Driver().UnlockRecord(m_table.SqlName(), recno);
            } catch (const EDatabaseError &) {
                // The connection is gone, and its locks with it.
            }
        }
    }
    TChunkHolds(const TChunkHolds &) = delete;
    TChunkHolds &operator=(const TChunkHolds &) = delete;

    // The table stands in edit on the record: its edit's lock is kept past Post.
    void Hold()
    {
        if (m_table.TakeEditLock())
            m_recnos.append(m_table.RecNo());
    }

private:
    TTable &m_table;
    QList<qint64> m_recnos;
};

} // namespace

QString LineAccount(const TPostingLine &line, const TPostingAccounts &accounts)
{
    if (!line.GL.isEmpty())
        return line.GL;
    return PostsToBank(line.CodeType) ? accounts.Bank : accounts.Income;
}

TMoney CostAmount(const TPostingLine &line)
{
    if (!line.CodeFound || !line.Inventory || line.GLInv.isEmpty() || line.GLCogs.isEmpty())
        return TMoney();
    // units (5 decimals) x cost (4 decimals) to the cent, halves to even.
    const qint64 cents =
        DivRoundHalfEven(line.UnitCost.Units() * line.Units.Rescaled(5).Units(), 10000000);
    // 3 units at 2.50 are 25000 x 300000 = 7500000000, which the division turns into 750 cents,
    // returned as -7.50. One unit at 0.005 is half a cent, rounds to zero and so takes no cost
    // entry.
    return TMoney::FromCents(-cents);
}

QString PostingMemo(const TPostingLine &line)
{
    return QStringLiteral("Quillomar Client: %1, Invoice %2, Employee: %3, Bill Code: %4")
        .arg(line.Client)
        .arg(line.Invoice)
        .arg(line.Employee, line.Code);
}

QString Iif::Amount(const TMoney &amount)
{
    // Rounds to whole cents first, then writes the sign apart from the digits: -5 / 100 is 0 and
    // would lose its minus, but comes out as -0.05. An amount that rounds to zero gets no sign, so
    // -0.004 is 0.00.
    const qint64 cents = DivRoundHalfEven(amount.Units(), TMoney::UnitsPerCent);
    const qint64 a = qAbs(cents);
    return QString::asprintf("%s%lld.%02lld", cents < 0 ? "-" : "", a / 100, a % 100);
}

QString Iif::Date(const QDate &date)
{
    return QString::asprintf("%02d/%02d/%04d", date.month(), date.day(), date.year());
}

QByteArray Iif::Header()
{
    return QByteArrayLiteral("!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\r\n"
                             "!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\r\n"
                             "!ENDTRNS\r\n");
}

QByteArray Iif::Groups(const TPostingLine &line, const TPostingAccounts &accounts)
{
    const QString memo = PostingMemo(line);
    QByteArray bytes = Group(line.Date, accounts.AR, LineAccount(line, accounts), line.Extended,
                             memo);
    const TMoney cost = CostAmount(line);
    if (cost.Units() != 0)
        bytes += Group(line.Date, line.GLInv, line.GLCogs, cost, memo);
    return bytes;
}

// Needs tran standing on the line. It changes no field, so the IIF run can call it after Post and
// the direct run before its edit.
TPostingLine ReadPostingLine(TTable &tran, TTable &code, bool average)
{
    TPostingLine line;
    line.Date = tran.FieldByName(QStringLiteral("DATE")).AsDate();
    line.Client = Text(tran, "CLIENT");
    line.Invoice = tran.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    line.Employee = Text(tran, "EMPLOYEE");
    line.Code = Text(tran, "CODE");
    line.Extended = tran.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
    line.Units = tran.FieldByName(QStringLiteral("UNITS")).AsDecimal().Rescaled(5);
    // Without a matching code the fields below keep their defaults: CostAmount then gives zero and
    // LineAccount goes by an empty code type.
    line.CodeFound = code.FindKey({line.Code});
    if (line.CodeFound) {
        line.CodeType = Text(code, "CODE_TYPE").toUpper();
        line.GL = Text(code, "GL");
        line.GLInv = Text(code, "GL_INV");
        line.GLCogs = Text(code, "GL_COGS");
        line.Inventory = code.FieldByName(QStringLiteral("INVENTORY")).AsBoolean();
        line.UnitCost = UnitCost(code, average);
    }
    return line;
}

TIifPostingRun::TIifPostingRun(TTable &tranSource, TTable &codeSource,
                               const TPostingAccounts &accounts, bool average)
    : m_tranSource(tranSource), m_codeSource(codeSource), m_accounts(accounts),
      m_average(average)
{
}

TIifPostingRun::~TIifPostingRun() = default;

// Works in passes: collect record numbers, lock and mark those lines in a transaction while
// building their text, write the text, commit, then go on from the first line not yet looked at. A
// failed write or a database error inside a pass undoes that pass alone; earlier ones stay marked
// and in the file.
QString TIifPostingRun::Run(const QString &fileName)
{
    m_sent = 0;
    const auto write = Write ? Write : DefaultWrite;
    const QString partName = fileName + QStringLiteral(".part");
    QFile file(partName);
    // Opened before any line is marked, so a folder that refuses the file ends the run with no
    // marks and leaves an existing fileName as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot create the file %1: %2").arg(partName, file.errorString());

    TTable tran, code;
    CloneTableSettings(tran, m_tranSource);
    CloneTableSettings(code, m_codeSource);
    tran.SetIndexName(QStringLiteral("DATE"));
    code.SetIndexName(QStringLiteral("CODE"));
    tran.Open();
    code.Open();
    // DATE then CLIENT: the high end "zzzzzzzzzz" takes in the whole last day.
    const QDate from = From.isValid() ? From : QDate(1, 1, 1);
    const QDate to = To.isValid() ? To : QDate(9999, 12, 31);
    tran.SetRange({from}, {to, QStringLiteral("zzzzzzzzzz")});
    TDatabase &db = *tran.Database();

    QString error;
    // Setting error also ends the while loop below. m_sent grows only after a commit, so the lines
    // of a failing chunk are not counted in the message.
    const auto stop = [&](const QString &why) {
        error = QStringLiteral("%1 %2 sent into %3 before the posting stopped: %4")
                    .arg(m_sent)
                    .arg(m_sent == 1 ? QStringLiteral("line was") : QStringLiteral("lines were"))
                    .arg(QDir::toNativeSeparators(fileName), why);
    };
    if (!write(file, Iif::Header())) {
        stop(file.errorString());
    } else {
        tran.First();
        while (error.isEmpty() && !tran.Eof()) {
            // The chunk: the next unposted lines of the range as this cursor sees them.
            QList<qint64> chunk;
            // Only record numbers are kept, because the marking below moves this same cursor;
            // POSTED is tested again once the line is locked.
            for (; !tran.Eof() && chunk.size() < ChunkSize; tran.Next())
                if (!tran.FieldByName(QStringLiteral("POSTED")).AsBoolean())
                    chunk << tran.RecNo();
            if (chunk.isEmpty())
                break;
            // Taken before GotoRecord moves the cursor. It points at the first line not looked at,
            // so lines skipped as locked are not tried again in this run; 0 means the range is
            // used up. With 600 unposted lines and a ChunkSize of 250 the passes collect 250, 250
            // and 100.
            const TBookmark resume = tran.Eof() ? 0 : tran.GetBookmark();
            const qint64 before = file.size();
            QByteArray bytes;
            int marked = 0;
            try {
                TChunkHolds holds(tran); // let go after the transaction below has ended
                TTransaction transaction(db);
                for (qint64 recno : std::as_const(chunk)) {
                    if (!tran.GotoRecord(recno))
                        continue;
                    try {
                        tran.Edit();
                    } catch (const ERecordLocked &) {
                        continue; // another workstation is posting it
                    }
                    holds.Hold();
                    // Another workstation may have sent it since the chunk was read.
                    if (tran.FieldByName(QStringLiteral("POSTED")).AsBoolean()) {
                        tran.Cancel();
                        continue;
                    }
                    tran.FieldByName(QStringLiteral("POSTED")).SetAsBoolean(true);
                    tran.Post();
                    bytes += Iif::Groups(ReadPostingLine(tran, code, m_average), m_accounts);
                    ++marked;
                }
                // Written before the commit: the other way round, a failed write would leave lines
                // marked that no file holds.
                if (!write(file, bytes)) {
                    // The transaction rolls the marks back; the file loses what reached it.
                    file.resize(before);
                    file.seek(before);
                    stop(QStringLiteral("the file could not be written"));
                    break;
                }
                try {
                    transaction.Commit();
                } catch (const EDatabaseError &) {
                    // A chunk that did not commit is cut from the file again.
                    file.resize(before);
                    file.seek(before);
                    throw;
                }
            } catch (const EDatabaseError &e) {
                if (tran.State() == TDataSetState::Edit)
                    tran.Cancel();
                if (file.size() != before) {
                    file.resize(before);
                    file.seek(before);
                }
                stop(e.Message());
                break;
            }
            m_sent += marked;
            if (Progress)
                Progress(m_sent);
            if (resume == 0)
                break;
            tran.GotoBookmark(resume);
        }
    }
    file.close();
    tran.Close();
    code.Close();
    // QFile::rename does not replace an existing file, so the old one has to go first. After an
    // error the rename is still tried, as the committed chunks have their text in this file, and
    // the first error is the one kept.
    QFile::remove(fileName);
    if (!QFile::rename(partName, fileName) && error.isEmpty())
        stop(QStringLiteral("the file could not be renamed"));
    return error;
}

TDirectPostingRun::TDirectPostingRun(TTable &tranSource, TTable &codeSource,
                                     TAccountingConnection &connection,
                                     const TPostingAccounts &accounts, bool average)
    : Accounts(accounts), m_tranSource(tranSource), m_codeSource(codeSource),
      m_connection(connection), m_average(average)
{
}

// Call before Post, which needs the open connection and the full names left in Accounts. The first
// account refused ends the check: names before it are already full names, it and the later ones
// are as given. field may be null.
QString TDirectPostingRun::OpenAndCheck(const QString &companyFile, TAccountField *field)
{
    m_connection.SetDebugLogPath(QStringLiteral("c:\\coreobjx.txt"));
    m_connection.Open(QString(), QStringLiteral("Quillomar"), 2, companyFile.trimmed());
    m_connection.LoadAccounts(0, QString());
    // Must keep the order of TAccountField, since the loop index is cast to it: n = 2 reports
    // BankField.
    QString *names[] = {&Accounts.AR, &Accounts.Income, &Accounts.Bank, &Accounts.Inventory,
                        &Accounts.COGS};
    for (int n = 0; n < 5; ++n) {
        QString &name = *names[n];
        if (m_connection.SearchAccount(name) != 1) {
            if (field)
                *field = TAccountField(n);
            return QStringLiteral("Account ") + name + QStringLiteral(" invalid or not found.");
        }
        if (n == ARField && m_connection.FoundAccountType() != 12) {
            if (field)
                *field = ARField;
            return QStringLiteral("Account ") + name
                   + QStringLiteral(" is not set to type 'Other Current Asset.'");
        }
        name = m_connection.FoundAccountFullName();
    }
    m_connection.LoadAccounts(0, QString());
    if (field)
        *field = NoField;
    return {};
}

// Empty both for an empty name and for one the search does not answer with 1, so callers test one
// case and fall back on the run's own account.
QString TDirectPostingRun::FullName(const QString &name)
{
    if (name.isEmpty() || m_connection.SearchAccount(name) != 1)
        return {};
    return m_connection.FoundAccountFullName();
}

QString TDirectPostingRun::Post()
{
    m_sent = 0;
    TTable tran, code;
    CloneTableSettings(tran, m_tranSource);
    CloneTableSettings(code, m_codeSource);
    tran.SetIndexName(QStringLiteral("DATE"));
    code.SetIndexName(QStringLiteral("CODE"));
    tran.Open();
    code.Open();
    const QDate from = From.isValid() ? From : QDate(1, 1, 1);
    const QDate to = To.isValid() ? To : QDate(9999, 12, 31);
    tran.SetRange({from}, {to, QStringLiteral("zzzzzzzzzz")});
    QString error;
    try {
        for (tran.First(); !tran.Eof(); tran.Next()) {
            if (tran.FieldByName(QStringLiteral("POSTED")).AsBoolean())
                continue;
            const TPostingLine line = ReadPostingLine(tran, code, m_average);
            const QString memo = PostingMemo(line);
            // A GL the company file does not know gives way to the run's bank or income account,
            // whereas LineAccount passes it into the IIF file as written.
            QString account = FullName(line.GL);
            if (account.isEmpty())
                account = PostsToBank(line.CodeType) ? Accounts.Bank : Accounts.Income;
            // The connection gets a positive amount and a side. A line of 125.00 (1250000 units)
            // debits AR and credits the other account; one of -40.00 credits AR and debits the
            // other.
            const qint64 amount = qAbs(line.Extended.Units());
            const bool debit = line.Extended.Units() >= 10; // at least 0.001
            m_connection.NewJournalEntry(line.Date);
            m_connection.AddJournalLine(Accounts.AR, amount, debit, memo);
            m_connection.AddJournalLine(account, amount, !debit, memo);
            m_connection.SaveJournalEntries();
            const TMoney cost = CostAmount(line);
            if (cost.Units() != 0) {
                QString inventory = FullName(line.GLInv);
                if (inventory.isEmpty())
                    inventory = Accounts.Inventory;
                QString cogs = FullName(line.GLCogs);
                if (cogs.isEmpty())
                    cogs = Accounts.COGS;
                // A sale's cost is negative, so -7.50 credits inventory and debits COGS.
                const bool costDebit = cost.Units() >= 10;
                m_connection.NewJournalEntry(line.Date);
                m_connection.AddJournalLine(inventory, qAbs(cost.Units()), costDebit, memo);
                m_connection.AddJournalLine(cogs, qAbs(cost.Units()), !costDebit, memo);
                m_connection.SaveJournalEntries();
            }
            tran.Edit();
            tran.FieldByName(QStringLiteral("POSTED")).SetAsBoolean(true);
            tran.Post();
            ++m_sent;
        }
    } catch (const EAccountingError &e) {
        error = e.Message();
    } catch (const EDatabaseError &e) {
        if (tran.State() == TDataSetState::Edit)
            tran.Cancel();
        error = e.Message();
    }
    tran.Close();
    code.Close();
    return error;
}
