#include "../data/engine/enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/formglobals.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

const QString Lines = QStringLiteral("gridlines");

enum Column { Code, Qty, Amount, Extended };

} // namespace

// The data-aware grid over a small table of lines: a line's EXTENDED is computed when it is
// posted, a line without a code is refused, and a new line starts with QTY 1. Driven with
// keys and clicks into the real grid and its cell editor.
class TstDataGrid : public QObject
{
    Q_OBJECT

private:
    TEngineFixture m_engine;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTable> m_table;
    std::unique_ptr<TDataGrid> m_grid;
    TDataGridModel *m_model = nullptr;
    std::unique_ptr<TMessageRecorder> m_messages;

    // The texts of the boxes the grid showed.
    QStringList Errors() const
    {
        QStringList texts;
        for (const TRecordedMessage &message : m_messages->Messages())
            texts << message.text;
        return texts;
    }

    // The focus widget when it is the grid or its cell editor, so that typed text lands where
    // a user's would.
    QWidget *Target()
    {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == m_grid.get() || m_grid->isAncestorOf(focus)) ? focus
                                                                               : m_grid.get();
    }
    // What a key posts for later (Enter's close of its cell editor) runs before the next key,
    // as it does for a user.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Target(), key, modifiers);
        QCoreApplication::processEvents();
    }
    void Type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(Target(), c.toLatin1());
    }
    void Click(int row, int column)
    {
        const QRect cell = m_grid->visualRect(m_model->index(row, column));
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QString Shown(int row, int column)
    {
        return m_model->index(row, column).data().toString();
    }
    // The stored lines in order: code, quantity, amount and extended joined by "/".
    QStringList Stored()
    {
        TTable rows(m_db.get());
        rows.SetTableName(Lines);
        rows.SetIndexName(QStringLiteral("CODE"));
        rows.Open();
        QStringList lines;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            QStringList fields;
            for (const char *name : {"CODE", "QTY", "AMOUNT", "EXTENDED"}) {
                const TField field = rows.FieldByName(QLatin1String(name));
                fields << (field.IsNull() ? QStringLiteral("-") : field.AsString().trimmed());
            }
            lines << fields.join(u'/');
        }
        return lines;
    }
    void AddLine(const QString &code, const char *amount)
    {
        m_table->Append();
        m_table->FieldByName(QStringLiteral("CODE")).SetAsString(code);
        m_table->FieldByName(QStringLiteral("AMOUNT"))
            .SetAsDecimal(*TDecimal::Parse(QLatin1String(amount), 2));
        m_table->Post();
    }

private slots:
    void init()
    {
        if (!m_engine.Unavailable().isEmpty())
            QSKIP(qPrintable(m_engine.Unavailable()));
        m_db = m_engine.Connect();
        if (!m_db->TableExists(Lines))
            m_db->CreateTable(Lines,
                              QStringLiteral("CODE,Char,8;QTY,Numeric,10,3;AMOUNT,Numeric,12,2;"
                                             "EXTENDED,Numeric,12,2"),
                              {{QStringLiteral("CODE"), QStringLiteral("CODE")}});
        m_table = std::make_unique<TTable>(m_db.get());
        m_table->SetTableName(Lines);
        m_table->SetIndexName(QStringLiteral("CODE"));
        m_table->Open();
        while (!m_table->IsEmpty()) {
            m_table->First();
            m_table->Delete();
        }
        m_table->OnNewRecord = [](TTable &line) {
            line.FieldByName(QStringLiteral("QTY")).SetAsInteger(1);
        };
        m_table->BeforePost = [](TTable &line) {
            if (line.FieldByName(QStringLiteral("CODE")).AsString().trimmed().isEmpty())
                throw EDatabaseError(QStringLiteral("A line needs a code"));
            const TField qty = line.FieldByName(QStringLiteral("QTY"));
            const TMoney amount = line.FieldByName(QStringLiteral("AMOUNT")).AsMoney();
            line.FieldByName(QStringLiteral("EXTENDED"))
                .SetAsMoney(amount.MultipliedBy(qty.IsNull() ? TDecimal(1, 0) : qty.AsDecimal()));
        };
        AddLine(QStringLiteral("A"), "10.00");
        m_table->First();

        m_grid = std::make_unique<TDataGrid>();
        m_model = new TDataGridModel(m_table.get(), {"CODE", "QTY", "AMOUNT", "EXTENDED"},
                                     m_grid.get());
        m_model->SetColumnMoney(Amount);
        m_model->SetColumnReadOnly(Extended);
        m_messages = std::make_unique<TMessageRecorder>();
        m_grid->setModel(m_model);
        m_grid->resize(500, 300);
        m_grid->show();
        QApplication::setActiveWindow(m_grid.get());
        m_grid->setFocus();
        m_grid->setCurrentIndex(m_model->index(0, Code));
    }

    void cleanup()
    {
        m_grid.reset();
        m_messages.reset();
        m_table.reset();
        m_db.reset();
    }

    void keysPostLinesAndAppendNewOnes()
    {
        // Down on the last line appends a line that shows its default at once.
        Key(Qt::Key_Down);
        QCOMPARE(m_table->State(), TDataSetState::Insert);
        QCOMPARE(m_model->rowCount(), 2);
        QCOMPARE(m_grid->currentIndex().row(), 1);
        QCOMPARE(Shown(1, Qty), QStringLiteral("1.000"));
        Type(QStringLiteral("B"));
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        QCOMPARE(m_grid->currentIndex().column(), int(Amount));
        Type(QStringLiteral("1,250.50"));
        // Down posts the line, which shows what the rule computed, and opens the next one.
        Key(Qt::Key_Down);
        QCOMPARE(Errors(), QStringList());
        QCOMPARE(Shown(1, Extended), QStringLiteral("1250.50"));
        QCOMPARE(m_table->State(), TDataSetState::Insert);
        QCOMPARE(m_model->rowCount(), 3);
        // Enter past the last column posts as well; Up leaves a new line nobody typed into.
        QCOMPARE(m_grid->currentIndex().column(), int(Amount));
        Key(Qt::Key_Home);
        Type(QStringLiteral("C"));
        Key(Qt::Key_Return);
        Type(QStringLiteral("2"));
        Key(Qt::Key_Return);
        Type(QStringLiteral("3"));
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        QCOMPARE(m_table->State(), TDataSetState::Insert);
        Key(Qt::Key_Up);
        QCOMPARE(m_table->State(), TDataSetState::Browse);
        QCOMPARE(m_model->rowCount(), 3);
        QCOMPARE(Stored(), (QStringList{"A/1.000/10.00/10.00", "B/1.000/1250.50/1250.50",
                                        "C/2.000/3.00/6.00"}));
        // Insert on a posted line opens a new one, and Esc drops it untouched.
        Key(Qt::Key_Insert);
        QCOMPARE(m_table->State(), TDataSetState::Insert);
        QCOMPARE(m_model->rowCount(), 4);
        Key(Qt::Key_Escape);
        QCOMPARE(m_model->rowCount(), 3);
        QCOMPARE(Stored().size(), 3);
    }

    void aRefusedPostKeepsTheLineInEdit()
    {
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        Type(QStringLiteral("5"));
        Key(Qt::Key_Up);
        QCOMPARE(Errors(), QStringList{QStringLiteral("A line needs a code")});
        QCOMPARE(m_table->State(), TDataSetState::Insert);
        QCOMPARE(m_grid->currentIndex().row(), m_model->CurrentRow());
        Key(Qt::Key_Home);
        Type(QStringLiteral("Z"));
        // A click on another line posts this one first.
        Click(0, Amount);
        QCOMPARE(m_table->State(), TDataSetState::Browse);
        QCOMPARE(Stored(), (QStringList{"A/1.000/10.00/10.00", "Z/1.000/5.00/5.00"}));
        QCOMPARE(m_grid->currentIndex().row(), 0);
        QCOMPARE(m_table->FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("A"));
    }

    void escapeRestoresAnEditedLine()
    {
        m_grid->setCurrentIndex(m_model->index(0, Amount));
        Type(QStringLiteral("99"));
        Key(Qt::Key_Return);
        QCOMPARE(m_table->State(), TDataSetState::Edit);
        QCOMPARE(Shown(0, Amount), QStringLiteral("99.00"));
        Type(QStringLiteral("X"));
        Key(Qt::Key_Escape);
        QCOMPARE(m_table->State(), TDataSetState::Browse);
        QCOMPARE(Shown(0, Amount), QStringLiteral("10.00"));
        QCOMPARE(Stored(), QStringList{QStringLiteral("A/1.000/10.00/10.00")});
    }

    // Tab walks the line's typed cells, opening each one's editor so that what is typed next
    // lands there, and leaves the grid after the last (EXTENDED is only read); Shift+Tab walks
    // back and leaves before the first; Ctrl+Tab leaves at once, from a cell being typed into
    // too. Each text typed is taken, each column left once, and the line stays in edit, as when
    // the grid is left by a click.
    void tabWalksTheTypedCells()
    {
        QWidget window;
        auto *before = new QLineEdit(&window);
        m_grid->setParent(&window);
        auto *after = new QLineEdit(&window);
        const auto giveBack = qScopeGuard([this] { m_grid->setParent(nullptr); });
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(m_grid.get());
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        QList<int> columnsLeft;
        m_grid->OnColExit = [&columnsLeft](int column) { columnsLeft << column; };
        m_grid->setFocus();
        m_grid->setCurrentIndex(m_model->index(0, Code));
        const auto typedInto = [this](int column) {
            QWidget *focus = QApplication::focusWidget();
            return m_grid->currentIndex() == m_model->index(0, column) && focus
                   && focus != m_grid.get() && m_grid->isAncestorOf(focus);
        };
        Type(QStringLiteral("B"));
        Key(Qt::Key_Tab);
        QVERIFY(typedInto(Qty));
        Type(QStringLiteral("2"));
        Key(Qt::Key_Tab);
        QVERIFY(typedInto(Amount));
        Type(QStringLiteral("99"));
        Key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(m_table->State(), TDataSetState::Edit);
        QCOMPARE(Shown(0, Code), QStringLiteral("B"));
        QCOMPARE(Shown(0, Qty), QStringLiteral("2.000"));
        QCOMPARE(Shown(0, Amount), QStringLiteral("99.00"));
        QCOMPARE(columnsLeft, (QList<int>{Code, Qty, Amount}));
        QCOMPARE(m_grid->currentIndex(), m_model->index(0, Amount));

        m_grid->setFocus();
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(typedInto(Qty));
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(typedInto(Code));
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);
        QCOMPARE(m_grid->currentIndex(), m_model->index(0, Code));

        m_grid->setFocus();
        Type(QStringLiteral("C"));
        Key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(Shown(0, Code), QStringLiteral("C"));
        m_grid->setFocus();
        Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);
        QCOMPARE(m_grid->currentIndex(), m_model->index(0, Code));
        QCOMPARE(m_table->State(), TDataSetState::Edit);
        QCOMPARE(Stored(), QStringList{QStringLiteral("A/1.000/10.00/10.00")});
        m_grid->OnColExit = nullptr;
        m_grid->CancelRow();

        // A list that is only read: Tab leaves it from any cell.
        m_model->SetReadOnly(true);
        m_grid->setFocus();
        Key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
    }

    // Over a long table, a line whose new code moves it far is shown at once with the lines
    // around it, before its exact row is counted: keys then move to the right lines, and once
    // counted (while idle, or at once when the grid is scrolled away) the grid still stands
    // on the cursor's line, on the screen. The codes crowd at the start of the alphabet, so
    // the first guess of the row is hundreds of rows out.
    void farMoveStandsOnTheCursorsLine()
    {
        constexpr int Count = 2000;
        m_model->SetEnabled(false);
        {
            TTransaction transaction(*m_db);
            for (int i = 1; i <= Count; ++i)
                AddLine(QStringLiteral("%1%2")
                            .arg(i <= 1900 ? QStringLiteral("B") : QStringLiteral("Y"))
                            .arg(i <= 1900 ? i : i - 1900, 4, 10, QLatin1Char('0')),
                        "1.00");
            transaction.Commit();
        }
        m_model->SetEnabled(true);
        QCOMPARE(m_model->rowCount(), Count + 1);
        const auto cursorCode = [&] {
            return m_table->FieldByName(QStringLiteral("CODE")).AsString();
        };
        const auto currentCode = [&] { return Shown(m_grid->currentIndex().row(), Code); };
        const auto onScreen = [&] {
            return m_grid->viewport()->rect().intersects(m_grid->visualRect(m_grid->currentIndex()));
        };

        m_table->First();
        for (int i = 0; i < 5; ++i)
            Key(Qt::Key_Down);
        QCOMPARE(cursorCode(), QStringLiteral("B0005"));
        Type(QStringLiteral("M"));
        Key(Qt::Key_Down);
        QCOMPARE(Errors(), QStringList());
        QCOMPARE(cursorCode(), QStringLiteral("Y0001"));
        QVERIFY(!m_model->PlaceIsExact());
        const int row = m_grid->currentIndex().row();
        QCOMPARE(currentCode(), QStringLiteral("Y0001"));
        QCOMPARE(Shown(row - 1, Code), QStringLiteral("M"));
        Key(Qt::Key_Down);
        QCOMPARE(cursorCode(), QStringLiteral("Y0002"));
        QCOMPARE(currentCode(), QStringLiteral("Y0002"));
        QVERIFY(!m_model->PlaceIsExact());

        // Counted while idle: "A", B0001 to B0004, B0006 to B1900, M, Y0001, Y0002.
        QTRY_VERIFY(m_model->PlaceIsExact());
        QCOMPARE(m_grid->currentIndex().row(), 1902);
        QCOMPARE(m_model->CurrentRow(), 1902);
        QCOMPARE(currentCode(), QStringLiteral("Y0002"));
        QVERIFY(onScreen());

        // Scrolled to the end before the count: the rows shown there are counted first.
        Key(Qt::Key_Home);
        Type(QStringLiteral("B0100A"));
        Key(Qt::Key_Down);
        QCOMPARE(cursorCode(), QStringLiteral("B0101"));
        QCOMPARE(currentCode(), QStringLiteral("B0101"));
        QVERIFY(!m_model->PlaceIsExact());
        m_grid->scrollToBottom();
        m_grid->viewport()->repaint();
        QVERIFY(m_model->PlaceIsExact());
        QCOMPARE(Shown(Count, Code), QStringLiteral("Y0100"));
        QCOMPARE(m_grid->currentIndex().row(), 101);
        QCOMPARE(currentCode(), QStringLiteral("B0101"));
        Key(Qt::Key_Up);
        QCOMPARE(cursorCode(), QStringLiteral("B0100A"));
        QCOMPARE(m_grid->currentIndex().row(), 100);
        QVERIFY(onScreen());
    }

    void cellTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");
        QTest::newRow("an emptied number is an empty value")
            << int(Qty) << "" << "" << "A/-/10.00/10.00";
        QTest::newRow("an emptied amount is an empty value")
            << int(Amount) << "" << "" << "A/1.000/-/0.00";
        QTest::newRow("an amount in parentheses") << int(Amount) << "($2.50)" << ""
                                                  << "A/1.000/-2.50/-2.50";
        QTest::newRow("a comma where the point goes")
            << int(Amount) << "12,34" << "AMOUNT: '12,34' is not a valid amount." << "A/1.000/10.00/10.00";
        QTest::newRow("a number with a letter")
            << int(Qty) << "1O" << "QTY: '1O' is not a valid number." << "A/1.000/10.00/10.00";
    }

    void cellTexts()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        const QString before = Shown(0, column);
        m_grid->setCurrentIndex(m_model->index(0, column));
        Key(Qt::Key_F2);
        QTest::keyClick(Target(), Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        Type(typed);
        Key(Qt::Key_Down);
        QCOMPARE(Errors(), error.isEmpty() ? QStringList() : QStringList{error});
        if (!error.isEmpty()) {
            // The refused text is said in an error box and stays in its cell; Esc gives the
            // line back as it was.
            QCOMPARE(m_messages->Last().type, mtError);
            QVERIFY(Target() != m_grid.get());
            Key(Qt::Key_Escape);
            QCOMPARE(Shown(0, column), before);
        }
        QCOMPARE(Stored(), QStringList{stored});
    }

    // The model alone answers a text it refuses, and shows nothing: saying it is its view's.
    void theModelAnswersARefusal()
    {
        TDataGridModel model(m_table.get(), {"CODE", "QTY", "AMOUNT", "EXTENDED"});
        QSignalSpy refused(&model, &TDataGridModel::Refused);
        const QString why = QStringLiteral("QTY: '1O' is not a valid number.");
        QVERIFY(!model.setData(model.index(0, Qty), QStringLiteral("1O")));
        QVERIFY(model.StoreRefused());
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), why);
        QCOMPARE(m_messages->Count(), 0);
        QCOMPARE(model.index(0, Qty).data().toString(), QStringLiteral("1.000"));
        // A text it takes leaves no refusal behind.
        QVERIFY(model.setData(model.index(0, Qty), QStringLiteral("2")));
        QVERIFY(!model.StoreRefused());
        QCOMPARE(refused.size(), 1);
        m_table->Cancel();
    }
};

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"
