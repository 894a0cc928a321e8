/*
 * Converts between what the billing code window shows and what its tables store, and keeps the
 * ITEM numbers of panel rows in step with their order. The length, immunization and value helpers
 * work on plain values. The panel routines move the caller's cursor and post to its table, so they
 * need it ranged on one code in ITEM order. They note record numbers first, because a changed ITEM
 * moves its row in the index.
 */
#include "billing/codeformrules.h"

#include "billing/tablefields.h"
#include "data/tableservices.h"
#include "framework/textroutines.h"

#include <QList>

using billing::Field;
using billing::Text;

namespace {

constexpr int ApptStep = 5;
constexpr int ImmunizationFieldLength = 20;
constexpr int ProductFieldCount = 20;

// The record numbers of the range's rows in index order.
QList<qint64> RowsInOrder(TTable &panel)
{
    QList<qint64> rows;
    for (panel.First(); !panel.Eof(); panel.Next())
        rows << panel.RecNo();
    return rows;
}

void SetItem(TTable &panel, qint64 recno, int item)
{
    if (!GotoRecord(panel, recno))
        return;
    // A row that already has its number is not posted again, so rows ahead of a deleted one
    // normally cost no write.
    if (Field(panel, "ITEM").AsInteger() == item)
        return;
    panel.Edit();
    Field(panel, "ITEM").SetAsInteger(item);
    panel.Post();
}

} // namespace

QString AppointmentLengthText(qint64 minutes)
{
    // Hours go into the hundreds: 90 minutes gives 1 * 100 + 30 = 130, padded to 0130 and split
    // into 01:30.
    const qint64 hhmm = minutes / 60 * 100 + minutes % 60;
    const QString digits = QString::asprintf("%4.4lld", hhmm);
    return digits.left(2) + u':' + digits.mid(2);
}

int AppointmentLengthMinutes(const QString &text)
{
    bool ok = false;
    const int hhmm = QString(text).remove(u':').trimmed().left(4).toInt(&ok);
    if (!ok)
        return 0;
    // Minutes above 59 are accepted and carried over: 01:75 becomes 175, then 60 + 75 = 135
    // minutes, which is shown as 02:15.
    return hhmm / 100 * 60 + hhmm % 100;
}

int SpunAppointmentLength(const QString &text, bool up)
{
    return qMax(0, AppointmentLengthMinutes(text) + (up ? ApptStep : -ApptStep));
}

QString JoinImmunizationCodes(const QStringList &codes, const QList<bool> &ticked)
{
    QStringList chosen;
    for (int i = 0; i < codes.size() && i < ticked.size(); ++i) {
        if (ticked[i])
            chosen << codes[i].trimmed();
    }
    return chosen.join(u'+').left(ImmunizationFieldLength);
}

bool HasImmunizationCode(const QString &joined, const QString &code)
{
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        return false;
    // Comparing whole parts keeps code 9 from being found inside 90+91.
    const QStringList parts = joined.split(u'+');
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QString &part) { return part.trimmed() == wanted; });
}

QList<TProductField> ReadProductFields(TTable &customFields, const QString &category)
{
    QList<TProductField> fields;
    auto rows = billing::OwnCursor(customFields, QStringLiteral("ITEM"));
    if (!rows->FindKey({category.trimmed(), 1}))
        return fields;
    for (int n = 0; n < ProductFieldCount && !rows->Eof(); ++n, rows->Next()) {
        TProductField field;
        field.Label = Text(*rows, "DESC");
        const QString type = Text(*rows, "TYPE");
        field.Type = type.isEmpty() ? QChar(u' ') : type.at(0);
        field.Decimals = int(Field(*rows, "DECIMALS").AsInteger());
        // Rows without a label are kept too, because a field's place in the list decides which
        // CUSTOM column it stands for.
        fields << field;
    }
    return fields;
}

int ProductFieldRows(const QList<TProductField> &fields)
{
    // Counting back from the end keeps gaps: labels on fields 1 and 4 alone give 4 rows, so grid
    // row and field number still agree.
    for (int row = int(fields.size()); row > 0; --row) {
        if (!fields[row - 1].Label.isEmpty())
            return row;
    }
    return 0;
}

QString ProductFieldValue(const TProductField &field, const QString &typed)
{
    // Only an upper-case "N" marks a number: a lower-case one was typed as a caption.
    if (field.Type != u'N')
        return typed;
    return CustomFieldValueText(QStringLiteral("N"), field.Decimals, typed);
}

void AppendPanelMembers(TTable &panel, const QString &code, const QStringList &members)
{
    qint64 item = 0;
    if (!panel.IsEmpty()) {
        // The last row in index order has the highest ITEM, so after rows 1 to 3 two new codes get
        // 4 and 5.
        panel.Last();
        item = Field(panel, "ITEM").AsInteger();
    }
    for (const QString &member : members) {
        panel.Append();
        Field(panel, "CODE").SetAsString(code);
        Field(panel, "ITEM").SetAsInteger(++item);
        Field(panel, "INCCODE").SetAsString(member.trimmed());
        panel.Post();
    }
    panel.First();
}

void DeletePanelMember(TTable &panel)
{
    if (!panel.HasRecord())
        return;
    const qint64 gone = panel.RecNo();
    const QList<qint64> before = RowsInOrder(panel);
    int place = int(before.indexOf(gone));
    // RowsInOrder has run the cursor to the end, so it must come back to the row before Delete; if
    // that fails, nothing is deleted.
    if (!GotoRecord(panel, gone))
        return;
    panel.Delete();
    QList<qint64> rows = before;
    rows.removeAll(gone);
    for (int n = 0; n < rows.size(); ++n)
        SetItem(panel, rows[n], n + 1);
    if (rows.isEmpty())
        return;
    // Deleting the second of four rows leaves place 1, now the former third row; deleting the last
    // one falls back to the new last row.
    place = qBound(0, place, int(rows.size()) - 1);
    GotoRecord(panel, rows[place]);
}

bool MovePanelMember(TTable &panel, int step)
{
    if (!panel.HasRecord() || (step != 1 && step != -1))
        return false;
    const qint64 current = panel.RecNo();
    const QList<qint64> rows = RowsInOrder(panel);
    const int place = int(rows.indexOf(current));
    const int other = place + step;
    if (place < 0 || other < 0 || other >= rows.size()) {
        // The walk through the rows moved the cursor, so it is put back even when there is nothing
        // to exchange.
        GotoRecord(panel, current);
        return false;
    }
    GotoRecord(panel, rows[other]);
    // Both numbers are read before either is written. Between the two writes both rows carry the
    // same ITEM, which is why they are addressed by record number.
    const qint64 otherItem = Field(panel, "ITEM").AsInteger();
    GotoRecord(panel, current);
    const qint64 item = Field(panel, "ITEM").AsInteger();
    SetItem(panel, rows[other], int(item));
    SetItem(panel, current, int(otherItem));
    GotoRecord(panel, current);
    return true;
}
