/*
 * Evaluates one lookup item of a template line in three stages: cut out and match the item's text,
 * work out the key, then search the named table and format the field found. The two callbacks
 * decide which tables the words stand for. Since the searched table is shared with the caller, its
 * order and place are noted before the search and put back after it.
 */
#include "reports/lookupcode.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "reports/templateinterpreter.h"

#include <QRegularExpression>

QString LookupCodeText(const QString &line, int &position,
                       const std::function<TTable *(const QString &word)> &keySource,
                       const std::function<TTable *(const QString &word)> &tableOf)
{
    const qsizetype comma = line.indexOf(u',', position);
    const int end = comma < 0 ? int(line.size()) : int(comma);
    const QString text = line.mid(position, end - position);
    // Moved before any check, so that an item that yields nothing is still passed over.
    position = end;
    static const QRegularExpression pattern(
        QStringLiteral("\\(\\\"\\s*(\\w*)\\s*\\|\\s*(\\w*)(:\\w*)?\\s*\\|\\s*(\\w*)\\\"\\)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    QString key = match.captured(2);
    // In ("CODES|WORD:ID|NAME") the third capture is ":ID", colon included; mid(1) leaves "ID",
    // and that field's text replaces the word as the key.
    if (!match.captured(3).isEmpty()) {
        TTable *source = keySource(key);
        if (!source)
            return {};
        const TField field = source->FindField(match.captured(3).mid(1).toUpper());
        if (!field.IsValid())
            return {};
        key = field.AsString();
    }
    const QString tableWord = match.captured(1);
    TTable *table = tableOf(tableWord);
    if (!table || !table->Active())
        return {};
    const QString orderWord = tableWord.toUpper();
    const QString order = orderWord == u"EMPLOYEE"  ? QStringLiteral("EMPLOYEE")
                          : orderWord == u"INVOICE" ? QStringLiteral("INVOICE")
                                                    : QStringLiteral("CODE");
    const QString oldOrder = table->IndexName();
    const TBookmark oldRecord = table->GetBookmark();
    const bool wasAtEnd = table->Eof();
    QString value;
    try {
        table->SetIndexName(order);
        if (table->FindKey({key})) {
            const TField field = table->FindField(match.captured(4).toUpper());
            if (field.IsValid())
                value = TemplateFieldText(*table, field.FieldName());
        }
    } catch (const EDatabaseError &) {
        // A table without that order gives nothing, as an unknown table does.
        value.clear();
    }
    table->SetIndexName(oldOrder);
    if (oldRecord > 0)
        table->GotoBookmark(oldRecord);
    // The bookmark stands on a record, so a cursor that was past the last one needs this step to
    // be at the end again.
    if (wasAtEnd)
        table->Next();
    return value;
}
