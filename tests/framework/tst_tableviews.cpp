/*
 * Runs Qt tests of three view helpers: refreshing open windows after another cursor has written,
 * pausing and resuming a window's data sources, and filling a combo box with a table's field
 * names. Each test gets a new temporary database holding one codes row, and a shown main window
 * whose MDI area is registered globally. The code windows put a table cursor, a grid model and a
 * bound edit together, so row counts, reset signals and edit text show what reached the view.
 */
#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/mainwindowservices.h"
#include "framework/mdichildform.h"
#include "framework/tableviews.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

const QString Codes = QStringLiteral("data10.adt");

// A working window with its own cursor on the codes table, a grid model and a bound edit.
class TCodeWindow : public TMdiChildForm
{
public:
    // The table is opened before the model and the binder are attached, so both start on an open
    // cursor.
    explicit TCodeWindow(TDatabase *database)
    {
        setMinimumSize(400, 300);
        Table = new TTable(database, this);
        Table->SetTableName(Codes);
        Table->SetIndexName(QStringLiteral("CODE"));
        Table->Open();
        Model = new TTableModel(Table, this);
        Binder = new TFieldBinder(Table, this);
        EditCode = new QLineEdit(this);
        Binder->Bind(EditCode, QStringLiteral("CODE"));
    }

    TTable *Table;
    TTableModel *Model;
    TFieldBinder *Binder;
    QLineEdit *EditCode;
};

// Appends and posts one row through the given cursor; views on other cursors see it only after a
// refresh.
void AddCode(TTable &table, const QString &code)
{
    table.Append();
    table.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    table.Post();
}

} // namespace

class TstTableViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refreshReachesWindowsInUseOnly();
    void disabledDataSourcesCatchUpWhenEnabled();
    void fillFieldList_data();
    void fillFieldList();
    void fillFieldListOfATableThatCannotOpen();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<QMainWindow> m_main;
    // Not owned here: its parent is the central widget, so it is deleted together with m_main.
    QMdiArea *m_area = nullptr;
};

void TstTableViews::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    TConnectionParams params;
    params.DataRoot = m_folder->path();
    m_db = std::make_unique<TDatabase>(params);
    m_db->CreateTable(Codes, QStringLiteral("CODE,Char,8;DESC,Char,30;FEE,Numeric,10,2"),
                      {{QStringLiteral("CODE"), QStringLiteral("CODE")}});
    TTable table(m_db.get());
    table.SetTableName(Codes);
    table.Open();
    AddCode(table, QStringLiteral("99201"));

    m_main = std::make_unique<QMainWindow>();
    auto *central = new QWidget(m_main.get());
    auto *layout = new QVBoxLayout(central);
    auto *panel = new QWidget(central);
    panel->setFixedHeight(40);
    m_area = new QMdiArea(central);
    layout->addWidget(panel);
    layout->addWidget(m_area);
    m_main->setCentralWidget(central);
    m_main->resize(1000, 800);
    m_main->show();
    TMainWindowServices services;
    services.MainWindow = m_main.get();
    services.MdiArea = m_area;
    services.ToolbarPanel = panel;
    SetMainWindowServices(services);
}

void TstTableViews::cleanup()
{
    // Order matters: the global services are cleared before their widgets die, the windows go
    // before the database their tables use, and the folder goes after the database stored in it.
    SetMainWindowServices({});
    m_main.reset();
    m_db.reset();
    m_folder.reset();
}

void TstTableViews::refreshReachesWindowsInUseOnly()
{
    auto *inUse = new TCodeWindow(m_db.get());
    auto *parked = new TCodeWindow(m_db.get());
    auto *editing = new TCodeWindow(m_db.get());
    for (TCodeWindow *window : {inUse, parked, editing}) {
        AddMDIChild(window);
        ShowMDIChild(window);
    }
    // Closing must leave the form object alive, because its model is read again below.
    parked->close();
    // An uncommitted edit has to keep this window out of the refresh.
    editing->Table->Edit();

    // Another workstation's cursor adds a code.
    TTable other(m_db.get());
    other.SetTableName(Codes);
    other.Open();
    AddCode(other, QStringLiteral("99202"));

    RefreshTableViews(QStringLiteral("DATA10.ADT")); // the name must match exactly
    QCOMPARE(inUse->Model->rowCount(), 1);

    RefreshTableViews(Codes);
    QCOMPARE(inUse->Model->rowCount(), 2);
    QCOMPARE(parked->Model->rowCount(), 1);
    // Still one row and still in Edit state: a refresh must not disturb a row the user is
    // changing.
    QCOMPARE(editing->Model->rowCount(), 1);
    QCOMPARE(editing->Table->State(), TDataSetState::Edit);
}

void TstTableViews::disabledDataSourcesCatchUpWhenEnabled()
{
    TCodeWindow window(m_db.get());
    QSignalSpy resets(window.Model, &QAbstractItemModel::modelReset);

    SetDataSourcesEnabled(&window, false);
    // Adds 99202 to 99205, which makes five rows with the 99201 from init().
    for (int i = 2; i <= 5; ++i)
        AddCode(*window.Table, QStringLiteral("9920%1").arg(i));
    // Back to the first row, so the bound edit must show 99201 once the sources are enabled.
    window.Table->First();
    QCOMPARE(resets.count(), 0);

    SetDataSourcesEnabled(&window, true);
    // Four appends and a cursor move collapse into a single reset.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(window.Model->rowCount(), 5);
    QCOMPARE(window.EditCode->text(), QStringLiteral("99201"));

    // Enabling what is already enabled must not reset the model again.
    SetDataSourcesEnabled(&window, true);
    QCOMPARE(resets.count(), 1);
}

void TstTableViews::fillFieldList_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("selected");
    // The fields are listed as CODE, DESC, FEE, so lower-case "fee" must match without regard to
    // case and select index 2.
    QTest::newRow("closed table, field given") << false << "fee" << 2;
    QTest::newRow("open table, no field") << true << "" << 0;
}

void TstTableViews::fillFieldList()
{
    QFETCH(bool, open);
    QFETCH(QString, field);
    QFETCH(int, selected);
    TTable table(m_db.get());
    table.SetTableName(Codes);
    if (open)
        table.Open();
    QString asked;
    const TReportTableResolver resolve = [&](const QString &word) -> TTable * {
        asked = word;
        return word == QLatin1String("CODE") ? &table : nullptr;
    };
    QComboBox list;
    // The editable state and the left-over item show that a successful fill replaces both.
    list.setEditable(true);
    list.addItem(QStringLiteral("left over"));

    FillFieldList(&list, QStringLiteral("CODE"), field, resolve);

    QCOMPARE(asked, QStringLiteral("CODE"));
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.itemText(0), QStringLiteral("CODE"));
    QCOMPARE(list.itemText(2), QStringLiteral("FEE"));
    QCOMPARE(list.currentIndex(), selected);
    QVERIFY(!list.isEditable());
    // A table that was closed before the fill must be closed again afterwards.
    QCOMPARE(table.Active(), open);

    // The resolver returns null for this word, which must leave the list empty.
    FillFieldList(&list, QStringLiteral("NOTHING"), field, resolve);
    QCOMPARE(list.count(), 0);
}

void TstTableViews::fillFieldListOfATableThatCannotOpen()
{
    TTable missing(m_db.get());
    missing.SetTableName(QStringLiteral("data99.adt"));
    QComboBox list;
    list.addItem(QStringLiteral("left over"));

    FillFieldList(&list, QStringLiteral("X"), QString(),
                  [&](const QString &) { return &missing; });

    QCOMPARE(list.count(), 0);
    // A combo box starts out not editable, so the failed open itself switched this on, and a field
    // name can still be typed.
    QVERIFY(list.isEditable());
}

QTEST_MAIN(TstTableViews)
#include "tst_tableviews.moc"
