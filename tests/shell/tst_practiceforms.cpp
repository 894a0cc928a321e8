/*
 * Drives the practice windows with simulated keys and clicks and checks what ends up in the
 * tables, the marker files and the global settings. One data module and one main window are built
 * before the first test and shared by the whole run, so what one test saves is still stored when
 * the next begins. The usual path is to store a starting value, open the window through the form
 * registry, act, press OK or Cancel, and read the table back through a separate cursor. Message
 * recorders take the place of message boxes, so the texts can be compared. The later tests cover
 * listing, creating and switching practices, and the window that asks for the practice type at
 * start-up.
 */
#include "../data/practicefixture.h"

#include "data/engine/errors.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/datagrid.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "reports/customprintrun.h"
#include "shell/employeeform.h"
#include "shell/employeelist.h"
#include "shell/mainform.h"
#include "shell/practiceform.h"
#include "shell/practicelist.h"
#include "shell/practicerules.h"
#include "shell/practicetypeform.h"
#include "shell/selectpracticeform.h"
#include "testpaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Keeps the order of recording, so comparing the result with a list checks the texts, their
// sequence and their number at once.
QStringList MessageTexts(const TMessageRecorder &recorder)
{
    QStringList texts;
    for (const TRecordedMessage &message : recorder.Messages())
        texts << message.text;
    return texts;
}

// Sorted by name and without subfolders, so a test can compare the result with a fixed list. A
// leftover file makes the list longer and fails the comparison.
QStringList FilesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// A window inside an MDI frame is judged by its frame, because the frame carries the in-use state.
// Only a window without a frame is judged by its own visibility.
bool InUse(QWidget *window)
{
    const QMdiSubWindow *frame = MdiSubWindowOf(window);
    return frame ? IsMDIChildInUse(frame) : window->isVisible();
}

// Creates the file, or empties an existing one, and writes one line with an asterisk, the same
// content practiceTypeMarkers expects of a marker.
void TouchFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("*\r\n");
}

// Selects the whole text of an edit and types over it, as the user does.
void TypeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Deleting separately means that an empty text still leaves the edit empty, since no typed
    // character is needed to replace the selection.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for its namesake. Moving a test can change the stored values a later one
// starts from, as syncIdReminderOnceWithItsLines shows.
class TstPracticeForms : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the main window goes before the data module, and
    // the data module before the host and the fixture it was started with. cleanupTestCase
    // releases them in the same sequence.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    std::unique_ptr<TMainForm> m_main;
    // One folder serves the whole run: a language marker written by one test is still there for
    // the next.
    QTemporaryDir m_programDir;
    // Renewed for each test by init. A test that wants to check messages creates its own recorder
    // on top of this one.
    std::unique_ptr<TMessageRecorder> m_recorder;

    // The practice record as another cursor reads it.
    QString StoredText(const QString &field)
    {
        // A cursor of its own is opened for each call, so the result is the posted record and not
        // what a window still holds in its edits.
        TTable firm;
        CloneTableSettings(firm, *m_form->Firm);
        firm.Open();
        firm.First();
        return firm.FieldByName(field).AsString();
    }
    // Whole-number counterpart of StoredText, with a fresh cursor in the same way.
    qint64 StoredInt(const QString &field)
    {
        TTable firm;
        CloneTableSettings(firm, *m_form->Firm);
        firm.Open();
        firm.First();
        return firm.FieldByName(field).AsInteger();
    }

    // Changes one field of the practice record and posts it. Tests call it before OpenWindow, so
    // that the window is set up with the value already in place.
    void Store(const QString &field, const QVariant &value)
    {
        TTable firm;
        CloneTableSettings(firm, *m_form->Firm);
        firm.Open();
        firm.First();
        firm.Edit();
        firm.FieldByName(field).SetValue(value);
        firm.Post();
    }

    // Returns the window held in the global PracticeForm, which the registry fills on request.
    // FormSetup runs at each opening because the window may be left over from an earlier test. The
    // caller does not own the pointer; cleanupTestCase deletes it.
    TPracticeForm *OpenWindow()
    {
        EnsureRegisteredForm(30);
        PracticeForm->FormSetup();
        return PracticeForm;
    }

    // Picks the entry of a drop-down list with the arrow keys.
    static void ArrowTo(QComboBox *box, int index)
    {
        // Steps from the current entry, so going from 0 to 2 sends Down twice, and a box already
        // at the index gets no key at all. The index must exist in the list: past the last entry
        // Down changes nothing and the loop would not end.
        box->setFocus();
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
    }

    // A practice table of another prefix with one practice record.
    void AddPracticeTable(const QString &prefix, int version, const QString &name)
    {
        // Copies the field list of data01, so the new table has the same layout as the real
        // practice table. With the prefix smith it creates smith01 and gives it a single record.
        TDatabase &db = *m_form->Database();
        db.CreateTable(prefix + QStringLiteral("01"), db.TableInfo(QStringLiteral("data01"))->Fields);
        TTable firm(&db);
        firm.SetTableName(prefix + QStringLiteral("01.adt"));
        firm.Open();
        AddRow(firm, {{"VERSION", version}, {"NAME", name}});
    }

private slots:
    // The order matters: the data module needs the fixture, and the main window is shown and
    // active before forms are registered. The registry is emptied first, so that it holds just the
    // employee and practice forms.
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        m_main = std::make_unique<TMainForm>();
        m_main->show();
        // Some tests send keys to QApplication::focusWidget(), which is null unless a window of
        // the application has the focus.
        QApplication::setActiveWindow(m_main.get());
        ResetFormRegistry();
        RegisterEmployeeForms();
        RegisterPracticeForms();
    }

    void init()
    {
        // Set again before every test, because some tests point it at the shipped defaults or at a
        // folder that does not exist. The slash is needed since file names are appended directly.
        ProgramFolder = m_programDir.path() + u'/';
        // Whatever a test does not answer itself is answered here, never shown.
        m_recorder = std::make_unique<TMessageRecorder>();
    }

    // A test that stopped at a failed check may leave the window open with an edit pending.
    // Cancelling drops that edit before the next test, and the recorder goes last so that it still
    // catches messages raised by the cancelling.
    void cleanup()
    {
        if (PracticeForm && InUse(PracticeForm))
            PracticeForm->BitBtnCancelClick();
        m_recorder.reset();
    }

    // The windows go first, while the tables behind them still exist. Either pointer may be null
    // here, which delete accepts.
    void cleanupTestCase()
    {
        delete PracticeForm;
        delete EmployeeForm;
        ResetFormRegistry();
        m_main.reset();
        m_form.reset();
        m_fixture.reset();
    }

    // The rows sit on both sides of each limit: -1 and 0 at the lower end, 99 and 100 at the
    // upper.
    void syncIdMustBeZeroToNinetyNine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("100") << "100" << false;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("99") << "99" << true;
    }

    void syncIdMustBeZeroToNinetyNine()
    {
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        // 5 is a legal id that no row types, so finding it afterwards proves that a refused value
        // was not written.
        Store(QStringLiteral("DS_SYNC_ID"), 5);
        TMessageRecorder recorder;
        TPracticeForm *window = OpenWindow();
        window->PageControl1->setCurrentWidget(window->TabSheetOptions);
        TypeInto(window->DBEditSyncID, typed);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        const QString refusal = QStringLiteral("Laptop Sync ID must be 0-99");
        // The refusal must appear exactly when the value is not saved. For 100 both sides are
        // true, for 99 both are false.
        QVERIFY2(MessageTexts(recorder).contains(refusal) == !saved,
                 qPrintable(MessageTexts(recorder).join(u'|')));
        QCOMPARE(StoredInt(QStringLiteral("DS_SYNC_ID")), saved ? typed.toInt() : 5);
        if (!saved) {
            QVERIFY(InUse(window));
            // The test started from the options sheet, so a refusal has to bring the practice
            // sheet to the front and leave the window open.
            QCOMPARE(window->PageControl1->currentWidget(), window->TabSheetPractice);
            window->BitBtnCancelClick();
        }
        QVERIFY(!InUse(window));
    }

    // Changes the id twice in one opening, moving the focus away after each change to end the
    // entry. The list compared holds a single message, so the change to 3 must not repeat the
    // reminder given for 2.
    void syncIdReminderOnceWithItsLines()
    {
        TPracticeForm *window = OpenWindow();
        TMessageRecorder recorder;
        TypeInto(window->DBEditSyncID, QStringLiteral("2"));
        window->DBEditName->setFocus();
        TypeInto(window->DBEditSyncID, QStringLiteral("3"));
        window->DBEditName->setFocus();
        QCOMPARE(MessageTexts(recorder),
                 QStringList{QStringLiteral(
                     "** IMPORTANT REMINDER **\r\n\r\nLaptop Sync ID 01 is reserved for the main "
                     "(desktop) computer and should\r\nnever be assigned to a laptop.  \r\nId's "
                     "02-99 may be used for separate laptops.  If you are entering a sync id "
                     "\r\nfor a laptop computer, make sure that the id has not already been "
                     "\r\nassigned or used by another laptop.\r\n")});
        QCOMPARE(recorder.Last().type, mtWarning);
        window->BitBtnCancelClick();
        // 99 was saved by the last row of syncIdMustBeZeroToNinetyNine, which runs just before.
        // The cancelled 2 and 3 must not replace it.
        QCOMPARE(StoredInt(QStringLiteral("DS_SYNC_ID")), 99);
    }

    // The index is a position in the type box of the practice window. The start-up window tested
    // by practiceTypeAtStartUp has another order, with vision at 1 instead of 2 and chiropractic
    // at 2 instead of 3.
    void practiceTypeMarkers_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("marker");
        QTest::newRow("O") << 2 << "OPTO.SET";
        QTest::newRow("blank") << 0 << "MED.SET";
        QTest::newRow("C") << 3 << "CHIRO.SET";
    }

    void practiceTypeMarkers()
    {
        QFETCH(int, index);
        QFETCH(QString, marker);
        Store(QStringLiteral("PRACT_TYPE"), index == 1 ? QStringLiteral("C") : QStringLiteral("M"));
        // Switching to vision loads its forms from here. Without them a message about missing
        // forms would appear and the count of 0 at the end would fail.
        ProgramFolder = TestDefaultsDir() + u'/';
        // Markers of all three types are present beforehand, two of them not in capitals, so
        // saving has to remove the others whatever their spelling.
        for (const char *stray : {"med.set", "Opto.Set", "CHIRO.SET"})
            TouchFile(DataRoot + QLatin1String(stray));
        VisionPractice = ChiroPractice = false;
        TPracticeForm *window = OpenWindow();
        TMessageRecorder recorder;
        ArrowTo(window->ComboBoxPractType, index);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        // The pattern accepts any letter case, so a surviving med.set or Opto.Set would be listed
        // beside the expected marker.
        QCOMPARE(FilesIn(DataRoot, QStringLiteral("*.[sS][eE][tT]")), QStringList{marker});
        QFile file(DataRoot + marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("*"));
        QCOMPARE(VisionPractice, marker == u"OPTO.SET");
        QCOMPARE(ChiroPractice, marker == u"CHIRO.SET");
        QCOMPARE(recorder.Count(), 0);
    }

    // Switched to vision in the options, the practice prints its prescriptions at once;
    // without the shipped forms it is told which forms are missing and where to add them.
    void switchToVisionAddsItsForms_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("shipped forms") << true << QStringList();
        QTest::newRow("no shipped forms")
            << false
            << QStringList{"The vision forms VISIONRX, CONTACTRX, EYEEXAM are not on file, so "
                           "prescriptions and exams cannot be printed. Add them with "
                           "Utilities > Add New Forms."};
    }

    void switchToVisionAddsItsForms()
    {
        QFETCH(bool, shipped);
        QFETCH(QStringList, messages);
        // Without this the program folder stays the temporary one set by init, which holds no
        // forms to load.
        if (shipped)
            ProgramFolder = TestDefaultsDir() + u'/';
        Store(QStringLiteral("PRACT_TYPE"), QStringLiteral("M"));
        VisionPractice = ChiroPractice = false;
        {
            TTable reports;
            CloneTableSettings(reports, *m_form->ReportHeader);
            reports.Open();
            // A code may occur in more than one row, so the inner loop searches again after each
            // deletion until nothing is found.
            for (const QString &code : TFileForm::VisionReportCodes())
                while (reports.Locate(QStringLiteral("CODE"), {code}))
                    reports.Delete();
        }
        // The rows were deleted through another cursor; the data module's own table has to catch
        // up before the window works with it.
        m_form->ReportHeader->Refresh();
        TCustomPrintRun before;
        before.Open();
        // Confirms the starting point: if the form could still be loaded here, the checks after
        // the switch would prove nothing.
        QVERIFY(!before.LoadDefinition(QStringLiteral("VISIONRX")));

        TPracticeForm *window = OpenWindow();
        TMessageRecorder recorder;
        ArrowTo(window->ComboBoxPractType, 2);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        QVERIFY(VisionPractice);
        QCOMPARE(MessageTexts(recorder), messages);
        // A new print run is opened after the switch instead of using the earlier one, so its
        // definitions are looked up with the forms now on file.
        TCustomPrintRun print;
        print.Open();
        for (const QString &code : TFileForm::VisionReportCodes())
            QVERIFY2(print.LoadDefinition(code) == shipped, qPrintable(code));
        // The record and the flag outlive this test, so both are set back to a medical practice.
        Store(QStringLiteral("PRACT_TYPE"), QStringLiteral("M"));
        VisionPractice = false;
    }

    // The first half saves without touching the language: the marker stays and no message comes.
    // The second half picks another language, and the new marker must replace the old one, not
    // join it. One recorder after the other covers both halves, the second message list being the
    // restart note alone.
    void languageMarkers()
    {
        LanguageName.clear();
        TouchFile(ProgramFolder + QStringLiteral("ENGLISH.SET"));
        TPracticeForm *window = OpenWindow();
        TMessageRecorder recorder;
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 0);
        QCOMPARE(FilesIn(ProgramFolder, QStringLiteral("*.SET")), QStringList{"ENGLISH.SET"});

        window = OpenWindow();
        ArrowTo(window->ComboBoxLanguage, 1);
        QCOMPARE(window->ComboBoxLanguage->currentText(), QStringLiteral("Español"));
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        QCOMPARE(MessageTexts(recorder),
                 QStringList{"Please restart Quillomar for the selected language."});
        QCOMPARE(FilesIn(ProgramFolder, QStringLiteral("*.SET")), QStringList{"SPANISH.SET"});
        QVERIFY(LanguageName.isEmpty()); // in use from the next start only
    }

    void unwritableLanguageMarkerIsReported()
    {
        LanguageName.clear();
        // The subfolder is never created, so opening a file for writing in it fails.
        ProgramFolder = m_programDir.path() + QStringLiteral("/missing/");
        TPracticeForm *window = OpenWindow();
        TMessageRecorder recorder;
        ArrowTo(window->ComboBoxLanguage, 2);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        // The failure is reported first and the restart note still follows. Neither keeps the
        // window open, as the last check shows.
        QCOMPARE(MessageTexts(recorder),
                 (QStringList{"Could not create file: " + ProgramFolder + "PORTUGSE.SET",
                              "Please restart Quillomar for the selected language."}));
        QVERIFY(!InUse(window));
    }

    void scheduleZipAndLogOffOptions()
    {
        TPracticeForm *window = OpenWindow();
        TMessageRecorder recorder;
        window->PageControl1->setCurrentWidget(window->TabSheetOptions);
        // Going to entry 1 and back makes sure that the box really changes, even if it stood at 0
        // when the window opened.
        ArrowTo(window->ComboBoxSchedule, 1);
        ArrowTo(window->ComboBoxSchedule, 0);
        QCOMPARE(window->ComboBoxSchedule->currentText(), QStringLiteral("Lock records by day"));
        TypeInto(window->DBEditLogOff, QStringLiteral("15"));
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        // OPTIONS holds one character per option, found by its position counted from 0. Position
        // 53 carries the schedule locking, with D for locking by day.
        QCOMPARE(StoredText(QStringLiteral("OPTIONS")).at(53), u'D');
        QCOMPARE(StoredInt(QStringLiteral("LOG_OFF")), 15);
        // The record keeps minutes and the main window counts seconds: 15 * 60 = 900.
        QCOMPARE(m_main->IdleLogOff.LogOffSeconds(), quint16(900));

        // The box saves at once: "&Cancel" afterwards keeps it.
        window = OpenWindow();
        window->PageControl1->setCurrentWidget(window->TabSheetOptions);
        // The starting state is read, not assumed, so the test holds whichever way the option was
        // stored.
        const bool before = window->CheckBoxZipFormat->isChecked();
        QTest::mouseClick(window->CheckBoxZipFormat, Qt::LeftButton);
        window->BitBtnCancelClick();
        QCOMPARE(StoredText(QStringLiteral("OPTIONS")).at(87) == u'X', !before);
        // Saving the box rewrites one character of the same string; the D stored by the first half
        // must survive it.
        QCOMPARE(StoredText(QStringLiteral("OPTIONS")).at(53), u'D');
        QCOMPARE(recorder.Count(), 0);
    }

    // The typed text is matched by its beginning and without regard to case, so d becomes Date and
    // Num becomes Number. A text that begins none of the types, such as x, is stored as blank.
    void customFieldTypes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("d") << "d" << "Date";
        QTest::newRow("Num") << "Num" << "Number";
        QTest::newRow("t") << "t" << "Text";
        QTest::newRow("x") << "x" << "";
    }

    void customFieldTypes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TPracticeForm *window = OpenWindow();
        // The same grid serves the patient, contact and employee sheets, and the sheet in front
        // decides whose definitions it shows. It must therefore be chosen before the grid is used.
        window->PageControl1->setCurrentWidget(window->TabSheetPatient);
        TDataGrid *grid = window->DBGridCustom;
        grid->setCurrentIndex(grid->model()->index(0, 1));
        grid->setFocus();
        QTest::keyClicks(grid, typed);
        // Sent to the widget with the focus, which by now may be a cell editor and not the grid.
        // Leaving the row ends the entry.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);

        TTable custom;
        CloneTableSettings(custom, *m_form->CustomFields);
        custom.SetFiltered(false);
        // FindKey searches by the current index, here file name and item number. Row 0 of the grid
        // is item 1 of PATIENT.
        custom.SetIndexName(QStringLiteral("ITEM"));
        custom.Open();
        QVERIFY(custom.FindKey({QStringLiteral("PATIENT"), 1}));
        QCOMPARE(custom.FieldByName(QStringLiteral("TYPE")).AsString().trimmed(), stored);
    }

    void customFieldRowsAreNeverAdded()
    {
        TPracticeForm *window = OpenWindow();
        window->PageControl1->setCurrentWidget(window->TabSheetContact);
        TDataGrid *grid = window->DBGridCustom;
        const int rows = grid->model()->rowCount();
        QVERIFY(rows > 0);
        // Starts on the last row, because Down from there and Insert are the usual ways in which a
        // grid appends a record.
        grid->setCurrentIndex(grid->model()->index(rows - 1, 0));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(grid->model()->rowCount(), rows);
        QCOMPARE(window->TableCustom->State(), TDataSetState::Browse);
        window->BitBtnCancelClick();
        TTable custom;
        CloneTableSettings(custom, *m_form->CustomFields);
        // Counts the stored definitions of this sheet alone, so a row added behind the grid's back
        // would show as well.
        custom.SetFilter(QStringLiteral("FILE = 'CONTACT'"));
        custom.SetFiltered(true);
        custom.Open();
        QCOMPARE(custom.RecordCount(), rows);
    }

    // The employee window keeps the custom field definitions it has read. Changing one must
    // therefore close that window, so that the next opening reads them afresh.
    void changedDefinitionFreesTheEmployeeFile()
    {
        EnsureRegisteredForm(6);
        QVERIFY(EmployeeForm);
        EmployeeForm->FormSetup();
        TPracticeForm *window = OpenWindow();
        window->PageControl1->setCurrentWidget(window->TabSheetEmployee);
        TDataGrid *grid = window->DBGridCustom;
        grid->setCurrentIndex(grid->model()->index(0, 0));
        grid->setFocus();
        // The first letter goes to the grid and the rest to the widget that then has the focus;
        // together they give Shoe size.
        QTest::keyClicks(grid, QStringLiteral("S"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hoe size"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The window is already gone once the changed row is left, before OK is pressed.
        QVERIFY(!EmployeeForm);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);

        EnsureRegisteredForm(6);
        QVERIFY(EmployeeForm);
        QCOMPARE(EmployeeForm->EmployeeCustomFieldDefs.value(0).Description.trimmed(),
                 QStringLiteral("Shoe size"));
    }

    // Two workstations: the record held in one window refuses the other's edit, and the
    // first one's save stands.
    void practiceRecordHeldAgainstAnotherWorkstation()
    {
        TPracticeForm *window = OpenWindow();
        // The first typed character puts the record into edit state, and from then on it is held
        // for this workstation.
        TypeInto(window->DBEditName, QStringLiteral("North Clinic"));
        QCOMPARE(window->TableFirm->State(), TDataSetState::Edit);

        std::unique_ptr<TDatabase> other = m_fixture->Engine().Connect(QStringLiteral("TEST on WS2"));
        TTable firm(other.get());
        firm.SetTableName(m_form->Firm->TableName());
        firm.Open();
        firm.First();
        // The refusal may come from Edit or from Post, so the whole sequence stands in the try
        // block and only the outcome is checked. The message has to name the workstation holding
        // the record.
        bool refused = false;
        try {
            firm.Edit();
            firm.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("South Clinic"));
            firm.Post();
        } catch (const EDatabaseError &error) {
            refused = true;
            QVERIFY2(error.Message().contains(QStringLiteral("WS1")), qPrintable(error.Message()));
        }
        QVERIFY(refused);
        TMessageRecorder recorder;
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 0);
        // This cursor read the record before the other window saved, so it must be refreshed to
        // show the new name.
        firm.Refresh();
        QCOMPARE(firm.FieldByName(QStringLiteral("NAME")).AsString().trimmed(),
                 QStringLiteral("North Clinic"));
    }

    // Six characters pass and seven do not. A blank code, a hyphen, a quote and a space are
    // refused too.
    void practiceCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("NEW1") << "NEW1" << true;
        QTest::newRow("six") << "ABCDE6" << true;
        QTest::newRow("seven") << "ABCDEF7" << false;
        QTest::newRow("blank") << "" << false;
        QTest::newRow("A-B") << "A-B" << false;
        QTest::newRow("quote") << "a\"b" << false;
        QTest::newRow("space") << "a b" << false;
    }

    void practiceCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(ValidPracticeCode(code), valid);
    }

    void practicesListed()
    {
        // A practice with version 0 counts as never set up and is not listed, so the main practice
        // gets a current version first.
        Store(QStringLiteral("VERSION"), TFileForm::DataVersion);
        // Four cases: smith appears in both lists, demo only in demo mode, and sched and fresh in
        // neither, fresh because its version is 0.
        AddPracticeTable(QStringLiteral("smith"), 80005, QStringLiteral("Smith Family Care"));
        AddPracticeTable(QStringLiteral("sched"), 80005, QStringLiteral("work"));
        AddPracticeTable(QStringLiteral("demo"), 80005, QStringLiteral("Demonstration"));
        AddPracticeTable(QStringLiteral("fresh"), 0, QStringLiteral("Never set up"));
        // The tables are created with lower-case prefixes, while the listed codes are in capitals.
        const auto codes = [this](bool demo) {
            QStringList listed;
            for (const TListedPractice &practice : ListPractices(*m_form->Database(), demo))
                listed << practice.Code;
            return listed;
        };
        QCOMPARE(codes(false), (QStringList{"DATA", "SMITH"}));
        QCOMPARE(codes(true), (QStringList{"DEMO", "SMITH"}));

        // The window shows them with their names.
        TPracticeList list;
        // ShowModal does not return until the window closes, so the checks are queued to run
        // inside its event loop. The click on Cancel ends that loop and gives the result 0.
        QTimer::singleShot(0, &list, [&list] {
            QCOMPARE(list.StringGrid1->rowCount(), 2);
            QCOMPARE(list.StringGrid1->item(1, 1)->text(), QStringLiteral("Smith Family Care"));
            list.BitBtnCancel->click();
        });
        QCOMPARE(list.ShowModal(), 0);
    }

    void newPracticeCode()
    {
        const QString before = PracticeName;
        TSelectPracticeForm select;
        select.show();
        TMessageRecorder recorder;
        select.MaskEditCode->setText(QStringLiteral("  "));
        select.BitBtnOK->click();
        QCOMPARE(MessageTexts(recorder), QStringList{"Invalid practice code entered."});
        // A result of 0 means the window has not closed, so the user can correct the code.
        QCOMPARE(select.ModalResult, 0);
        // Past the mask: refused before a table is touched.
        QVERIFY(!OpenPractice(*m_form, QStringLiteral("A-B"), false));
        QCOMPARE(PracticeName, before);
        // The tables of the current practice are still open, so the refusal came before they were
        // closed.
        QVERIFY(m_form->Patient->Active());

        recorder.Clear();
        select.MaskEditCode->clear();
        select.MaskEditCode->setFocus();
        // The edit has a mask, so the cursor is moved to the first position before typing; the
        // code then fills it from the start.
        QTest::keyClick(select.MaskEditCode, Qt::Key_Home);
        QTest::keyClicks(select.MaskEditCode, QStringLiteral("new1"));
        select.BitBtnOK->click();
        QVERIFY2(select.ModalResult == TSelectPracticeForm::ResultCreated,
                 qPrintable(MessageTexts(recorder).join(u'|') + select.MaskEditCode->text()));
        QCOMPARE(PracticeName, QStringLiteral("new1"));
        const QStringList tables = m_form->Database()->TableNames();
        // A new practice gets its full set of 60 tables, with the number padded to two digits: tag
        // 1 gives new101 and tag 60 gives new160.
        for (int tag = 1; tag <= 60; ++tag)
            QVERIFY2(tables.contains(QStringLiteral("new1%1").arg(tag, 2, 10, QChar(u'0'))),
                     qPrintable(QString::number(tag)));
        QVERIFY(m_form->Patient->Active());
        QCOMPARE(m_form->Firm->FieldByName(QStringLiteral("VERSION")).AsInteger(),
                 qint64(TFileForm::DataVersion));
        QCOMPARE(MessageTexts(recorder), QStringList());
        // Goes back to the main practice, which the following tests expect to be open.
        QVERIFY(OpenPractice(*m_form, QStringLiteral("data"), true));
    }

    // The switch while another workstation works in the practice switched to.
    void switchToChiropracticPractice()
    {
        Store(QStringLiteral("PRACT_TYPE"), QStringLiteral("M"));
        QVERIFY(OpenPractice(*m_form, QStringLiteral("chiro"), false));
        m_form->Firm->Edit();
        m_form->Firm->FieldByName(QStringLiteral("PRACT_TYPE")).SetAsString(QStringLiteral("C"));
        m_form->Firm->Post();
        // Gives the chiropractic practice one employee. The main practice has none, and this
        // difference decides the hook counts below.
        AddRow(*m_form->Employee, {{"EMPLOYEE", "DOC"}, {"LASTNAME", "Doc"}});
        QVERIFY(OpenPractice(*m_form, QStringLiteral("data"), true));

        std::unique_ptr<TDatabase> other = m_fixture->Engine().Connect(QStringLiteral("TEST on WS2"));
        TTable theirs(other.get());
        theirs.SetTableName(QStringLiteral("chiro01.adt"));
        theirs.Open();
        theirs.First();
        // The other workstation keeps this record in edit state during the whole switch and posts
        // only afterwards. Opening the practice must not need the record for itself.
        theirs.Edit();
        theirs.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Back Care"));

        int bookStops = 0;
        StopAppointmentBookHook = [&bookStops] { ++bookStops; };
        // Set wrongly on purpose, so the switch has to clear the flag as well as set the
        // chiropractic one.
        VisionPractice = true;
        // The code is given in capitals, yet PracticeName must come out in lower case.
        QVERIFY(OpenPractice(*m_form, QStringLiteral("CHIRO"), true));
        // The hook refers to a local variable, so it must be removed before this method ends.
        StopAppointmentBookHook = nullptr;
        QCOMPARE(PracticeName, QStringLiteral("chiro"));
        QVERIFY(ChiroPractice);
        QVERIFY(!VisionPractice);
        QVERIFY(!DemoMode);
        QCOMPARE(bookStops, 0); // the practice left had no employees
        QVERIFY(m_form->Patient->Active());
        QCOMPARE(m_form->Patient->TableName(), QStringLiteral("chiro04.adt"));

        // The other workstation's save must succeed after the switch, and both its new name and
        // the type C must be in the record.
        theirs.Post();
        m_form->Firm->Refresh();
        QCOMPARE(m_form->Firm->FieldByName(QStringLiteral("NAME")).AsString().trimmed(),
                 QStringLiteral("Back Care"));
        QCOMPARE(m_form->Firm->FieldByName(QStringLiteral("PRACT_TYPE")).AsString(),
                 QStringLiteral("C"));

        StopAppointmentBookHook = [&bookStops] { ++bookStops; };
        QVERIFY(OpenPractice(*m_form, QStringLiteral("data"), true));
        StopAppointmentBookHook = nullptr;
        // This time the practice being left has an employee, so the appointment book is stopped
        // once: the count goes from 0 to 1.
        QCOMPARE(bookStops, 1);
        QVERIFY(!ChiroPractice);
    }

    // Only the demo row changes the practice and the exam template: vision moves to oddemo and
    // takes the text of EXAM.OD. The chiropractic row is not in demo mode, so its template keeps
    // the text tpl.
    void practiceTypeAtStartUp_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("practice");
        QTest::addColumn<QByteArray>("exam");
        QTest::newRow("Medical") << false << 0 << "MED.SET" << "data" << QByteArray("tpl");
        QTest::newRow("Vision in demo") << true << 1 << "OPTO.SET" << "oddemo"
                                        << QByteArray("od");
        QTest::newRow("Chiropractic") << false << 2 << "CHIRO.SET" << "data"
                                      << QByteArray("tpl");
    }

    void practiceTypeAtStartUp()
    {
        QFETCH(bool, demo);
        QFETCH(int, index);
        QFETCH(QString, marker);
        QFETCH(QString, practice);
        QFETCH(QByteArray, exam);
        QTemporaryDir root;
        QTemporaryDir work;
        // DataRoot and PracticeName are shared by the whole run. They are saved here and put back
        // at the end, so later tests find their data again.
        const QString savedRoot = DataRoot;
        const QString savedPractice = PracticeName;
        DataRoot = root.path() + u'/';
        PracticeName = QStringLiteral("data");
        DemoMode = demo;
        VisionPractice = ChiroPractice = false;
        // Each file holds a different text, so the content of EXAM.TPL afterwards tells which one
        // was copied over it.
        for (const auto &[name, text] : {std::pair{"EXAM.TPL", "tpl"}, {"EXAM.OD", "od"},
                                        {"EXAM.DC", "dc"}, {"EXAM.MD", "md"}}) {
            QFile file(work.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        TPracticeTypeForm form;
        form.WorkingFolder = work.path();
        QCOMPARE(form.ComboBoxType->currentText(), QStringLiteral("Medical"));
        form.ComboBoxType->setFocus();
        for (int n = 0; n < index; ++n)
            QTest::keyClick(form.ComboBoxType, Qt::Key_Down);
        form.BitBtnOK->click();
        // The folder was empty at the start, so the marker must be the only file in it.
        QCOMPARE(FilesIn(DataRoot, QStringLiteral("*")), QStringList{marker});
        QCOMPARE(PracticeName, practice);
        QCOMPARE(VisionPractice, index == 1);
        QCOMPARE(ChiroPractice, index == 2);
        QFile tpl(work.filePath(QStringLiteral("EXAM.TPL")));
        QVERIFY(tpl.open(QIODevice::ReadOnly));
        QCOMPARE(tpl.readAll(), exam);
        DataRoot = savedRoot;
        PracticeName = savedPractice;
        DemoMode = false;
        VisionPractice = ChiroPractice = false;
    }

    // Enter takes the type chosen, as OK does.
    void enterPressesOkInThePracticeTypeWindow()
    {
        QTemporaryDir root;
        QTemporaryDir work;
        const QString savedRoot = DataRoot;
        const QString savedPractice = PracticeName;
        DataRoot = root.path() + u'/';
        PracticeName = QStringLiteral("data");
        VisionPractice = ChiroPractice = false;
        TPracticeTypeForm form;
        form.WorkingFolder = work.path();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ComboBoxType->setFocus();
        QTest::keyClick(form.ComboBoxType, Qt::Key_Down);
        // Enter goes to the box and not to the OK button, so this checks that the key gets from
        // the focused box to the dialog.
        QTest::keyClick(form.ComboBoxType, Qt::Key_Return);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        // One press of Down moved the box from medical to vision, so the choice was applied and
        // not merely the window closed.
        QVERIFY(VisionPractice);
        DataRoot = savedRoot;
        PracticeName = savedPractice;
        VisionPractice = ChiroPractice = false;
    }
};

// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TstPracticeForms)
#include "tst_practiceforms.moc"
