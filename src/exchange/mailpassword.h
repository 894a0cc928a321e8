#pragma once

#include "exchange/smtpmailer.h"

#include <QString>

class TTable;

// The practice's SMTP password is never kept in the clear in the shared practice record: it
// is stored encrypted (AES-256-GCM under a key derived from this program's data-table key
// setting) in a small table of the practice, and EMAIL_PW holds only a mark that one is
// set, so an empty EMAIL_PW still means "no authentication".

// The mark EMAIL_PW holds while a password is stored.
extern const QString MailPasswordMark;

// Stores the password (replacing the one stored) and puts the mark into EMAIL_PW of the
// practice record, which must be in edit; the caller posts it. An empty password changes
// nothing. Throws EDatabaseError.
void StoreMailPassword(TTable &firm, const QString &password);

// The stored password; empty when none is stored or it cannot be read with this
// workstation's key.
QString StoredMailPassword();

// The settings of the practice record's current row, the password included when set.
TMailSettings PracticeMailSettings(TTable &firm);

// A statement PDF sent to one address with the practice's settings, attached under its
// file name; a failure is shown in an error box. False when nothing went out.
bool SendStatementPdf(const QString &address, const QString &subject, const QStringList &body,
                      const QString &pdfFile);

// The encryption behind the store, for its tests: the sealed form holds a salt, a nonce
// and the tag; opening with another key or a changed byte gives nothing.
QByteArray SealMailPassword(const QString &password, const QByteArray &key);
std::optional<QString> OpenMailPassword(const QByteArray &sealed, const QByteArray &key);
