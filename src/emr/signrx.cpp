/*
 * Builds the signed text of a prescription, writes it into the row's SIGNED field, and locks the
 * controls that show signed values. SignRx confirms the PIN, gathers the row's values, the
 * signer's name and the clock's moment, and hands them to RxSignatureText, which lays out the text
 * and appends its digest. Locking stands apart: MarkRxSignedControl puts a property on a control,
 * and LockSignedRxControls acts on the controls that carry it by then, so marking has to come
 * first.
 */
#include "emr/signrx.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "emr/emrclock.h"
#include "emr/recordtext.h"
#include "framework/confirmpasswordform.h"
#include "framework/dateroutines.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QLocale>
#include <QVariant>

namespace {

// Stands for the lock mark of the window layouts: the controls signing locks.
const char *const SignedMark = "rxSignedValue";
// Read by the field binder, which then keeps the control read-only whatever the row's state.
const char *const ReadOnlyLock = "readOnlyLock";

const QString LineEnd = QStringLiteral("\r\n");

QString Cell(const QString &text)
{
    // A value of ten or more characters leaves no blank before the next cell; "-1.25" is followed
    // by five.
    return text.left(10).leftJustified(10, u' ');
}

QString Cells(const QString &head, const QStringList &texts)
{
    QString line = head;
    for (const QString &text : texts)
        line += Cell(text);
    return line;
}

QString TimeText(const QTime &time)
{
    // Hours 0 and 12 both read 12, so 00:05 gives "12:05" and 13:05 gives "01:05", each followed
    // by the designator.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    QString designator = time.hour() < 12 ? QLocale().amText() : QLocale().pmText();
    if (designator.isEmpty())
        designator = time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    return QStringLiteral("%1:%2")
               .arg(hour, 2, 10, QChar(u'0'))
               .arg(time.minute(), 2, 10, QChar(u'0'))
           + designator;
}

QStringList Values(TTable &rx, const QStringList &suffixes)
{
    QStringList values;
    for (const QString &suffix : suffixes)
        values << rx.FieldByName(QStringLiteral("RX") + suffix).AsString();
    return values;
}

QString SignerNameLine(const QString &employee)
{
    // A blank or unknown employee code yields an empty name, and RxSignatureText still writes its
    // line, so the layout keeps its line count.
    auto employees = billing::OwnCursor(*PracticeData().Employee, QStringLiteral("EMPLOYEE"));
    if (employee.trimmed().isEmpty() || !employees->FindKey({employee.trimmed()}))
        return {};
    QStringList parts;
    for (const char *name : {"TITLE", "FIRSTNAME", "MIDDLE", "LASTNAME"})
        parts << employees->FieldByName(QLatin1String(name)).AsString().trimmed();
    return parts.join(u' ');
}

} // namespace

QString RxSignatureText(const TRxSignColumns &columns, const QStringList &odValues,
                        const QStringList &osValues, bool resigned, const QString &signerName,
                        const QDateTime &moment)
{
    QStringList lines{Cells(QStringLiteral("   "), columns.Titles),
                      Cells(QStringLiteral("OD "), odValues),
                      Cells(QStringLiteral("OS "), osValues), QString()};
    if (resigned)
        lines << QStringLiteral("Resigned");
    lines << signerName << DateToShortText(moment.date()) + u' ' + TimeText(moment.time());
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + LineEnd;
    // The digest covers the text up to the line end after the date and time. The blank line and
    // the SIG line come later, so a check must hash just the part before them, plus the constant.
    const QByteArray digest = QCryptographicHash::hash(
        Windows1252Bytes(text + EncounterSignConstant()), QCryptographicHash::Sha1);
    text += LineEnd;
    text += QStringLiteral("SIG:$") + QString::fromLatin1(digest.toHex().toUpper()) + LineEnd;
    return text;
}

bool SignRx(TTable &rx, const TRxSignColumns &columns, const QString &employee)
{
    if (!ConfirmSignaturePin())
        return false;
    const TField signedText = rx.FieldByName(QStringLiteral("SIGNED"));
    // Null decides here, not emptiness. It must be read before SIGNED is written below.
    const bool firstSigning = signedText.IsNull();
    // Read once, so that the stamp in the text and SIG_DATE agree even around midnight.
    const QDateTime moment = EMRNow();
    const QString text = RxSignatureText(columns, Values(rx, columns.Od), Values(rx, columns.Os),
                                         !firstSigning, SignerNameLine(employee), moment);
    if (firstSigning)
        rx.FieldByName(QStringLiteral("SIG_DATE")).SetAsDate(moment.date());
    signedText.SetAsString(text);
    return true;
}

void MarkRxSignedControl(QWidget *control)
{
    control->setProperty(SignedMark, true);
}

bool IsRxSignedControl(const QWidget *control)
{
    return control->property(SignedMark).toBool();
}

void LockSignedRxControls(QWidget *window)
{
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!IsRxSignedControl(control))
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setProperty(ReadOnlyLock, true);
            edit->setReadOnly(true);
        } else if (auto *box = qobject_cast<QComboBox *>(control)) {
            box->setProperty(ReadOnlyLock, true);
            // A combo box has no read-only state of its own, so it is disabled instead.
            box->setEnabled(false);
        }
    }
}
