/*
 * Stores new lab rows with their numbers, one workstation at a time. PostNew takes the shared lock
 * row, has Next read the highest LAB through a separate cursor, posts the caller's row in a
 * transaction and releases the lock on success and failure alike. Open must have run first, since
 * both cursors are used without a check.
 */
#include "clinical/labnumbering.h"

#include "billing/billnumbering.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/messagedlg.h"

void TLabNumbering::Open()
{
    CloneTableSettings(m_numbers, *FileForm->Labs);
    m_numbers.Open();
    m_numbers.SetIndexName(QStringLiteral("LAB"));
    CloneTableSettings(m_locks, *FileForm->MultiUserLocks);
    m_locks.Open();
}

qint64 TLabNumbering::Next()
{
    // Rereads first so that rows posted elsewhere count. In LAB order the last row holds the
    // maximum: 41 gives 42.
    m_numbers.Refresh();
    m_numbers.Last();
    return m_numbers.HasRecord()
               ? m_numbers.FieldByName(QStringLiteral("LAB")).AsInteger() + 1
               : 1;
}

qint64 TLabNumbering::PostNew(TTable &labs)
{
    const auto cancelRow = [&labs] {
        // If Commit fails after Post, labs is already browsing and has no pending row to cancel.
        if (labs.State() != TDataSetState::Browse)
            labs.Cancel();
    };
    m_locks.SetIndexName(QString());
    if (!LocateLockRow(m_locks, QString::fromLatin1(LockName))) {
        cancelRow();
        throw EDatabaseError(TranslateText(QStringLiteral("The lab number lock is missing.")));
    }
    QString holder;
    if (!LockRecordWithRetry(m_locks, 8, holder)) {
        cancelRow();
        throw ERecordLocked(m_locks.TableName(), holder,
                            TranslateText(QStringLiteral("Unable to lock the lab numbers.\n"
                                                         "Already locked by "))
                                + holder);
    }
    qint64 number = 0;
    try {
        TTransaction transaction(*labs.Database());
        number = Next();
        labs.FieldByName(QStringLiteral("LAB")).SetAsInteger(number);
        labs.Post();
        transaction.Commit();
    } catch (...) {
        cancelRow();
        m_locks.Cancel();
        throw;
    }
    m_locks.Cancel();
    return number;
}
