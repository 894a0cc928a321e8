/*
 * Checks what a window gets when it is made through CreateLocalisedForm() or passed to its two
 * parts, ApplyFormConventions() and ApplyFormFont(): masks, caret handling, fonts, glyphs and its
 * global variable. Most tests set global options or main window services first, build the sample
 * window, apply one of these calls and compare the controls. The order matters, since the calls
 * read the globals at that moment. init() and cleanup() reset this shared state around each run,
 * and cleanup() also deletes the sample window.
 */
#include "data/globals.h"
#include "framework/defaultform.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/maskedit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

namespace {

// A window as the system's windows are built: named controls, a bold label, masked edits.
class TSampleForm : public QWidget
{
public:
    TSampleForm()
    {
        setObjectName(QStringLiteral("SampleForm"));
        auto *layout = new QVBoxLayout(this);
        LabelName = new QLabel(QStringLiteral("Name:"), this);
        // Family, size and weight all differ from a plain default, so each part of a font override
        // can be seen to change or stay.
        QFont bold = LabelName->font();
        bold.setFamily(QStringLiteral("Courier"));
        bold.setPointSize(11);
        bold.setBold(true);
        LabelName->setFont(bold);
        EditName = new QLineEdit(this);
        MaskEditDate = new TMaskEdit(this);
        // The slashes in this mask are what later makes the conventions put the date mask in its
        // place.
        MaskEditDate->SetEditMask(QStringLiteral("!99/99/0000;1;_"));
        ButtonDate = new QToolButton(this);
        // The three buttons differ just in their hints, by which the conventions choose a glyph.
        // The last hint names neither a date nor a list, so that button must keep its own.
        ButtonDate->setToolTip(QStringLiteral("Select a date from the calendar"));
        ButtonList = new QToolButton(this);
        ButtonList->setToolTip(QStringLiteral("Browse the code list"));
        ButtonOther = new QToolButton(this);
        ButtonOther->setToolTip(QStringLiteral("Print"));
        for (QWidget *control : QList<QWidget *>{LabelName, EditName, MaskEditDate, ButtonDate,
                                                 ButtonList, ButtonOther})
            layout->addWidget(control);
    }

    QLabel *LabelName;
    QLineEdit *EditName;
    TMaskEdit *MaskEditDate;
    QToolButton *ButtonDate;
    QToolButton *ButtonList;
    QToolButton *ButtonOther;
};

// CreateLocalisedForm() fills it, or a test assigns it; either way cleanup() deletes the window,
// even after a failed check.
TSampleForm *SampleForm = nullptr;

// Records what its creation handler saw of its own variable.
class TCreatedForm : public QWidget
{
public:
    // Called by CreateLocalisedForm() during creation. It notes whether the global already points
    // at this window, then throws on request.
    void FormCreate()
    {
        SawItself = Variable == this;
        if (Fail)
            throw std::runtime_error("creation failed");
    }
    // Static, because CreateLocalisedForm() is given the variable itself and writes the new window
    // into it.
    static inline TCreatedForm *Variable = nullptr;
    static inline bool Fail = false;
    // Stays false if the handler never runs, so a true value proves both the call and the order.
    bool SawItself = false;
};

// Makes a distinct plain icon for each colour, so the glyph test can tell the sources apart.
QPixmap Filled(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

class TstLocalisedForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void qtInputMask_data();
    void qtInputMask();
    void editMasks_data();
    void editMasks();
    void clickMovesCaretToFirstBlank_data();
    void clickMovesCaretToFirstBlank();
    void typingAfterAClickLandsInTheMask_data();
    void typingAfterAClickLandsInTheMask();
    void ownMouseUpHandlerIsKept();
    void fontOverride_data();
    void fontOverride();
    void linuxWithoutOverrideTakesArial();
    void glyphsByHint_data();
    void glyphsByHint();
    void variableIsSetBeforeFormCreate();
    void failedFormCreateFreesTheWindow();
    void defaultFormSetsStandardHeight();
};

// The language and the Linux switch are set here by hand, next to the form values, so a test
// starts without either.
void TstLocalisedForm::init()
{
    ResetFormValues();
    LinuxMode = false;
    LanguageName.clear();
}

void TstLocalisedForm::cleanup()
{
    delete SampleForm;
    SampleForm = nullptr;
    // The services point at widgets on a test's own stack, which are gone by now, so the pointers
    // are dropped.
    SetMainWindowServices({});
    ResetFormValues();
    LinuxMode = false;
}

// The digit signs swap their meaning: a required digit is 0 in an edit mask and 9 in Qt, an
// optional one the other way round. "!99/99/0000;1;_" thus becomes "00/00/9999;_": the leading "!"
// and the middle field are dropped and the blank is kept.
void TstLocalisedForm::qtInputMask_data()
{
    QTest::addColumn<QString>("editMask");
    QTest::addColumn<QString>("qtMask");
    QTest::newRow("month-first date") << "!##/##/####;1; " << "##/##/####; ";
    QTest::newRow("phone") << "!\\(###\\)###-####;1; " << "(###)###-####; ";
    QTest::newRow("required and optional digits") << "!99/99/0000;1;_" << "00/00/9999;_";
    QTest::newRow("letters and case") << ">LL<ll;0;*" << ">AA<aa;*";
    QTest::newRow("no case conversion") << "<>aAcC;1;_" << "!nNxX;_";
    // N and X mean nothing in an edit mask but are mask letters in Qt, so they need a backslash to
    // stay plain text.
    QTest::newRow("Qt's own mask letters are literals") << "NX-9;1;_" << "\\N\\X-0;_";
    // An underscore inside the mask stands for a literal space, and a mask that names no blank
    // gets "_".
    QTest::newRow("blank literal and default blank") << "00_00" << "99 99;_";
    QTest::newRow("no mask") << "" << "";
}

void TstLocalisedForm::qtInputMask()
{
    QFETCH(QString, editMask);
    QFETCH(QString, qtMask);
    QCOMPARE(TMaskEdit::QtInputMask(editMask), qtMask);
}

// The stored mask is judged by its punctuation: a slash brings the date mask, a parenthesis the
// phone mask, both with a space as blank. That is why the shown text of an empty date is "  /  /
// " without underscores.
void TstLocalisedForm::editMasks_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("shown");
    QTest::newRow("slash takes the date mask")
        << "!99/99/0000;1;_" << "!##/##/####;1; " << "  /  /    ";
    QTest::newRow("parenthesis takes the phone mask")
        << "!\\(999\\)000-0000;1;_" << "!\\(###\\)###-####;1; " << "(   )   -    ";
    QTest::newRow("neither keeps its own")
        << "00000-9999;1;_" << "00000-9999;1;_" << "_____-____";
    QTest::newRow("none stays none") << "" << "" << "";
}

void TstLocalisedForm::editMasks()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(QString, shown);
    SampleForm = new TSampleForm;
    SampleForm->MaskEditDate->SetEditMask(stored);
    // Attached after the stored mask is set, so it counts just what the conventions do. Exchanging
    // the mask must not look like an edit to a window that listens for changes.
    QSignalSpy changes(SampleForm->MaskEditDate, &QLineEdit::textChanged);

    ApplyFormConventions(SampleForm);

    QCOMPARE(SampleForm->MaskEditDate->EditMask(), expected);
    QCOMPARE(SampleForm->MaskEditDate->displayText(), shown);
    QCOMPARE(changes.count(), 0);
}

// Positions count the slashes. With "12" typed the text is "12/  /    " and the first blank is at
// 3, so carets at 10 and 4 both go to 3. With "1231" the first blank is at 6, so a caret at 1
// stays. A full date has no blank to go to.
void TstLocalisedForm::clickMovesCaretToFirstBlank_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("caretBefore");
    QTest::addColumn<int>("caretAfter");
    QTest::newRow("beyond the typed part") << "12" << 10 << 3;
    QTest::newRow("just after the first blank moves back") << "12" << 4 << 3;
    QTest::newRow("inside the typed part stays") << "1231" << 1 << 1;
    QTest::newRow("filled edit stays") << "12312024" << 7 << 7;
}

void TstLocalisedForm::clickMovesCaretToFirstBlank()
{
    QFETCH(QString, typed);
    QFETCH(int, caretBefore);
    QFETCH(int, caretAfter);
    CreateLocalisedForm(SampleForm);
    TMaskEdit *edit = SampleForm->MaskEditDate;
    // The conventions must have installed the handler; without it the release below would prove
    // nothing.
    QVERIFY(edit->OnMouseUp);
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, typed);
    edit->setCursorPosition(caretBefore);
    // A release without a press: a press would let the line edit place the caret by the mouse and
    // undo the position set above.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1),
                        edit->mapToGlobal(QPointF(1, 1)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    QCOMPARE(edit->cursorPosition(), caretAfter);
}

// The click lands in the middle of the blanks or at 95 % of the width, past the last character,
// and the keys that follow must still fill the mask from its first blank. Text typed before the
// click is continued: "dr", a click, then "j" gives "DRJ".
void TstLocalisedForm::typingAfterAClickLandsInTheMask_data()
{
    QTest::addColumn<QString>("editMask");
    QTest::addColumn<QString>("before"); // typed before the click, from the start
    QTest::addColumn<double>("clickAt"); // share of the box's width
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // A code box's mask gives no blank: its blanks are "_".
    QTest::newRow("code, middle of the blanks")
        << ">aaaaaaaaaa" << "" << 0.5 << "drj" << "DRJ" << "DRJ_______";
    QTest::newRow("code, past the blanks")
        << ">aaaaaaaaaa" << "" << 0.95 << "drj" << "DRJ" << "DRJ_______";
    QTest::newRow("state, past the blanks") << ">aaaa" << "" << 0.95 << "tx" << "TX" << "TX__";
    QTest::newRow("code, past what is typed")
        << ">aaaaaaaaaa" << "dr" << 0.95 << "j" << "DRJ" << "DRJ_______";
    QTest::newRow("date, middle of the blanks")
        << "!99/99/9999;1; " << "" << 0.5 << "01112027" << "01/11/2027" << "01/11/2027";
    QTest::newRow("date, past a month typed")
        << "!99/99/9999;1; " << "01" << 0.95 << "112027" << "01/11/2027" << "01/11/2027";
    QTest::newRow("phone, past the blanks") << "!\\(999\\)000-0000;1; " << "" << 0.95
                                            << "5551234567" << "(555)123-4567"
                                            << "(555)123-4567";
}

// Every masked edit, not only those a window's conventions reached: a bare one.
void TstLocalisedForm::typingAfterAClickLandsInTheMask()
{
    QFETCH(QString, editMask);
    QFETCH(QString, before);
    QFETCH(double, clickAt);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QWidget window;
    auto *edit = new TMaskEdit(&window);
    edit->SetEditMask(editMask);
    // A fixed width makes the click points known: 0.95 of 400 pixels is x = 380, far beyond ten
    // characters.
    edit->setGeometry(0, 0, 400, 24);
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 30, 100, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (!before.isEmpty()) {
        edit->setFocus();
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, before);
    }
    // The focus goes elsewhere first, so that the click itself brings it into the masked edit, as
    // for a user.
    other->setFocus();

    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(int(edit->width() * clickAt), 12));
    QTest::keyClicks(edit, typed);

    // text() leaves unfilled blanks out while displayText() shows them, so "DRJ" and "DRJ_______"
    // are the same state.
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->displayText(), shown);
}

// A handler the window has set itself must survive the conventions, and an edit without a mask
// must get none.
void TstLocalisedForm::ownMouseUpHandlerIsKept()
{
    SampleForm = new TSampleForm;
    int calls = 0;
    SampleForm->MaskEditDate->OnMouseUp = [&calls](TMaskEdit &, QMouseEvent *) { ++calls; };
    auto *unmasked = new TMaskEdit(SampleForm);

    ApplyFormConventions(SampleForm);

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(SampleForm->MaskEditDate, &release);
    QCOMPARE(calls, 1);
    QVERIFY(!unmasked->OnMouseUp);
}

// An override brings its own size, 10 here, and clears bold except for the two named families. The
// name is compared without regard to case, as "arial" shows. On Linux a bold label gets one point
// more: 10 becomes 11.
void TstLocalisedForm::fontOverride_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<bool>("linux");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::newRow("other font clears bold") << "Verdana" << false << "Verdana" << 10 << false;
    QTest::newRow("Arial keeps bold") << "Arial" << false << "Arial" << 10 << true;
    QTest::newRow("MS San Serif keeps bold") << "MS San Serif" << false << "MS San Serif" << 10
                                             << true;
    QTest::newRow("bold grows a point on Linux") << "arial" << true << "arial" << 11 << true;
    QTest::newRow("no override touches nothing") << "" << false << "Courier" << 11 << true;
}

void TstLocalisedForm::fontOverride()
{
    QFETCH(QString, fontName);
    QFETCH(bool, linux);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    StdControlHeight = 31;
    FontOverrideSize = 10;
    SampleForm = new TSampleForm;
    // Measured before the override is set, as the yardstick for the case where nothing may change.
    const int editHeight = SampleForm->EditName->sizeHint().height();
    FontOverrideName = fontName;
    LinuxMode = linux;

    ApplyFormFont(SampleForm);

    const QFont label = SampleForm->LabelName->font();
    QCOMPARE(label.family(), family);
    QCOMPARE(label.pointSize(), pointSize);
    QCOMPARE(label.bold(), bold);
    if (fontName.isEmpty()) {
        QCOMPARE(SampleForm->EditName->sizeHint().height(), editHeight);
        // Qt sets this attribute when a widget is given a font of its own, so it shows that the
        // edit was left alone and not just given an equal font.
        QVERIFY(!SampleForm->EditName->testAttribute(Qt::WA_SetFont));
    } else {
        QCOMPARE(SampleForm->EditName->font().family(), fontName);
        // The height comes from StdControlHeight, set to 31 above, and not from the new font.
        QCOMPARE(SampleForm->EditName->height(), 31);
    }
}

// On Linux an empty override name is filled in with Arial at 8 points, and the size of 12 set here
// is replaced too. The globals themselves change, so windows made later follow.
void TstLocalisedForm::linuxWithoutOverrideTakesArial()
{
    LinuxMode = true;
    FontOverrideSize = 12;
    CreateLocalisedForm(SampleForm);
    QCOMPARE(FontOverrideName, QStringLiteral("Arial"));
    QCOMPARE(FontOverrideSize, quint16(8));
    QCOMPARE(SampleForm->LabelName->font().family(), QStringLiteral("Arial"));
}

void TstLocalisedForm::glyphsByHint_data()
{
    QTest::addColumn<bool>("highRes");
    QTest::newRow("high resolution glyphs") << true;
    QTest::newRow("low resolution glyphs") << false;
}

void TstLocalisedForm::glyphsByHint()
{
    QFETCH(bool, highRes);
    QWidget mainWindow;
    auto *listButton = new QToolButton(&mainWindow);
    listButton->setIcon(Filled(Qt::blue));
    auto *dateButton = new QToolButton(&mainWindow);
    dateButton->setIcon(Filled(Qt::red));
    mainWindow.setWindowIcon(Filled(Qt::green));
    // The main window's two buttons are the source of the glyphs, so the services must be set
    // before the conventions are applied.
    TMainWindowServices services;
    services.MainWindow = &mainWindow;
    services.ListButton = listButton;
    services.DateButton = dateButton;
    SetMainWindowServices(services);
    HighResGlyphs = highRes;

    SampleForm = new TSampleForm;
    // One shared icon for the three buttons; whatever still has its key afterwards was not
    // touched.
    const QIcon own(Filled(Qt::yellow));
    for (QToolButton *button : {SampleForm->ButtonDate, SampleForm->ButtonList,
                                SampleForm->ButtonOther})
        button->setIcon(own);

    ApplyFormConventions(SampleForm);

    // Copies of an icon share its cache key, so equal keys mean that the very icon was passed on.
    // With low resolution the window keeps its own glyphs.
    const qint64 date = highRes ? dateButton->icon().cacheKey() : own.cacheKey();
    const qint64 list = highRes ? listButton->icon().cacheKey() : own.cacheKey();
    QCOMPARE(SampleForm->ButtonDate->icon().cacheKey(), date);
    QCOMPARE(SampleForm->ButtonList->icon().cacheKey(), list);
    QCOMPARE(SampleForm->ButtonOther->icon().cacheKey(), own.cacheKey());
    // The window icon follows the main window at either resolution.
    QCOMPARE(SampleForm->windowIcon().cacheKey(), mainWindow.windowIcon().cacheKey());
}

// A creation handler may reach its window through the global variable, so the variable must be set
// before the handler runs. The window comes back hidden, and here the test deletes it and clears
// the variable.
void TstLocalisedForm::variableIsSetBeforeFormCreate()
{
    TCreatedForm::Fail = false;
    TCreatedForm *window = CreateLocalisedForm(TCreatedForm::Variable);
    QCOMPARE(window, TCreatedForm::Variable);
    QVERIFY(window->SawItself);
    QVERIFY(!window->isVisible());
    delete window;
    TCreatedForm::Variable = nullptr;
}

// The handler's exception reaches the caller, and the variable is null again, so no later code can
// use a window that was never finished.
void TstLocalisedForm::failedFormCreateFreesTheWindow()
{
    TCreatedForm::Fail = true;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CreateLocalisedForm(TCreatedForm::Variable));
    QCOMPARE(TCreatedForm::Variable, nullptr);
    // The switch is static and would make later creations fail too.
    TCreatedForm::Fail = false;
}

// Creating the default form measures its controls: the speed button's height becomes
// StdControlHeight, which other windows then use. The form itself ends with height 0 and hidden,
// since it serves for measuring.
void TstLocalisedForm::defaultFormSetsStandardHeight()
{
    QWidget panel;
    // A height of 1 is a starting value that lets the change to 2 be seen.
    panel.setFixedHeight(1);
    TMainWindowServices services;
    services.ToolbarPanel = &panel;
    SetMainWindowServices(services);

    CreateLocalisedForm(DefaultForm);

    QVERIFY(StdControlHeight > 0);
    QCOMPARE(int(StdControlHeight), DefaultForm->SpeedButton1->height());
    QVERIFY(DefaultForm->Edit1->height() > 0);
    QCOMPARE(DefaultForm->height(), 0);
    QCOMPARE(panel.height(), 2);
    QVERIFY(!DefaultForm->isVisible());
    QCOMPARE(DefaultForm->MaskEdit1->OnMouseUp ? 1 : 0, 1);
    // cleanup() deletes just the sample window, so this global is freed here.
    delete DefaultForm;
    DefaultForm = nullptr;
}

QTEST_MAIN(TstLocalisedForm)
#include "tst_localisedform.moc"
