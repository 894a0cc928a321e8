/*
 * Tests the main window apart from its commands: what it hands to the framework while it lives,
 * how toolbar glyphs are swapped by icon set, which input counts as activity, and how closing can
 * be stopped by the exit reminder. Most of this goes through globals such as MainForm, IconSet and
 * ExitForm, so init resets the program and form values and cleanup removes a leftover ExitForm.
 * The glyph tests first set IconSet and then call ApplyIconSet on a window, which finds the
 * buttons by their object names.
 */
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/formglobals.h"
#include "framework/mainwindowservices.h"
#include "framework/messagerecorder.h"
#include "shell/exitform.h"
#include "shell/iconset.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// One solid colour, so that a single pixel is enough to tell which icon a button carries.
QIcon ColourIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QRgb IconColour(const QToolButton *button)
{
    return button->icon().pixmap(8, 8).toImage().pixel(0, 0);
}

} // namespace

class TstMainForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostsWindowsForTheFramework();
    void iconSetGivesSiblingGlyphs_data();
    void iconSetGivesSiblingGlyphs();
    void mainWindowCarriesFourCompleteGlyphSets();
    void keysAndMouseMovesStampActivity();
    void unreadableBackupSwitchShowsReminder();
};

void TstMainForm::init()
{
    ResetProgramValues();
    ResetFormValues();
}

// A cancelled close leaves ExitForm in existence. The pointer is cleared after the delete so that
// the next test does not meet a dangling one; deleting null does nothing.
void TstMainForm::cleanup()
{
    delete ExitForm;
    ExitForm = nullptr;
}

// The main form announces itself on construction and withdraws on destruction. The inner block
// ends its life early, so that the pointers can be checked while it exists and again once it is
// gone.
void TstMainForm::hostsWindowsForTheFramework()
{
    {
        TMainForm mainForm;
        QCOMPARE(MainForm, &mainForm);
        const TMainWindowServices &services = MainWindowServices();
        QCOMPARE(services.MainWindow.data(), &mainForm);
        QCOMPARE(services.MdiArea.data(), mainForm.MdiArea);
        QCOMPARE(services.ListButton.data(), mainForm.SpeedButtonList);
        QCOMPARE(services.DateButton.data(), mainForm.SpeedButtonDate);
        mainForm.show();
        QCOMPARE(ToolbarPanelHeight(), TMainForm::Panel1Height);
        // Glyph sources only: never shown, but with a glyph to hand on.
        QVERIFY(!mainForm.SpeedButtonList->isVisible());
        QVERIFY(!mainForm.SpeedButtonList->icon().isNull());
        QVERIFY(!mainForm.SpeedButtonDate->icon().isNull());
    }
    QVERIFY(!MainForm);
    QVERIFY(!MainWindowServices().MdiArea);
}

// Blue is the patient button's own glyph, red that of sibling 0 and green that of sibling 1. Set 0
// turns the patient button red, set 1 green, and set 3 finds no sibling and leaves it blue.
void TstMainForm::iconSetGivesSiblingGlyphs_data()
{
    QTest::addColumn<int>("iconSet");
    QTest::addColumn<QRgb>("patientColour");
    QTest::addColumn<QRgb>("setButtonColour"); // the glyph-set button SpeedButtonPatient1

    const QRgb red = QColor(Qt::red).rgb();
    const QRgb green = QColor(Qt::green).rgb();
    const QRgb blue = QColor(Qt::blue).rgb();
    QTest::newRow("set 0") << 0 << red << green;
    // A glyph-set button is a button too: it looks for a sibling "...11" that is not there.
    QTest::newRow("set 1") << 1 << green << green;
    QTest::newRow("set without siblings keeps glyphs") << 3 << blue << green;
}

void TstMainForm::iconSetGivesSiblingGlyphs()
{
    QFETCH(int, iconSet);
    QFETCH(QRgb, patientColour);
    QFETCH(QRgb, setButtonColour);

    QWidget window;
    // The object name is what ApplyIconSet goes by, and the parent makes the button part of the
    // window and owns it.
    const auto button = [&window](const char *name, Qt::GlobalColor colour) {
        auto *b = new QToolButton(&window);
        b->setObjectName(QLatin1String(name));
        b->setIcon(ColourIcon(colour));
        return b;
    };
    QToolButton *patient = button("SpeedButtonPatient", Qt::blue);
    button("SpeedButtonPatient0", Qt::red);
    QToolButton *set1 = button("SpeedButtonPatient1", Qt::green);

    IconSet = iconSet;
    ApplyIconSet(&window);
    QCOMPARE(IconColour(patient), patientColour);
    QCOMPARE(IconColour(set1), setButtonColour);
}

// Every button of the toolbar panel needs a counterpart in each of the four group boxes, named
// with the set number at the end; a missing one would leave that button with the glyph of another
// set.
void TstMainForm::mainWindowCarriesFourCompleteGlyphSets()
{
    TMainForm mainForm;
    const QList<QToolButton *> buttons = mainForm.Panel1->findChildren<QToolButton *>();
    // Guards against a search that finds next to nothing, in which case the loops below would pass
    // without checking much.
    QVERIFY(buttons.size() > 10);
    // The order is the set number, not the order of the names: set 0 is in GroupBox3 and set 3 in
    // GroupBox2.
    const char *boxes[] = {"GroupBox3", "GroupBox1", "GroupBoxAquatica", "GroupBox2"};
    for (int set = 0; set < 4; ++set) {
        auto *box = mainForm.findChild<QGroupBox *>(QLatin1String(boxes[set]));
        // The main form is not shown, so isVisible would be false for any child. isHidden is true
        // only if the box itself was hidden.
        QVERIFY(box && box->isHidden());
        for (const QToolButton *button : buttons) {
            const QString name = button->objectName() + QString::number(set);
            QVERIFY2(box->findChild<QToolButton *>(name), qPrintable(name));
        }
        QVERIFY(box->findChild<QToolButton *>(QStringLiteral("SpeedButtonDate%1").arg(set)));
    }

    IconSet = 2;
    ApplyIconSet(&mainForm);
    QToolButton *patient = mainForm.ToolbarButton(QStringLiteral("SpeedButtonPatient"));
    auto *harmony = mainForm.findChild<QToolButton *>(QStringLiteral("SpeedButtonPatient2"));
    // Equal cache keys mean that both buttons share the same icon, not merely one that looks
    // alike.
    QCOMPARE(patient->icon().cacheKey(), harmony->icon().cacheKey());
    QCOMPARE(mainForm.SpeedButtonList->icon().cacheKey(),
             mainForm.findChild<QToolButton *>(QStringLiteral("SpeedButtonList2"))
                 ->icon()
                 .cacheKey());
}

// Keys and mouse moves must renew the time of last activity, and a click must not. Each part
// starts from a time an hour back.
void TstMainForm::keysAndMouseMovesStampActivity()
{
    TMainForm mainForm;
    auto *edit = new QLineEdit(mainForm.MdiArea);
    mainForm.show();
    mainForm.InstallAppMessage();

    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    mainForm.IdleLogOff.SetLastActivity(longAgo);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(mainForm.IdleLogOff.LastActivity(), longAgo); // clicks do not count

    QTest::keyClick(edit, Qt::Key_A);
    // A fresh stamp lies about 3600 seconds after longAgo; asking for more than 3000 leaves ten
    // minutes of slack for the clock and a slow run.
    QVERIFY(mainForm.IdleLogOff.LastActivity() > longAgo.addSecs(3000));

    // Set back again, or the stamp from the key would satisfy the check for the mouse move.
    mainForm.IdleLogOff.SetLastActivity(longAgo);
    // Built by hand and sent straight to the widget, so the test does not depend on where the real
    // pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), edit->mapToGlobal(QPointF(4, 4)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    QVERIFY(mainForm.IdleLogOff.LastActivity() > longAgo.addSecs(3000));
}

void TstMainForm::unreadableBackupSwitchShowsReminder()
{
    // No practice is open: the switch cannot be read, so the reminder comes.
    QVERIFY(!FileForm);
    TMainForm mainForm;
    mainForm.show();
    bool shown = false;
    // Queued before close(), which does not return while the reminder is up; the timer fires
    // inside the reminder's own event loop. Cancelling there lets close() return, so the reference
    // to shown is still valid.
    QTimer::singleShot(0, qApp, [&shown] {
        shown = QApplication::activeModalWidget() == ExitForm && ExitForm;
        if (ExitForm)
            ExitForm->ButtonCancel->click();
    });
    // Cancel in the reminder refuses the close, so the window must still be visible at the end.
    QVERIFY(!mainForm.close());
    QVERIFY(shown);
    QCOMPARE(ExitForm->ModalResult, TExitForm::ResultCancel);
    QVERIFY(mainForm.isVisible());
}

QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"
