/*
 * Drives the Medical Records form and the patient form inside one MDI window and checks which
 * sub-window is active, focused and topmost after user steps. The fixture and the main window are
 * built once in initTestCase and shared by the tests, while visits and images are emptied before
 * each one and the patient form is closed after it. The check-in list's timer handler is called
 * directly, so no test waits for a real tick. Each check is made before and after such a call,
 * which tells a step that loses the front from a re-read that takes it.
 */
#include "emrfixture.h"

#include "emr/patientcheckinpage.h"
#include "framework/mainwindowservices.h"
#include "framework/mdichildform.h"
#include "patients/patientform.h"
#include "patients/patientimagepage.h"
#include "patients/patientsforms.h"
#include "patients/zoomimageform.h"
#include "schedule/apptviewcommands.h"

#include <QApplication>
#include <QBuffer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Which window stays in front: the Medical Records window waiting on its check-in list
// behind the patient file must not come forward while the user works in the patient file.

namespace {

// The check-in step looks up the visit it caused under this number, and
// checkInListRereadsOnlyInFront gives it to the row it adds itself.
constexpr qint64 FirstVisit = 30000001;

// A main window with an MDI area under a toolbar panel, as the program has.
struct TMainWindow
{
    TMainWindow()
    {
        auto *central = new QWidget(&Window);
        auto *layout = new QVBoxLayout(central);
        Panel = new QWidget(central);
        Panel->setFixedHeight(40);
        Area = new QMdiArea(central);
        layout->addWidget(Panel);
        layout->addWidget(Area);
        Window.setCentralWidget(central);
        Window.resize(1200, 900);
        // The forms are opened without being handed this window, so it has to be registered before
        // the first of them is shown.
        TMainWindowServices services;
        services.MainWindow = &Window;
        services.MdiArea = Area;
        services.ToolbarPanel = Panel;
        SetMainWindowServices(services);
        Window.show();
        // QApplication::focusWidget() is null while no window of the program is active, and
        // FrontWindow would then return null for each form.
        Window.activateWindow();
    }
    // The body runs before the members are destroyed, so the registered pointers are gone before
    // Window deletes the area and the panel.
    ~TMainWindow() { SetMainWindowServices({}); }

    QMainWindow Window;
    // Panel and Area belong to Window through their parent, the central widget, and must not be
    // deleted on their own.
    QWidget *Panel;
    QMdiArea *Area;
};

// Sends a real mouse click to the middle of the sheet's tab, so focus moves as it does for a user;
// setting the current page would skip that. The sheet must already be in tabs, since indexOf gives
// -1 otherwise.
void ClickTab(QTabWidget *tabs, QWidget *sheet)
{
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(sheet)).center());
}

QByteArray Jpeg()
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

class TstEMRFront : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // Stays null when the fixture does not start, so cleanupTestCase, which still runs after a
    // skip, has nothing to destroy.
    std::unique_ptr<TMainWindow> m_main;

    // The window the user works in: the active sub-window, holding the focus.
    static QWidget *FrontWindow(QMdiArea *area)
    {
        QMdiSubWindow *active = area->activeSubWindow();
        if (!active || !active->widget())
            return nullptr;
        // A sub-window can be active while the focus sits elsewhere, such as in the toolbar panel.
        // That gives null here, so comparing with a form fails then too.
        QWidget *focus = QApplication::focusWidget();
        return focus && active->isAncestorOf(focus) ? active->widget() : nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterPatientForms();
        m_main = std::make_unique<TMainWindow>();
        QVERIFY(QTest::qWaitForWindowActive(&m_main->Window));
    }
    void cleanupTestCase()
    {
        if (PatientForm && PatientForm->SetUpDone)
            PatientForm->close();
        if (EMRForm)
            EMRForm->close();
        m_main.reset();
        m_fx.Stop();
    }
    void init()
    {
        // Each data row adds image 1 for SMITH again, and the re-read test starts by expecting an
        // empty check-in list.
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Images);
        m_fx.SecurityOff();
    }
    void cleanup()
    {
        if (PatientForm && PatientForm->SetUpDone)
            PatientForm->close();
    }

    void workInThePatientFileKeepsItInFront_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("visits tab clicked") << QStringLiteral("visits");
        QTest::newRow("image zoom closed") << QStringLiteral("zoom");
        QTest::newRow("day-book check-in") << QStringLiteral("check-in");
    }

    // Each step, then the check-in list's periodic re-read: the patient file stays the
    // active window, with the focus, on top of the stack.
    void workInThePatientFileKeepsItInFront()
    {
        QFETCH(QString, step);
        TMessageRecorder messages;
        m_fx.Add(*m_fx.Form->Images,
                 {{"PATIENT", "SMITH"}, {"SEQUENCE", 1}, {"DATE", m_fx.Now.date()},
                  {"PICTURE", Jpeg()}});
        TEMRForm *emr = m_fx.OpenList();
        QCOMPARE(FrontWindow(m_main->Area), emr);

        if (step == u"check-in") {
            // The callback puts the employee into the visit row. CHECK_IN is read as Y after the
            // button on the patient form's check-in page has been clicked.
            ApptViewCommands::CheckIn(QStringLiteral("SMITH"), QTime(12, 30), [](TTable &visit) {
                visit.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("DR1"));
            });
            QVERIFY(PatientForm);
            auto *page = PatientForm->findChild<TPatientCheckInPage *>();
            QVERIFY(page);
            QTest::mouseClick(page->BitBtnCheckIn, Qt::LeftButton);
            QCOMPARE(m_fx.Visit(FirstVisit).value("CHECK_IN").toString(), QStringLiteral("Y"));
        } else {
            EnsureRegisteredForm(69);
            PatientForm->GotoCode = QStringLiteral("SMITH");
            PatientForm->FormSetup();
            QCOMPARE(FrontWindow(m_main->Area), PatientForm);
            // Anything other than "check-in" and "visits" runs the zoom step, so a new data row
            // needs its own branch.
            if (step == u"visits") {
                ClickTab(PatientForm->PageControl1, PatientForm->TabSheetEMR);
                QCOMPARE(PatientForm->PageControl1->currentWidget(), PatientForm->TabSheetEMR);
            } else {
                ClickTab(PatientForm->PageControl1, PatientForm->TabSheetImages);
                auto *images = PatientForm->findChild<TPatientImagePage *>();
                QVERIFY(images);
                QTest::mouseClick(images->BitBtnImageZoom, Qt::LeftButton);
                // With no active sub-window the cast gets null and returns null, so the test fails
                // at QVERIFY instead of crashing.
                QMdiSubWindow *shown = m_main->Area->activeSubWindow();
                auto *zoom = qobject_cast<TZoomImageForm *>(shown ? shown->widget() : nullptr);
                QVERIFY(zoom);
                zoom->close();
            }
        }
        QApplication::processEvents();
        QCOMPARE(FrontWindow(m_main->Area), PatientForm);
        emr->PanelCheckInList->Timer1Timer();
        QApplication::processEvents();
        QCOMPARE(FrontWindow(m_main->Area), PatientForm);
        // StackingOrder lists the windows from bottom to top, so the last one is the topmost.
        QCOMPARE(m_main->Area->subWindowList(QMdiArea::StackingOrder).last(),
                 MdiSubWindowOf(PatientForm));
        QCOMPARE(messages.Count(), 0);
    }

    // The re-read still runs while the user works in the check-in list, and only then.
    void checkInListRereadsOnlyInFront()
    {
        TEMRForm *emr = m_fx.OpenList();
        QCOMPARE(emr->PanelCheckInList->DBGridCIList->rowCount(), 0);
        EnsureRegisteredForm(69);
        PatientForm->GotoCode = QStringLiteral("SMITH");
        PatientForm->FormSetup();
        // The row goes straight into the table, behind the list's back. The same timer call leaves
        // the count at 0 while the patient file is in front and brings it to 1 once the list is
        // back.
        m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"));
        emr->PanelCheckInList->Timer1Timer();
        QCOMPARE(emr->PanelCheckInList->DBGridCIList->rowCount(), 0);
        PatientForm->close();
        ShowMDIChild(emr);
        QCOMPARE(FrontWindow(m_main->Area), emr);
        emr->PanelCheckInList->Timer1Timer();
        QCOMPARE(emr->PanelCheckInList->DBGridCIList->rowCount(), 1);
    }
};

} // namespace

QTEST_MAIN(TstEMRFront)
#include "tst_emrfront.moc"
