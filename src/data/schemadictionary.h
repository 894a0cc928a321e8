#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <span>

// One field of a table layout, as the program carries it.
struct TFieldEntry
{
    quint16 Number;   // position, 0-based; 0 in the stored lists
    const char *Name; // the field name, optionally "/" and its display label
    quint16 Type;     // 1 Char, 2 Date, 3 Memo/Binary/Image, 4 Logical, 5 Numeric,
                      // 6 Integer, 7 Numeric (money, measures, rates)
    quint16 SubType;  // type 3: 23 binary, 27 image, anything else text memo
    quint16 Length;
    quint16 Decimals;
};

// One index tag of a table layout.
struct TIndexTagEntry
{
    const char *Tag;
    const char *Expression;
    bool Descending;
};

constexpr int TableCount = 60;
constexpr int MaxTableFields = 300;
constexpr int FieldTextLength = 31;

// The stored lists of table n (1 to 60); empty for other numbers.
std::span<const TFieldEntry> DictionaryFields(int n);
// The tags of table n in the order they are created; a tag given twice is
// created twice and its second definition is the one that remains.
std::span<const TIndexTagEntry> TableIndexTags(int n);

// The working list of table n: its entries with their positions set; empty for
// a number outside 1 to 60.
QList<TFieldEntry> GetTableStructure(int n);
QList<TFieldEntry> GetTableStructure(int n, int &count);

// The text after a field's name in a definition: "Char,40", "Date", "Memo",
// "Binary", "Image", "Logical", "Numeric,5,0", "Integer".
QString FieldEntryDefinition(const TFieldEntry &entry);
QString FieldEntryName(const TFieldEntry &entry);
QString FieldEntryLabel(const TFieldEntry &entry);

// "NAME,Char,40;ADDRESS1,Char,40;..." for every entry of table n in order.
QString BuildFieldDefinitions(int n);
// Adds each entry's name to names and its own definition ("NAME,Char,40;") to
// definitions; answers only the last field's definition.
QString BuildFieldDefinitions(int n, QStringList &names, QStringList &definitions);

// Display labels of the fields of every table, for the field pickers of the
// report, template and label designers, which show labels and store names.
struct TTableFieldTextEntry
{
    QStringList Labels;
    QStringList Names;
};
extern std::array<TTableFieldTextEntry, TableCount + 1> TableFieldText; // by table number

void BuildFieldNameMaps();
