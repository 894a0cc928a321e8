#pragma once

#include "exchange/smtpmailer.h"

#include <QByteArray>
#include <QString>

#include <optional>

class TTable;

// The practice's SMTP password is never kept in the clear in the shared practice record: it
// is stored sealed (AES-256-GCM) in a small table of the practice, and EMAIL_PW holds only a
// mark that one is set, so an empty EMAIL_PW still means "no authentication".
//
// The seal's key is the practice's own: 32 random bytes made when its first password is
// stored, in a file of the data folder that only its owner reads (`<practice>.mailkey`).
// Every workstation of the practice reaches it there; a copy of the database alone, another
// practice's key or the program itself opens nothing. Earlier versions sealed under a key
// derived from the data-table key setting, which every installation shares until a practice
// sets its own; such a password is still read, and sealed again under the practice's key
// the first time it is.

// The mark EMAIL_PW holds while a password is stored.
extern const QString MailPasswordMark;

// Stores the password (replacing the one stored) and puts the mark into EMAIL_PW of the
// practice record, which must be in edit; the caller posts it. An empty password changes
// nothing. Throws EDatabaseError.
void StoreMailPassword(TTable &firm, const QString &password);

// Removes the stored password and empties EMAIL_PW of the practice record, which must be in
// edit; the caller posts it. Mail then goes without authentication. Throws EDatabaseError.
void ClearMailPassword(TTable &firm);

// The stored password; empty when none is stored or it cannot be read with this
// workstation's key.
QString StoredMailPassword();

// The settings of the practice record's current row, the password included when set.
TMailSettings PracticeMailSettings(TTable &firm);

// A statement PDF sent in the background to one address with the practice's settings,
// attached under its file name; done is told the answer as SendMailInBackground tells it.
// Not sent without an address or an open practice (done is told so, without an error, before
// this returns), or with the failure's text in Error for the caller to show.
void SendStatementPdf(const QString &address, const QString &subject, const QStringList &body,
                      const QString &pdfFile, QObject *receiver, TMailDone done);

// The open practice's mail key file.
QString MailKeyFile();
// The key the file holds; empty when there is none yet or it cannot be read.
QByteArray ReadMailKey(const QString &file);
// The key the file holds, made first when there is none. Throws EDatabaseError when the
// file cannot be read or made (an existing file is never replaced: what it sealed would be
// lost).
QByteArray MailKeyForSealing(const QString &file);

// The encryption behind the store, for its tests: the sealed form holds a nonce and the tag;
// opening with another key or a changed byte gives nothing.
QByteArray SealMailPassword(const QString &password, const QByteArray &mailKey);
std::optional<QString> OpenMailPassword(const QByteArray &sealed, const QByteArray &mailKey);
// The form earlier versions stored (a salt, a nonce and the tag; its key derived from the
// program's key), opened with the program's key; only ever read.
std::optional<QString> OpenOldMailPassword(const QByteArray &sealed,
                                           const QByteArray &programKey);
