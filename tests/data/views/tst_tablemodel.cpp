#include "../engine/enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/tablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QString Visits = QStringLiteral("visits");
const QStringList Names{"Smith", "adams", "Jones", "brown", "Zulu", "Miller", "Davis"};

// Row i (from 1) of the visits table; every kind of field has empty values on
// some rows, and the names repeat so the NAME tag has ties.
QString Code(int i)
{
    return QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
}

void CreateVisits(TDatabase &db, int rows)
{
    db.CreateTable(Visits,
                   QStringLiteral("CODE,Char,8;NAME,Char,20;AMOUNT,Numeric,10,2;QTY,Integer;"
                                  "SEEN,Date;ACTIVE,Logical;NOTES,Memo"));
    db.AddIndex(Visits, {QStringLiteral("CODE"), QStringLiteral("CODE"), false});
    db.AddIndex(Visits, {QStringLiteral("NAME"), QStringLiteral("UPPER(NAME)"), false});
    db.AddIndex(Visits, {QStringLiteral("AMOUNT"), QStringLiteral("AMOUNT"), true});
    TTable table(&db);
    table.SetTableName(Visits);
    table.Open();
    TTransaction transaction(db);
    for (int i = 1; i <= rows; ++i) {
        table.Append();
        table.FieldByName("CODE").SetAsString(Code(i));
        table.FieldByName("NAME").SetAsString(Names[i % Names.size()]);
        if (i % 11 != 0)
            table.FieldByName("AMOUNT").SetAsDecimal(TDecimal(i * 125 - 5000, 2));
        if (i % 10 != 0)
            table.FieldByName("QTY").SetAsInteger(i % 7);
        if (i % 5 != 0)
            table.FieldByName("SEEN").SetAsDate(QDate(2024, 1, 1).addDays(i));
        if (i % 3 != 0)
            table.FieldByName("ACTIVE").SetAsBoolean(i % 3 == 1);
        if (i % 4 == 0)
            table.FieldByName("NOTES").SetAsString(
                QStringLiteral("first line %1\nsecond line").arg(i));
        table.Post();
    }
    transaction.Commit();
}

// The visits table made with rows rows and open on its CODE tag, through the filter if any.
std::unique_ptr<TTable> OpenVisits(TDatabase &db, int rows, const QString &filter)
{
    CreateVisits(db, rows);
    auto table = std::make_unique<TTable>(&db);
    table->SetTableName(Visits);
    table->SetIndexName(QStringLiteral("CODE"));
    if (!filter.isEmpty()) {
        table->SetFilter(filter);
        table->SetFiltered(true);
    }
    table->Open();
    return table;
}

// A table of rows "Name i" with N = i for i from 0, filled many rows a statement, and
// its tag N on N.
void CreateNumbered(TDatabase &db, const QString &name, int rows)
{
    db.CreateTable(name, QStringLiteral("NAME,Char,20;N,Integer"));
    const TFieldDef nameDef{QStringLiteral("NAME"), TFieldKind::Char, 20};
    const TFieldDef numberDef{QStringLiteral("N"), TFieldKind::Integer};
    constexpr int PerStatement = 400;
    TTransaction transaction(db);
    for (int start = 0; start < rows; start += PerStatement) {
        QStringList marks;
        TSqlParams params;
        for (int i = start; i < qMin(rows, start + PerStatement); ++i) {
            marks << QStringLiteral("(?, ?)");
            params.append({QStringLiteral("Name %1").arg(i), nameDef});
            params.append({qint64(i), numberDef});
        }
        db.Driver().Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES %4")
                                .arg(TSqlDriver::QuoteIdentifier(name),
                                     TSqlDriver::QuoteIdentifier("NAME"),
                                     TSqlDriver::QuoteIdentifier("N"), marks.join(u',')),
                            params);
    }
    transaction.Commit();
    db.AddIndex(name, {QStringLiteral("N"), QStringLiteral("N"), false});
}

QString RowOf(qint64 recno, const QString &code)
{
    return QStringLiteral("%1:%2").arg(recno).arg(code);
}

// Each row as "record number:code", the cursor's walked from first to last.
QStringList CursorRows(TTable &table)
{
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next())
        rows << RowOf(table.RecNo(), table.FieldByName("CODE").AsString());
    return rows;
}

QStringList ModelRows(const TTableModel &model)
{
    const int code = int(model.Columns().indexOf("CODE"));
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << RowOf(model.RecnoOfRow(row), model.data(model.index(row, code)).toString());
    return rows;
}

int ColumnOf(const TTableModel &model, const QString &field)
{
    return int(model.Columns().indexOf(field));
}

QVariant Cell(const TTableModel &model, int row, const QString &field,
              int role = Qt::DisplayRole)
{
    return model.data(model.index(row, ColumnOf(model, field)), role);
}

// The structural signals a model sends: each write through the cursor must
// send one, never a reset.
struct TRowSignals
{
    explicit TRowSignals(const QAbstractItemModel &model)
        : Moved(&model, &QAbstractItemModel::rowsMoved),
          Inserted(&model, &QAbstractItemModel::rowsInserted),
          Removed(&model, &QAbstractItemModel::rowsRemoved),
          Reset(&model, &QAbstractItemModel::modelReset)
    {}
    void Clear()
    {
        Moved.clear();
        Inserted.clear();
        Removed.clear();
        Reset.clear();
    }
    QString Text() const
    {
        return QStringLiteral("%1 moved, %2 inserted, %3 removed, %4 reset")
            .arg(Moved.size())
            .arg(Inserted.size())
            .arg(Removed.size())
            .arg(Reset.size());
    }
    QSignalSpy Moved, Inserted, Removed, Reset;
};

} // namespace

class TTableModelTest : public QObject
{
    Q_OBJECT

private slots:
    void followsCursorUnderModelTester_data();
    void followsCursorUnderModelTester();
    void roles_data();
    void roles();
    void rowInEditAndInsert();
    void cursorAndGridRowTogether();
    void columnsAndTitles();
    void writeChangesOneRow_data();
    void writeChangesOneRow();
    void largeTableReadInWindows();
    void firstScreenReadAlone_data();
    void firstScreenReadAlone();
    void wholeTableCountedLater();
    void filteredOrderCountedLater();
    void rareFilterEstimatedThenCounted();
    void postsDuringCountKeepWalkedRows_data();
    void postsDuringCountKeepWalkedRows();
    void farPostPlacedByEstimate_data();
    void farPostPlacedByEstimate();
};

void TTableModelTest::followsCursorUnderModelTester_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("temporaryTag"); // an expression: the cursor's own tag TEMP
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QVariantList>("rangeStart");
    QTest::addColumn<QVariantList>("rangeEnd");

    const QString none;
    const QVariantList all;
    QTest::newRow("record order") << none << none << none << all << all;
    QTest::newRow("name tag with ties") << "NAME" << none << none << all << all;
    QTest::newRow("descending tag") << "AMOUNT" << none << none << all << all;
    QTest::newRow("descending tag range")
        << "AMOUNT" << none << none << QVariantList{"2.00"} << QVariantList{"-20.00"};
    QTest::newRow("code range") << "CODE" << none << none << QVariantList{"C0100"}
                                << QVariantList{"C0199"};
    QTest::newRow("filter") << "NAME" << none << "(QTY = 3) OR (ACTIVE = NULL)" << all << all;
    QTest::newRow("range and filter") << "CODE" << none << "QTY <> 2" << QVariantList{"C01"}
                                      << QVariantList{"C02"};
    QTest::newRow("temporary tag") << "TEMP" << "STR(QTY,3);CODE" << none << all << all;
    QTest::newRow("temporary tag, filtered")
        << "TEMP" << "UPPER(NAME);SEEN" << "SEEN <> NULL" << all << all;
}

// The model's rows stay the cursor's rows, in its order, through inserts, edits
// that move a row, deletes and a cancelled insert, with the model tester
// checking every signal on the way.
void TTableModelTest::followsCursorUnderModelTester()
{
    QFETCH(QString, tag);
    QFETCH(QString, temporaryTag);
    QFETCH(QString, filter);
    QFETCH(QVariantList, rangeStart);
    QFETCH(QVariantList, rangeEnd);

    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 300);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.Open();

    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    if (!temporaryTag.isEmpty())
        table.CreateTemporaryIndex({QStringLiteral("TEMP"), temporaryTag, false});
    table.SetIndexName(tag);
    if (!filter.isEmpty()) {
        table.SetFilter(filter);
        table.SetFiltered(true);
    }
    if (!rangeStart.isEmpty())
        table.SetRange(rangeStart, rangeEnd);
    const QStringList initial = CursorRows(table);
    QVERIFY(initial.size() > 10);
    QCOMPARE(ModelRows(model), initial);

    // A row that every configuration shows.
    table.Insert();
    table.FieldByName("CODE").SetAsString("C0150");
    table.FieldByName("NAME").SetAsString("Brand New");
    table.FieldByName("QTY").SetAsInteger(3);
    table.FieldByName("AMOUNT").SetAsDecimal(TDecimal(1, 2));
    table.FieldByName("SEEN").SetAsDate(QDate(2024, 6, 1));
    table.Post();
    const qint64 added = table.RecNo();
    QCOMPARE(ModelRows(model), CursorRows(table));
    QVERIFY(ModelRows(model).contains(RowOf(added, "C0150")));

    // An edit that changes every key moves the row.
    QVERIFY(table.GotoRecord(added));
    table.Edit();
    table.FieldByName("NAME").SetAsString("aaa first");
    table.FieldByName("CODE").SetAsString("C0101");
    table.FieldByName("AMOUNT").SetAsDecimal(TDecimal(-999999, 2));
    table.Post();
    QCOMPARE(ModelRows(model), CursorRows(table));

    table.First();
    table.MoveBy(3);
    const QString removed = RowOf(table.RecNo(), table.FieldByName("CODE").AsString());
    table.Delete();
    QCOMPARE(ModelRows(model), CursorRows(table));
    QVERIFY(!ModelRows(model).contains(removed));

    table.MoveBy(2);
    const int rows = model.rowCount();
    const int at = model.CurrentRow();
    QVERIFY(at >= 0);
    table.Insert();
    QCOMPARE(model.rowCount(), rows + 1);
    QCOMPARE(model.CurrentRow(), at);
    table.Cancel();
    QCOMPARE(model.CurrentRow(), at);
    QCOMPARE(ModelRows(model), CursorRows(table));

    table.CancelRange();
    table.SetFiltered(false);
    QCOMPARE(ModelRows(model), CursorRows(table));
}

void TTableModelTest::roles_data()
{
    QTest::addColumn<int>("visit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("display");
    QTest::addColumn<QVariant>("edit");
    QTest::addColumn<QVariant>("checkState");
    QTest::addColumn<bool>("rightAligned");

    const QVariant none;
    QTest::newRow("char") << 4 << "NAME" << QVariant("Zulu") << QVariant("Zulu") << none << false;
    QTest::newRow("numeric with its decimals")
        << 4 << "AMOUNT" << QVariant("-45.00") << QVariant::fromValue(TDecimal(-4500, 2)) << none
        << true;
    QTest::newRow("numeric empty") << 33 << "AMOUNT" << none << none << none << true;
    QTest::newRow("integer") << 4 << "QTY" << QVariant("4") << QVariant(qint64(4)) << none << true;
    QTest::newRow("integer zero is not empty")
        << 7 << "QTY" << QVariant("0") << QVariant(qint64(0)) << none << true;
    QTest::newRow("integer empty") << 30 << "QTY" << none << none << none << true;
    QTest::newRow("date") << 4 << "SEEN" << QVariant("01/05/2024")
                          << QVariant(QDate(2024, 1, 5)) << none << false;
    QTest::newRow("date empty") << 30 << "SEEN" << none << none << none << false;
    QTest::newRow("logical true")
        << 4 << "ACTIVE" << none << QVariant(true) << QVariant(int(Qt::Checked)) << false;
    QTest::newRow("logical false")
        << 5 << "ACTIVE" << none << QVariant(false) << QVariant(int(Qt::Unchecked)) << false;
    QTest::newRow("logical empty")
        << 30 << "ACTIVE" << none << none << QVariant(int(Qt::PartiallyChecked)) << false;
    QTest::newRow("memo first line") << 4 << "NOTES" << QVariant("first line 4")
                                     << QVariant("first line 4\nsecond line") << none << false;
    QTest::newRow("memo empty") << 5 << "NOTES" << none << none << none << false;
}

void TTableModelTest::roles()
{
    QFETCH(int, visit);
    QFETCH(QString, field);
    QFETCH(QVariant, display);
    QFETCH(QVariant, edit);
    QFETCH(QVariant, checkState);
    QFETCH(bool, rightAligned);

    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 40);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.SetIndexName("CODE");
    table.Open();
    TTableModel model(&table);

    const int row = visit - 1;
    QCOMPARE(Cell(model, row, "CODE"), QVariant(Code(visit)));
    QCOMPARE(Cell(model, row, field), display);
    QCOMPARE(Cell(model, row, field, Qt::EditRole), edit);
    QCOMPARE(Cell(model, row, field, Qt::CheckStateRole), checkState);
    const QVariant alignment = Cell(model, row, field, Qt::TextAlignmentRole);
    QCOMPARE(alignment.isValid() && (alignment.toInt() & Qt::AlignRight), rightAligned);
}

// The row of the record in edit or insert shows what the cursor holds before
// it is posted; a record being inserted is a row of its own at the cursor.
void TTableModelTest::rowInEditAndInsert()
{
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 30);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.SetIndexName("CODE");
    table.Open();
    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    table.MoveBy(9);
    QCOMPARE(model.CurrentRow(), 9);
    table.Edit();
    table.FieldByName("NAME").SetAsString("Edited");
    QCOMPARE(Cell(model, 9, "NAME"), QVariant("Edited"));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 9);
    table.Cancel();
    QCOMPARE(Cell(model, 9, "NAME"), QVariant(Names[10 % Names.size()]));

    table.Insert();
    QCOMPARE(model.rowCount(), 31);
    QCOMPARE(model.CurrentRow(), 9);
    QCOMPARE(model.RowOfRecno(0), 9);
    QCOMPARE(model.RecnoOfRow(9), 0);
    QCOMPARE(Cell(model, 9, "CODE"), QVariant());
    QCOMPARE(Cell(model, 10, "CODE"), QVariant(Code(10)));
    table.FieldByName("CODE").SetAsString("C0002A");
    table.FieldByName("ACTIVE").SetAsBoolean(true);
    QCOMPARE(Cell(model, 9, "CODE"), QVariant("C0002A"));
    QCOMPARE(Cell(model, 9, "ACTIVE", Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    table.Post();
    QCOMPARE(model.rowCount(), 31);
    QCOMPARE(model.CurrentRow(), 2);
    QCOMPARE(model.RecnoOfRow(2), table.RecNo());
    QCOMPARE(Cell(model, 2, "CODE"), QVariant("C0002A"));
    QCOMPARE(Cell(model, 10, "CODE"), QVariant(Code(10)));

    table.Insert();
    QCOMPARE(model.rowCount(), 32);
    table.Cancel();
    QCOMPARE(model.rowCount(), 31);
    QCOMPARE(model.CurrentRow(), 2);

    // Insert into an empty range: the new row is the only one.
    table.SetRange({"X"}, {"X"});
    QCOMPARE(model.rowCount(), 0);
    table.Insert();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.CurrentRow(), 0);
    table.FieldByName("CODE").SetAsString("X1");
    table.Post();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(Cell(model, 0, "CODE"), QVariant("X1"));
}

void TTableModelTest::cursorAndGridRowTogether()
{
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 250);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.SetIndexName("CODE");
    table.Open();
    TTableModel model(&table);

    QVERIFY(model.MoveCursorTo(120));
    QCOMPARE(table.FieldByName("CODE").AsString(), Code(121));
    QCOMPARE(model.CurrentRow(), 120);
    table.Next();
    QCOMPARE(model.CurrentRow(), 121);
    QCOMPARE(model.RowOfRecno(table.RecNo()), 121);
    QVERIFY(!model.MoveCursorTo(-1));
    QVERIFY(!model.MoveCursorTo(model.rowCount()));
    QCOMPARE(model.CurrentRow(), 121);

    // The cursor cannot leave a record in edit; staying on it is no move.
    table.Edit();
    QVERIFY(model.MoveCursorTo(121));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, model.MoveCursorTo(5));
    table.Cancel();

    // Another workstation changes a row the grid has read and removes another:
    // the cursor's own read of the first brings the grid up to date, and the
    // second cannot be reached.
    QCOMPARE(Cell(model, 5, "NAME"), QVariant(Names[6 % Names.size()]));
    auto other = fixture.Connect(QStringLiteral("TEST on WS2"));
    TTable second(other.get());
    second.SetTableName(Visits);
    second.SetIndexName("CODE");
    second.Open();
    QVERIFY(second.FindKey({Code(6)}));
    second.Edit();
    second.FieldByName("NAME").SetAsString("Changed elsewhere");
    second.Post();
    QVERIFY(second.FindKey({Code(8)}));
    second.Delete();
    second.Append();
    second.FieldByName("CODE").SetAsString("C9999");
    second.Post();

    QVERIFY(model.MoveCursorTo(5));
    QCOMPARE(Cell(model, 5, "NAME"), QVariant("Changed elsewhere"));
    QVERIFY(!model.MoveCursorTo(7));
    QCOMPARE(model.CurrentRow(), 5);

    model.Reload();
    QCOMPARE(model.rowCount(), 250);
    QCOMPARE(Cell(model, 7, "CODE"), QVariant(Code(9)));
    QCOMPARE(Cell(model, 249, "CODE"), QVariant("C9999"));
}

void TTableModelTest::columnsAndTitles()
{
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 20);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.AddCalcField({QStringLiteral("LABEL"), TFieldKind::Char, 30});

    // Columns named while the table is closed are looked up when it opens.
    TTableModel model(&table, {"NAME", "code", "MISSING"});
    QAbstractItemModelTester tester(&model);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 3);
    model.SetColumnTitle(0, QStringLiteral("Patient name"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Patient name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("code"));

    table.Open();
    QCOMPARE(model.rowCount(), 20);
    QCOMPARE(model.FieldIndexOfColumn(0), table.FieldIndex("NAME"));
    QCOMPARE(model.FieldIndexOfColumn(2), -1);
    QCOMPARE(model.data(model.index(0, 1)), QVariant(Code(1)));
    QCOMPARE(model.data(model.index(0, 2)), QVariant());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Patient name"));

    QVERIFY_THROWS_EXCEPTION(EDatabaseError, model.SetColumns({"CODE", "NOPE"}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, model.SetColumns({"LABEL"}));
    QCOMPARE(model.columnCount(), 3);

    model.SetColumns({});
    QCOMPARE(model.Columns(),
             QStringList({"CODE", "NAME", "AMOUNT", "QTY", "SEEN", "ACTIVE", "NOTES"}));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("CODE"));

    table.Close();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    table.Open();
    QCOMPARE(model.rowCount(), 20);
    QCOMPARE(model.columnCount(), 7);

    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TTableModel(&table, {"NOPE"}));
}

void TTableModelTest::writeChangesOneRow_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("filter");
    QTest::newRow("name tag with ties") << "NAME" << QString();
    QTest::newRow("descending tag") << "AMOUNT" << QString();
    QTest::newRow("record order, filtered") << QString() << "QTY <> 2";
}

// A post, delete or insert through the cursor moves, removes or adds exactly the
// row it wrote: every other row keeps its record and its order, and the model
// ends as the cursor's rows.
void TTableModelTest::writeChangesOneRow()
{
    QFETCH(QString, tag);
    QFETCH(QString, filter);

    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 300);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.SetIndexName(tag);
    if (!filter.isEmpty()) {
        table.SetFilter(filter);
        table.SetFiltered(true);
    }
    table.Open();
    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    TRowSignals signals_(model);

    QStringList before = ModelRows(model);
    QCOMPARE(before, CursorRows(table));

    // An edit that changes every key moves its row; the others stay.
    table.First();
    table.MoveBy(40);
    const qint64 moved = table.RecNo();
    const int from = model.CurrentRow();
    QCOMPARE(before.at(from), RowOf(moved, table.FieldByName("CODE").AsString()));
    signals_.Clear();
    table.Edit();
    table.FieldByName("NAME").SetAsString("Aardvark");
    table.FieldByName("AMOUNT").SetAsDecimal(TDecimal(-700000, 2));
    table.FieldByName("CODE").SetAsString("C0250X");
    table.Post();
    // In record order the row keeps its place.
    const int moves = tag.isEmpty() ? 0 : 1;
    QVERIFY2(signals_.Moved.size() == moves && signals_.Inserted.isEmpty()
                 && signals_.Removed.isEmpty() && signals_.Reset.isEmpty(),
             qPrintable(signals_.Text()));
    const int to = model.CurrentRow();
    QCOMPARE(to != from, moves == 1);
    QStringList expected = before;
    expected.removeAt(from);
    expected.insert(to, RowOf(moved, "C0250X"));
    QCOMPARE(ModelRows(model), expected);
    QCOMPARE(ModelRows(model), CursorRows(table));

    // An edit of a field outside the order only changes its row.
    before = ModelRows(model);
    QVERIFY(table.GotoRecord(moved));
    signals_.Clear();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    table.Edit();
    table.FieldByName("NOTES").SetAsString("seen again");
    table.Post();
    QVERIFY2(signals_.Moved.isEmpty() && signals_.Inserted.isEmpty() && signals_.Removed.isEmpty()
                 && signals_.Reset.isEmpty(),
             qPrintable(signals_.Text()));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(Cell(model, to, "NOTES"), QVariant("seen again"));
    QCOMPARE(ModelRows(model), before);

    // A delete removes its row.
    table.First();
    table.MoveBy(7);
    const int removedAt = model.CurrentRow();
    before = ModelRows(model);
    signals_.Clear();
    table.Delete();
    QVERIFY2(signals_.Removed.size() == 1 && signals_.Moved.isEmpty()
                 && signals_.Inserted.isEmpty() && signals_.Reset.isEmpty(),
             qPrintable(signals_.Text()));
    expected = before;
    expected.removeAt(removedAt);
    QCOMPARE(ModelRows(model), expected);
    QCOMPARE(ModelRows(model), CursorRows(table));

    // A posted insert adds its row where the order puts it (the row shown
    // while inserting goes when the insert ends).
    before = ModelRows(model);
    signals_.Clear();
    table.Insert();
    table.FieldByName("CODE").SetAsString("C0001A");
    table.FieldByName("NAME").SetAsString("Miller");
    table.FieldByName("QTY").SetAsInteger(5);
    table.FieldByName("AMOUNT").SetAsDecimal(TDecimal(333, 2));
    table.Post();
    QVERIFY2(signals_.Inserted.size() == 2 && signals_.Removed.size() == 1
                 && signals_.Moved.isEmpty() && signals_.Reset.isEmpty(),
             qPrintable(signals_.Text()));
    const int added = model.CurrentRow();
    QCOMPARE(model.RecnoOfRow(added), table.RecNo());
    expected = before;
    expected.insert(added, RowOf(table.RecNo(), "C0001A"));
    QCOMPARE(ModelRows(model), expected);
    QCOMPARE(ModelRows(model), CursorRows(table));

    // A row posted out of the filter leaves the model; one posted into it comes.
    if (!filter.isEmpty()) {
        before = ModelRows(model);
        table.First();
        table.MoveBy(3);
        const int leaving = model.CurrentRow();
        signals_.Clear();
        table.Edit();
        table.FieldByName("QTY").SetAsInteger(2);
        table.Post();
        QCOMPARE(signals_.Removed.size(), 1);
        QVERIFY(signals_.Reset.isEmpty());
        expected = before;
        expected.removeAt(leaving);
        QCOMPARE(ModelRows(model), expected);
        QCOMPARE(model.CurrentRow(), -1);
        QCOMPARE(ModelRows(model), CursorRows(table));
    }
}

// Over 100,000 rows the model counts the rows and reads windows of the order
// around what is asked for; a post, delete or insert far from the rows read
// moves, removes or adds one row, and the model still matches the cursor. The
// engine counts the rows it hands back: a model that read the whole order would
// show 100,000 of them.
void TTableModelTest::largeTableReadInWindows()
{
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    const QString big = QStringLiteral("bigvisits");
    constexpr int Rows = 100000;
    CreateNumbered(*db, big, Rows);
    TTable table(db.get());
    table.SetTableName(big);
    table.SetIndexName(QStringLiteral("N"));
    table.Open();

    const qint64 rowsBefore = db->Driver().RowsRead();
    auto rowsRead = [&] { return db->Driver().RowsRead() - rowsBefore; };
    // No statement reads the order without a limit.
    QStringList unbounded;
    db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
        if (sql.contains(QStringLiteral("ORDER BY")) && !sql.contains(QStringLiteral("LIMIT")))
            unbounded << sql;
    });
    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    TRowSignals signals_(model);
    // The rows below stand at their exact places only under an exact count: a whole
    // table's is counted while idle (wholeTableCountedLater).
    QVERIFY(!model.CountIsExact());
    model.FinishCount();
    QVERIFY(model.CountIsExact());
    QCOMPARE(model.rowCount(), Rows);
    QCOMPARE(model.data(model.index(0, 0)), QVariant("Name 0"));
    QCOMPARE(model.data(model.index(Rows - 1, 1)), QVariant(QString::number(Rows - 1)));
    QCOMPARE(model.data(model.index(Rows / 2, 0)),
             QVariant(QStringLiteral("Name %1").arg(Rows / 2)));
    table.Last();
    QCOMPARE(model.CurrentRow(), Rows - 1);
    QVERIFY(table.FindKey({Rows / 3}));
    QCOMPARE(model.CurrentRow(), Rows / 3);

    // The row moves from a third of the way to the top, far from the rows read.
    table.Edit();
    table.FieldByName("N").SetAsInteger(-1);
    table.Post();
    const qint64 moved = table.RecNo();
    QCOMPARE(model.rowCount(), Rows);
    QCOMPARE(model.CurrentRow(), 0);
    QCOMPARE(model.RecnoOfRow(0), moved);
    QCOMPARE(model.data(model.index(1, 1)), QVariant("0"));
    QCOMPARE(model.data(model.index(Rows / 3, 1)), QVariant(QString::number(Rows / 3 - 1)));
    QCOMPARE(model.data(model.index(Rows / 3 + 1, 1)), QVariant(QString::number(Rows / 3 + 1)));

    // A delete near the end, and an insert into the middle.
    QVERIFY(table.FindKey({Rows - 10}));
    table.Delete();
    QCOMPARE(model.rowCount(), Rows - 1);
    QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
    QCOMPARE(table.FieldByName("N").AsInteger(), Rows - 9);
    QCOMPARE(model.data(model.index(Rows - 11, 1)), QVariant(QString::number(Rows - 11)));
    QCOMPARE(model.data(model.index(Rows - 10, 1)), QVariant(QString::number(Rows - 9)));
    table.Insert();
    table.FieldByName("NAME").SetAsString("Inserted");
    table.FieldByName("N").SetAsInteger(Rows / 2);
    table.Post();
    QCOMPARE(model.rowCount(), Rows);
    // Far from the rows read, the new row shows at once at an estimated row, and
    // goes to its counted row while the program is idle.
    QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
    QVERIFY(!model.PlaceIsExact());
    QTRY_VERIFY_WITH_TIMEOUT(model.PlaceIsExact(), 20000);
    // After the row of equal key that is there already (record numbers break ties).
    QCOMPARE(model.CurrentRow(), Rows / 2 + 1);
    QCOMPARE(model.data(model.index(Rows / 2 + 1, 0)), QVariant("Inserted"));
    QCOMPARE(model.data(model.index(Rows / 2, 0)),
             QVariant(QStringLiteral("Name %1").arg(Rows / 2)));
    table.Next();
    QCOMPARE(model.CurrentRow(), Rows / 2 + 2);
    QCOMPARE(model.data(model.index(Rows / 2 + 2, 1)), QVariant(QString::number(Rows / 2 + 1)));
    QVERIFY2(signals_.Reset.isEmpty(), qPrintable(signals_.Text()));
    QVERIFY2(rowsRead() < Rows / 20, qPrintable(QStringLiteral("%1 rows read").arg(rowsRead())));

    // A new order reloads: the count and a window, not the whole order.
    const qint64 beforeOrder = rowsRead();
    table.SetIndexName(QString());
    QVERIFY(!model.CountIsExact());
    model.FinishCount();
    QCOMPARE(model.rowCount(), Rows);
    QCOMPARE(model.CurrentRow(), model.RowOfRecno(table.RecNo()));
    QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
    QCOMPARE(signals_.Reset.size(), 1);
    QVERIFY2(rowsRead() - beforeOrder < 1000,
             qPrintable(QStringLiteral("%1 rows read").arg(rowsRead() - beforeOrder)));

    // A range set while the cursor stands deep in the order: the grid counts the range
    // once and finds the cursor in its first window; it never places the cursor among
    // the rows of the old order, which cost a count of all the rows in between.
    table.SetIndexName(QStringLiteral("N"));
    QVERIFY(table.FindKey({Rows / 2}));
    QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
    // As a grid keeps its selection on the cursor's record.
    QObject::connect(&table, &TTable::RecordChanged, &model, [&] { model.CurrentRow(); });
    QStringList counts;
    db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
        if (sql.contains(QStringLiteral("count(")))
            counts << sql;
    });
    table.SetRange({Rows / 4}, {Rows - 1});
    QCOMPARE(model.CurrentRow(), 0);
    QCOMPARE(model.RecnoOfRow(0), table.RecNo());
    QVERIFY2(counts.size() == 1, qPrintable(counts.join(u'\n')));
    db->Driver().SetStatementTrace({});
    model.FinishCount();
    QCOMPARE(model.rowCount(), table.RecordCount());
    QCOMPARE(model.RecnoOfRow(0), table.RecNo());
    QVERIFY2(unbounded.isEmpty(), qPrintable(unbounded.join(u'\n')));
}

void TTableModelTest::firstScreenReadAlone_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QVariantList>("range");
    QTest::newRow("whole table") << QString() << QVariantList();
    QTest::newRow("range of a hundred rows") << QString() << QVariantList{"C01"};
    QTest::newRow("filter, one row in 21") << "QTY = 3 AND ACTIVE = TRUE" << QVariantList();
    QTest::newRow("range and filter") << "QTY <> 2" << QVariantList{"C01"};
}

// A new order shows from a screen of rows read (through a filter that passes few rows, each
// row read walks many): the rows past it are read as the view asks for them, and an order a
// few screens long is still counted at once.
void TTableModelTest::firstScreenReadAlone()
{
    QFETCH(QString, filter);
    QFETCH(QVariantList, range);
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    const auto owned = OpenVisits(*db, 2100, filter);
    TTable &table = *owned;
    if (!range.isEmpty())
        table.SetRange(range, range);
    const QStringList rows = CursorRows(table);
    QVERIFY(rows.size() > 60);
    table.First();

    const qint64 before = db->Driver().RowsRead();
    TTableModel model(&table);
    // A screen's keys and one more, and the rows of the count's statements.
    const qint64 read = db->Driver().RowsRead() - before;
    QVERIFY2(read <= 33, qPrintable(QStringLiteral("%1 rows read").arg(read)));
    QVERIFY(model.CountIsExact());
    QCOMPARE(model.rowCount(), int(rows.size()));
    QAbstractItemModelTester tester(&model);
    QCOMPARE(ModelRows(model), rows);
}

// A long table or range shows its first screen without counting every row: the table's
// highest record number stands for the count until the rows have been counted while idle;
// rows past the real end then go, and the last rows are the order's last.
void TTableModelTest::wholeTableCountedLater()
{
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    const QString name = QStringLiteral("numbered");
    constexpr int Rows = 26000;
    CreateNumbered(*db, name, Rows);
    // Every tenth row gone, none of them the last: 23,400 rows, numbered up to 26,000.
    db->Driver().Execute(QStringLiteral("DELETE FROM %1 WHERE %2 % 10 = 3")
                             .arg(TSqlDriver::QuoteIdentifier(name),
                                  TSqlDriver::QuoteIdentifier("N")));
    constexpr int Left = Rows - Rows / 10;
    TTable table(db.get());
    table.SetTableName(name);
    table.SetIndexName(QStringLiteral("N"));
    table.Open();

    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    TRowSignals signals_(model);
    QVERIFY(!model.CountIsExact());
    QCOMPARE(model.rowCount(), Rows);
    QCOMPARE(model.data(model.index(0, 1)), QVariant("0"));
    QCOMPARE(model.data(model.index(3, 1)), QVariant("4"));
    QTRY_VERIFY_WITH_TIMEOUT(model.CountIsExact(), 20000);
    QCOMPARE(model.rowCount(), Left);
    QCOMPARE(signals_.Removed.size(), 1);
    QVERIFY2(signals_.Reset.isEmpty(), qPrintable(signals_.Text()));
    QCOMPARE(model.data(model.index(Left - 1, 1)), QVariant(QString::number(Rows - 1)));
    table.Last();
    QCOMPARE(model.CurrentRow(), Left - 1);

    // A long range is bounded and counted while idle the same way, with its rows at their
    // places all along; a short one is counted at once.
    table.SetRange({1000}, {24999});
    constexpr int InRange = 24000 - 2400;
    QVERIFY(!model.CountIsExact());
    QVERIFY(model.rowCount() >= InRange);
    QCOMPARE(model.data(model.index(0, 1)), QVariant("1000"));
    QCOMPARE(model.data(model.index(3, 1)), QVariant("1004"));
    signals_.Clear();
    QTRY_VERIFY_WITH_TIMEOUT(model.CountIsExact(), 20000);
    QCOMPARE(model.rowCount(), InRange);
    QCOMPARE(signals_.Removed.size(), 1);
    QCOMPARE(model.data(model.index(InRange - 1, 1)), QVariant("24999"));
    QVERIFY2(signals_.Reset.isEmpty(), qPrintable(signals_.Text()));
    table.Last();
    QCOMPARE(model.CurrentRow(), InRange - 1);
    table.SetRange({1000}, {1999});
    QVERIFY(model.CountIsExact());
    QCOMPARE(model.rowCount(), 900);
}

// A long filtered order shows at once with an upper bound of its rows and is
// counted exactly while idle: the rows and positions are right all along, the
// rows past the real end go when the count is through, and a write or a new
// order during the count leaves it exact.
void TTableModelTest::filteredOrderCountedLater()
{
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    constexpr int Rows = 9000;
    CreateVisits(*db, Rows);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.SetIndexName(QStringLiteral("CODE"));
    table.SetFilter(QStringLiteral("QTY <> 2")); // every seventh row goes
    table.SetFiltered(true);
    table.Open();
    const QStringList rows = CursorRows(table);
    QVERIFY(rows.size() > 5000 && rows.size() < Rows);
    table.First();

    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    TRowSignals signals_(model);
    QVERIFY(!model.CountIsExact());
    QVERIFY(model.rowCount() >= rows.size());
    const int code = ColumnOf(model, "CODE");
    const auto rowText = [&](int row) {
        return RowOf(model.RecnoOfRow(row), model.data(model.index(row, code)).toString());
    };
    QCOMPARE(rowText(0), rows.first());
    QCOMPARE(rowText(4321), rows.at(4321));
    // A record far down the order shows at once among its neighbours at an
    // estimated row; reading a row elsewhere counts its place first, while the
    // count of the rows is still under way.
    QVERIFY(table.FindKey({QStringLiteral("C8001")}));
    const int far = int(rows.indexOf(RowOf(table.RecNo(), QStringLiteral("C8001"))));
    QCOMPARE(rowText(model.CurrentRow()), rows.at(far));
    QCOMPARE(rowText(model.CurrentRow() - 1), rows.at(far - 1));
    QCOMPARE(rowText(model.CurrentRow() + 1), rows.at(far + 1));
    QVERIFY(!model.PlaceIsExact());
    QCOMPARE(rowText(10), rows.at(10));
    QVERIFY(model.PlaceIsExact());
    QVERIFY(!model.CountIsExact());
    QCOMPARE(model.CurrentRow(), far);

    // A post during the count: the count goes on and ends with the row.
    table.Append();
    table.FieldByName("CODE").SetAsString("C9999");
    table.FieldByName("QTY").SetAsInteger(1);
    table.Post();
    QVERIFY(!model.CountIsExact());
    signals_.Clear();
    QTRY_VERIFY_WITH_TIMEOUT(model.CountIsExact(), 20000);
    const QStringList after = CursorRows(table);
    QCOMPARE(after.size(), rows.size() + 1);
    QCOMPARE(model.rowCount(), int(after.size()));
    QCOMPARE(rowText(model.rowCount() - 1), after.last());
    QCOMPARE(rowText(5000), after.at(5000));
    QVERIFY2(signals_.Reset.isEmpty(), qPrintable(signals_.Text()));
    QCOMPARE(signals_.Removed.size(), 1); // the rows past the end, at once

    // A range with the filter is bounded by its keys; finished at once on demand.
    table.SetRange({QStringLiteral("C1")}, {QStringLiteral("C6")});
    QVERIFY(!model.CountIsExact());
    const QStringList ranged = CursorRows(table);
    QVERIFY(model.rowCount() >= ranged.size());
    QVERIFY(model.rowCount() < Rows);
    model.FinishCount();
    QVERIFY(model.CountIsExact());
    QCOMPARE(ModelRows(model), ranged);

    // A short filtered order is counted exactly at once.
    table.SetRange({QStringLiteral("C01")}, {QStringLiteral("C02")});
    QVERIFY(model.CountIsExact());
    QCOMPARE(ModelRows(model), CursorRows(table));

    // A row far down deleted, and one put first, while the count is under way.
    table.CancelRange();
    QVERIFY(!model.CountIsExact());
    QVERIFY(table.FindKey({Code(4322)}));
    table.Delete();
    table.Append();
    table.FieldByName("CODE").SetAsString("A1");
    table.FieldByName("QTY").SetAsInteger(1);
    table.Post();
    QCOMPARE(rowText(model.CurrentRow()), RowOf(table.RecNo(), QStringLiteral("A1")));
    model.FinishCount();
    QVERIFY(model.CountIsExact());
    QCOMPARE(ModelRows(model), CursorRows(table));
}

// A filter no index serves, passing a few hundred rows of a large table: the grid shows at
// once with an estimate from a sample of the rows (the table is not read through to count
// them), and its walk counts them exactly afterwards.
void TTableModelTest::rareFilterEstimatedThenCounted()
{
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 21000);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.SetIndexName(QStringLiteral("CODE"));
    table.SetFilter(QStringLiteral("QTY = 3 AND ACTIVE = TRUE")); // one row in 21
    table.SetFiltered(true);
    table.Open();
    const QStringList rows = CursorRows(table);
    QCOMPARE(rows.size(), 900);
    bool exact = true;
    const int quick = table.QuickRecordCount(exact);
    QVERIFY(!exact);
    QVERIFY2(quick >= 500 && quick <= 2000, qPrintable(QString::number(quick)));
    table.First();

    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    QVERIFY(!model.CountIsExact());
    QTRY_VERIFY_WITH_TIMEOUT(model.CountIsExact(), 20000);
    QCOMPARE(model.rowCount(), int(rows.size()));
    QCOMPARE(ModelRows(model), rows);

    // A few rows are counted exactly at once, as before.
    table.SetRange({QStringLiteral("C01")}, {QStringLiteral("C02")});
    bool rangeExact = false;
    QCOMPARE(table.QuickRecordCount(rangeExact), int(CursorRows(table).size()));
    QVERIFY(rangeExact);
}

void TTableModelTest::postsDuringCountKeepWalkedRows_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("no filter") << QString();
    QTest::newRow("most rows pass") << QStringLiteral("QTY <> 2");
    QTest::newRow("one row in 21 passes, no index") << QStringLiteral("QTY = 3 AND ACTIVE = TRUE");
}

// Rows inserted, removed and moved on both sides of where a count has walked to: the count
// goes on from there, one row up or down, and ends with every row, however few pass the
// filter in each slice.
void TTableModelTest::postsDuringCountKeepWalkedRows()
{
    QFETCH(QString, filter);
    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    const auto owned = OpenVisits(*db, 21000, filter);
    TTable &table = *owned;
    table.First();
    TTableModel model(&table);
    QAbstractItemModelTester tester(&model);
    QVERIFY(!model.CountIsExact());
    QVERIFY(model.CountNextSlice());
    QVERIFY(model.CountNextSlice());

    const auto append = [&](const QString &code) {
        table.Append();
        table.FieldByName("CODE").SetAsString(code);
        table.FieldByName("QTY").SetAsInteger(3);
        table.FieldByName("ACTIVE").SetAsBoolean(true);
        table.Post();
    };
    append(QStringLiteral("A0001")); // before the rows walked
    append(QStringLiteral("D0001")); // past them
    QVERIFY(table.FindKey({Code(31)})); // walked, passes every filter
    table.Delete();
    QVERIFY(table.FindKey({QStringLiteral("A0001")}));
    table.Edit();
    table.FieldByName("CODE").SetAsString("Z0001"); // from the walked rows past them
    table.Post();
    QVERIFY(!model.CountIsExact());

    // Two slices are left, as before the posts: the walk did not start again.
    int left = 0;
    while (model.CountNextSlice())
        ++left;
    QCOMPARE(left, 2);
    QVERIFY(model.CountIsExact());
    QCOMPARE(ModelRows(model), CursorRows(table));
}

void TTableModelTest::farPostPlacedByEstimate_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("filter");
    QTest::newRow("name tag with ties") << "NAME" << QString();
    QTest::newRow("descending tag") << "AMOUNT" << QString();
    QTest::newRow("code tag, filtered") << "CODE" << "QTY <> 2";
}

// A post that moves its row far from the rows read places it by an estimate at
// once, without counting the rows in between: the cursor's row and its
// neighbours are right at once, the model agrees with the cursor whenever it is
// read whole, and the idle count puts the rows at their exact places with one
// move the model tester checks.
void TTableModelTest::farPostPlacedByEstimate()
{
    QFETCH(QString, tag);
    QFETCH(QString, filter);

    TEngineFixture fixture;
    QUIL_REQUIRE_ENGINE(fixture);
    auto db = fixture.Connect();
    CreateVisits(*db, 3000);
    TTable table(db.get());
    table.SetTableName(Visits);
    table.SetIndexName(tag);
    if (!filter.isEmpty()) {
        table.SetFilter(filter);
        table.SetFiltered(true);
    }
    table.Open();
    TTableModel model(&table);
    std::optional<QAbstractItemModelTester> tester(std::in_place, &model);
    TRowSignals signals_(model);
    model.FinishCount();
    QStringList counts;
    QStringList statements;
    db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
        statements << sql;
        if (sql.contains(QStringLiteral("count(")))
            counts << sql;
    });
    // Every key of the record goes to the middle of its order.
    const auto moveToMiddle = [&](const QString &code) {
        table.Edit();
        table.FieldByName("NAME").SetAsString("Miller");
        table.FieldByName("AMOUNT").SetAsDecimal(TDecimal(150000, 2));
        table.FieldByName("CODE").SetAsString(code);
        table.FieldByName("QTY").SetAsInteger(1);
        table.Post();
    };

    table.First();
    table.MoveBy(40);
    QCOMPARE(model.CurrentRow(), 40);
    const qint64 moved = table.RecNo();
    moveToMiddle("C1500A");
    // The posted record's row and its values cost the grid no read of its neighbours: at
    // most the order's end entries, which the model's first estimate reads once.
    statements.clear();
    const int row = model.CurrentRow();
    QCOMPARE(Cell(model, row, "CODE"), QVariant(QStringLiteral("C1500A")));
    QVERIFY2(statements.size() <= 2, qPrintable(statements.join(u'\n')));
    for (const QString &sql : std::as_const(statements))
        QVERIFY2(sql.endsWith(QStringLiteral(" LIMIT 1")), qPrintable(sql));
    QCOMPARE(model.RecnoOfRow(row), moved);
    QVERIFY(!model.PlaceIsExact());
    QVERIFY2(counts.isEmpty(), qPrintable(counts.join(u'\n')));
    // The keys move along the rows placed: each shows the cursor's record.
    for (const int step : {-1, -1, 3, 1}) {
        table.MoveBy(step);
        QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
        QCOMPARE(Cell(model, model.CurrentRow(), "CODE"),
                 QVariant(table.FieldByName("CODE").AsString()));
    }
    QCOMPARE(model.CurrentRow(), row + 2);
    QVERIFY(!model.PlaceIsExact());
    // A view showing the rows well past the neighbours placed with the record reads them
    // onto the placed run, still without a count.
    constexpr int Reach = 90;
    const int code = ColumnOf(model, "CODE");
    QStringList screen;
    for (int r = row - Reach; r <= row + Reach; ++r)
        screen << RowOf(model.RecnoOfRow(r), model.data(model.index(r, code)).toString());
    QVERIFY(!model.PlaceIsExact());
    QVERIFY2(counts.isEmpty(), qPrintable(counts.join(u'\n')));

    // Idle, the place is counted and the rows move to it together.
    signals_.Clear();
    QTRY_VERIFY_WITH_TIMEOUT(model.PlaceIsExact(), 20000);
    QVERIFY2(signals_.Moved.size() <= 1 && signals_.Reset.isEmpty(), qPrintable(signals_.Text()));
    const int placed = model.RowOfRecno(moved);
    QCOMPARE(model.CurrentRow(), placed + 2);
    const QStringList rows = CursorRows(table);
    QCOMPARE(rows.indexOf(RowOf(moved, "C1500A")), placed);
    QCOMPARE(screen, rows.mid(placed - Reach, 2 * Reach + 1));
    QCOMPARE(ModelRows(model), rows);

    // Read whole before the count has run, the model is the cursor's rows; so
    // it is after an edit and a delete among rows placed by an estimate (the
    // model tester would read the whole model on the edit's change).
    tester.reset();
    model.Reload();
    model.FinishCount();
    signals_.Clear();
    table.First();
    table.MoveBy(60);
    QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
    moveToMiddle("C1700A");
    QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
    QVERIFY(!model.PlaceIsExact());
    table.MoveBy(-1);
    table.Edit();
    table.FieldByName("NOTES").SetAsString("placed");
    table.Post();
    QCOMPARE(Cell(model, model.CurrentRow(), "NOTES"), QVariant("placed"));
    table.MoveBy(-1);
    table.Delete();
    QVERIFY(!model.PlaceIsExact());
    QCOMPARE(model.RecnoOfRow(model.CurrentRow()), table.RecNo());
    QCOMPARE(ModelRows(model), CursorRows(table));
    QVERIFY(model.PlaceIsExact());
    QVERIFY2(signals_.Reset.isEmpty(), qPrintable(signals_.Text()));
    db->Driver().SetStatementTrace({});
}

QTEST_GUILESS_MAIN(TTableModelTest)
#include "tst_tablemodel.moc"
