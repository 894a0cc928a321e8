#pragma once

#include "emr/visionrxrecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QWidget;
class TTable;

// Signing a vision prescription: a small table of the prescribed values, the signer's name
// and the moment, and "SIG:$" with the SHA-1 of that text followed by the practice's signing
// constant (the one encounter signing mixes in), taken as Windows-1252 bytes. Every line
// ends with CR LF. The stored layout is shared with the signatures already made.

// The text SIGNED holds, from the values of the columns' fields as stored (each cut or
// padded to 10 characters): "Resigned" before the name line when the row was signed before.
QString RxSignatureText(const TRxSignColumns &columns, const QStringList &odValues,
                        const QStringList &osValues, bool resigned, const QString &signerName,
                        const QDateTime &moment);

// Asks the signed-on employee's signature PIN; once confirmed, writes SIGNED (and on the
// first signing SIG_DATE) of the row in edit or insert at the EMR clock's moment, signed by
// the employee's name. Posts nothing: the window's OK keeps it, Cancel drops it. False when
// the PIN was not confirmed (nothing changed). A row in browse fails with the engine's
// error.
bool SignRx(TTable &rx, const TRxSignColumns &columns, const QString &employee);

// The edits and drop-down boxes of a window that carry the lock mark, the controls of the
// signed values and dates, become read-only. Marked with MarkRxSignedControl.
void LockSignedRxControls(QWidget *window);
void MarkRxSignedControl(QWidget *control);
bool IsRxSignedControl(const QWidget *control);
