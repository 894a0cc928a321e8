/*
 * Shows a real grid over a small table built on disk and checks what comes out: sampled pixels,
 * cell texts and column widths. init() builds a chain of folder, database, table, model and grid
 * for each run of a test, each object resting on the one before, and cleanup() takes the chain
 * down backwards. The tests set global options such as GridAltColorOn and then grab the viewport,
 * so the painter meets the new values. The default form is made once for the whole run.
 */
#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/defaultform.h"
#include "framework/formglobals.h"
#include "framework/gridpainter.h"
#include "framework/moneytext.h"

#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

const QString Items = QStringLiteral("items");
// More rows than a grid 300 pixels high can show, because the scroll tests need a vertical scroll
// bar that can move to 1.
constexpr int Rows = 40;
// Given to the default form's scroll bar in initTestCase(), so that the expected widths do not
// hang on the desktop style.
constexpr int TestScrollBarWidth = 17;

// The region of the grid's rows painted since the last Clear().
class TPaintRecorder : public QObject
{
public:
    // The filter sits on the viewport because an item view paints its cells there and not on its
    // own widget. Qt drops a filter object that is destroyed, so a recorder may die before the
    // grid.
    explicit TPaintRecorder(QWidget *viewport) { viewport->installEventFilter(this); }
    const QRegion &Painted() const { return m_painted; }
    void Clear() { m_painted = QRegion(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Regions are added up, since one scroll may be painted in several events.
        if (event->type() == QEvent::Paint)
            m_painted += static_cast<QPaintEvent *>(event)->region();
        // False passes the event on, so the viewport still paints itself while it is being
        // watched.
        return false;
    }

private:
    QRegion m_painted;
};

} // namespace

class TstGridPainter : public QObject
{
    Q_OBJECT

private:
    // Declared in the order of dependence, so even the implicit destruction runs from the grid
    // back to the folder.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTable> m_table;
    std::unique_ptr<TTableModel> m_model;
    std::unique_ptr<TDBGrid> m_grid;

    // The colour of a screen row of the grid, away from its text and lines.
    QColor ScreenRowColor(int screenRow)
    {
        // grab() renders the widget afresh, so the image shows the options as they stand now,
        // whatever paint events are pending.
        const QImage image = m_grid->viewport()->grab().toImage();
        const int height = m_grid->rowHeight(0);
        // Four pixels inside the right edge of the first column, which the short left-aligned
        // codes do not reach.
        const int x = m_grid->columnWidth(0) - 4;
        // The middle of the row, counted from the top of the viewport and not from the table's
        // first record. With rows 30 pixels high, screen row 1 is sampled at y = 45. The rows must
        // all be as high as row 0.
        return image.pixelColor(x, screenRow * height + height / 2);
    }

private slots:
    void initTestCase()
    {
        // Made before any grid, because the column sizing takes the scroll bar's width from this
        // form.
        DefaultForm = new TDefaultForm;
        DefaultForm->ScrollBar1->resize(TestScrollBarWidth, 100);
    }

    void cleanupTestCase()
    {
        delete DefaultForm;
        // The pointer is global, so it is cleared and not left pointing at the deleted form.
        DefaultForm = nullptr;
        ResetFormValues();
    }

    void init()
    {
        // The tests leave their options set when they end; this keeps one test's choice from
        // reaching the next.
        ResetFormValues();
        m_folder = std::make_unique<QTemporaryDir>();
        TConnectionParams params;
        params.DataRoot = m_folder->path();
        m_db = std::make_unique<TDatabase>(params);
        m_db->CreateTable(Items, QStringLiteral("CODE,Char,8;AMOUNT,Numeric,10,2;QTY,Integer"),
                          {{QStringLiteral("CODE"), QStringLiteral("CODE")}});
        m_table = std::make_unique<TTable>(m_db.get());
        m_table->SetTableName(Items);
        // The codes are padded with zeros, so text order equals the order of entry: C0002 comes
        // before C0010. Model row n therefore holds record n + 1, which the expected texts count
        // on.
        m_table->SetIndexName(QStringLiteral("CODE"));
        m_table->Open();
        // Hundredths, repeated in turn: 123450 becomes 1234.50 in model rows 0, 4, 8 and so on.
        const QList<qint64> amounts{123450, -1200, 0, 725};
        for (int i = 1; i <= Rows; ++i) {
            m_table->Append();
            m_table->FieldByName("CODE").SetAsString(QStringLiteral("C%1").arg(i, 4, 10,
                                                                              QChar(u'0')));
            // The third record keeps both number fields empty. It would have had the zero amount,
            // so the first real zero is in record 7, model row 6.
            if (i != 3) {
                m_table->FieldByName("AMOUNT").SetAsDecimal(TDecimal(amounts[(i - 1) % 4], 2));
                m_table->FieldByName("QTY").SetAsInteger(i);
            }
            m_table->Post();
        }
        m_model = std::make_unique<TTableModel>(m_table.get());
        m_grid = std::make_unique<TDBGrid>();
        m_grid->setModel(m_model.get());
        m_grid->SetColumnCurrency(1, true);
        // No current cell, so that no row shows the selection colours.
        m_grid->setFocusPolicy(Qt::NoFocus);
        // The widths expected in sizeGridColumns_data() are worked out from these 400 pixels.
        m_grid->resize(400, 300);
        m_grid->show();
        // Row heights, scroll bars and viewport size are settled only once the window is laid out
        // and on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        // clear() drops the current cell along with the selection.
        m_grid->selectionModel()->clear();
    }

    void cleanup()
    {
        // Each object holds a pointer to the one below it, so the top goes first. The folder goes
        // last, when the database that keeps its files there is gone.
        m_grid.reset();
        m_model.reset();
        m_table.reset();
        m_db.reset();
        m_folder.reset();
    }

    // Zero and negative stored values both fall back to the light blue. A chosen colour is stored
    // with red in the lowest byte: 0x00CCDDEE gives red EE, green DD, blue CC. Switched off, the
    // second row stays white although a colour is stored.
    void alternateRowColours_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QColor>("second");
        const QColor lightBlue(0xE0, 0xF0, 0xFF);
        QTest::newRow("on, no colour chosen") << true << 0 << lightBlue;
        QTest::newRow("on, a negative colour") << true << -5 << lightBlue;
        QTest::newRow("on, a colour chosen") << true << 0x00CCDDEE << QColor(0xEE, 0xDD, 0xCC);
        QTest::newRow("off") << false << 0x00CCDDEE << QColor(Qt::white);
    }

    void alternateRowColours()
    {
        QFETCH(bool, on);
        QFETCH(int, stored);
        QFETCH(QColor, second);
        GridAltColorOn = on;
        GridAltColor = stored;
        const QColor window = m_grid->palette().color(QPalette::Base);
        // The "off" case expects plain white, so the palette must really have a white base for it
        // to mean anything.
        QCOMPARE(window, QColor(Qt::white));
        QCOMPARE(ScreenRowColor(0), window);
        QCOMPARE(ScreenRowColor(1), second);
        QCOMPARE(ScreenRowColor(2), window);
    }

    // The stripes belong to places on the screen, not to records: after a scroll by one, record 2
    // is at the top and must have the plain colour that record 1 had there.
    void coloursStayWithTheScreenRowsWhenTheGridScrolls()
    {
        GridAltColorOn = true;
        const QColor window = m_grid->palette().color(QPalette::Base);
        QCOMPARE(ScreenRowColor(0), window);
        TPaintRecorder recorder(m_grid->viewport());
        // Lets paints still due from showing the grid arrive first, so that the recorder then
        // holds the scroll's own repaint.
        QTest::qWait(10);
        recorder.Clear();
        m_grid->verticalScrollBar()->setValue(1);
        // Moving the scroll bar only schedules a repaint, so the test waits for the first paint
        // event.
        QTRY_VERIFY(!recorder.Painted().isEmpty());
        QCOMPARE(m_grid->rowAt(0), 1);
        QCOMPARE(ScreenRowColor(0), window);
        QCOMPARE(ScreenRowColor(1), AlternateRowColor());
    }

    // In a string grid row 0 is painted as a heading in the button colour, and the alternation
    // starts below it: rows 1 and 3 are plain, row 2 is coloured. Both real headers are hidden, so
    // the heading must come from the painter.
    void stringGridsHaveAHeadingRowAndAlternateRows()
    {
        GridAltColorOn = true;
        QTableWidget grid(6, 2);
        grid.horizontalHeader()->hide();
        grid.verticalHeader()->hide();
        grid.setFocusPolicy(Qt::NoFocus);
        UseStringGridPainter(&grid);
        grid.resize(200, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.selectionModel()->clear();
        const QImage image = grid.viewport()->grab().toImage();
        const int height = grid.rowHeight(0);
        // Samples the same spot as ScreenRowColor(), but from one image for the four rows.
        const auto colorOf = [&](int row) {
            return image.pixelColor(grid.columnWidth(0) - 4, row * height + height / 2);
        };
        QCOMPARE(colorOf(0), grid.palette().color(QPalette::Button));
        QCOMPARE(colorOf(1), grid.palette().color(QPalette::Base));
        QCOMPARE(colorOf(2), AlternateRowColor());
        QCOMPARE(colorOf(3), grid.palette().color(QPalette::Base));
    }

    // With stripes, a scroll by one row changes the colour of each row on the screen, so moving
    // the old pixels is not enough. Plain rows can be moved, and just the uncovered strip needs
    // painting.
    void aScrollRepaintsTheWholeGridOnlyWithAlternateColours_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("alternate colours") << true;
        QTest::newRow("plain rows") << false;
    }

    void aScrollRepaintsTheWholeGridOnlyWithAlternateColours()
    {
        QFETCH(bool, on);
        GridAltColorOn = on;
        TPaintRecorder recorder(m_grid->viewport());
        QTest::qWait(10);
        recorder.Clear();
        m_grid->verticalScrollBar()->setValue(1);
        QTRY_VERIFY(!recorder.Painted().isEmpty());
        // Collects paint events that follow the first; without this a full repaint in pieces could
        // look partial.
        QTest::qWait(10);
        const QRegion whole(m_grid->viewport()->rect());
        // An empty remainder means the paints covered the whole viewport. Comparing it with the
        // switch checks both ways: plain rows must leave some part unpainted.
        QCOMPARE(whole.subtracted(recorder.Painted()).isEmpty(), on);
    }

    // Rows and columns are model indexes into the records of init(). An empty field gives an empty
    // text without right alignment, while a stored zero is shown as money.
    void cellTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("right");
        QTest::newRow("currency column") << 0 << 1 << "$1,234.50" << true;
        QTest::newRow("negative money in parentheses") << 1 << 1 << "($12.00)" << true;
        QTest::newRow("cents only") << 3 << 1 << "$7.25" << true;
        QTest::newRow("zero money") << 6 << 1 << "$0.00" << true;
        QTest::newRow("empty amount leaves the cell empty") << 2 << 1 << "" << false;
        QTest::newRow("integer") << 4 << 2 << "5" << true;
        QTest::newRow("empty integer") << 2 << 2 << "" << false;
        QTest::newRow("text") << 0 << 0 << "C0001" << false;
    }

    void cellTexts()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, right);
        // The cell is asked for directly, so these cases need no pixels.
        const TGridCellText cell = DBGridCellText(*m_grid, m_model->index(row, column));
        QCOMPARE(cell.Text, text);
        QCOMPARE(cell.RightAligned, right);
    }

    // Without the mark the same amount loses its dollar sign and thousands comma but, being a
    // number, still stands at the right.
    void numbersWithoutTheCurrencyMarkKeepTheirDisplayText()
    {
        m_grid->SetColumnCurrency(1, false);
        const TGridCellText cell = DBGridCellText(*m_grid, m_model->index(0, 1));
        QCOMPARE(cell.Text, QStringLiteral("1234.50"));
        QVERIFY(cell.RightAligned);
    }

    // Units are ten-thousandths: 12345678900 is 1,234,567.89. Half a cent goes to the even cent,
    // so 1250 (0.1250) shows 0.12 and 1350 (0.1350) shows 0.14.
    void moneyText_data()
    {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions") << qint64(12345678900) << "$1,234,567.89";
        QTest::newRow("under a thousand") << qint64(9990000) << "$999.00";
        QTest::newRow("half a cent to even, down") << qint64(1250) << "$0.12";
        QTest::newRow("half a cent to even, up") << qint64(1350) << "$0.14";
        QTest::newRow("negative") << qint64(-10000000) << "($1,000.00)";
    }

    void moneyText()
    {
        QFETCH(qint64, units);
        QFETCH(QString, text);
        QCOMPARE(MoneyText(TMoney::FromUnits(units)), text);
    }

    void rowLinesFollowTheEmployeesChoice_data()
    {
        QTest::addColumn<bool>("lines");
        QTest::newRow("grid lines on") << true;
        QTest::newRow("grid lines off") << false;
    }

    void rowLinesFollowTheEmployeesChoice()
    {
        QFETCH(bool, lines);
        GridLines = lines;
        // The grid starts with lines whatever the option says; painting is what takes the option
        // over, so this check has to come before the grab.
        QVERIFY(m_grid->RowLines());
        const QImage image = m_grid->viewport()->grab().toImage();
        QCOMPARE(m_grid->RowLines(), lines);
        // The line lies on the last pixel row of the record: y = 29 when rows are 30 high.
        const int bottom = m_grid->rowHeight(0) - 1;
        const QColor line = image.pixelColor(m_grid->columnWidth(0) / 2 + 20, bottom);
        QCOMPARE(line != m_grid->palette().color(QPalette::Base), lines);
    }

    // Columns count from 1, and the others weigh 1 against the given factor. In the first case 400
    // - 17 - 8 leaves 375, shared as 1 + 2 + 1: 93.75 and 187.5, cut to 93 and 187.
    void sizeGridColumns_data()
    {
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QList<int>>("widths");
        // Usable width: 400 less 17 for the scroll bar and 8 (and 11 for the indicator).
        QTest::newRow("middle column twice as wide") << false << 2 << 2.0
                                                     << QList<int>{93, 187, 93};
        QTest::newRow("with the row indicator") << true << 1 << 1.0
                                                << QList<int>{122, 120, 120};
        QTest::newRow("last column half as wide") << false << 3 << 0.5
                                                  << QList<int>{149, 149, 75};
    }

    void sizeGridColumns()
    {
        QFETCH(bool, indicator);
        QFETCH(int, column);
        QFETCH(double, factor);
        QFETCH(QList<int>, widths);
        m_grid->SetRowIndicator(indicator);
        SizeGridColumns(*m_grid, column, factor);
        const QList<int> got{m_grid->columnWidth(0), m_grid->columnWidth(1),
                             m_grid->columnWidth(2)};
        QCOMPARE(got, widths);
        // The grid has three columns, so column 4 is refused with an exception.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SizeGridColumns(*m_grid, 4, 1.0));
    }

    // Columns with a missing or negative fraction share what is left equally: {0.5} gives 0.5,
    // 0.25, 0.25 and {-1, 0.2, -1} gives 0.4, 0.2, 0.4.
    void setGridColumnWidths_data()
    {
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<bool>("sourceOn");
        QTest::addColumn<QList<double>>("fractions");
        QTest::newRow("one fraction given, the rest shared") << false << true
                                                             << QList<double>{0.5};
        QTest::newRow("negative fractions share") << false << true
                                                  << QList<double>{-1, 0.2, -1};
        QTest::newRow("with the row indicator") << true << true
                                                << QList<double>{0.4, 0.3, 0.3};
        QTest::newRow("data source off keeps a scroll bar's room")
            << false << false << QList<double>{0.5, 0.25, 0.25};
    }

    void setGridColumnWidths()
    {
        QFETCH(bool, indicator);
        QFETCH(bool, sourceOn);
        QFETCH(QList<double>, fractions);
        m_grid->SetRowIndicator(indicator);
        m_model->SetEnabled(sourceOn);
        // Switching the source can change the scroll bars and so the viewport, whose width is read
        // below.
        QTest::qWait(10);
        SetGridColumnWidths(*m_grid, fractions);
        const int viewport = m_grid->viewport()->width();
        // With the source off, a scroll bar's width must stay free beside the columns.
        const int available = viewport - (sourceOn ? 0 : TestScrollBarWidth);
        double given = 0;
        int shared = 0;
        for (int i = 0; i < 3; ++i) {
            if (i < fractions.size() && fractions[i] >= 0)
                given += fractions[i];
            else
                ++shared;
        }
        int sum = 0;
        for (int i = 0; i < 3; ++i) {
            const double fraction =
                i < fractions.size() && fractions[i] >= 0 ? fractions[i] : (1 - given) / shared;
            // Two pixels of tolerance cover whole-pixel widths and the one pixel left over at the
            // end.
            QVERIFY(qAbs(m_grid->columnWidth(i) - available * fraction) <= 2);
            sum += m_grid->columnWidth(i);
        }
        // The columns fill the grid up to its last pixel, without a horizontal scroll bar.
        QCOMPARE(sum, available - 1);
        QTest::qWait(10);
        QCOMPARE(m_grid->horizontalScrollBar()->maximum(), 0);
    }
};

QTEST_MAIN(TstGridPainter)
#include "tst_gridpainter.moc"
