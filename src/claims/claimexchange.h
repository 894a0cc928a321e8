#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <memory>
#include <stdexcept>

class TTable;

// A cursor of its own on a shared practice table: its settings cloned, opened, and ordered
// by index (the stored order when index is empty), so the claim code never moves the rows
// a window stands on.
std::unique_ptr<TTable> OpenClaimCursor(TTable &shared, const QString &index);

// The claim exchange folders: claim files wait in Outgoing, move to Sent once the
// transmission's "transfer.log" reports them sent, and are answered by "*.RSP" files in
// Incoming. Plain functions: the claim run, the claim window and the module list call them.

// A transfer log or response file that cannot be read, or a batch number that is not one.
class EClaimExchangeError : public std::runtime_error
{
public:
    explicit EClaimExchangeError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// Makes ClaimFolder and its Outgoing, Sent and Incoming folders, in that order; the first
// that cannot be made is named in failure ("Could not create ...") and the rest are not
// tried. False after a failure.
bool CreateClaimFolders(QString *failure = nullptr);

// The batch number of a claim file name ("module-batch-yyyymmdd.CLM"): the text between
// its last two "-", since a module code may hold "-" itself; "0" with fewer than two "-".
QString BatchFromClaimFileName(const QString &fileName);

// Every line of Outgoing's "transfer.log" that says "finished OK" names, as its last word,
// a claim file that was sent: its batch is marked sent and the file moves to Sent. The last
// word is used only when it is a bare file name present in Outgoing. Throws
// EClaimExchangeError when the log cannot be read, and passes on a failed mark (the file
// then stays in Outgoing for the next reading).
void ProcessTransferLog(const QDate &today = QDate::currentDate());

// Reads every "*.RSP" file of Incoming (any case) and records the claims they report.
void ReadClaimResponses();
// Records one reported claim: a rejection ("R") marks the level the bill was billed on
// last; any other status is ignored. The account part is not used.
void RecordClaimResponse(const QString &account, qint64 invoice, QChar status);

// Rewrites a written claim file in lines of blockSize bytes (at most 255), each ended by
// CR LF, the last (even an empty one) included; the file as written is kept with the
// extension ".BAK", replacing an older one. False when it cannot, with what it could not do
// in failure ("Unable to create ..." or "Unable to open ...").
bool ReblockClaimFile(const QString &fileName, int blockSize, QString *failure = nullptr);

// The X12 stream with every segment's trailing empty elements and components left out with
// their separators (the interchange header excepted): "NM1*QC*1*HALL*MARY*~" becomes
// "NM1*QC*1*HALL*MARY~". What follows the last segment terminator is kept as it is.
QByteArray DropTrailingEmptyElements(const QByteArray &stream, char field, char component,
                                     char record);
// The same for a written claim file, in place. False when it cannot, with "Unable to open
// ..." in failure.
bool DropTrailingEmptyElements(const QString &fileName, QChar field, QChar component,
                               QChar record, QString *failure = nullptr);

// The queued levels of the batch's bills become sent with today's date; the other levels
// and bills without a queued level are left alone. The bill table's index and range are
// its own afterwards (index BATCH, no range).
void MarkBatchBillsSent(TTable &bills, int batch, const QDate &today);
// MarkBatchBillsSent, then every Batch row of the number gets STATUS "S", in one
// transaction: a failure leaves the batch as it was.
void MarkBatchSent(TTable &bills, int batch, const QDate &today = QDate::currentDate());
