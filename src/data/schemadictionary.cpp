/*
 * Turns the stored field lists of the numbered tables into the forms other code works with:
 * numbered copies, definition texts, and parallel lists of labels and names. The stored lists are
 * only read; each result is built from them anew. A stored name may carry its label after a slash,
 * and the two are separated here in one place. The shared label and name lists stay empty until
 * BuildFieldNameMaps has run.
 */
#include "data/schemadictionary.h"

// One entry more than there are tables, so that a table number is the subscript itself; entry 0
// stays empty.
std::array<TTableFieldTextEntry, TableCount + 1> TableFieldText;

QList<TFieldEntry> GetTableStructure(int n)
{
    QList<TFieldEntry> entries;
    const std::span<const TFieldEntry> stored = DictionaryFields(n);
    entries.reserve(qsizetype(stored.size()));
    for (const TFieldEntry &entry : stored) {
        TFieldEntry copy = entry;
        // The size before the append is the entry's position, so the first field gets 0, the
        // second 1.
        copy.Number = quint16(entries.size());
        entries << copy;
    }
    return entries;
}

QList<TFieldEntry> GetTableStructure(int n, int &count)
{
    QList<TFieldEntry> entries = GetTableStructure(n);
    count = int(entries.size());
    return entries;
}

QString FieldEntryName(const TFieldEntry &entry)
{
    const QString text = QString::fromLatin1(entry.Name);
    const qsizetype slash = text.indexOf(u'/');
    // Without a slash the whole text serves as both name and label. Only the first slash divides:
    // "BP/Sys/Dia" has the name "BP" and the label "Sys/Dia".
    return slash < 0 ? text : text.left(slash);
}

QString FieldEntryLabel(const TFieldEntry &entry)
{
    const QString text = QString::fromLatin1(entry.Name);
    const qsizetype slash = text.indexOf(u'/');
    return slash < 0 ? text : text.mid(slash + 1);
}

QString FieldEntryDefinition(const TFieldEntry &entry)
{
    switch (entry.Type) {
    case 1:
        return QStringLiteral("Char,%1").arg(entry.Length);
    case 2:
        return QStringLiteral("Date");
    case 3:
        if (entry.SubType == 23)
            return QStringLiteral("Binary");
        if (entry.SubType == 27)
            return QStringLiteral("Image");
        return QStringLiteral("Memo");
    case 4:
        return QStringLiteral("Logical");
    case 5:
        // A length of 0 or 1 counts as not given and becomes 4 here, but 15 for type 7: length 0
        // with 2 decimals gives "Numeric,4,2" here and "Numeric,15,2" there.
        return QStringLiteral("Numeric,%1,%2").arg(entry.Length < 2 ? 4 : entry.Length).arg(entry.Decimals);
    case 6:
        return QStringLiteral("Integer");
    case 7:
        return QStringLiteral("Numeric,%1,%2").arg(entry.Length < 2 ? 15 : entry.Length).arg(entry.Decimals);
    default:
        // An unknown type gives an empty definition, so its field appears as "NAME,;" in the
        // joined text.
        return QString();
    }
}

QString BuildFieldDefinitions(int n)
{
    QString text;
    for (const TFieldEntry &entry : DictionaryFields(n))
        text += FieldEntryName(entry) + u',' + FieldEntryDefinition(entry) + u';';
    return text;
}

QString BuildFieldDefinitions(int n, QStringList &names, QStringList &definitions)
{
    QString text;
    for (const TFieldEntry &entry : DictionaryFields(n)) {
        text = FieldEntryName(entry) + u',' + FieldEntryDefinition(entry) + u';';
        // Both lists grow in step, so equal positions belong to one field as long as the caller
        // passes lists of equal length. What they already hold is kept.
        names << FieldEntryName(entry);
        definitions << text;
    }
    return text;
}

void BuildFieldNameMaps()
{
    for (int n = 1; n <= TableCount; ++n) {
        TTableFieldTextEntry &map = TableFieldText[n];
        // Cleared first, so that a second call rebuilds the lists instead of doubling them.
        map.Labels.clear();
        map.Names.clear();
        for (const TFieldEntry &entry : DictionaryFields(n)) {
            // Label and name are added together, even for a repeated field, so the position of a
            // chosen label leads to its name. Each is cut to 31 characters.
            map.Labels << FieldEntryLabel(entry).left(FieldTextLength);
            map.Names << FieldEntryName(entry).left(FieldTextLength);
        }
    }
}
