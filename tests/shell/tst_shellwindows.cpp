/*
 * Tests the shell's smaller windows: calculator, exit reminder, version box, system date, splash
 * picture and custom programs, together with the Enter key rules that apply while the calculator
 * or a grid has the focus. The windows are driven through their keys and buttons, and the results
 * are read from labels, tables and global values. A dialog that would wait for the user is
 * answered by a TDialogRecorder, which must be set up before the command that opens it. Two
 * windows can live in globals, so cleanup() deletes those after each test.
 */
#include "signonfixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "framework/stringgrid.h"
#include "shell/aboutform.h"
#include "shell/calcform.h"
#include "shell/exitform.h"
#include "shell/logoform.h"
#include "shell/mainform.h"
#include "shell/maincommands.h"
#include "shell/programform.h"
#include "shell/standingforms.h"
#include "shell/systemdateform.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Presses the calculator's keys: a token naming a button clicks it, any other is typed.
void Press(TCalcForm &calc, const QStringList &tokens)
{
    // Buttons are found by object name, so a token such as 10 or 7+5= matches none and goes to the
    // form one character at a time.
    for (const QString &token : tokens) {
        if (auto *button = calc.findChild<QPushButton *>(token))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClicks(&calc, token);
    }
}


} // namespace

class TstShellWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void calculatorKeys_data();
    void calculatorKeys();
    void pasteResultByTarget_data();
    void pasteResultByTarget();
    void divisionByZeroPastesNothing();
    void pasteIntoGridField_data();
    void pasteIntoGridField();
    void enterIsEqualsWhileCalculatorIsUp();
    void enterAsTabInGridCells();
    void exitReminderBackupKeepsMainWindowOpen();
    void versionOptionsLine_data();
    void versionOptionsLine();
    void versionBoxIsRegistryFifty();
    void updatesOpensOnlyAWebAddress_data();
    void updatesOpensOnlyAWebAddress();
    void systemDateChangesForTheRun();
    void splashHasOnePixelFrame();
    void customProgramsAreStoredAndListed();
};

void TstShellWindows::init()
{
    ResetProgramValues();
    ResetFormValues();
    ResetCommandActions();
}

void TstShellWindows::cleanup()
{
    // Runs after a failed test too. Deleting a null pointer does nothing, so tests that never
    // create these windows need no special case.
    delete CalcForm;
    CalcForm = nullptr;
    delete ExitForm;
    ExitForm = nullptr;
}

void TstShellWindows::calculatorKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("display");

    // A computed result is shown with six decimals, an entry as it was typed. An operator
    // completes the one still pending, so 2+3+4= adds 5 and 4, and a result can be the left side
    // of the next sum: 12 times 2 is 24.
    QTest::newRow("add") << QStringList{"7+5="} << "12.000000";
    QTest::newRow("multiply after equals") << QStringList{"7+5=*2="} << "24.000000";
    QTest::newRow("sign then divide") << QStringList{"10", "ButtonSign", "/2="} << "-5.000000";
    QTest::newRow("sign of empty display") << QStringList{"ButtonSign"} << "-";
    QTest::newRow("sign toggles back") << QStringList{"3", "ButtonSign", "ButtonSign"} << "3";
    QTest::newRow("percent") << QStringList{"50", "ButtonPercent"} << "0.500000";
    QTest::newRow("point twice") << QStringList{"1..5"} << "1.5";
    QTest::newRow("chained without equals") << QStringList{"2+3+4="} << "9.000000";
    QTest::newRow("subtract") << QStringList{"3-5="} << "-2.000000";
    QTest::newRow("new entry after result") << QStringList{"7+5=", "3"} << "3";
    // C forgets the pending 5+, so = only reformats the 3. CE drops just the 4 typed last and
    // keeps 5+, which gives 8.
    QTest::newRow("clear drops pending") << QStringList{"5+", "ButtonC", "3="} << "3.000000";
    QTest::newRow("clear entry keeps pending") << QStringList{"5+4", "ButtonCE", "3="}
                                               << "8.000000";
    QTest::newRow("divide by zero") << QStringList{"10/0="} << "Cannot divide by zero";
    QTest::newRow("divide by almost zero") << QStringList{"10/0.00000001="}
                                           << "Cannot divide by zero";
    QTest::newRow("digit after refusal") << QStringList{"10/0=", "4"} << "4";
}

void TstShellWindows::calculatorKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, display);
    TCalcForm calc;
    // The control passed here is where Paste would write; null opens the calculator without one.
    calc.FormShow(nullptr);
    Press(calc, keys);
    QCOMPARE(calc.Display->text(), display);
}

void TstShellWindows::pasteResultByTarget_data()
{
    QTest::addColumn<QString>("mask"); // "" for a plain edit
    QTest::addColumn<bool>("enabled");

    // Only the edit without a mask takes a result: 42.000000 would not fit the phone or the date
    // pattern.
    QTest::newRow("plain edit") << "" << true;
    QTest::newRow("phone edit") << "!(999)000-0000;1; " << false;
    QTest::newRow("date edit") << "!99/99/9999;1; " << false;
}

void TstShellWindows::pasteResultByTarget()
{
    QFETCH(QString, mask);
    QFETCH(bool, enabled);
    DateEditMask = QStringLiteral("!99/99/9999;1; ");
    QWidget window;
    window.setObjectName(QStringLiteral("SomeForm"));
    auto *edit = new TMaskEdit(&window);
    if (!mask.isEmpty())
        edit->SetEditMask(mask);
    TCalcForm calc;
    calc.FormShow(edit);
    QCOMPARE(calc.BitBtnPaste->isEnabled(), enabled);
    if (!enabled)
        return;
    calc.show();
    Press(calc, {"6*7="});
    QTest::mouseClick(calc.BitBtnPaste, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("42.000000"));
    QVERIFY(!calc.isVisible());
}

void TstShellWindows::divisionByZeroPastesNothing()
{
    QLineEdit edit;
    edit.setText(QStringLiteral("kept"));
    TCalcForm calc;
    calc.FormShow(&edit);
    calc.show();
    Press(calc, {"10/0="});
    QVERIFY(!calc.BitBtnPaste->isEnabled());
    // Called directly, past the disabled button: the handler must refuse by itself, leaving the
    // edit and the window as they were.
    calc.BitBtnPasteClick();
    QCOMPARE(edit.text(), QStringLiteral("kept"));
    QVERIFY(calc.isVisible());
    // A new entry ends the refusal.
    Press(calc, {"8"});
    QVERIFY(calc.BitBtnPaste->isEnabled());
}

void TstShellWindows::pasteIntoGridField_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("column"); // of AMOUNT, VALUE1, VALUE2
    QTest::addColumn<QString>("field"); // "" for none written

    // The window's name and the selected column decide the field. BillingForm writes AMOUNT
    // although VALUE1 is selected; ApplyPaymentsForm writes VALUE2 when that column is selected
    // and VALUE1 from AMOUNT; a window with another name gets nothing.
    QTest::newRow("bill lines") << "BillingForm" << 1 << "AMOUNT";
    QTest::newRow("payments, second value selected") << "ApplyPaymentsForm" << 2 << "VALUE2";
    QTest::newRow("payments, another column") << "ApplyPaymentsForm" << 0 << "VALUE1";
    QTest::newRow("grid of another window") << "LedgerForm" << 0 << "";
}

void TstShellWindows::pasteIntoGridField()
{
    QFETCH(QString, window);
    QFETCH(int, column);
    QFETCH(QString, field);
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    // Declared before the form, so the table is still there when the grid and its model are
    // destroyed. It copies settings from FileForm, so the fixture has to open the practice first.
    TTable lines;
    CloneTableSettings(lines, *FileForm->Tran);
    lines.Open();
    for (int n = 1; n <= 2; ++n)
        AddRow(lines, {{"INVOICE", n}, {"AMOUNT", 1}, {"VALUE1", 1}, {"VALUE2", 1}});
    // The table stands on its second row and the grid on index 1, the same row. The paste goes to
    // the table's current row, and the first row, checked at the end, must stay as it was.
    lines.Last();

    QWidget form;
    form.setObjectName(window);
    auto *grid = new TDBGrid(&form);
    grid->setModel(new TTableModel(&lines, {"AMOUNT", "VALUE1", "VALUE2"}, grid));
    grid->setCurrentIndex(grid->model()->index(1, column));
    TCalcForm calc;
    calc.FormShow(grid);
    QVERIFY(calc.BitBtnPaste->isEnabled());
    calc.show();
    Press(calc, {"6*7="});
    QTest::mouseClick(calc.BitBtnPaste, Qt::LeftButton);
    QVERIFY(!calc.isVisible());
    // The paste puts the row into edit without posting it; where no field is written the row is
    // not touched.
    QCOMPARE(lines.State() == TDataSetState::Edit, !field.isEmpty());
    if (lines.State() == TDataSetState::Edit)
        lines.Post();
    for (const char *name : {"AMOUNT", "VALUE1", "VALUE2"}) {
        QCOMPARE(lines.FieldByName(QLatin1String(name)).AsFloat(),
                 field == QLatin1String(name) ? 42.0 : 1.0);
    }
    lines.First();
    QCOMPARE(lines.FieldByName(QStringLiteral("AMOUNT")).AsFloat(), 1.0);
}

void TstShellWindows::enterIsEqualsWhileCalculatorIsUp()
{
    // With Enter acting as Tab and the main form's key handling installed, Enter would normally
    // move the focus; while the calculator is up it has to arrive there as =.
    EnterAsTab = true;
    TMainForm mainForm;
    mainForm.InstallAppMessage();
    mainForm.show();
    CalcForm = new TCalcForm;
    CalcForm->FormShow(nullptr);
    CalcForm->show();
    CalcForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(CalcForm));
    // The form itself takes the focus, so the keys go to its own key handler and not to a button.
    CalcForm->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), CalcForm);
    QTest::keyClicks(CalcForm, QStringLiteral("7+5"));
    QTest::keyClick(CalcForm, Qt::Key_Return);
    QCOMPARE(CalcForm->Display->text(), QStringLiteral("12.000000"));
    QVERIFY(CalcForm->isVisible());
}

// With Enter as Tab, Enter in a cell being typed into of a grid of texts does what Tab does:
// on to the row's next cell, and after its last to the next control; a data grid walks its
// columns on Enter. Up and Down in a cell move between the rows.
void TstShellWindows::enterAsTabInGridCells()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    EnterAsTab = true;
    TMainForm mainForm;
    mainForm.InstallAppMessage();
    TTable lines;
    CloneTableSettings(lines, *FileForm->Tran);
    lines.Open();
    for (int n = 1; n <= 2; ++n)
        AddRow(lines, {{"INVOICE", n}, {"AMOUNT", 1}, {"VALUE1", 1}});
    lines.First();
    QWidget window;
    auto *texts = new TStringGrid(2, 2, &window);
    auto *data = new TDataGrid(&window);
    data->setModel(new TDataGridModel(&lines, {"AMOUNT", "VALUE1"}, data));
    auto *after = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(texts);
    layout->addWidget(data);
    layout->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);
    // Starts typing in column 0 of the given row: the key opens an editor, which takes the focus
    // and must lie inside the grid. The steps that follow send their keys to that editor through
    // focusWidget().
    const auto typeInto = [](QAbstractItemView *grid, int row) {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QTest::keyClick(grid, Qt::Key_5);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid && grid->isAncestorOf(editor));
    };

    typeInto(texts, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(texts->currentRow(), 1);
    typeInto(texts, 1);
    // Row 1 is the last row and has two cells, so the first Enter goes to column 1 and the second
    // leaves the grid for the next control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(texts->currentColumn(), 1);
    QVERIFY(texts->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), data);
    QCOMPARE(texts->item(1, 0)->text(), QStringLiteral("5"));

    typeInto(data, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(data->currentIndex().column(), 1);
    QCOMPARE(data->currentIndex().row(), 0);
    QVERIFY(data->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == data);
    // Drops the typed value, so the row is not left half edited when the grid and the table go.
    data->CancelRow();
    EnterAsTab = false;
}

void TstShellWindows::exitReminderBackupKeepsMainWindowOpen()
{
    QVERIFY(!FileForm); // no practice: the reminder comes
    TMessageRecorder recorder;
    int backupsShown = 0;
    RegisterCommandAction(QStringLiteral("MenuBackup"), [&backupsShown] { ++backupsShown; });
    TMainForm mainForm;
    mainForm.show();
    QString text;
    TDialogRecorder exits(TDialogRecorder::OnlyEach);
    // The recorder runs this function when the exit reminder opens. The text is read before the
    // click, since the click ends the dialog.
    exits.AnswerEach<TExitForm>([&text](TExitForm &exit) {
        exit.show();
        text = exit.Memo1->toPlainText();
        exit.ButtonBackup->click();
    });
    QVERIFY(!mainForm.close());
    QCOMPARE(ExitForm->ModalResult, TExitForm::ResultBackup);
    QVERIFY(mainForm.isVisible());
    // The stored lines flow as one paragraph.
    QVERIFY(!text.contains(u'\n'));
    QVERIFY(text.startsWith(QStringLiteral("We strongly recommend that you back up your data "
                                           "files each day.  We also strongly recommend")));
    QVERIFY(text.endsWith(QStringLiteral("over your only good backup.")));
    // The backup command's window came, and the program stayed open behind it.
    QCOMPARE(backupsShown, 1);
    QCOMPARE(MessageTexts(recorder), QStringList());
}

void TstShellWindows::versionOptionsLine_data()
{
    QTest::addColumn<bool>("clientServer");
    QTest::addColumn<bool>("linux");
    QTest::addColumn<QString>("line");

    QTest::newRow("neither") << false << false << "";
    QTest::newRow("client/server") << true << false << "Client/Server";
    QTest::newRow("linux") << false << true << "Linux";
    // With both modes on, the parts are joined by a comma and two spaces.
    QTest::newRow("both") << true << true << "Client/Server,  Linux";
}

void TstShellWindows::versionOptionsLine()
{
    QFETCH(bool, clientServer);
    QFETCH(bool, linux);
    QFETCH(QString, line);
    ClientServerMode = clientServer;
    LinuxMode = linux;
    TAboutForm about;
    about.FormShow();
    QCOMPARE(about.LabelOptions->text(), line);
    QCOMPARE(about.LabelVersion->text(),
             QStringLiteral("Quillomar Practice Management Version 8.00.05"));
}

void TstShellWindows::updatesOpensOnlyAWebAddress_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://example.org/updates" << "https://example.org/updates";
    QTest::newRow("http") << "http://example.org/" << "http://example.org/";
    QTest::newRow("a file") << "file:///bin/sh" << "";
    QTest::newRow("a program") << "/usr/bin/xterm" << "";
    QTest::newRow("none") << "" << "";
}

// The address goes to the desktop, which would run a file as readily as show a page.
void TstShellWindows::updatesOpensOnlyAWebAddress()
{
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    const QString key = QStringLiteral("UpdatesAddress");
    QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    // These are the user's real settings, so the old value is kept and put back. That happens
    // before the comparisons, because a failing QCOMPARE returns at once.
    const QVariant before = settings.value(key);
    settings.setValue(key, setting);
    settings.sync();
    const QString address = UpdatesAddress();
    TAboutForm about;
    about.FormShow();
    // isHidden() rather than isVisible(): the form is never shown, so isVisible() would be false
    // in either case.
    const bool shown = !about.ButtonUpdates->isHidden();
    // An invalid value means that the key did not exist, in which case it is removed again and not
    // stored as empty.
    if (before.isValid())
        settings.setValue(key, before);
    else
        settings.remove(key);
    settings.sync();
    QCOMPARE(address, opened);
    QCOMPARE(shown, !opened.isEmpty());
}

void TstShellWindows::versionBoxIsRegistryFifty()
{
    RegisterAboutForm();
    TMainForm mainForm;
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuDisplayVersion")));
    // The box may be a child of the main form or a window without parent, so both places are
    // searched.
    auto *about = mainForm.findChild<TAboutForm *>();
    if (!about) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if ((about = qobject_cast<TAboutForm *>(window)))
                break;
        }
    }
    QVERIFY(about);
    QVERIFY(about->isVisible());
    about->close();
}

void TstShellWindows::systemDateChangesForTheRun()
{
    TMessageRecorder recorder;
    const QDateTime before = SystemDate;
    TSystemDateForm form;
    form.FormShow();
    form.show();

    // Selecting all makes the typed date replace the one shown. Month 13 and day 45 do not exist,
    // so OK reports an error, keeps SystemDate and leaves the window open for another try.
    form.MaskEditDate->selectAll();
    QTest::keyClicks(form.MaskEditDate, QStringLiteral("13/45/2008"));
    QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
    QCOMPARE(recorder.Count(), 1);
    QCOMPARE(recorder.Last().type, mtError);
    QCOMPARE(SystemDate, before);
    QVERIFY(form.isVisible());

    form.MaskEditDate->selectAll();
    QTest::keyClicks(form.MaskEditDate, QStringLiteral("12/31/2008"));
    QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
    QCOMPARE(SystemDate, QDateTime(QDate(2008, 12, 31), QTime(0, 0)));
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

void TstShellWindows::splashHasOnePixelFrame()
{
    TLogoForm logo;
    logo.show();
    const QSize picture = TLogoForm::SplashPicture().size();
    QCOMPARE(logo.Image1->size(), picture);
    // One pixel on every side: the panel starts at 1,1 and the window is two pixels wider and
    // higher than the picture.
    QCOMPARE(logo.Panel1->pos(), QPoint(1, 1));
    QCOMPARE(logo.size(), picture + QSize(2, 2));
}

void TstShellWindows::customProgramsAreStoredAndListed()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    TMessageRecorder recorder;
    TMainForm mainForm;

    // Opens the setup command once, fills the second slot and clicks OK or Cancel. Index 1 in the
    // edits is the slot whose menu item and fields end in 2. The recorder lives only for this
    // call, so each run is answered with its own texts.
    const auto run = [&mainForm](const QString &name, const QString &file, bool ok) {
        TDialogRecorder programs(TDialogRecorder::OnlyEach);
        programs.AnswerEach<TProgramForm>([name, file, ok](TProgramForm &form) {
            form.show();
            QTest::keyClicks(form.EditNames.at(1), name);
            QTest::keyClicks(form.EditFiles.at(1), file);
            QTest::mouseClick(ok ? form.BitBtnOK : form.BitBtnCancel, Qt::LeftButton);
        });
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuSetupPrograms")));
    };

    // The cancelled run comes first: its texts must not reach the record or the menu, and the
    // second run types into an edit that still has to be empty.
    run(QStringLiteral("Dropped"), QStringLiteral("/bin/false"), false);
    QVERIFY(!mainForm.MenuItem(QStringLiteral("MenuProgram2"))->isVisible());
    QCOMPARE(FileForm->Firm->FieldByName(QStringLiteral("PRG_NAME2")).AsString().trimmed(),
             QString());

    run(QStringLiteral("Notepad"), QStringLiteral("/usr/bin/editor"), true);
    QCOMPARE(MessageTexts(recorder), QStringList());
    QAction *item = mainForm.MenuItem(QStringLiteral("MenuProgram2"));
    QVERIFY(item->isVisible());
    QCOMPARE(item->text(), QStringLiteral("Notepad"));
    QCOMPARE(FileForm->Firm->FieldByName(QStringLiteral("PRG_FILE2")).AsString().trimmed(),
             QStringLiteral("/usr/bin/editor"));
}

QTEST_MAIN(TstShellWindows)
#include "tst_shellwindows.moc"
