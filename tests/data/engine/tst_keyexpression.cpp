/*
 * Checks that index key expressions such as UPPER(LASTNAME);RECNO() turn a row into bytes that
 * memcmp puts in the wanted order. The tests share one field list, Fields(), and Row() lays named
 * values out in the order of that list, normalized for their fields. A TKeyExpression is built
 * from the text and the fields; Key() then gives the bytes for a whole row and SearchKey() the
 * bytes for some leading values, which must be a prefix of the matching row's key. Faulty or too
 * deeply nested texts must be refused when the expression is constructed.
 */
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/fielddef.h"
#include "data/engine/keyexpression.h"

#include <QDate>
#include <QTest>

#include <algorithm>
#include <cstring>

// Keys whose byte order is the order of the tag.
class TKeyExpressionTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and first calls the slot of the same name with _data
    // added, which fills the table. Rename both together, or the test loses its rows.
    void keyOrder_data();
    void keyOrder();
    void keyBytes_data();
    void keyBytes();
    void rawValuesGiveTheStoredKey();
    void searchKeyIsPrefixOfRowKey_data();
    void searchKeyIsPrefixOfRowKey();
    void searchKeyErrors_data();
    void searchKeyErrors();
    void segmentsAndFields();
    void badExpressions_data();
    void badExpressions();
    void deepExpressions_data();
    void deepExpressions();
    void keyBenchmark();
};

namespace {

const TFieldDefs &Fields()
{
    // Parsed on the first call and shared afterwards. The order and the widths are part of the
    // expected results: segmentsAndFields() counts on LASTNAME, FIRSTNAME, DUE_DATE and DESC2
    // being fields 0, 1, 5 and 7, and the padding in the expected keys follows from widths such as
    // 12 and 8.
    static const TFieldDefs fields = ParseFieldDefinitions(QStringLiteral(
        "LASTNAME,Char,12;FIRSTNAME,Char,8;STATUS,Char,1;AMOUNT,Numeric,9,2;VISITS,Integer;"
        "DUE_DATE,Date;ACTIVE,Logical;DESC2,Char,10;NOTES,Memo;PIC,Binary;"));
    return fields;
}

int FieldIndex(const QString &name)
{
    // The position found here is also the position of the value in a row, because Row() sizes its
    // list by Fields(). The comparison is case-sensitive, unlike field names inside an expression.
    for (int i = 0; i < Fields().size(); ++i) {
        if (Fields().at(i).Name == name)
            return i;
    }
    // A misspelt name in a test row stops the whole program here. qFatal does not return, so no
    // value has to follow it.
    qFatal("no field %s", qPrintable(name));
}

// A row as the engine holds it: the given fields normalized, the rest NULL.
QVariantList Row(const QVariantMap &values)
{
    QVariantList row(Fields().size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int index = FieldIndex(it.key());
        // Normalizing by the field definition is what lets a table give AMOUNT as 10, -5.5 or
        // "0.01" and still get one kind of value in the row.
        row[index] = NormalizeFieldValue(Fields().at(index), it.value());
    }
    return row;
}

// Makes a decimal whose scale can differ from that of the field: Dec(100000, 4) is 10.0000, while
// AMOUNT keeps two decimals.
QVariant Dec(qint64 units, int scale)
{
    return QVariant::fromValue(TDecimal(units, scale));
}

} // namespace

void TKeyExpressionTest::keyOrder_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariantList>("rows");
    // Holds row positions in the expected sequence, not the rank of each row: {1, 2, 0} means that
    // the second row comes first and the first row last.
    QTest::addColumn<QList<int>>("order");

    // The name decides before the amount, so Smithson with -100 still comes after every Smith: the
    // blank that pads Smith is lower than the "s" that follows in Smithson. Among the Smiths the
    // order is -20, -5.5, the missing amount counted as 0, 0.01 and 10.
    QTest::newRow("char then numeric with negatives")
        << "LASTNAME;AMOUNT"
        << QVariantList{QVariantMap{{"LASTNAME", "Smith"}, {"AMOUNT", 10}},
                        QVariantMap{{"LASTNAME", "Smith"}, {"AMOUNT", -5.5}},
                        QVariantMap{{"LASTNAME", "Adams"}, {"AMOUNT", 3}},
                        QVariantMap{{"LASTNAME", "Smith"}, {"AMOUNT", -20}},
                        QVariantMap{{"LASTNAME", "Smith"}},
                        QVariantMap{{"LASTNAME", "Smithson"}, {"AMOUNT", -100}},
                        QVariantMap{{"LASTNAME", "Smith"}, {"AMOUNT", "0.01"}}}
        << QList<int>{2, 3, 1, 4, 6, 0, 5};

    // An empty date is eight blanks, which sort before digits. Rows 1 and 4 have no date and rows
    // 0 and 3 share one, so only the record number separates them.
    QTest::newRow("empty dates first, record number breaks ties")
        << "DUE_DATE;RECNO()"
        << QVariantList{QVariantMap{{"DUE_DATE", QDate(2024, 3, 5)}}, QVariantMap{},
                        QVariantMap{{"DUE_DATE", QDate(1999, 12, 31)}},
                        QVariantMap{{"DUE_DATE", QDate(2024, 3, 5)}}, QVariantMap{}}
        << QList<int>{1, 4, 2, 0, 3};

    // Without UPPER, "SMITH", "Smith" and "smith" would form three groups. With it the first names
    // decide: AL, ALAN, ANNA, BOB.
    QTest::newRow("upper ignores case")
        << "UPPER(LASTNAME);UPPER(FIRSTNAME)"
        << QVariantList{QVariantMap{{"LASTNAME", "smith"}, {"FIRSTNAME", "anna"}},
                        QVariantMap{{"LASTNAME", "Smith"}, {"FIRSTNAME", "Bob"}},
                        QVariantMap{{"LASTNAME", "SMITH"}, {"FIRSTNAME", "al"}},
                        QVariantMap{{"LASTNAME", "adams"}, {"FIRSTNAME", "Zed"}},
                        QVariantMap{{"LASTNAME", "Smith"}, {"FIRSTNAME", "alan"}}}
        << QList<int>{3, 2, 4, 0, 1};

    // STR yields text: a minus sign sorts after the blanks that pad shorter
    // numbers and before digits, so negatives fall among the positives.
    QTest::newRow("str of negatives sorts as text")
        << "STR(AMOUNT,8,2)"
        << QVariantList{QVariantMap{{"AMOUNT", 12.5}}, QVariantMap{{"AMOUNT", -3}},
                        QVariantMap{{"AMOUNT", -100}}, QVariantMap{{"AMOUNT", 5}},
                        QVariantMap{{"AMOUNT", 0}}}
        << QList<int>{4, 3, 1, 0, 2};

    // Text without a leading number and an empty field both count as 0, so D and E tie on the
    // first segment and LASTNAME orders them, as it does A and F at 10. The numbers compare by
    // value, so 9 comes before 10.
    QTest::newRow("val reads the leading number")
        << "VAL(DESC2);LASTNAME"
        << QVariantList{QVariantMap{{"DESC2", "  10 mg"}, {"LASTNAME", "A"}},
                        QVariantMap{{"DESC2", "9"}, {"LASTNAME", "B"}},
                        QVariantMap{{"DESC2", "-2.5x"}, {"LASTNAME", "C"}},
                        QVariantMap{{"DESC2", "abc"}, {"LASTNAME", "D"}},
                        QVariantMap{{"LASTNAME", "E"}},
                        QVariantMap{{"DESC2", "10"}, {"LASTNAME", "F"}}}
        << QList<int>{2, 3, 4, 1, 0, 5};

    // STR pads on the left, so "  7" sorts before " 10" as the numbers do. A missing date leaves
    // eight blanks and puts row 2 first; rows 0 and 1 differ only in the last byte, where F
    // precedes T.
    QTest::newRow("date, str and flag joined")
        << "DTOS(DUE_DATE)+STR(VISITS,3)+TRANSFORM(ACTIVE,'L')"
        << QVariantList{
               QVariantMap{{"DUE_DATE", QDate(2024, 1, 2)}, {"VISITS", 7}, {"ACTIVE", true}},
               QVariantMap{{"DUE_DATE", QDate(2024, 1, 2)}, {"VISITS", 7}, {"ACTIVE", false}},
               QVariantMap{{"VISITS", 100}, {"ACTIVE", true}},
               QVariantMap{{"DUE_DATE", QDate(2023, 12, 31)}, {"VISITS", 12}},
               QVariantMap{{"DUE_DATE", QDate(2024, 1, 2)}, {"VISITS", 10}, {"ACTIVE", false}}}
        << QList<int>{2, 3, 1, 0, 4};

    // The missing ACTIVE counts as false, so row 1 falls in the same group as row 2 and the
    // integers -1000000 and 5 order them.
    QTest::newRow("logical then integer")
        << "ACTIVE;VISITS"
        << QVariantList{QVariantMap{{"ACTIVE", true}, {"VISITS", -1}},
                        QVariantMap{{"VISITS", 5}},
                        QVariantMap{{"ACTIVE", false}, {"VISITS", -1000000}},
                        QVariantMap{{"ACTIVE", true}, {"VISITS", -2}}}
        << QList<int>{2, 1, 3, 0};

    // Only three characters enter the key: SMI for the first row and SMA for the other two, whose
    // record numbers 2 and 3 then decide.
    QTest::newRow("upper of a substring")
        << "UPPER(SUBSTR(LASTNAME,1,3));RECNO()"
        << QVariantList{QVariantMap{{"LASTNAME", "Smithson"}}, QVariantMap{{"LASTNAME", "smart"}},
                        QVariantMap{{"LASTNAME", "SMA"}}}
        << QList<int>{1, 2, 0};
}

void TKeyExpressionTest::keyOrder()
{
    QFETCH(QString, expression);
    QFETCH(QVariantList, rows);
    QFETCH(QList<int>, order);

    const TKeyExpression key(expression, Fields());
    QList<QByteArray> keys;
    QList<int> sorted;
    for (int i = 0; i < rows.size(); ++i) {
        // Record numbers start at 1 and follow the order of the table, so expressions with RECNO()
        // break ties by row position.
        keys.append(key.Key(Row(rows.at(i).toMap()), i + 1));
        sorted.append(i);
    }
    // Keys of one length are what allow the comparison below to use a single size for both sides
    // without reading past the end of either.
    for (const QByteArray &k : std::as_const(keys))
        QCOMPARE(k.size(), keys.first().size());
    // memcmp compares unsigned bytes, which the encoding relies on: bytes from 0x80 up must sort
    // after ASCII. The stable sort leaves rows with equal keys in table order, so the result is
    // the same on each run.
    std::stable_sort(sorted.begin(), sorted.end(), [&keys](int a, int b) {
        return std::memcmp(keys.at(a).constData(), keys.at(b).constData(), keys.at(a).size()) < 0;
    });
    QCOMPARE(sorted, order);
}

void TKeyExpressionTest::keyBytes_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QByteArray>("expected");

    // Padding counts characters: six letters and six blanks fill the width of 12, with ü as the
    // single byte FC.
    QTest::newRow("latin-1 text padded")
        << "LASTNAME" << QVariantMap{{"LASTNAME", QStringLiteral("Müller")}}
        << QByteArray("M\xFCller      ");
    // Past Latin-1 a character keeps its code point, after every Latin-1 one.
    QTest::newRow("outside latin-1 keeps its code point")
        << "LASTNAME" << QVariantMap{{"LASTNAME", QStringLiteral("Łukasz")}}
        << QByteArray::fromHex("ff000141") + QByteArray("ukasz      ");
    // U+017B against U+0141 in the row before: the three code point bytes after FF put Ł ahead of
    // Ż.
    QTest::newRow("another letter outside latin-1")
        << "LASTNAME" << QVariantMap{{"LASTNAME", QStringLiteral("Żukasz")}}
        << QByteArray::fromHex("ff00017b") + QByteArray("ukasz      ");
    // The capital of ÿ is U+0178, outside Latin-1, so a character that began as one byte value
    // ends up in the four-byte form. Two characters and ten blanks still make 12.
    QTest::newRow("upper outside latin-1")
        << "UPPER(LASTNAME)" << QVariantMap{{"LASTNAME", QStringLiteral("łÿ")}}
        << QByteArray::fromHex("ff000141ff000178") + QByteArray("          ");
    // Since FF also introduces a code point, character 255 itself is written as FF FF. Unicode
    // ends at 10FFFF, so the byte after an introducing FF is at most 10 and FF FF stays above it.
    QTest::newRow("character 255 stays above every character")
        << "LASTNAME" << QVariantMap{{"LASTNAME", QStringLiteral("a\u00ff")}}
        << QByteArray("a\xFF\xFF          ");
    // QString holds this character as two UTF-16 units. SUBSTR must count it as one, or the result
    // would be half a pair or lose the x.
    QTest::newRow("beyond the basic plane is one character")
        << "SUBSTR(LASTNAME,1,2)" << QVariantMap{{"LASTNAME", QStringLiteral("\U0001F600x")}}
        << QByteArray::fromHex("ff01f600") + QByteArray("x");
    QTest::newRow("upper of latin-1")
        << "UPPER(LASTNAME)" << QVariantMap{{"LASTNAME", QStringLiteral("müller")}}
        << QByteArray("M\xDCLLER      ");
    QTest::newRow("lower joined to padded field")
        << "LOWER(STATUS)+FIRSTNAME" << QVariantMap{{"STATUS", "A"}, {"FIRSTNAME", "Bo"}}
        << QByteArray("aBo      ");
    // A number is its count of units in eight big-endian bytes with the top bit flipped: 1.25 at
    // two decimals is 125, hex 7d.
    QTest::newRow("numeric") << "AMOUNT" << QVariantMap{{"AMOUNT", 1.25}}
                             << QByteArray::fromHex("800000000000007d");
    QTest::newRow("numeric null is zero")
        << "AMOUNT" << QVariantMap{} << QByteArray::fromHex("8000000000000000");
    // -1 is -100 units, ff...9c in two's complement. Flipping the top bit gives 7f...9c, below the
    // 80...00 of zero, so negatives sort first under an unsigned comparison.
    QTest::newRow("numeric negative") << "AMOUNT" << QVariantMap{{"AMOUNT", -1}}
                                      << QByteArray::fromHex("7fffffffffffff9c");
    QTest::newRow("date") << "DUE_DATE" << QVariantMap{{"DUE_DATE", QDate(2024, 3, 5)}}
                          << QByteArray("20240305");
    QTest::newRow("empty date") << "DUE_DATE" << QVariantMap{} << QByteArray("        ");
    QTest::newRow("empty logical") << "ACTIVE" << QVariantMap{} << QByteArray("F");
    QTest::newRow("substring") << "SUBSTR(LASTNAME,3,4)" << QVariantMap{{"LASTNAME", "Anderson"}}
                               << QByteArray("ders");
    // The start lies beyond the eight letters of Anderson but inside the width of 12, so the
    // remaining positions 11 and 12 are blanks and not an error.
    QTest::newRow("substring to the end of the width")
        << "SUBSTR(LASTNAME,11)" << QVariantMap{{"LASTNAME", "Anderson"}} << QByteArray("  ");
    // The inner call yields "nders", and positions 2 and 3 of that are "de"; the second start
    // counts from the first result, not from the field.
    QTest::newRow("substring of a substring")
        << "SUBSTR(SUBSTR(LASTNAME,2,5),2,2)" << QVariantMap{{"LASTNAME", "Anderson"}}
        << QByteArray("de");
    // STATUS takes position 1, so position 3 of the joined text is the second character of
    // FIRSTNAME.
    QTest::newRow("substring inside the right operand")
        << "SUBSTR(STATUS+FIRSTNAME,3,2)" << QVariantMap{{"STATUS", "X"}, {"FIRSTNAME", "Bob"}}
        << QByteArray("ob");
    QTest::newRow("left joined")
        << "LEFT(LASTNAME,3)+FIRSTNAME"
        << QVariantMap{{"LASTNAME", "Anderson"}, {"FIRSTNAME", "Bo"}}
        << QByteArray("AndBo      ");
    // A number wider than its field becomes asterisks, so the key keeps its length and never holds
    // a shortened number.
    QTest::newRow("str too wide") << "STR(VISITS,3)" << QVariantMap{{"VISITS", 12345}}
                                  << QByteArray("***");
    // 2.25 and, in the next row, -2.25 are exact ties at one decimal, which is what shows the
    // direction of rounding on both sides of zero.
    QTest::newRow("str rounds half away from zero")
        << "STR(AMOUNT,6,1)" << QVariantMap{{"AMOUNT", 2.25}} << QByteArray("   2.3");
    QTest::newRow("str negative half away from zero")
        << "STR(AMOUNT,6,1)" << QVariantMap{{"AMOUNT", -2.25}} << QByteArray("  -2.3");
    QTest::newRow("str of null") << "STR(AMOUNT)" << QVariantMap{} << QByteArray("         0");
    QTest::newRow("str with leading zero") << "STR(AMOUNT,5,3)" << QVariantMap{{"AMOUNT", 0.5}}
                                           << QByteArray("0.500");
    // The 5 is the record number that keyBytes() passes for its rows.
    QTest::newRow("recno") << "RECNO()" << QVariantMap{} << QByteArray::fromHex("8000000000000005");
    // VAL has no field scale to follow and keeps four decimals: 12.34567 becomes 12.3457, or
    // 123457 units, which is hex 1e241.
    QTest::newRow("val rounds to 4 decimals")
        << "VAL(DESC2)" << QVariantMap{{"DESC2", "  12.34567"}}
        << QByteArray::fromHex("800000000001e241");
    QTest::newRow("val negative") << "VAL(DESC2)" << QVariantMap{{"DESC2", "-1"}}
                                  << QByteArray::fromHex("7fffffffffffd8f0");
    QTest::newRow("dtos and transform")
        << "DTOS(DUE_DATE)+TRANSFORM(ACTIVE,'L')"
        << QVariantMap{{"DUE_DATE", QDate(2024, 3, 5)}, {"ACTIVE", true}}
        << QByteArray("20240305T");
    QTest::newRow("segments are concatenated")
        << "STATUS;VISITS;ACTIVE" << QVariantMap{{"STATUS", "X"}, {"VISITS", 1}}
        << QByteArray("X") + QByteArray::fromHex("8000000000000001") + QByteArray("F");
}

void TKeyExpressionTest::keyBytes()
{
    QFETCH(QString, expression);
    QFETCH(QVariantMap, row);
    QFETCH(QByteArray, expected);
    QCOMPARE(TKeyExpression(expression, Fields()).Key(Row(row), 5), expected);
}

// The engine normally hands over stored forms; other forms must not give
// another key than the stored row will.
void TKeyExpressionTest::rawValuesGiveTheStoredKey()
{
    const TKeyExpression key(
        QStringLiteral("LASTNAME+FIRSTNAME;AMOUNT;VISITS;DUE_DATE;ACTIVE;VAL(DESC2)"), Fields());
    // These values skip Row() on purpose: a number in a text field, a text longer than its width,
    // and numbers, dates and flags given as text go to Key() as they are.
    QVariantList raw(Fields().size());
    raw[FieldIndex("LASTNAME")] = 42;
    raw[FieldIndex("FIRSTNAME")] = QStringLiteral("Bartholomew");
    raw[FieldIndex("AMOUNT")] = 12;
    raw[FieldIndex("VISITS")] = QStringLiteral("42");
    raw[FieldIndex("DUE_DATE")] = QStringLiteral("2024-03-05");
    raw[FieldIndex("ACTIVE")] = QStringLiteral("Y");
    raw[FieldIndex("DESC2")] = 7.5;
    const QVariantList stored = Row({{"LASTNAME", 42},
                                     {"FIRSTNAME", "Bartholomew"},
                                     {"AMOUNT", 12},
                                     {"VISITS", "42"},
                                     {"DUE_DATE", "2024-03-05"},
                                     {"ACTIVE", "Y"},
                                     {"DESC2", 7.5}});
    QCOMPARE(key.Key(raw, 9), key.Key(stored, 9));
    // Equality alone would also hold if both keys were wrong in the same way, so the start is
    // checked too: 42 padded to 12, then Bartholomew cut to 8.
    QVERIFY(key.Key(stored, 9).startsWith("42          Bartholo"));
}

void TKeyExpressionTest::searchKeyIsPrefixOfRowKey_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<QVariantMap>("row");
    // The expected length in bytes, which shows where the search key stops: a text segment counts
    // its width and a number eight.
    QTest::addColumn<int>("size");

    const QString names = QStringLiteral("UPPER(LASTNAME);UPPER(FIRSTNAME)");
    const QVariantMap smith{{"LASTNAME", "Smith"}, {"FIRSTNAME", "Anna"}};
    // With partial set, the last text value is left unpadded, so SMI matches names that merely
    // begin with it. In the next row the same kind of value is padded to 12 and asks for the whole
    // name.
    QTest::newRow("partial text") << names << QVariantList{"SMI"} << true << smith << 3;
    QTest::newRow("full text") << names << QVariantList{"SMITH"} << false << smith << 12;
    // Only the last value is partial. SMITH must still be padded to 12, or AN would not line up
    // with the second segment: 12 + 2 = 14.
    QTest::newRow("partial second segment")
        << names << QVariantList{"SMITH", "AN"} << true << smith << 14;
    // Without the cut the search key would be 16 bytes, longer than the 12 a row can hold, and
    // would match nothing.
    QTest::newRow("partial text cut to width")
        << "LASTNAME" << QVariantList{"Abcdefghijklmnop"} << true
        << QVariantMap{{"LASTNAME", "Abcdefghijklmnop"}} << 12;
    // No text at all gives zero bytes, a prefix of the key of any row.
    QTest::newRow("partial empty text")
        << "LASTNAME;FIRSTNAME" << QVariantList{QVariant()} << true << smith << 0;

    const QString amounts = QStringLiteral("LASTNAME;AMOUNT");
    const QVariantMap ten{{"LASTNAME", "Smith"}, {"AMOUNT", 10}};
    QTest::newRow("numeric int") << amounts << QVariantList{"Smith", 10} << false << ten << 20;
    QTest::newRow("numeric at scale 4")
        << amounts << QVariantList{"Smith", Dec(100000, 4)} << false << ten << 20;
    QTest::newRow("numeric text rounded")
        << amounts << QVariantList{"Smith", "10.004"} << false << ten << 20;
    // 10.005 as a double must find the row with 10.00, and 10.015 below the row with 10.02.
    // Rounding half away from zero, as STR does, would turn the first into 10.01 and miss the row.
    QTest::newRow("numeric double tie to even")
        << amounts << QVariantList{"Smith", 10.005} << false << ten << 20;
    QTest::newRow("numeric double tie up to even")
        << amounts << QVariantList{"Smith", 10.015} << false
        << QVariantMap{{"LASTNAME", "Smith"}, {"AMOUNT", "10.02"}} << 20;
    // Leading bytes of a number do not stand for a range a user would mean, so partial leaves all
    // eight in place.
    QTest::newRow("partial numeric keeps its width")
        << amounts << QVariantList{"Smith", 10} << true << ten << 20;

    const QVariantMap dated{{"DUE_DATE", QDate(2024, 3, 5)}};
    QTest::newRow("date") << "DUE_DATE;RECNO()" << QVariantList{QDate(2024, 3, 5)} << false
                          << dated << 8;
    QTest::newRow("date from text")
        << "DUE_DATE;RECNO()" << QVariantList{"2024-03-05"} << false << dated << 8;
    QTest::newRow("empty date")
        << "DUE_DATE;RECNO()" << QVariantList{QVariant()} << false << QVariantMap{} << 8;
    // The record number 1 agrees with the one that searchKeyIsPrefixOfRowKey() gives the row.
    QTest::newRow("record number")
        << "DUE_DATE;RECNO()" << QVariantList{QDate(2024, 3, 5), 1} << false << dated << 16;

    const QVariantMap twelve{{"VISITS", 12}, {"LASTNAME", "Smith"}};
    // A value for a STR segment may be the number or, as in the next row, the finished text; both
    // must come out as " 12".
    QTest::newRow("str from number")
        << "STR(VISITS,3);LASTNAME" << QVariantList{12} << false << twelve << 3;
    QTest::newRow("str from its text")
        << "STR(VISITS,3);LASTNAME" << QVariantList{" 12", "Smith"} << false << twelve << 15;
    QTest::newRow("val from text")
        << "VAL(DESC2)" << QVariantList{"12.5"} << false << QVariantMap{{"DESC2", "12.50 mg"}}
        << 8;
    QTest::newRow("logical from text")
        << "ACTIVE;VISITS" << QVariantList{"T", 3} << false
        << QVariantMap{{"ACTIVE", true}, {"VISITS", 3}} << 9;
}

void TKeyExpressionTest::searchKeyIsPrefixOfRowKey()
{
    QFETCH(QString, expression);
    QFETCH(QVariantList, values);
    QFETCH(bool, partial);
    QFETCH(QVariantMap, row);
    QFETCH(int, size);

    const TKeyExpression key(expression, Fields());
    const QByteArray search = key.SearchKey(values, partial);
    QCOMPARE(search.size(), size);
    // Compares with the leading bytes of a real row key, so the two methods are held to one
    // encoding, not to a copy of it written here.
    QCOMPARE(key.Key(Row(row), 1).left(size), search);
}

void TKeyExpressionTest::searchKeyErrors_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("named");

    QTest::newRow("more values than segments")
        << "LASTNAME;AMOUNT" << QVariantList{"Smith", 1, 2} << "LASTNAME;AMOUNT";
    QTest::newRow("word for a number")
        << "LASTNAME;AMOUNT" << QVariantList{"Smith", "ten"} << "ten";
    QTest::newRow("date for a number")
        << "VISITS" << QVariantList{QDate(2024, 1, 1)} << "VISITS";
    QTest::newRow("bad date") << "DUE_DATE" << QVariantList{"2024-02-30"} << "2024-02-30";
    // 2^62 fits a 64-bit integer, but the 100 units for each whole number in AMOUNT take it out of
    // range, so scaling has to detect the overflow.
    QTest::newRow("number too large for the scale")
        << "AMOUNT" << QVariantList{qint64(1) << 62} << "AMOUNT";
}

void TKeyExpressionTest::searchKeyErrors()
{
    QFETCH(QString, expression);
    QFETCH(QVariantList, values);
    QFETCH(QString, named);
    const TKeyExpression key(expression, Fields());
    try {
        key.SearchKey(values, false);
        QFAIL("no error");
    } catch (const EDatabaseError &error) {
        // The message must name the value or the expression concerned; an error raised for another
        // reason does not pass.
        QVERIFY2(error.Message().contains(named), qPrintable(error.Message()));
    }
}

void TKeyExpressionTest::segmentsAndFields()
{
    const TKeyExpression key(QStringLiteral(" upper( lastname )+FirstName ; DUE_DATE;RecNo( ) "),
                             Fields());
    // Names and functions are read without regard to case, and blanks around them are ignored.
    QCOMPARE(key.SegmentCount(), 3);
    QCOMPARE(key.FieldIndexes(), (QList<int>{0, 1, 5}));
    // The text comes back exactly as it was given, blanks included.
    QCOMPARE(key.Text(), QStringLiteral(" upper( lastname )+FirstName ; DUE_DATE;RecNo( ) "));

    const TKeyExpression repeated(QStringLiteral("VAL(DESC2);DESC2;RECNO()"), Fields());
    // A field used by two segments is listed once, and RECNO() adds none because it reads no
    // field.
    QCOMPARE(repeated.FieldIndexes(), QList<int>{7});
    QCOMPARE(TKeyExpression(QStringLiteral("RECNO()"), Fields()).FieldIndexes(), QList<int>{});
}

void TKeyExpressionTest::badExpressions_data()
{
    QTest::addColumn<QString>("expression");

    QTest::newRow("empty") << "";
    // The semicolon separates segments, so one at the end announces a second segment that is
    // empty.
    QTest::newRow("empty segment") << "LASTNAME;";
    QTest::newRow("missing parenthesis") << "UPPER(LASTNAME";
    QTest::newRow("extra parenthesis") << "LASTNAME)";
    QTest::newRow("unknown field") << "NOPE";
    QTest::newRow("unknown function") << "FOO(LASTNAME)";
    QTest::newRow("memo field") << "LASTNAME;NOTES";
    QTest::newRow("binary field") << "PIC";
    QTest::newRow("plus with a number") << "LASTNAME+AMOUNT";
    QTest::newRow("plus with a date") << "DUE_DATE+LASTNAME";
    QTest::newRow("upper of a number") << "UPPER(AMOUNT)";
    QTest::newRow("str of text") << "STR(LASTNAME)";
    QTest::newRow("val of a number") << "VAL(AMOUNT)";
    QTest::newRow("dtos of text") << "DTOS(LASTNAME)";
    QTest::newRow("substr from zero") << "SUBSTR(LASTNAME,0,2)";
    // The last valid start is 12, the width of LASTNAME; compare the start at 11 in
    // keyBytes_data(), which is accepted.
    QTest::newRow("substr past the end") << "SUBSTR(LASTNAME,13)";
    QTest::newRow("substr start from a field") << "SUBSTR(LASTNAME,VISITS,2)";
    QTest::newRow("negative length") << "LEFT(LASTNAME,-1)";
    QTest::newRow("left without length") << "LEFT(LASTNAME)";
    QTest::newRow("transform picture") << "TRANSFORM(ACTIVE,'X')";
    QTest::newRow("recno with argument") << "RECNO(1)";
    QTest::newRow("two fields without operator") << "LASTNAME FIRSTNAME";
    QTest::newRow("unterminated picture") << "TRANSFORM(ACTIVE,'L)";
}

void TKeyExpressionTest::badExpressions()
{
    QFETCH(QString, expression);
    try {
        TKeyExpression key(expression, Fields());
        QFAIL("no error");
    } catch (const EExpressionError &error) {
        // The message quotes the whole expression, so a user can tell which tag is at fault.
        QVERIFY2(error.Message().contains(u'"' + expression + u'"'), qPrintable(error.Message()));
    }
}

// A key's text comes with a table: nesting past the bound is refused with a word, before
// reading or keying it can run out of stack; nesting of real keys and more still works.
void TKeyExpressionTest::deepExpressions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QByteArray>("key"); // empty: refused
    // Wraps inner in depth calls: nested("UPPER(", 2, "X") gives UPPER(UPPER(X)).
    const auto nested = [](const QString &function, int depth, const QString &inner) {
        return function.repeated(depth) + inner + QStringLiteral(")").repeated(depth);
    };
    // Each plus counts towards the depth like a call, which is why a long flat sum of fields is
    // refused as well.
    const auto chain = [](int length) {
        QStringList names(length, QStringLiteral("STATUS"));
        return names.join(u'+');
    };
    QTest::newRow("100,000 nested calls") << nested("UPPER(", 100000, "LASTNAME") << QByteArray();
    QTest::newRow("a chain of 100,000") << chain(100000) << QByteArray();
    // Neither 40 nor 30 calls pass the bound of 64 alone, but 70 in one another do. The depth must
    // carry on through the chain and not start again inside it.
    QTest::newRow("calls inside a chain inside calls")
        << nested("LOWER(", 40, nested("UPPER(", 30, "STATUS") + u'+' + chain(5)) << QByteArray();
    // The outermost calls are UPPER, so the a that the inner LOWER calls produce ends as A.
    QTest::newRow("50 nested calls") << nested("UPPER(", 25, nested("LOWER(", 25, "STATUS"))
                                     << QByteArray("A");
    QTest::newRow("a chain of 60") << chain(60) << QByteArray(60, 'A');
}

void TKeyExpressionTest::deepExpressions()
{
    QFETCH(QString, expression);
    QFETCH(QByteArray, key);
    try {
        const TKeyExpression parsed(expression, Fields());
        QVERIFY2(!key.isEmpty(), "a key nested too deep was taken");
        QCOMPARE(parsed.Key(Row({{"STATUS", "A"}}), 1), key);
    } catch (const EExpressionError &error) {
        QVERIFY2(key.isEmpty(), qPrintable(error.Message()));
        // Only the first 300 characters are printed on failure, since a message can quote an
        // expression of several hundred thousand.
        QVERIFY2(error.Message().contains(QStringLiteral("nest more than 64 deep")),
                 qPrintable(error.Message().left(300)));
    }
}

void TKeyExpressionTest::keyBenchmark()
{
    const TKeyExpression key(QStringLiteral("UPPER(LASTNAME);UPPER(FIRSTNAME);DUE_DATE;RECNO()"),
                             Fields());
    QList<QVariantList> rows;
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 1000, so the remainders give 1000 different names in a
        // scattered order.
        rows.append(Row({{"LASTNAME", QStringLiteral("Name%1").arg(i * 7919 % 1000)},
                         {"FIRSTNAME", "Anna"},
                         {"DUE_DATE", QDate(2024, 1, 1).addDays(i)}}));
    }
    qint64 total = 0;
    // The rows are built before this point, so only Key() is timed. Qt may repeat the block, hence
    // the check of total is merely that it is above zero; using the sizes also keeps the calls
    // from being optimized away.
    QBENCHMARK {
        for (int i = 0; i < rows.size(); ++i)
            total += key.Key(rows.at(i), i + 1).size();
    }
    QVERIFY(total > 0);
}

// Supplies main() with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TKeyExpressionTest)
#include "tst_keyexpression.moc"
