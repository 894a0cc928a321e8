/*
 * Runs one set of filter texts through two evaluators and requires the same answer from both: the
 * in-memory Matches() over Rows(), and the SQL from ToSql() run on an SQLite copy of those rows.
 * Fields() and Rows() are the shared fixture, and expected results are record numbers, so a
 * changed row or field order shifts expectations throughout. The other tests pin the exact SQL,
 * parameters and field indexes, the start of each error message, and the exception for a record
 * with too few values. Qt Test calls each _data function before its test and repeats the test for
 * each row of that table.
 */
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"

#include <QDate>
#include <QTest>

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace {

// The order is part of the contract: a record holds its values in this order, and the fieldIndexes
// expected in sql_data are positions here, so CODE is 0 and SCHEDULE is 7. The mixed case of
// Ins_TYPE lets the tests see that names match in any case while the SQL keeps the declared
// spelling.
const TFieldDefs &Fields()
{
    static const TFieldDefs fields = {
        {QStringLiteral("CODE"), TFieldKind::Char, 3, 0},
        {QStringLiteral("Ins_TYPE"), TFieldKind::Char, 1, 0},
        {QStringLiteral("PILOT_STAT"), TFieldKind::Numeric, 2, 0},
        {QStringLiteral("AMOUNT"), TFieldKind::Numeric, 8, 2},
        {QStringLiteral("BALANCE"), TFieldKind::Numeric, 8, 2},
        {QStringLiteral("QTY"), TFieldKind::Integer, 0, 0},
        {QStringLiteral("END_DATE"), TFieldKind::Date, 0, 0},
        {QStringLiteral("SCHEDULE"), TFieldKind::Logical, 0, 0},
    };
    return fields;
}

// Units are the number without its decimal point: Dec(1050, 2) is 10.50 and Dec(-1, 2) is -0.01.
QVariant Dec(qint64 units, int scale)
{
    return QVariant::fromValue(TDecimal(units, scale));
}

// Turns a literal into a QVariant that holds a QString, the type sql() later demands of text
// parameters.
QVariant Text(const QString &text)
{
    return text;
}

// Record number N is row N - 1. Rows 3 and 5 hold what raw SQL may have
// written: an empty text rather than NULL, and a text with a trailing blank.
const QList<QVariantList> &Rows()
{
    // A default QVariant is null and is bound as SQL NULL, whereas Text("") is bound as a text of
    // length zero. Char filters must treat the two alike.
    const QVariant null;
    // Each row gives eight values in Fields() order. Integers are written as qint64 so that the
    // variant holds that type rather than int.
    static const QList<QVariantList> rows = {
        {Text("0"), Text("S"), Dec(1, 0), Dec(1050, 2), Dec(1050, 2), qint64(3),
         QDate(2024, 1, 31), true},
        {null, Text("s"), null, Dec(-325, 2), Dec(0, 2), qint64(-1), null, false},
        {Text(""), null, Dec(2, 0), null, Dec(500, 2), null, QDate(2023, 12, 31), null},
        {Text("ABC"), Text("X"), Dec(2, 0), Dec(0, 2), null, qint64(0), QDate(2024, 2, 29), true},
        {Text("AB "), Text("S"), Dec(-5, 0), Dec(-1, 2), Dec(-1, 2), qint64(10),
         QDate(1999, 12, 31), false},
        {Text("O'B"), Text("B"), null, Dec(10000, 2), Dec(5000, 2), null, null, null},
        {Text("abd"), Text("a"), Dec(0, 0), null, null, qint64(7), QDate(2024, 1, 1), false},
        // Fullwidth Z, U+FF3A, sorts before any character beyond the BMP in code
        // point (and UTF-8 byte) order, though its UTF-16 unit sorts after a surrogate.
        {Text(QStringLiteral("\uFF3A")), Text(QStringLiteral("\u00C9")), null, null, null, null,
         null, null},
        {Text(QStringLiteral("\U0001F600")), Text("Z"), null, null, null, null, null, null},
    };
    return rows;
}

// Passed to ToSql() as the quoting callback and also used for the fixture's own columns, so both
// name a column the same way. An embedded quote is doubled: a"b becomes "a""b".
QString Quote(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The fixture in an SQLite table stored as the engine stores it there, with
// the parameters bound as its driver binds them.
class TSqliteFixture
{
public:
    TSqliteFixture()
    {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open an in-memory database");
        // The key is set explicitly to the row's position plus one, which makes query results
        // directly comparable with the numbers collected from Matches().
        QStringList columns{QStringLiteral("\"RECNO\" INTEGER PRIMARY KEY")};
        QStringList names;
        QStringList marks;
        for (const TFieldDef &def : Fields()) {
            // Dates are stored as text. Numeric, Integer and Logical values are stored as
            // integers, the form Bind() gives them.
            const bool text = def.IsText() || def.Kind == TFieldKind::Date;
            columns << Quote(def.Name)
                           + (text ? QStringLiteral(" TEXT") : QStringLiteral(" INTEGER"));
            names << Quote(def.Name);
            // Names and marks grow together, so the nth placeholder after RECNO belongs to the nth
            // field.
            marks << QStringLiteral("?");
        }
        Exec(QStringLiteral("CREATE TABLE \"FIXTURE\" (%1)").arg(columns.join(u", ")), {});
        const QString insert =
            QStringLiteral("INSERT INTO \"FIXTURE\" (\"RECNO\", %1) VALUES (?, %2)")
                .arg(names.join(u", "), marks.join(u", "));
        for (int recno = 1; recno <= Rows().size(); ++recno) {
            // RECNO comes first because it is the first column of the INSERT; the field values
            // follow in the order in which names was built.
            TSqlParams params{{qint64(recno), {QStringLiteral("RECNO"), TFieldKind::Integer}}};
            for (int i = 0; i < Fields().size(); ++i)
                params.append({Rows().at(recno - 1).at(i), Fields().at(i)});
            Exec(insert, params);
        }
    }
    ~TSqliteFixture() { sqlite3_close(m_db); }

    // The condition is pasted into the statement, and params must fill its placeholders from left
    // to right. The ordering lets the result be compared with an ascending list.
    QList<int> RecnosWhere(const QString &condition, const TSqlParams &params)
    {
        return Exec(QStringLiteral("SELECT \"RECNO\" FROM \"FIXTURE\" WHERE %1 ORDER BY \"RECNO\"")
                        .arg(condition),
                    params);
    }

private:
    // Serves statements with and without results: CREATE and INSERT produce no rows and return an
    // empty list, a SELECT returns its first column.
    QList<int> Exec(const QString &sql, const TSqlParams &params)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // SQLite numbers placeholders from 1, the list from 0.
        for (int i = 0; i < params.size(); ++i)
            Bind(stmt, i + 1, params.at(i));
        QList<int> recnos;
        int rc;
        // The loop ends on the first status that is not a row, which is SQLITE_DONE on success and
        // an error code otherwise.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            recnos << sqlite3_column_int(stmt, 0);
        // The status is already kept in rc, so the statement is released before the check;
        // throwing first would leak it.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return recnos;
    }

    // The field's kind, not the type inside the variant, decides the storage form. Fixture values
    // and filter parameters both pass through here, so they meet in the same form.
    static void Bind(sqlite3_stmt *stmt, int index, const TSqlParam &param)
    {
        const QVariant &value = param.Value;
        // Must come before the switch, because the conversions below would turn a null into 0,
        // false or an empty text.
        if (value.isNull()) {
            sqlite3_bind_null(stmt, index);
            return;
        }
        QByteArray text;
        switch (param.Def.Kind) {
        case TFieldKind::Numeric:
            // The column holds bare units, so the scale has to be the field's own. In AMOUNT 10.50
            // is 1050; the same amount at one decimal would be 105 and would compare as 1.05.
            sqlite3_bind_int64(stmt, index,
                               value.value<TDecimal>().Rescaled(param.Def.Decimals).Units());
            return;
        case TFieldKind::Integer:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            return;
        case TFieldKind::Logical:
            sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            return;
        case TFieldKind::Date:
            // With four-digit years, ISO text sorts in date order, so SQL can compare dates as
            // plain text: '1999-12-31' is below '2023-12-31'.
            text = value.toDate().toString(Qt::ISODate).toUtf8();
            break;
        default:
            text = value.toString().toUtf8();
            break;
        }
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is destroyed
        // on return, before the statement is stepped. An empty QByteArray still gives a non-null
        // pointer, so an empty text is stored as '' and not as NULL.
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }

    // Owned by the fixture: opened in the constructor and closed in the destructor.
    sqlite3 *m_db = nullptr;
};

// Expected result of filters that keep every record; it has to grow when Rows() does.
QList<int> All()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9};
}

} // namespace

// Record filters: the rows they keep in memory and on SQLite, their SQL and
// parameters, and the texts they refuse.
class TFilterExpressionTest : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void sql_data();
    void sql();
    void errors_data();
    void errors();
    void shortRecordThrows();
};

// Expected lists hold record numbers in ascending order, since both evaluators report them that
// way.
void TFilterExpressionTest::matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected");

    const auto row = [](const char *name, const QString &text, const QList<int> &expected) {
        QTest::newRow(name) << text << expected;
    };

    // Records 2, 6, 8 and 9 have no PILOT_STAT and pass the first term; 1, 5 and 7 hold 1, -5 and
    // 0 and pass the second. Records 3 and 4 hold 2 and drop out.
    row("empty or other number", "(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)", {1, 2, 5, 6, 7, 8, 9});
    row("empty char is not '0'", "((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')",
        {2, 5, 6, 7, 8, 9});
    // The first term alone keeps 2, 6, 8 and 9, and the AND pair adds 1. Were OR to bind tighter,
    // only record 1 would remain, as in the next case.
    row("AND binds tighter than OR", "PILOT_STAT = NULL OR PILOT_STAT <> 2 AND SCHEDULE = TRUE",
        {1, 2, 6, 8, 9});
    row("parentheses group OR", "SCHEDULE = TRUE AND (PILOT_STAT = NULL OR PILOT_STAT <> 2)", {1});
    row("no blanks around words", "(CODE='0')OR(QTY>=7)", {1, 5, 7});
    row("dotted words, lower case", "schedule = .t. .and. code <> '0'", {4});

    row("logical true", "SCHEDULE = TRUE", {1, 4});
    row("logical false skips empty", "SCHEDULE = .F.", {2, 5, 7});
    row("logical empty or false", "((SCHEDULE = NULL) OR (SCHEDULE = FALSE))",
        {2, 3, 5, 6, 7, 8, 9});
    row("logical from text", "SCHEDULE = 'T'", {1, 4});
    row("logical ==", "Schedule == True", {1, 4});
    row("logical # skips empty", "SCHEDULE # FALSE", {1, 4});
    // A comparison with an empty value is false, not unknown, so NOT turns it true. Records 3, 6,
    // 8 and 9 have no SCHEDULE and are kept here, though SCHEDULE = .F. skips them.
    row("NOT keeps empty logical", "NOT SCHEDULE = TRUE", {2, 3, 5, 6, 7, 8, 9});
    row("NOT of <> keeps empty", ".NOT. (SCHEDULE <> FALSE)", {2, 3, 5, 6, 7, 8, 9});
    row("NOT NOT", "NOT NOT SCHEDULE = TRUE", {1, 4});

    row("char exact and case sensitive", "INS_TYPE = 'S'", {1, 5});
    // An empty Char counts as the text '', which differs from 'S', so record 3 stays. For the
    // other kinds <> skips empty values.
    row("char <> keeps empty", "Ins_type <> 'S'", {2, 3, 4, 6, 7, 8, 9});
    row("char empty or not 'S'", "(INS_TYPE = NULL) OR (INS_TYPE <> 'S')", {2, 3, 4, 6, 7, 8, 9});
    row("char upper before lower", "ins_type < 'a'", {1, 3, 4, 5, 6, 9});
    row("char Latin-1 after ASCII", "INS_TYPE > 'z'", {8});
    // Comparing UTF-16 units would find nothing here and would add record 9 to the next case,
    // because its first unit is a surrogate, below U+FF3A.
    row("char beyond BMP last", "CODE > '\uFF3A'", {9});
    row("char below fullwidth", "CODE < '\uFF3A'", {1, 2, 3, 4, 5, 6, 7});
    // Record 2 holds null and record 3 an empty text; both count as empty.
    row("char = ''", "CODE = ''", {2, 3});
    row("char = NULL", "CODE = NULL", {2, 3});
    row("char '' or NULL", "(CODE = '') or (CODE = NULL)", {2, 3});
    row("char <> NULL", "CODE <> NULL", {1, 4, 5, 6, 7, 8, 9});
    row("char <> ''", "CODE <> ''", {1, 4, 5, 6, 7, 8, 9});
    row("char empty sorts first", "CODE <= '0'", {1, 2, 3});
    // Trailing blanks are dropped from the literal but not from the stored value. That is why the
    // next case keeps record 5: its "AB " sorts after 'AB'.
    row("char literal blanks trimmed", "CODE = 'ABC  '", {4});
    row("char stored blank kept", "CODE > 'AB'", {4, 5, 6, 7, 8, 9});
    // The literal is not cut to the field's three characters. Cut to 'ABC' it would equal record
    // 4; whole, it equals nothing and sorts just after that record.
    row("char longer literal never equal", "CODE = 'ABCD'", {});
    row("char longer literal <>", "CODE <> 'ABCD'", All());
    row("char longer literal <", "CODE < 'ABCD'", {1, 2, 3, 4, 5});
    row("char doubled quote", "CODE = 'O''B'", {6});
    row("char double-quoted", "CODE = \"O'B\"", {6});
    row("char double-quoted <>", "CODE <> \"0\"", {2, 3, 4, 5, 6, 7, 8, 9});
    row("char injection text =", "CODE = ''' OR 1=1 --'", {});
    row("char injection text <>", "CODE <> ''' OR 1=1 --'", All());
    row("two fields", "(INS_TYPE = 'X') and (CODE = 'ABC')", {4});
    row("char <> '' and other field", "INS_TYPE = 'S' and CODE <> ''", {1, 5});
    // Record 3 has an empty text in one field and null in the other, and the two compare as equal.
    row("char field = field", "CODE = INS_TYPE", {3});
    row("char field > field", "CODE > INS_TYPE", {6, 7, 8, 9});

    row("date = null", "END_DATE = null", {2, 6, 8, 9});
    row("date = ''", "END_DATE = ''", {2, 6, 8, 9});
    row("date ISO", "END_DATE < '2024-01-01'", {3, 5});
    row("date US", "END_DATE >= '01/31/2024'", {1, 4});
    // Records 2, 6, 8 and 9 have no date and fail the <>, yet the NOT of = in the next case keeps
    // them. The two forms are therefore not interchangeable.
    row("date <> skips empty", "END_DATE <> '2024-01-01'", {1, 3, 4, 5});
    row("NOT date keeps empty", "NOT END_DATE = '2024-01-01'", {1, 2, 3, 4, 5, 6, 8, 9});

    row("numeric = NULL", "AMOUNT = NULL", {3, 7, 8, 9});
    row("numeric negative", "AMOUNT < 0", {2, 5});
    // Record 2 holds exactly -3.25, so this checks the boundary as well as the sign.
    row("numeric >= negative", "AMOUNT >= -3.25", {1, 2, 4, 5, 6});
    row("numeric fewer decimals", "AMOUNT = 10.5", {1});
    row("numeric leading point", "AMOUNT = -.01", {5});
    row("numeric from text", "AMOUNT <> '100'", {1, 2, 4, 5});
    row("NOT numeric keeps empty", "NOT (PILOT_STAT = 2)", {1, 2, 5, 6, 7, 8, 9});
    row("numeric field = field", "AMOUNT = BALANCE", {1, 5});
    row("numeric field < field", "AMOUNT < BALANCE", {2});
    // Records 3 and 4 have one side empty and 7, 8 and 9 have both. The comparison is false for
    // all of them, even with both sides empty, so NOT keeps them.
    row("NOT field = field keeps empty", "NOT AMOUNT = BALANCE", {2, 3, 4, 6, 7, 8, 9});

    row("integer > negative", "QTY > -1", {1, 4, 5, 7});
    row("integer !=", "QTY != 3", {2, 4, 5, 7});
    // The operator is mirrored when the field stands on the right: this is QTY <= -1, which only
    // record 2 meets.
    row("literal on the left", "-1 >= QTY", {2});
    row("NOT integer keeps empty", "NOT QTY > 2", {2, 3, 4, 6, 8, 9});

    row("contains, case sensitive", "'B' $ CODE", {4, 5, 6});
    // Folding applies to the field's value: ABC, "AB " and abd all contain 'ab' once lowered.
    row("contains in lower case", "'ab' $ Lower(CODE)", {4, 5, 7});
    row("contains in upper case", "'AB' $ upper(code)", {4, 5, 7});
    // Record 8 holds the capital letter, which stays as it is because folding stops at ASCII.
    row("contains folds ASCII only", "'\u00E9' $ LOWER(INS_TYPE)", {});
    row("contains and another term", "'b' $ Lower(CODE) AND INS_TYPE = 'S'", {5});
    row("NOT contains keeps empty", "NOT 'B' $ CODE", {1, 2, 3, 7, 8, 9});
    // The empty text is contained in every value, even in record 2, where CODE is null.
    row("contains the empty text", "'' $ CODE", All());
    row("contains a quote", "'''' $ CODE", {6});
    // Both characters are searched for literally. Taken as LIKE wildcards they would match stored
    // codes.
    row("contains no wildcards", "'%' $ CODE OR '_' $ CODE", {});
}

// Every filter must keep the same rows in memory and in SQL, and its SQL must
// never be unknown, or NOT around it (ours or a caller's) would drop rows.
void TFilterExpressionTest::matches()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);

    const TFilterExpression filter(text, Fields());
    QList<int> kept;
    for (int i = 0; i < Rows().size(); ++i) {
        if (filter.Matches(Rows().at(i)))
            kept << i + 1;
    }
    QCOMPARE(kept, expected);

    // Static, so the table is built once and shared by all data rows; the test only reads from it
    // afterwards.
    static TSqliteFixture sqlite;
    TSqlParams params;
    // The parameters filled in here serve both queries below, because the added IS NULL brings no
    // placeholder of its own.
    const QString sql = filter.ToSql(Quote, params);
    QCOMPARE(sqlite.RecnosWhere(sql, params), expected);
    QCOMPARE(sqlite.RecnosWhere(sql + QStringLiteral(" IS NULL"), params), QList<int>());
}

// The values and paramFields columns run in parallel, one entry per placeholder. The fieldIndexes
// column lists each field used once, in ascending order and not in order of appearance.
void TFilterExpressionTest::sql_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QStringList>("paramFields");
    QTest::addColumn<QList<int>>("fieldIndexes");

    // The IS NOT NULL guard turns a comparison with NULL into false instead of unknown, so a NOT
    // around it gives true.
    QTest::newRow("empty test and guarded <>")
        << "(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)"
        << "((\"PILOT_STAT\" IS NULL) OR (\"PILOT_STAT\" IS NOT NULL AND \"PILOT_STAT\" <> ?))"
        << QVariantList{Dec(2, 0)} << QStringList{"PILOT_STAT"} << QList<int>{2};
    // A Char field needs no guard, as COALESCE maps NULL to '' before comparing. PILOT_STAT comes
    // first in the text, but the indexes are still 0, 2.
    QTest::newRow("char through COALESCE")
        << "((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')"
        << "(((\"PILOT_STAT\" IS NULL) OR (\"PILOT_STAT\" IS NOT NULL AND \"PILOT_STAT\" <> ?))"
           " AND (COALESCE(\"CODE\", '') <> ?))"
        << QVariantList{Dec(2, 0), Text("0")} << QStringList{"PILOT_STAT", "CODE"}
        << QList<int>{0, 2};
    // An empty test compares with a constant, so it adds no parameter.
    QTest::newRow("char = NULL") << "code = null" << "(COALESCE(\"CODE\", '') = '')"
                                 << QVariantList{} << QStringList{} << QList<int>{0};
    QTest::newRow("char <> ''") << "CODE <> ''" << "(COALESCE(\"CODE\", '') <> '')"
                                << QVariantList{} << QStringList{} << QList<int>{0};
    QTest::newRow("quote in literal") << "CODE = 'O''B'" << "(COALESCE(\"CODE\", '') = ?)"
                                      << QVariantList{Text("O'B")} << QStringList{"CODE"}
                                      << QList<int>{0};
    QTest::newRow("injection text stays a value")
        << "CODE = ''' OR 1=1 --' OR QTY = 1"
        << "((COALESCE(\"CODE\", '') = ?) OR (\"QTY\" IS NOT NULL AND \"QTY\" = ?))"
        << QVariantList{Text("' OR 1=1 --"), qint64(1)} << QStringList{"CODE", "QTY"}
        << QList<int>{0, 5};
    QTest::newRow("char literal trimmed, not cut")
        << "CODE = 'ABCD  '" << "(COALESCE(\"CODE\", '') = ?)" << QVariantList{Text("ABCD")}
        << QStringList{"CODE"} << QList<int>{0};
    QTest::newRow("logical") << "Schedule = TRUE"
                             << "(\"SCHEDULE\" IS NOT NULL AND \"SCHEDULE\" = ?)"
                             << QVariantList{true} << QStringList{"SCHEDULE"} << QList<int>{7};
    QTest::newRow("numeric at field decimals")
        << "AMOUNT = 10.5" << "(\"AMOUNT\" IS NOT NULL AND \"AMOUNT\" = ?)"
        << QVariantList{Dec(1050, 2)} << QStringList{"AMOUNT"} << QList<int>{3};
    // Here -1 >= QTY becomes QTY <= ?, while the parameters keep the order of the placeholders.
    QTest::newRow("date, mirrored integer")
        << "END_DATE < '12/31/2023' AND -1 >= QTY"
        << "((\"END_DATE\" IS NOT NULL AND \"END_DATE\" < ?)"
           " AND (\"QTY\" IS NOT NULL AND \"QTY\" <= ?))"
        << QVariantList{QDate(2023, 12, 31), qint64(-1)} << QStringList{"END_DATE", "QTY"}
        << QList<int>{5, 6};
    // Both sides are guarded, since either one being NULL would make the bare comparison unknown.
    QTest::newRow("NOT of field against field")
        << "NOT AMOUNT >= BALANCE"
        << "(NOT (\"AMOUNT\" IS NOT NULL AND \"BALANCE\" IS NOT NULL"
           " AND \"AMOUNT\" >= \"BALANCE\"))"
        << QVariantList{} << QStringList{} << QList<int>{3, 4};
    // Equal tests on one Char field joined by OR collapse into an IN list, parentheses around a
    // term notwithstanding. Each value still carries its own field definition.
    QTest::newRow("one text field against many texts: one IN list")
        << "CODE = 'A' OR CODE = 'B' OR (CODE = 'C')"
        << "(COALESCE(\"CODE\", '') IN (?,?,?))"
        << QVariantList{Text("A"), Text("B"), Text("C")} << QStringList{"CODE", "CODE", "CODE"}
        << QList<int>{0};
    // One term on another field stops the merge altogether; the two CODE terms are not joined into
    // a shorter list.
    QTest::newRow("another field keeps the chain")
        << "CODE = 'A' OR CODE = 'B' OR Ins_TYPE = 'C'"
        << "((COALESCE(\"CODE\", '') = ?) OR (COALESCE(\"CODE\", '') = ?)"
           " OR (COALESCE(\"Ins_TYPE\", '') = ?))"
        << QVariantList{Text("A"), Text("B"), Text("C")} << QStringList{"CODE", "CODE", "Ins_TYPE"}
        << QList<int>{0, 1};
    QTest::newRow("field name keeps its case")
        << "ins_type > code" << "(COALESCE(\"Ins_TYPE\", '') > COALESCE(\"CODE\", ''))"
        << QVariantList{} << QStringList{} << QList<int>{0, 1};
}

void TFilterExpressionTest::sql()
{
    QFETCH(QString, text);
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QStringList, paramFields);
    QFETCH(QList<int>, fieldIndexes);

    const TFilterExpression filter(text, Fields());
    // Starts with a parameter already in the list to prove that ToSql() appends: a caller may have
    // bound values for an earlier part of its statement.
    TSqlParams params{{Text("kept"), Fields().at(0)}};
    QCOMPARE(filter.ToSql(Quote, params), sql);
    QCOMPARE(params.size(), values.size() + 1);
    QCOMPARE(params.at(0).Value, QVariant(Text("kept")));
    for (int i = 0; i < values.size(); ++i) {
        const TSqlParam &param = params.at(i + 1);
        // QVariant equality can convert between number types, so an int 1 would pass for a qint64
        // 1 without this check.
        QCOMPARE(param.Value.metaType(), values.at(i).metaType());
        // Units and scale are compared separately, so 10.5 held as 105 at scale 1 does not pass
        // for the expected 1050 at scale 2.
        if (param.Value.metaType() == QMetaType::fromType<TDecimal>()) {
            const TDecimal actual = param.Value.value<TDecimal>();
            const TDecimal wanted = values.at(i).value<TDecimal>();
            QCOMPARE(actual.Units(), wanted.Units());
            QCOMPARE(actual.Scale(), wanted.Scale());
        } else {
            QCOMPARE(param.Value, values.at(i));
        }
        // The attached definition matters as much as the value, since binding chooses the storage
        // form from it.
        QCOMPARE(param.Def.Name, paramFields.at(i));
    }
    QCOMPARE(filter.FieldIndexes(), fieldIndexes);
    QCOMPARE(filter.Text(), text);
}

// Positions in the messages count characters from 1: in CODE = = 1 the second equals sign is at 8.
void TFilterExpressionTest::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("operator twice")
        << "CODE = = 1" << "expected a field or a value but found \"=\" at position 8";
    QTest::newRow("unknown field") << "PILOT = 2" << "unknown field \"PILOT\"";
    QTest::newRow("contains in a number") << "'1' $ QTY" << "Integer field QTY holds no text";
    QTest::newRow("contains without a field") << "'a' $ 'b'" << "expected a field after";
    QTest::newRow("contains, unclosed Lower")
        << "'a' $ Lower(CODE" << "expected \")\" for the \"(\" at position 12";
    // Position 1 is the outer parenthesis; the inner ones at 2 and 17 are closed, so the message
    // must name the one left open.
    QTest::newRow("missing )")
        << "((CODE = '0') OR (QTY = 1)"
        << "expected \")\" for the \"(\" at position 1 but found end of text";
    QTest::newRow("extra )") << "CODE = '0')" << "unexpected \")\" at position 11";
    QTest::newRow("NULL with <") << "PILOT_STAT < NULL" << "NULL can only be compared with = or <>";
    QTest::newRow("empty value with <")
        << "END_DATE < ''" << "an empty value can only be compared with = or <>";
    QTest::newRow("trailing garbage") << "CODE = 'A' xyz" << "unexpected \"xyz\" at position 12";
    QTest::newRow("dangling AND")
        << "CODE = '0' AND" << "expected a field or a value but found end of text";
    QTest::newRow("no operator")
        << "CODE" << "expected a comparison operator but found end of text";
    QTest::newRow("unknown character") << "CODE ! '0'" << "unexpected \"!\" at position 6";
    QTest::newRow("unknown dotted word") << "CODE = '0' .XOR. QTY = 1"
                                         << "unexpected \".XOR.\" at position 12";
    QTest::newRow("unclosed text")
        << "CODE = 'abc" << "the text started with ' at position 8 is not closed";
    QTest::newRow("blank") << "  " << "the text is empty";
    QTest::newRow("no field") << "1 = 1" << "the comparison at position 1 names no field";
    QTest::newRow("char against number")
        << "CODE = 1" << "Char field CODE cannot be compared with the number 1";
    QTest::newRow("logical against number")
        << "SCHEDULE = 1" << "Logical field SCHEDULE cannot be compared with the number 1";
    QTest::newRow("date against logical")
        << "END_DATE = TRUE" << "Date field END_DATE cannot be compared with a logical value";
    // February 2024 has 29 days, so the text has the right shape but names no date.
    QTest::newRow("impossible date")
        << "END_DATE = '2024-02-30'"
        << "the text '2024-02-30' does not convert for Date field END_DATE";
    QTest::newRow("logical from other text")
        << "SCHEDULE = 'maybe'" << "the text 'maybe' does not convert for Logical field SCHEDULE";
    // Twenty digits exceed the largest qint64, 9223372036854775807.
    QTest::newRow("number out of range")
        << "QTY = 99999999999999999999" << "the number 99999999999999999999 is out of range";
    QTest::newRow("numeric against integer field")
        << "AMOUNT = QTY" << "Numeric field AMOUNT cannot be compared with Integer field QTY";
    // The decimals differ, 0 against 2, so equal stored units would mean different amounts: 1 is 1
    // in PILOT_STAT but 0.01 in AMOUNT.
    QTest::newRow("numeric fields of other decimals")
        << "PILOT_STAT = AMOUNT"
        << "Numeric field PILOT_STAT cannot be compared with Numeric field AMOUNT";
}

void TFilterExpressionTest::errors()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    // The constructor itself must refuse the text, before a record is matched or SQL is built.
    try {
        TFilterExpression filter(text, Fields());
        QFAIL("no error");
    } catch (const EExpressionError &error) {
        const QString prefix = QStringLiteral("Invalid filter expression \"%1\": ").arg(text);
        // Only the start is compared, so a reason in the table may be shortened, as in "expected a
        // field after".
        QVERIFY2(error.Message().startsWith(prefix + reason), qPrintable(error.Message()));
    }
}

void TFilterExpressionTest::shortRecordThrows()
{
    const TFilterExpression filter("QTY = 1", Fields());
    // Keeps indexes 0 to 4, CODE to BALANCE. QTY is index 5, the first value missing.
    const QVariantList row = Rows().at(0).mid(0, 5);
    // The filter text is valid, so the failure belongs to the record and is an EDatabaseError
    // raised by Matches(), not an error from the constructor.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, filter.Matches(row));
}

// Runs the tests with a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TFilterExpressionTest)
#include "tst_filterexpression.moc"
