/*
 * Carries electronic claims and their answers between the exchange folders and the practice
 * tables. ProcessTransferLog reads the log in Outgoing, takes the batch number out of each
 * reported file name, marks that batch and its queued levels sent in one transaction, and only
 * then moves the file to Sent. ReadClaimResponses works the other way, turning rejection lines
 * from Incoming into an "R" on one level of a bill. The status and date fields written when a
 * batch is sent are the ones a later rejection is matched against. The functions that rewrite
 * claim files work on bytes alone and touch no table.
 */
#include "claims/claimexchange.h"

#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/messagedlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QStringList ReadTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EClaimExchangeError(QStringLiteral("Cannot open file \"%1\". %2")
                                      .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Latin-1 gives one character for each byte, so no byte can fail to decode. readAll has no
    // failure result of its own, which is why the file's error state is checked after it.
    const QString text = QString::fromLatin1(file.readAll());
    if (file.error() != QFileDevice::NoError)
        throw EClaimExchangeError(file.errorString());
    // CR LF stands first in the pattern so that it counts as one break; tried after the single
    // characters it would yield an extra empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineBreak);
}

// A transfer log names a claim file by its last word; only a plain name of a file that
// is still in Outgoing is taken, so a log can neither reach outside the exchange folders
// nor move a file already moved (which would replace its copy in Sent).
QString SentClaimFile(const QString &word)
{
    if (word.isEmpty() || word == u"." || word.contains(u'/') || word.contains(u'\\')
        || word.contains(QStringLiteral("..")) || word.contains(u':'))
        return {};
    // A folder of that name is refused as well, and the empty answer tells the caller to skip the
    // line.
    const QFileInfo info(QDir(ClaimOutgoingFolder).filePath(word));
    return info.isFile() ? info.filePath() : QString();
}

} // namespace

std::unique_ptr<TTable> OpenClaimCursor(TTable &shared, const QString &index)
{
    auto table = std::make_unique<TTable>();
    CloneTableSettings(*table, shared);
    table->Open();
    if (!index.isEmpty())
        table->SetIndexName(index);
    return table;
}

bool CreateClaimFolders(QString *failure)
{
    for (const QString &folder :
         {ClaimFolder, ClaimOutgoingFolder, ClaimSentFolder, ClaimIncomingFolder}) {
        // An empty folder setting is passed over, not treated as a failure. An existing folder
        // must be skipped here because mkdir answers false for it.
        if (folder.isEmpty() || QDir(folder).exists())
            continue;
        // mkdir makes one level only, so the parent has to exist already; this is why ClaimFolder
        // comes first in the list.
        if (!QDir().mkdir(folder)) {
            if (failure)
                *failure = TranslateText(QStringLiteral("Could not create "))
                           + QDir::toNativeSeparators(folder) + u'\n'
                           + TranslateText(QStringLiteral(
                               "Electronic claim files may not be created correctly!"));
            return false;
        }
    }
    return true;
}

QString BatchFromClaimFileName(const QString &fileName)
{
    // For "AB-C-123-20240131.CLM" the last two dashes are at 8 and 4, so the result is the three
    // characters from 5, "123". A dash at position 0 must not start a second search, since a start
    // of -1 means the end of the string to lastIndexOf.
    const qsizetype last = fileName.lastIndexOf(u'-');
    const qsizetype before = last > 0 ? fileName.lastIndexOf(u'-', last - 1) : -1;
    if (before < 0)
        return QStringLiteral("0");
    return fileName.mid(before + 1, last - before - 1);
}

void ProcessTransferLog(const QDate &today)
{
    const QStringList lines =
        ReadTextLines(QDir(ClaimOutgoingFolder).filePath(QStringLiteral("transfer.log")));
    // Opened at the first line that needs it and then shared by the rest, so a log with nothing to
    // record opens no bill table.
    std::unique_ptr<TTable> bills;
    for (const QString &line : lines) {
        if (!line.contains(QStringLiteral("finished OK")))
            continue;
        // Trimming comes first, since a trailing blank would make the last section empty.
        const QString word = line.trimmed().section(u' ', -1);
        const QString source = SentClaimFile(word);
        if (source.isEmpty())
            continue;
        const QString text = BatchFromClaimFileName(word);
        bool ok = false;
        const int batch = text.trimmed().toInt(&ok);
        // This ends the whole reading: lines further down are not handled, while batches marked by
        // earlier lines stay committed.
        if (!ok)
            throw EClaimExchangeError(
                QStringLiteral("'%1' is not a valid integer value").arg(text));
        // The log says the file went: its batch is sent even when the file cannot be moved
        // (it then stays in Outgoing and is moved on a later reading). The batch is marked
        // first, since a line whose file has left Outgoing is not read again: a mark that
        // fails leaves the file where the next reading finds it.
        if (!bills)
            bills = OpenClaimCursor(*FileForm->Invoice, QStringLiteral("BATCH"));
        MarkBatchSent(*bills, batch, today);
        QDir().mkpath(ClaimSentFolder);
        MoveFileByCopy(source, QDir(ClaimSentFolder).filePath(word));
    }
}

namespace {

void RecordResponse(TTable &bills, qint64 invoice, QChar status)
{
    // The cursor must be ordered by INVOICE, because FindKey looks the number up in the current
    // index.
    if (status != u'R' || invoice <= 0 || !bills.FindKey({invoice}))
        return;
    // The rejection answers the claim sent last: the level with the latest billing date
    // among those sent or queued, the lower level on a tie, the primary when none was.
    int level = 1;
    QDate latest;
    for (int n = 1; n <= 3; ++n) {
        const QString prefix = QStringLiteral("INS%1").arg(n);
        const QString state =
            bills.FieldByName(prefix + QStringLiteral("_STAT")).AsString().trimmed().toUpper();
        const QDate billed = bills.FieldByName(prefix + QStringLiteral("_DATE")).AsDate();
        // The strict comparison keeps the lower level on a tie. With level 1 sent on 10 March,
        // level 2 queued on 5 April and level 3 blank, level 2 is chosen; a level without a valid
        // date is never chosen by this test.
        if ((state == u"S" || state == u"Q") && billed.isValid()
            && (!latest.isValid() || billed > latest)) {
            latest = billed;
            level = n;
        }
    }
    bills.Edit();
    bills.FieldByName(QStringLiteral("INS%1_STAT").arg(level)).SetAsString(QStringLiteral("R"));
    bills.Post();
}

} // namespace

void ReadClaimResponses()
{
    const QDir incoming(ClaimIncomingFolder);
    std::unique_ptr<TTable> bills;
    // Sorted by name, so when several files report on the same bill they are applied in name
    // order.
    const QStringList names =
        incoming.entryList(QDir::Files, QDir::Name).filter(
            QRegularExpression(QStringLiteral("\\.rsp$"), QRegularExpression::CaseInsensitiveOption));
    for (const QString &name : names) {
        for (const QString &raw : ReadTextLines(incoming.filePath(name))) {
            const QString line = raw.trimmed();
            if (!line.startsWith(QStringLiteral("PATIENT")))
                continue;
            const qsizetype pcn = line.indexOf(QStringLiteral("PCN:"));
            const qsizetype status = line.indexOf(QStringLiteral("Status:"));
            // The status letter sits 8 characters after the start of "Status:", past its 7
            // characters and one blank. The length test guarantees that this position exists; a
            // line that ends right after the label is skipped.
            if (pcn < 0 || status < 0 || status + 8 >= line.size())
                continue;
            // Skips the 4 characters of "PCN:" and one blank. In "PCN: 1001B2045 Status: R" the
            // value is "1001B2045", its last "B" is at 4, and the invoice is 2045.
            const qsizetype start = pcn + 5;
            qsizetype end = line.indexOf(u' ', start);
            if (end < 0)
                end = line.size();
            const QString value = line.mid(start, end - start);
            // The account part before the last "B" is not used.
            const qsizetype split = value.lastIndexOf(u'B');
            // A value without "B", or with something other than a number after it, gives 0, which
            // RecordResponse ignores.
            const qint64 invoice = split < 0 ? 0 : value.mid(split + 1).toLongLong();
            if (!bills)
                bills = OpenClaimCursor(*FileForm->Invoice, QStringLiteral("INVOICE"));
            RecordResponse(*bills, invoice, line.at(status + 8));
        }
    }
}

void RecordClaimResponse(const QString &account, qint64 invoice, QChar status)
{
    // Tested before the call below, though RecordResponse tests it again, so that an ignored
    // status does not open a table.
    Q_UNUSED(account)
    if (status != u'R' || invoice <= 0)
        return;
    RecordResponse(*OpenClaimCursor(*FileForm->Invoice, QStringLiteral("INVOICE")), invoice, status);
}

bool ReblockClaimFile(const QString &fileName, int blockSize, QString *failure)
{
    const auto fail = [failure](const char *what, const QString &path) {
        if (failure)
            *failure = TranslateText(QLatin1String(what)) + QDir::toNativeSeparators(path);
        return false;
    };
    // Zero or less means no blocking is wanted: the file stays as written, no backup is made, and
    // the call succeeds.
    if (blockSize <= 0)
        return true;
    blockSize = qMin(blockSize, 255);
    const QFileInfo info(fileName);
    const QString backup = info.dir().filePath(info.completeBaseName() + QStringLiteral(".BAK"));
    // An older backup is replaced: reading it into the claim file would lose the new claims.
    if (QFile::exists(backup))
        QFile::remove(backup);
    QFile in(backup);
    // QFile::rename does not overwrite an existing file, so the old backup has to be gone by now.
    // From here on the claims as written exist only under the backup name until the loop has
    // copied them back.
    if (!QFile::rename(fileName, backup) || !in.open(QIODevice::ReadOnly))
        return fail("Unable to create ", backup);
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail("Unable to open ", fileName);
    bool ok = true;
    for (;;) {
        // A block shorter than blockSize marks the end. At 80, a file of 200 bytes gives lines of
        // 80, 80 and 40; one of 160 bytes gives two full lines and then an empty one.
        const QByteArray block = in.read(blockSize);
        ok = ok && out.write(block + "\r\n") == block.size() + 2;
        if (block.size() < blockSize)
            break;
    }
    // flush stands on the left so that it runs even after a failed write. The error state is
    // looked at again after close, which can fail too.
    ok = out.flush() && ok;
    out.close();
    if (!ok || out.error() != QFileDevice::NoError)
        return fail("Unable to open ", fileName);
    return true;
}

QByteArray DropTrailingEmptyElements(const QByteArray &stream, char field, char component,
                                     char record)
{
    QByteArray tidy;
    tidy.reserve(stream.size());
    qsizetype start = 0;
    // The step moves start past the terminator before searching again, so the order of its two
    // parts matters. When no terminator is left, start marks the tail that is appended unchanged.
    for (qsizetype end = stream.indexOf(record); end >= 0;
         start = end + 1, end = stream.indexOf(record, start)) {
        QByteArray segment = stream.mid(start, end - start);
        // The interchange header is fixed-width, and its last element is the component
        // separator itself.
        if (!segment.trimmed().startsWith("ISA")) {
            // Both separators are stripped in any mixture: "SV1*HC:A1::**" loses four characters
            // and becomes "SV1*HC:A1". Only the end of the segment is touched, so empty components
            // before a later filled element stay.
            while (segment.endsWith(field) || segment.endsWith(component))
                segment.chop(1);
        }
        tidy += segment;
        tidy += record;
    }
    tidy += stream.mid(start);
    return tidy;
}

bool DropTrailingEmptyElements(const QString &fileName, QChar field, QChar component,
                               QChar record, QString *failure)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite)) {
        if (failure)
            *failure = TranslateText(QStringLiteral("Unable to open "))
                       + QDir::toNativeSeparators(fileName);
        return false;
    }
    const QByteArray written = file.readAll();
    const QByteArray tidy = DropTrailingEmptyElements(written, field.toLatin1(),
                                                      component.toLatin1(), record.toLatin1());
    // With nothing to drop the file is not written at all.
    if (tidy == written)
        return true;
    // Only ever shorter: rewritten in place and cut to its new length.
    const bool ok = file.seek(0) && file.write(tidy) == tidy.size() && file.resize(tidy.size())
                    && file.flush();
    if (!ok && failure)
        *failure = TranslateText(QStringLiteral("Unable to open "))
                   + QDir::toNativeSeparators(fileName);
    return ok;
}

void MarkBatchBillsSent(TTable &bills, int batch, const QDate &today)
{
    // The caller's cursor may still carry a range from earlier use, so it is cleared before the
    // index changes.
    bills.CancelRange();
    bills.SetIndexName(QStringLiteral("BATCH"));
    bills.SetRange({batch}, {batch});
    for (bills.First(); !bills.Eof(); bills.Next()) {
        // Looked for before Edit, so a bill with no queued level is never put into edit or posted.
        // A second call for the same batch therefore changes nothing in bills already marked.
        bool queued = false;
        for (int n = 1; n <= 3; ++n)
            queued = queued
                     || bills.FieldByName(QStringLiteral("INS%1_STAT").arg(n)).AsString().trimmed()
                            == u"Q";
        if (!queued)
            continue;
        bills.Edit();
        for (int n = 1; n <= 3; ++n) {
            if (bills.FieldByName(QStringLiteral("INS%1_STAT").arg(n)).AsString().trimmed() != u"Q")
                continue;
            bills.FieldByName(QStringLiteral("INS%1_STAT").arg(n)).SetAsString(QStringLiteral("S"));
            // This replaces the level's earlier date, and RecordResponse later compares these
            // dates to find the level billed last.
            bills.FieldByName(QStringLiteral("INS%1_DATE").arg(n)).SetValue(today);
        }
        bills.Post();
    }
    bills.CancelRange();
}

void MarkBatchSent(TTable &bills, int batch, const QDate &today)
{
    // The batch and its claims go to sent together or not at all.
    TTransaction transaction(*bills.Database());
    // Declared after the transaction, so this cursor is closed before the transaction object goes
    // away.
    std::unique_ptr<TTable> batches = OpenClaimCursor(*FileForm->Batch, QStringLiteral("BATCH"));
    try {
        MarkBatchBillsSent(bills, batch, today);
        batches->SetRange({batch}, {batch});
        for (batches->First(); !batches->Eof(); batches->Next()) {
            batches->Edit();
            batches->FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("S"));
            batches->Post();
        }
    } catch (...) {
        // A failure can leave either table in the middle of an edit. The bill cursor belongs to
        // the caller and outlives this call, so its pending edit and its range are cleared before
        // the exception goes on.
        for (TTable *table : {&bills, batches.get()})
            if (table->State() != TDataSetState::Browse)
                table->Cancel();
        bills.CancelRange();
        throw;
    }
    // Reached only when the bills and the batch rows have all been posted; every failure leaves
    // through the rethrow above without a commit.
    transaction.Commit();
}
