/*
 * Runs the window placement functions on real widgets and compares the resulting rectangles with
 * figures worked out from the client area, the 40-pixel toolbar and the screen size. A placement
 * test first overrides the screen size, then builds a main window that publishes its widgets
 * through SetMainWindowServices, and after that creates the window to be placed. The order counts:
 * a child window joins the published MDI area, and locals are destroyed in reverse, so the placed
 * window goes before the main window it sits in. The override is global state, which cleanup
 * resets after each row.
 */
#include "framework/defaultform.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/mdichildform.h"
#include "framework/windowplacement.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A main window as the shell builds it: a menu bar, then a client area holding the
// 40-pixel toolbar panel above the MDI area.
struct TMainWindowFixture
{
    explicit TMainWindowFixture(const QSize &size)
    {
        Window.menuBar()->addMenu(QStringLiteral("&File"));
        Client = new QWidget(&Window);
        auto *layout = new QVBoxLayout(Client);
        // With no margins or spacing the panel covers rows 0 to 39 and the MDI area starts at y =
        // 40; the 39s and 40s in the expected rectangles rest on this.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Panel = new QWidget(Client);
        Panel->setFixedHeight(40);
        Area = new QMdiArea(Client);
        layout->addWidget(Panel);
        layout->addWidget(Area, 1);
        Window.setCentralWidget(Client);
        Window.resize(size);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        TMainWindowServices services;
        services.MainWindow = &Window;
        services.MdiArea = Area;
        services.ToolbarPanel = Panel;
        SetMainWindowServices(services);
    }
    // The body runs before the members are destroyed, so the published pointers are withdrawn
    // while Window and its children still exist.
    ~TMainWindowFixture() { SetMainWindowServices({}); }

    QSize ClientSize() const { return Client->size(); }
    // A frame's rectangle in the client area's coordinates.
    QRect InClient(const QMdiSubWindow *frame) const
    {
        // mapTo needs Client to be an ancestor of the frame, which holds for a frame inside Area.
        // The size is that of the whole frame, title bar and borders included.
        return QRect(frame->mapTo(Client, QPoint(0, 0)), frame->size());
    }

    QMainWindow Window;
    QWidget *Client;
    QWidget *Panel;
    QMdiArea *Area;
};

enum class TFit { FillsClientArea, SizedToPanel, ClientAreaLessMargin };

// A working window with its main panel (and status bar) as absolutely placed children.
struct TWorkingWindow
{
    TWorkingWindow(bool mdiChild, const QSize &panelSize, int statusBarHeight)
    {
        Window = mdiChild ? new TMdiChildForm : new QWidget;
        Window->resize(300, 200);
        if (mdiChild)
            AddMDIChild(Window);
        // A default QSize is -1 by -1 and not valid, which leaves Panel null: the case of a window
        // without a panel.
        if (panelSize.isValid()) {
            Panel = new QFrame(Window);
            Panel->resize(panelSize);
        }
        if (statusBarHeight > 0) {
            StatusBar = new QStatusBar(Window);
            StatusBar->setFixedHeight(statusBarHeight);
        }
    }
    ~TWorkingWindow() { DiscardWindow(Window); }

    QWidget *Window;
    QFrame *Panel = nullptr;
    QStatusBar *StatusBar = nullptr;
};

// Whether the inner rectangle sits in the middle of the outer span, give or take the
// pixel that halving an odd difference leaves.
bool Centred(int start, int length, int spanStart, int spanLength)
{
    // For a span of 1000 and a length of 401, a start of 299 leaves 299 and 300 and passes, while
    // 298 leaves 298 and 301 and fails. With a length of 400 the gaps differ by an even number, so
    // just 300 passes.
    const int before = start - spanStart;
    const int after = spanStart + spanLength - (start + length);
    return qAbs(before - after) <= 1;
}

} // namespace

class TstWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void fitFormToScreen_data();
    void fitFormToScreen();
    void centerPanel_data();
    void centerPanel();
    void centerForm();
    void matchComboHeights();
};

void TstWindowPlacement::cleanup()
{
    // Qt Test calls this after each data row, failed ones too, so that a screen size set for one
    // row does not reach the next.
    SetScreenSizeOverride(QSize());
}

void TstWindowPlacement::fitFormToScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("mainSize");
    QTest::addColumn<bool>("mdiChild");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<int>("statusBar");
    QTest::addColumn<TFit>("fit");

    const QSize small(640, 480);
    const QSize smallMain(636, 440);
    const QSize large(1024, 768);
    const QSize largeMain(1000, 700);
    using enum TFit;
    QTest::newRow("small screen, MDI child with a small panel")
        << small << smallMain << true << QSize(400, 300) << 0 << FillsClientArea;
    QTest::newRow("small screen, MDI child without a panel")
        << small << smallMain << true << QSize() << 0 << FillsClientArea;
    QTest::newRow("small screen, window with a small panel")
        << small << smallMain << false << QSize(400, 300) << 0 << FillsClientArea;
    QTest::newRow("large screen, MDI child, 800-pixel panel")
        << large << largeMain << true << QSize(800, 500) << 0 << SizedToPanel;
    QTest::newRow("large screen, MDI child, panel and status bar")
        << large << largeMain << true << QSize(800, 500) << 22 << SizedToPanel;
    // On the large screen the panel's width decides: 800 pixels are followed, 950 are not, and the
    // window fills the client area instead.
    QTest::newRow("large screen, MDI child, 950-pixel panel")
        << large << largeMain << true << QSize(950, 500) << 0 << FillsClientArea;
    QTest::newRow("800-pixel screen, panel over 700 pixels")
        << QSize(800, 600) << QSize(790, 560) << true << QSize(710, 400) << 0
        << FillsClientArea;
    QTest::newRow("large screen, MDI child without a panel")
        << large << largeMain << true << QSize() << 0 << ClientAreaLessMargin;
    QTest::newRow("large screen, window, 800-pixel panel")
        << large << largeMain << false << QSize(800, 500) << 0 << SizedToPanel;
    QTest::newRow("large screen, window, 950-pixel panel")
        << large << largeMain << false << QSize(950, 500) << 0 << FillsClientArea;
}

void TstWindowPlacement::fitFormToScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, mainSize);
    QFETCH(bool, mdiChild);
    QFETCH(QSize, panel);
    QFETCH(int, statusBar);
    QFETCH(TFit, fit);

    SetScreenSizeOverride(screen);
    TMainWindowFixture main(mainSize);
    const QSize client = main.ClientSize();
    const int mainHeight = main.Window.frameGeometry().height();
    TWorkingWindow working(mdiChild, panel, statusBar);
    QWidget *window = working.Window;
    QMdiSubWindow *frame = MdiSubWindowOf(window);
    QCOMPARE(frame != nullptr, mdiChild);
    if (mdiChild) {
        // A window left maximised is put back to normal.
        frame->show();
        frame->showMaximized();
    } else {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    FitFormToScreen(window, working.Panel, working.StatusBar);
    // As a window's FormSetup goes on: it is shown where it was placed.
    if (mdiChild)
        ShowMDIChild(window);

    if (mdiChild) {
        QVERIFY(!frame->isMaximized());
        const QRect placed = main.InClient(frame);
        switch (fit) {
        case TFit::FillsClientArea:
            // For a client area of 1000 x 670 this is (0, 39) with 996 x 625: the frame overlaps
            // the last toolbar row by a pixel and ends 4 pixels short at the right and 6 at the
            // bottom.
            QCOMPARE(placed, QRect(0, 39, client.width() - 4, client.height() - 39 - 6));
            break;
        case TFit::ClientAreaLessMargin:
            // One pixel further in than the filling case on every side: 1000 x 670 gives (1, 40)
            // with 994 x 623, so the right edge moves from 996 to 995 and the bottom from 664 to
            // 663.
            QCOMPARE(placed, QRect(1, 40, client.width() - 6, client.height() - 40 - 7));
            break;
        case TFit::SizedToPanel:
            // The window inside the frame is measured here, not the frame. An 800 x 500 panel
            // loses 2 pixels each way and the status bar's height is added: with 22 pixels that
            // makes 798 x 520.
            QCOMPARE(window->size(), panel - QSize(2, 2) + QSize(0, statusBar));
            QVERIFY2(Centred(placed.left(), placed.width(), 0, client.width()),
                     qPrintable(QStringLiteral("left %1").arg(placed.left())));
            QVERIFY2(Centred(placed.top(), placed.height(), 40, client.height() - 40),
                     qPrintable(QStringLiteral("top %1").arg(placed.top())));
            break;
        }
    } else {
        const QRect placed = window->frameGeometry();
        switch (fit) {
        case TFit::FillsClientArea: {
            // A 1000-pixel client area on a 1024-pixel screen gives left = 12. The top is the
            // toolbar's lower edge raised by the same 12: with 50 pixels of title and menu bar, 50
            // + 40 - 12 = 78.
            const int left = (screen.width() - client.width()) / 2;
            QCOMPARE(placed, QRect(left, mainHeight - client.height() + 40 - left,
                                   client.width(), client.height() - 40));
            break;
        }
        case TFit::SizedToPanel:
            QCOMPARE(window->size(), panel - QSize(2, 2));
            QVERIFY(Centred(placed.left(), placed.width(), 0, screen.width()));
            // Here the span is the screen from row 39 down, not the main window's client area used
            // for MDI children.
            QVERIFY(Centred(placed.top(), placed.height(), 39, screen.height() - 39));
            break;
        case TFit::ClientAreaLessMargin:
            QFAIL("not a case of a window of its own");
        }
    }
}

void TstWindowPlacement::centerPanel_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<int>("statusBar");
    QTest::addColumn<QSize>("fill");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("bevel");

    const QSize large(1024, 768);
    const QSize small(640, 480);
    QTest::newRow("centred with its bevel")
        << large << QSize(900, 600) << QSize(800, 500) << 0 << QSize() << QRect(50, 50, 800, 500)
        << true;
    // (903 - 800) / 2 is 51.5 and becomes 52 on both axes, where integer division would give 51.
    QTest::newRow("halves round to even")
        << large << QSize(903, 603) << QSize(800, 500) << 0 << QSize()
        << QRect(52, 52, 800, 500) << true;
    QTest::newRow("window smaller than its panel loses the bevel")
        << large << QSize(700, 600) << QSize(800, 500) << 0 << QSize()
        << QRect(-50, 50, 800, 500) << false;
    // The bar's height is taken off before halving: (600 - 30 - 500) / 2 = 35.
    QTest::newRow("centred above the status bar")
        << large << QSize(900, 600) << QSize(800, 500) << 30 << QSize()
        << QRect(50, 35, 800, 500) << true;
    QTest::newRow("window reaching under the toolbar")
        << large << QSize(900, 0) << QSize(800, 500) << 0 << QSize() << QRect(50, 0, 800, 500)
        << true;
    QTest::newRow("small screen keeps a large panel in the corner")
        << small << QSize(600, 400) << QSize(800, 500) << 0 << QSize() << QRect(0, 0, 800, 500)
        << false;
    QTest::newRow("small screen, panel takes the fill control's size")
        << small << QSize(600, 400) << QSize(800, 500) << 0 << QSize(300, 200)
        << QRect(150, 100, 300, 200) << true;
}

void TstWindowPlacement::centerPanel()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, windowSize);
    QFETCH(QSize, panel);
    QFETCH(int, statusBar);
    QFETCH(QSize, fill);
    QFETCH(QRect, expected);
    QFETCH(bool, bevel);

    SetScreenSizeOverride(screen);
    TMainWindowFixture main(QSize(1000, 700));
    const QSize client = main.ClientSize();
    // Height 0 stands for a window as tall as the main window's client area.
    if (windowSize.height() == 0) {
        windowSize.setHeight(client.height());
        // The panel is centred in the part below the toolbar: for a client height of 670, (670 -
        // 40 - 500) / 2 + 40 = 105.
        expected.moveTop((client.height() - 40 - panel.height()) / 2 + 40);
    }
    TWorkingWindow working(false, panel, statusBar);
    working.Window->resize(windowSize);
    if (working.StatusBar)
        working.StatusBar->setGeometry(0, windowSize.height() - statusBar, windowSize.width(),
                                       statusBar);
    QWidget *fillControl = nullptr;
    if (fill.isValid()) {
        fillControl = new QWidget(working.Panel);
        // Starts away from the corner so that the move to (0, 0) checked below can be seen.
        fillControl->setGeometry(QRect(QPoint(10, 10), fill));
    }

    CenterPanel(working.Window, working.Panel, working.StatusBar, fillControl);

    QCOMPARE(working.Panel->geometry(), expected);
    // A new QFrame has no frame shape, so a bevel found here was set by CenterPanel.
    QCOMPARE(working.Panel->frameShape() != QFrame::NoFrame, bevel);
    if (fillControl)
        QCOMPARE(fillControl->pos(), QPoint(0, 0));
}

void TstWindowPlacement::centerForm()
{
    SetScreenSizeOverride(QSize(1024, 768));
    TMainWindowFixture main(QSize(1000, 700));
    const QSize client = main.ClientSize();

    TWorkingWindow child(true, QSize(), 0);
    QMdiSubWindow *frame = MdiSubWindowOf(child.Window);
    frame->resize(400, 301);
    CenterForm(child.Window);
    // Below the toolbar, 4 pixels above the middle.
    const QRect placed = main.InClient(frame);
    QVERIFY(Centred(placed.left(), placed.width(), 0, client.width()));
    QVERIFY(Centred(placed.top() + 4, placed.height(), 40, client.height() - 40));
    QCOMPARE(placed.size(), QSize(400, 301));

    TWorkingWindow dialog(false, QSize(), 0);
    dialog.Window->resize(401, 300);
    dialog.Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.Window));
    CenterForm(dialog.Window);
    const QRect shown = dialog.Window->frameGeometry();
    // The toolbar's lower edge in screen coordinates, which holds for a main window at the top of
    // the screen.
    const int below = main.Window.frameGeometry().height() - client.height() + 40;
    QVERIFY(Centred(shown.left(), shown.width(), 0, 1024));
    // Centred in the main window's client area below the toolbar, 8 pixels higher.
    QVERIFY(Centred(shown.top() + 8, shown.height(), below, client.height() - 40));
}

void TstWindowPlacement::matchComboHeights()
{
    TMainWindowFixture main(QSize(1000, 700));
    QWidget window;
    auto *combo = new QComboBox(&window);
    combo->resize(120, 57);

    MatchComboHeights(&window);
    QCOMPARE(combo->height(), 57); // no reference window yet

    CreateLocalisedForm(DefaultForm);
    const int editHeight = DefaultForm->Edit1->height();
    // Guards the comparison below: had the edit been 57 pixels high too, an unchanged combo box
    // would pass.
    QVERIFY(editHeight != 57);
    MatchComboHeights(&window);
    QCOMPARE(combo->height(), editHeight);
    // DefaultForm is a global, so it is set back to null after the window is discarded; otherwise
    // it would keep pointing at a window already given up.
    DiscardWindow(DefaultForm);
    DefaultForm = nullptr;
}

QTEST_MAIN(TstWindowPlacement)
#include "tst_windowplacement.moc"
