/*
 * Builds change entries by comparing a record's fields with their stored values, and posts access
 * and bill-line events as rows of their own. UpdateAuditTrail only fills the memo and leaves
 * posting to its caller, while AppendAuditRow, which both Write methods go through, opens, appends
 * and posts by itself. Both paths take the time from Now and the user from CurrentEmployee. The
 * clock and the separators sit in one shared settings object, so setting them affects every later
 * entry in the program.
 */
#include "data/audittrail.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"

#include <QLocale>
#include <QTimeZone>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Separator = QStringLiteral("----------------");

QChar FirstSeparatorOf(const QString &format, QChar fallback)
{
    // The first character that is neither a letter nor a blank is taken: "M/d/yyyy" gives the
    // slash, "dd.MM.yyyy" the dot.
    for (const QChar c : format) {
        if (!c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

struct TAuditSettings
{
    TAuditForm::TClock Clock;
    QChar DateSeparator =
        FirstSeparatorOf(QLocale::system().dateFormat(QLocale::ShortFormat), u'/');
    QChar TimeSeparator =
        FirstSeparatorOf(QLocale::system().timeFormat(QLocale::ShortFormat), u':');
};

TAuditSettings &Settings()
{
    // Built at the first call, which is when the system's formats are read; a later change of
    // those formats is not noticed.
    static TAuditSettings settings;
    return settings;
}

QString Translated(const QString &text)
{
    // Without a data module or a host the text is stored untranslated, so the trail can still be
    // written.
    if (FileForm && FileForm->Host())
        return FileForm->Host()->Translate(text);
    return text;
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
}

int StoredFieldCount(TTable &table)
{
    // UpdateAuditTrail walks the dataset's fields from 0 up to this count, so it relies on the
    // table's stored fields coming first in the dataset.
    if (!table.Database())
        return table.FieldCount();
    return int(table.Database()->TableInfo(table.TableName())->Fields.size());
}

bool SameValue(const TField &changed, const TField &stored)
{
    const QVariant a = changed.Value();
    const QVariant b = stored.IsValid() ? stored.Value() : QVariant();
    // Two missing values are equal, a missing and a present one are not. Filling a field that had
    // no value is therefore logged as a change.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Both sides are converted to the field's own kind first, so values that differ only in how
    // the variant holds them are not logged as changes.
    switch (changed.Def().Kind) {
    case TFieldKind::Numeric:
        return a.value<TDecimal>() == b.value<TDecimal>();
    case TFieldKind::Date:
        return a.toDate() == b.toDate();
    case TFieldKind::DateTime:
        return a.toDateTime() == b.toDateTime();
    case TFieldKind::Logical:
        return a.toBool() == b.toBool();
    case TFieldKind::Integer:
        return a.toLongLong() == b.toLongLong();
    case TFieldKind::Binary:
    case TFieldKind::Image:
        return a.toByteArray() == b.toByteArray();
    case TFieldKind::Char:
    case TFieldKind::Memo:
        return a.toString() == b.toString();
    }
    return a == b;
}

// A picture's bytes would make the memo unreadable (and PostgreSQL refuses the NUL
// bytes in text), so the trail names only their size.
QString ValueText(const TField &field)
{
    if (!field.IsValid() || field.IsNull())
        return {};
    const TFieldKind kind = field.Def().Kind;
    if (kind == TFieldKind::Binary || kind == TFieldKind::Image)
        return QStringLiteral("(%1 bytes)").arg(field.AsBytes().size());
    return field.AsString();
}

} // namespace

QDateTime TAuditForm::Now()
{
    const TClock &clock = Settings().Clock;
    return clock ? clock() : QDateTime::currentDateTime();
}

void TAuditForm::SetClock(TClock clock)
{
    Settings().Clock = std::move(clock);
}

void TAuditForm::SetSeparators(QChar date, QChar time)
{
    Settings().DateSeparator = date;
    Settings().TimeSeparator = time;
}

QString TAuditForm::TimeText(const QTime &time)
{
    // Hours 0 and 12 both leave remainder 0 and are shown as 12: 00:05 becomes "12:05 AM", 12:05
    // "12:05 PM" and 13:05 "01:05 PM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return TwoDigits(hour) + Settings().TimeSeparator + TwoDigits(time.minute())
           + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString TAuditForm::DateTimeText(const QDateTime &when)
{
    const QDate date = when.date();
    const QChar s = Settings().DateSeparator;
    // With "/" and ":" as separators, 5 March 2024 at 14:07 gives "03/05/2024 02:07 PM - ". The
    // closing dash leads to the employee code that UpdateAuditTrail adds.
    return TwoDigits(date.month()) + s + TwoDigits(date.day()) + s
           + QStringLiteral("%1").arg(date.year(), 4, 10, QChar(u'0')) + u' '
           + TimeText(when.time()) + QStringLiteral(" - ");
}

qint64 TAuditForm::SequenceOf(const QDateTime &when)
{
    // Whole seconds, so rows stamped within the same second share a number. Counting in UTC keeps
    // the order when local time is set back in autumn.
    return when.toSecsSinceEpoch();
}

void TAuditForm::UpdateAuditTrail(TTable &changedSet, TTable &memoSet, const QString &entryLabel,
                                  TTable &storedTable)
{
    // The state of the memo's dataset decides, not that of changedSet: a new line in a bill being
    // edited is logged as a change of the bill.
    const TDataSetState state = memoSet.State();
    if (state != TDataSetState::Insert && state != TDataSetState::Edit)
        return;
    const TField audit = memoSet.FieldByName(QStringLiteral("AUDIT"));
    const QString stamp = DateTimeText(Now()) + CurrentEmployee.trimmed();
    if (state == TDataSetState::Insert) {
        // Replaces whatever AUDIT held, so a new record's trail starts with its own creation.
        audit.SetAsString(Translated(QStringLiteral("Created: ")) + stamp);
        return;
    }

    storedTable.Refresh();
    // A record being inserted (a new bill line in a bill in edit) has nothing stored
    // yet: its fields are compared with empty ones, never with whatever row the stored
    // cursor happens to stand on.
    const bool stored = GotoRecordNumber(storedTable, changedSet.RecNo());

    QString lines;
    const int count = StoredFieldCount(changedSet);
    for (int i = 0; i < count; ++i) {
        const TField field = changedSet.Fields(i);
        const QString name = field.FieldName().toUpper();
        // The memo can belong to the very record being compared. Logging it would quote the old
        // trail inside the new entry.
        if (name == u"AUDIT")
            continue;
        const TField before = stored ? storedTable.FindField(field.FieldName()) : TField();
        if (SameValue(field, before))
            continue;
        // Each line brings its own leading break, for example "  Field: CITY From: Rome, To:
        // Oslo", so the heading below needs none at its end.
        lines += CrLf + QStringLiteral("  Field: ") + name + QStringLiteral(" From: ")
                 + ValueText(before) + QStringLiteral(", To: ") + ValueText(field);
    }
    if (lines.isEmpty())
        return;

    // Trimmed so that blanks at the end do not pile up; the separator is written only between
    // entries, never before the first.
    QString text = audit.AsString().trimmed();
    if (!text.isEmpty())
        text += CrLf + Separator + CrLf;
    text += Translated(QStringLiteral("Changed: ")) + stamp + u' ' + entryLabel + lines;
    audit.SetAsString(text);
}

void TAuditForm::StampAuditRow(TTable &audit)
{
    // One reading of the clock serves all three fields, so date, time and sequence agree even
    // around midnight.
    const QDateTime now = Now();
    audit.FieldByName(QStringLiteral("AUDIT_USER")).SetAsString(CurrentEmployee.trimmed());
    audit.FieldByName(QStringLiteral("AUDIT_DATE")).SetAsDate(now.date());
    audit.FieldByName(QStringLiteral("AUDIT_TIME")).SetAsString(TimeText(now.time()));
    audit.FieldByName(QStringLiteral("AUDIT_SEQ")).SetAsInteger(SequenceOf(now));
}

void TAuditForm::AppendAuditRow(TTable &audit, const QString &description,
                                const std::function<void(TTable &row)> &fill)
{
    if (!audit.Active())
        audit.Open();
    audit.Append();
    // A failure in fill, the stamp or the post cancels the new row, so the table is not left in
    // insert. The error goes on to the caller, who learns that the event was not recorded.
    try {
        if (fill)
            fill(audit);
        // Written after fill, so the description and the stamp win over anything fill put in those
        // fields.
        audit.FieldByName(QStringLiteral("AUDIT_DESC")).SetAsString(description);
        StampAuditRow(audit);
        audit.Post();
    } catch (...) {
        audit.Cancel();
        throw;
    }
}

void TAuditForm::WriteRecordAccess(TTable &audit, const QString &description,
                                   const QString &patient, qint64 visit)
{
    AppendAuditRow(audit, description, [&](TTable &row) {
        row.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
        if (visit != 0)
            row.FieldByName(QStringLiteral("VISIT")).SetAsInteger(visit);
    });
}

void TAuditForm::WriteLineChange(TTable &audit, TTable &line, bool deleted)
{
    static const char *const copied[] = {"INVOICE", "PATIENT", "EMPLOYEE", "DATE",
                                         "CODE", "ITEM", "AMOUNT", "UNITS",
                                         "EXTENDED", "USER_CODE", "USER_TIME", "USER_DATE"};
    // The line's present values are copied, so this must run before the edit or delete changes
    // them. USER_CODE keeps who entered the line, while AUDIT_USER names who is changing it.
    AppendAuditRow(audit,
                   QLatin1String(deleted ? RecordDeleted : RecordEdited), [&](TTable &row) {
                       for (const char *name : copied) {
                           // A field that either table lacks is skipped rather than failing the
                           // whole row.
                           const TField source = line.FindField(QLatin1String(name));
                           const TField target = row.FindField(QLatin1String(name));
                           if (source.IsValid() && target.IsValid())
                               target.SetValue(source.Value());
                       }
                   });
}
