#include "data/globals.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/mdichildform.h"
#include "framework/standinform.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// A registered MDI child as the subsystems write them: prepared for each use by FormSetup.
class TContactFile : public TMdiChildForm
{
public:
    TContactFile()
    {
        setWindowTitle(QStringLiteral("Address File"));
        setMinimumSize(300, 200);
    }
    void FormSetup()
    {
        ++Setups;
        ShowMDIChild(this);
    }
    int Setups = 0;
};

// CreateLocalisedForm stores the new window here, which lets the tests compare it with what the
// registry returns. The pointer doesn't follow the window's end, so cleanup sets it to null.
TContactFile *AddressForm = nullptr;

// A main window with an MDI area under a 40-pixel toolbar panel.
struct TMainWindowFixture
{
    TMainWindowFixture()
    {
        auto *central = new QWidget(&Window);
        auto *layout = new QVBoxLayout(central);
        Panel = new QWidget(central);
        Panel->setFixedHeight(40);
        Area = new QMdiArea(central);
        layout->addWidget(Panel);
        layout->addWidget(Area);
        Window.setCentralWidget(central);
        // A real icon is needed for the icon comparison in createsOneInstance: two empty icons
        // have the same cache key and would match without anything being handed over.
        QPixmap icon(16, 16);
        icon.fill(Qt::green);
        Window.setWindowIcon(icon);
        Window.resize(1000, 800);
        Window.show();
        TMainWindowServices services;
        services.MainWindow = &Window;
        services.MdiArea = Area;
        services.ToolbarPanel = Panel;
        SetMainWindowServices(services);
    }
    // The body of a destructor runs before the members are destroyed, so the services are
    // withdrawn while the window they point to still exists.
    ~TMainWindowFixture() { SetMainWindowServices({}); }

    QMainWindow Window;
    QWidget *Panel;
    QMdiArea *Area;
};

QWidget *ShownStandIn(int number)
{
    EnsureRegisteredForm(number);
    auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(number));
    if (standIn)
        standIn->FormSetup();
    return standIn;
}

class TstFormRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsOneInstance();
    void standInsForUnbuiltWindows_data();
    void standInsForUnbuiltWindows();
    void numbersWithoutEntryCreateNothing_data();
    void numbersWithoutEntryCreateNothing();
    void failedCreationIsTriedAgain();
    void releasedWindowIsCreatedAgain();
    void closedMdiChildIsKeptForItsNextSetup();
    void focusGoesToTheTopChildInUse();

private:
    std::unique_ptr<TMainWindowFixture> m_main;
};

} // namespace

void TstFormRegistry::init()
{
    ResetFormValues();
    ResetFormRegistry();
    LanguageName.clear();
    m_main = std::make_unique<TMainWindowFixture>();
}

void TstFormRegistry::cleanup()
{
    // Windows are discarded while the registry can still find them by number. The main window goes
    // last, because its MDI area holds the frames of the children.
    for (int number = 1; number <= 99; ++number) {
        if (QWidget *window = RegisteredForm(number))
            DiscardWindow(window);
    }
    ResetFormRegistry();
    AddressForm = nullptr;
    m_main.reset();
}

void TstFormRegistry::createsOneInstance()
{
    int created = 0;
    RegisterFormFactory(7, [&created] {
        ++created;
        return CreateLocalisedForm(AddressForm);
    });

    EnsureRegisteredForm(7);
    EnsureRegisteredForm(7);

    QCOMPARE(created, 1);
    // The flags count from 0 and the form numbers from 1, so form 7 has flag 6.
    QVERIFY(RegisteredFormCreated[6]);
    QCOMPARE(RegisteredForm(7), AddressForm);
    QCOMPARE(AddressForm->windowIcon().cacheKey(), m_main->Window.windowIcon().cacheKey());
    // An MDI child starts parked.
    QVERIFY(IsMDIChild(AddressForm));
    QVERIFY(MdiSubWindowOf(AddressForm)->isHidden());
}

void TstFormRegistry::standInsForUnbuiltWindows_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("mdiChild");
    QTest::newRow("window") << 8 << "Address List" << false;
    QTest::newRow("MDI child") << 6 << "Employee File" << true;
    // The title is compared before FormSetup runs, so this row expects the caption the window has
    // until it is prepared.
    QTest::newRow("caption set when prepared") << 69 << "PatientForm" << true;
}

void TstFormRegistry::standInsForUnbuiltWindows()
{
    QFETCH(int, number);
    QFETCH(QString, title);
    QFETCH(bool, mdiChild);

    EnsureRegisteredForm(number);

    auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(number));
    QVERIFY(standIn);
    QCOMPARE(standIn->Number(), number);
    QCOMPARE(standIn->windowTitle(), title);
    QCOMPARE(standIn->LabelUnavailable->text(),
             QStringLiteral("This window is not included in this program."));
    QCOMPARE(IsMDIChild(standIn), mdiChild);
    // Creating a window must not show it; that is left to FormSetup.
    QVERIFY(!standIn->isVisible());
    standIn->FormSetup();
    QVERIFY(standIn->isVisible());
}

void TstFormRegistry::numbersWithoutEntryCreateNothing_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("2") << 2;
    // "Report Fonts": only its number, caption and kind are known, so nothing is built.
    QTest::newRow("22") << 22;
    QTest::newRow("87") << 87;
    QTest::newRow("98") << 98;
}

void TstFormRegistry::numbersWithoutEntryCreateNothing()
{
    QFETCH(int, number);
    // The count of top-level windows is taken before the call, to catch a window built outside the
    // MDI area, which the list of subwindows would miss.
    const int topLevels = int(QApplication::topLevelWidgets().size());

    EnsureRegisteredForm(number);

    // The number is marked as created although there is no window, unlike after a factory that
    // throws.
    QVERIFY(RegisteredFormCreated[number - 1]);
    QCOMPARE(RegisteredForm(number), nullptr);
    QCOMPARE(FormRegistry(number, 1), nullptr);
    QVERIFY(m_main->Area->subWindowList().isEmpty());
    QCOMPARE(int(QApplication::topLevelWidgets().size()), topLevels);
}

void TstFormRegistry::failedCreationIsTriedAgain()
{
    bool fail = true;
    RegisterFormFactory(7, [&fail]() -> QWidget * {
        if (fail)
            throw std::runtime_error("no printer");
        return CreateLocalisedForm(AddressForm);
    });

    // The exception must reach the caller, leave the flag unset so that the next call runs the
    // factory again, and leave no override cursor behind.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, EnsureRegisteredForm(7));
    QVERIFY(!RegisteredFormCreated[6]);
    QVERIFY(!QApplication::overrideCursor());

    fail = false;
    EnsureRegisteredForm(7);
    QVERIFY(RegisteredFormCreated[6]);
    QVERIFY(AddressForm);
}

void TstFormRegistry::releasedWindowIsCreatedAgain()
{
    int created = 0;
    RegisterFormFactory(84, [&created] {
        auto *window = new QWidget;
        // This window deletes itself when closed, so the registry has to notice that it is gone.
        window->setAttribute(Qt::WA_DeleteOnClose);
        ++created;
        return window;
    });
    EnsureRegisteredForm(84);
    QPointer<QWidget> first = RegisteredForm(84);
    QVERIFY(first);
    EnsureRegisteredForm(84);
    QCOMPARE(created, 1);

    first->show();
    first->close();
    // Qt deletes a closed window later, from the event loop, so the test waits until the guarded
    // pointer is null. Asking for form 84 sooner could still find the old window.
    QTRY_VERIFY(!first);
    EnsureRegisteredForm(84);
    QCOMPARE(created, 2);
    QVERIFY(RegisteredForm(84));
}

void TstFormRegistry::closedMdiChildIsKeptForItsNextSetup()
{
    RegisterFormFactory(7, [] { return CreateLocalisedForm(AddressForm); });
    EnsureRegisteredForm(7);
    TContactFile *window = AddressForm;
    // A guarded pointer turns null if the frame is deleted, so the checks after closing can tell a
    // hidden frame from a lost one.
    QPointer<QMdiSubWindow> frame = MdiSubWindowOf(window);
    window->FormSetup();
    QVERIFY(frame->isVisible());
    QCOMPARE(m_main->Area->currentSubWindow(), frame.data());

    // Closed by its own frame, as the user closes it.
    QVERIFY(!frame->close());
    QVERIFY(frame);
    QVERIFY(frame->isHidden());
    QCOMPARE(MdiSubWindowOf(window), frame.data());
    QCOMPARE(m_main->Area->currentSubWindow(), nullptr);

    EnsureRegisteredForm(7);
    QCOMPARE(AddressForm, window);
    window->FormSetup();
    // A count of 2 proves that the same object was prepared twice; a new window would have 1.
    QCOMPARE(window->Setups, 2);
    QVERIFY(frame->isVisible());
    // The frame must come back at a usable size, here above 60 pixels: the panel's 40 and 20 more.
    QVERIFY(frame->height() > m_main->Panel->height() + 20);
}

void TstFormRegistry::focusGoesToTheTopChildInUse()
{
    // Each window is shown on top of the one before, so Codes is the active one at the start.
    QWidget *employees = ShownStandIn(6);
    QWidget *practice = ShownStandIn(30);
    QWidget *codes = ShownStandIn(32);
    QCOMPARE(m_main->Area->currentSubWindow(), MdiSubWindowOf(codes));

    // Activating Employees raised it above Practice and Codes.
    m_main->Area->setActiveSubWindow(MdiSubWindowOf(employees));
    QVERIFY(!codes->close());
    QVERIFY(MdiSubWindowOf(codes)->isHidden());
    QCOMPARE(m_main->Area->currentSubWindow(), MdiSubWindowOf(employees));

    employees->close();
    // Codes lies above Practice in the stack but is hidden, so it must be passed over and Practice
    // becomes active.
    QCOMPARE(m_main->Area->currentSubWindow(), MdiSubWindowOf(practice));
    practice->close();
    // With all three hidden no child may be active, though the frame of Practice still exists.
    QCOMPARE(m_main->Area->currentSubWindow(), nullptr);
    QVERIFY(MdiSubWindowOf(practice));
}

QTEST_MAIN(TstFormRegistry)
#include "tst_formregistry.moc"
