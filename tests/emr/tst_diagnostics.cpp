/*
 * Drives the diagnostics panel of an EMR window by clicking its buttons and changing its tabs,
 * then checks what the grid shows, what rows were stored, which messages appeared and which calls
 * a simulated device received. The slots share one database fixture, one simulator and one
 * temporary folder, which Qt Test's init and cleanup slots put back to a known state around each
 * test. A typical test adds lab rows, opens the window on one tab, acts, and reads the rows back
 * through a separate cursor, so only posted data counts. Device tests first load a script that
 * decides the simulator's answers. Rows must be added before the list is loaded, or the tab
 * changed afterwards, to be seen in the grid.
 */
#include "desktopfixture.h"
#include "emrfixture.h"
#include "openedurls.h"
#include "../clinical/hl7fixture.h"

#include "clinical/formlabdetail.h"
#include "clinical/importhl71.h"
#include "data/optionset.h"
#include "emr/diagnosticsrules.h"
#include "framework/rtfdocument.h"
#include "platform/devicesimulator.h"
#include "platform/privatetempfolder.h"
#include "framework/dialogseam.h"
#include "schedule/taskdetailform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

// The diagnostics panel: the lab list by kind, the order tasks that hand the visit to the
// technician, and ECG and spirometry through a simulated device.

namespace {

// Visit A is the visit the tests open. B and C serve only as visit numbers on lab rows, to show
// that results of other visits are listed too. The clipboard test spells out 30000001 as text, so
// a change to VisitA must be made there as well.
constexpr qint64 VisitA = 30000001;
constexpr qint64 VisitB = 30000002;
constexpr qint64 VisitC = 30000003;

// Positions in the panel's page control, so they must follow the order of its tabs. labListByKind
// treats the range from TabChemistry to TabConsult, 1 to 7, as the tabs that carry the lab list.
enum { TabVision = 0, TabChemistry = 1, TabConsult = 7, TabEKG = 8, TabSpiro = 9 };

} // namespace

// The slots rely on state outside the object as well: the current employee, the device factory and
// the lab detail hook are global or static, and init and cleanup set them. Employees, patients,
// codes and firm data stay for the whole run, so a test that changes one of them leaves the change
// for later tests.
class TstDiagnostics : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // Holds the script and the recordings the simulator reads. The folder is removed when the test
    // object is destroyed, so the paths stay valid for every test.
    QTemporaryDir m_files;
    // One simulator serves all windows through its factory. Its lists of calls and files grow
    // until they are cleared, so a test that compares Calls in full depends on init having emptied
    // them.
    TDeviceSimulator m_sim;

    // The diagnostics panel of visit A of the patient, on the tab given.
    TEMRForm *OpenDiagnostics(const QString &patient, int tab, const QVariantMap &visit = {})
    {
        // Adds the visit under the fixed number VisitA, with the given values handed on to the
        // fixture, so this is meant to be called once per test, after init has cleared the visits.
        const qint64 recno = m_fx.AddVisit(VisitA, patient, visit);
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->PanelDiagStudies->SpeedButtonDxClick();
        // When the button did not bring up the panel, the window is returned as it stands, without
        // a tab being chosen. A test can then see this by comparing CurrentPanel.
        if (form->CurrentPanel != form->PanelDiagStudies)
            return form;
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(tab);
        return form;
    }

    // Adds a lab row and returns its record number, which a lab detail can be opened with. With no
    // values it gives an unreviewed, normal chemistry result for SMITH, dated June 1, 2007.
    qint64 AddLab(const QVariantMap &values)
    {
        QVariantMap row{{"PATIENT", "SMITH"}, {"TYPE", "C"}, {"DATE", QDate(2007, 6, 1)},
                        {"REVIEWED", false},  {"ABNORMAL", false}};
        // Inserting into the map replaces a default with the same key, so {"TYPE", "H"} turns the
        // row into a result of another kind while patient and date keep their defaults.
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        return m_fx.Add(*m_fx.Form->Labs, row);
    }

    // The stored lab rows of a type, oldest first.
    QList<QVariantMap> Labs(const QString &type)
    {
        // A cursor of its own leaves the position and edit state of the application's lab table
        // alone, and reads what has been posted rather than what a screen still holds.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Labs);
        cursor.SetIndexName(QStringLiteral("PATIENT"));
        cursor.Open();
        QList<QVariantMap> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            // Only the type is filtered, not the patient. A test that counts rows here has to keep
            // other patients' rows of that type out of the table.
            if (cursor.FieldByName(QStringLiteral("TYPE")).AsString() != type)
                continue;
            QVariantMap row;
            // Texts as stored, the recording as its bytes.
            for (int i = 0; i < cursor.FieldCount(); ++i)
                row.insert(cursor.FieldDefs()[i].Name.toUpper(), cursor.Fields(i).AsString());
            const auto field = [&cursor](const char *name) {
                return cursor.FieldByName(QLatin1String(name));
            };
            // These three replace the text put in by the loop under the same upper-case key, so
            // callers can use toByteArray, toBool and toDate on them. Every other column has to be
            // compared as text, even a number such as VISIT.
            row.insert(QStringLiteral("RECORD"), field("RECORD").AsBytes());
            row.insert(QStringLiteral("REVIEWED"), field("REVIEWED").AsBoolean());
            row.insert(QStringLiteral("REV_DATE"), field("REV_DATE").AsDate());
            rows << row;
        }
        return rows;
    }

    // Reads a grid row as text in column order. A cell without an item reads as an empty string,
    // so expected lists need not tell an unset cell from a blank one.
    QStringList GridRow(QTableWidget *grid, int row)
    {
        QStringList texts;
        for (int c = 0; c < grid->columnCount(); ++c)
            texts << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
        return texts;
    }

    // Writes the text to the script file and has the simulator load it. A line names a call and
    // its answer, as in "ECG.StartECG 7", or the file to deliver, as in "Recording" and a path.
    // The method must return void because QVERIFY leaves it with a plain return, which ends this
    // helper and not the calling test.
    void Script(const QString &text)
    {
        QFile file(m_files.filePath(QStringLiteral("script.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        // Closed before loading, so that the text is no longer in the file's buffer when the
        // simulator reads the script by name.
        file.close();
        QVERIFY(m_sim.LoadScript(file.fileName()));
    }

    // Stores the bytes a device is to deliver and returns the path to put in a script.
    QString RecordingFile(const QByteArray &bytes)
    {
        // The counter outlives the call and gives recording1.bin, recording2.bin and so on. A
        // script loaded earlier thus keeps pointing at its own bytes when a test prepares a second
        // recording.
        static int n = 0;
        const QString name = m_files.filePath(QStringLiteral("recording%1.bin").arg(++n));
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return name;
    }

    // Every exchange file the devices were given is gone.
    bool ExchangeFilesGone()
    {
        // An empty name counts as a failure too, since it would otherwise pass as a file that does
        // not exist.
        for (const QString &name : std::as_const(m_sim.Files))
            if (name.isEmpty() || QFile::exists(name))
                return false;
        // With no file recorded the answer is false, so a test cannot pass just because no
        // exchange took place.
        return !m_sim.Files.isEmpty();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase makes Qt Test skip all the test functions, so a machine without
        // the engine reports skipped tests and not failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // NURSE is the technician that the order tests assign, so the employee has to be on file
        // before the task window can accept the name.
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "NURSE"}, {"LASTNAME", "Nurse"},
                                        {"FIRSTNAME", "Nora"}, {"ADMIN", PaddedAdmin(QString())}});
        // RJ supplies the last and first name at the end of the clipboard line, and is the
        // ordering and default lab employee in the import test.
        m_fx.Add(*m_fx.Form->Employee,
                 {{"EMPLOYEE", "RJ"}, {"LASTNAME", "JONES"}, {"FIRSTNAME", "ROBERT"},
                  {"ADMIN", PaddedAdmin(QString())}});
        // The second Smith is on file under a number and born in 1960, while the patient with code
        // SMITH is told to the ECG device as born in 2005. The clipboard test uses this one.
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "1042"}, {"LASTNAME", "SMITH"}, {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q"},
                  {"FULLNAME", "SMITH, JOHN Q"}, {"BIRTHDATE", QDate(1960, 3, 5)}, {"SEX", "U"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "1042"}});
        // The description is what the list shows for a lab billed as GLU, and ORD_STAT is the
        // status a visit gets when such a lab is ordered. Both are checked by the tests below.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "GLU"}, {"DESC", "Glucose"}, {"ORD_STAT", "LAB"}});
        // The blank second address line matters: the address sent to the spirometer must close up
        // to "12 Main St, Springfield, IL, 62701" without an empty part.
        m_fx.SetFirm({{"NAME", "Main Street Clinic"}, {"ADDRESS1", "12 Main St"},
                      {"ADDRESS2", ""}, {"CITY", "Springfield"}, {"STATE", "IL"},
                      {"ZIP", "62701"}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    // Runs before each test. Visits, labs and tasks are emptied because the tests count rows and
    // reuse the same visit number, and the employee goes back to ANN because some tests switch to
    // another.
    void init()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Labs);
        m_fx.Clear(*m_fx.Form->Task);
        m_fx.SecurityOff();
        CurrentEmployee = QStringLiteral("ANN");
        // Installed before any window is opened, so that the panel gets the simulator when it asks
        // for its devices.
        SetDiagnosticDevicesFactory(m_sim.Factory());
        m_sim.Calls.clear();
        m_sim.Files.clear();
        m_sim.LoadedBytes.clear();
        // Loading an empty script drops the answers and recording of the test before.
        Script(QString());
    }
    // Takes back the two hooks that outlast a window. A lab detail hook left in place would answer
    // the New button in the next test.
    void cleanup()
    {
        SetDiagnosticDevicesFactory({});
        TDiagStudiesPanel::OpenLabDetail = nullptr;
    }

    // The patient's results of a kind from every visit, oldest first, with their status
    // words, the billing code's description and red for an abnormal result not yet reviewed.
    void labListByKind()
    {
        TMessageRecorder messages;
        // The rows are added out of date order, so the order in the grid cannot come from the
        // order of entry. NONE has no description to show, and its row is expected with a blank
        // second column.
        AddLab({{"DATE", QDate(2007, 5, 2)}, {"STATUS", "F"}, {"VISIT", VisitB}, {"CPT", "NONE"}});
        AddLab({{"DATE", QDate(2007, 1, 9)}, {"STATUS", "!"}, {"VISIT", VisitC}, {"CPT", "GLU"},
                {"ABNORMAL", true}});
        // Status Z is not one the list has a word for, so the last column is expected blank. Being
        // reviewed keeps this abnormal result out of red, unlike the one of January 9.
        AddLab({{"DATE", QDate(2007, 6, 15)}, {"STATUS", "Z"}, {"VISIT", VisitA},
                {"ABNORMAL", true}, {"REVIEWED", true}, {"REV_DR", "DR1"}});
        // One row of another kind and one of another patient, both dated like a row that is shown.
        // If either filter failed, the count of three below would be wrong.
        AddLab({{"TYPE", "H"}, {"DATE", QDate(2007, 6, 15)}});
        AddLab({{"PATIENT", "DOE"}, {"DATE", QDate(2007, 6, 15)}});
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabChemistry);
        QCOMPARE(form->CurrentPanel, form->PanelDiagStudies);
        QCOMPARE(form->PanelDiagStudies->CurrentLabType, QStringLiteral("C"));
        QTableWidget *grid = form->PanelDiagStudies->DBGridLabList;
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(GridRow(grid, 0), (QStringList{"01/09/2007", "Glucose", "", "", "Yes",
                                                "Ready to Order"}));
        QCOMPARE(GridRow(grid, 1), (QStringList{"05/02/2007", "", "", "", "", "Final"}));
        QCOMPARE(GridRow(grid, 2), (QStringList{"06/15/2007", "", "", "DR1", "Yes", ""}));
        // The normal color is taken from the window's palette rather than written as black, so the
        // check holds under any desktop theme.
        const QColor text = form->palette().color(QPalette::WindowText);
        QCOMPARE(grid->item(0, 0)->foreground().color(), QColor(Qt::red));
        QCOMPARE(grid->item(1, 0)->foreground().color(), text);
        QCOMPARE(grid->item(2, 0)->foreground().color(), text);

        // The list moves onto the seven lab tabs and is hidden on the other three.
        for (int tab = 0; tab < 10; ++tab) {
            form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(tab);
            const bool shown = tab >= TabChemistry && tab <= TabConsult;
            QCOMPARE(!form->PanelDiagStudies->PanelLabList->isHidden(), shown);
            if (shown)
                QCOMPARE(form->PanelDiagStudies->PanelLabList->parentWidget(),
                         form->PanelDiagStudies->PageControlDStudies->widget(tab));
        }
        // The loop ended on tab 9, so the spirometry type is current although the list itself is
        // hidden there. Tab 2 then finds the single H row added above.
        QCOMPARE(form->PanelDiagStudies->CurrentLabType, QStringLiteral("S"));
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(2);
        QCOMPARE(grid->rowCount(), 1);
        m_fx.Close(form);
        QCOMPARE(messages.Count(), 0);
    }

    // The screening drop-downs offer exactly their choices and store the one picked.
    void visionAndHearing()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabVision);
        QCOMPARE(form->PanelDiagStudies->PageControlDStudies->currentIndex(), int(TabVision));
        QVERIFY(form->PanelDiagStudies->TabSheetVisionHearing->isVisible());
        // CutCaptions returns the captions it finds cut off on the sheet. Joining them into the
        // failure text names the controls that need room.
        const QStringList cut = CutCaptions(form->PanelDiagStudies->TabSheetVisionHearing);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
        auto *far = form->findChild<QComboBox *>(QStringLiteral("DBComboBoxVISIONR"));
        auto *hearing = form->findChild<QComboBox *>(QStringLiteral("DBComboBoxLHEARING8"));
        QVERIFY(far && hearing);
        // The whole list is compared, including the blank first entry that lets a value be left
        // empty. An added, missing or reordered choice fails the test.
        QStringList farItems;
        for (int i = 0; i < far->count(); ++i)
            farItems << far->itemText(i);
        QCOMPARE(farItems, (QStringList{"", "10", "15", "20", "25", "30", "40", "50", "70", "100",
                                        "200", "400", ">400"}));
        QStringList hearingItems;
        for (int i = 0; i < hearing->count(); ++i)
            hearingItems << hearing->itemText(i);
        QCOMPARE(hearingItems, (QStringList{"", "10", "20", "25", "40", ">40"}));
        // The two picks cover a choice with a sign in front and a plain number. Both must reach
        // the visit row exactly as shown, as text, once OK is clicked.
        far->setCurrentIndex(far->findText(QStringLiteral(">400")));
        hearing->setCurrentIndex(hearing->findText(QStringLiteral("25")));
        form->PanelDiagStudies->ButtonDxOK->click();
        QCOMPARE(m_fx.Visit(VisitA).value("VISIONR").toString(), QStringLiteral(">400"));
        QCOMPARE(m_fx.Visit(VisitA).value("LHEARING8").toString(), QStringLiteral("25"));
        m_fx.Close(form);
        QCOMPARE(messages.Count(), 0);
    }

    // A reviewed result's notes belong to its reviewer; "Attachment" only for a row with one;
    // notes typed by whoever may write them are kept.
    void reviewedNotesAndAttachment()
    {
        TMessageRecorder messages;
        AddLab({{"DATE", QDate(2007, 1, 9)}, {"REVIEWED", true}, {"REV_DR", "DR1"},
                {"NOTES", "Looks fine"}});
        AddLab({{"DATE", QDate(2007, 2, 9)}, {"ATTACHMENT", QByteArray("%PDF-1.4")}});
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabChemistry);
        QTableWidget *grid = form->PanelDiagStudies->DBGridLabList;
        // ANN is the current employee and DR1 reviewed this row, so the notes can be read but not
        // changed. The row has no attachment, which keeps the button off.
        grid->setCurrentCell(0, 0);
        QCOMPARE(form->PanelDiagStudies->DBLabDetail->toPlainText(), QStringLiteral("Looks fine"));
        QVERIFY(form->PanelDiagStudies->DBLabDetail->isReadOnly());
        QVERIFY(!form->PanelDiagStudies->BitBtnPDF->isEnabled());
        grid->setCurrentCell(1, 0);
        QVERIFY(!form->PanelDiagStudies->DBLabDetail->isReadOnly());
        QVERIFY(form->PanelDiagStudies->BitBtnPDF->isEnabled());
        // The attachment is handed to the desktop from the user's private folder.
        TOpenedUrls opened;
        form->PanelDiagStudies->BitBtnPDF->click();
        QCOMPARE(opened.Urls.size(), 1);
        const QString file = opened.Urls.first().toLocalFile();
        // The name is made of the employee and the patient code, ANN and SMITH, inside the private
        // folder. The next two checks require that folder to lie below the temp folder without
        // being it, and to be unreadable for group and others.
        QCOMPARE(file, PrivateTempFolder() + QStringLiteral("ANNSMITH.pdf"));
        QVERIFY(file.startsWith(QDir::tempPath() + u'/') && QFileInfo(file).dir() != QDir::temp());
        QCOMPARE(QFileInfo(QFileInfo(file).path()).permissions()
                     & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("%PDF-1.4"));
        // Nothing is saved by setting the text. Moving to the other row is what posts the notes of
        // the row being left, so the stored value can be read only after the next step.
        form->PanelDiagStudies->DBLabDetail->setPlainText(QStringLiteral("Called patient"));
        grid->setCurrentCell(0, 0);
        QCOMPARE(Labs("C").at(1).value("NOTES").toString(), QStringLiteral("Called patient"));

        CurrentEmployee = QStringLiteral("DR1");
        // Whether the notes are locked is worked out when a row becomes current. After the change
        // of employee the selection has to leave row 0 and come back before the new answer shows.
        grid->setCurrentCell(1, 0);
        grid->setCurrentCell(0, 0);
        QVERIFY(!form->PanelDiagStudies->DBLabDetail->isReadOnly());
        m_fx.Close(form);
    }

    // An imported report shows as its text, not as RTF, and a note typed under it is kept
    // with the report's columns.
    void importedReportShowsFormatted()
    {
        TRtfDocument report;
        report.AddParagraph(QStringLiteral("Test\tResult\tFlag"), true);
        report.AddParagraph(QStringLiteral("HEMOGLOBIN A1C, WHOLE BLOOD\t10.1\tH"));
        report.SetTabStops(0, {3600, 5040});
        // This row keeps the default date of June 1, so it comes before the July note and is row 0
        // in both the grid and the stored list.
        AddLab({{"NOTES", QString::fromLatin1(report.ToRtf())}});
        AddLab({{"DATE", QDate(2007, 7, 1)}, {"NOTES", "Typed note"}});
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabChemistry);
        QTableWidget *grid = form->PanelDiagStudies->DBGridLabList;
        grid->setCurrentCell(0, 0);
        auto *detail = form->findChild<QTextEdit *>(QStringLiteral("DBLabDetail"));
        QVERIFY(detail);
        QCOMPARE(detail->toPlainText(),
                 QStringLiteral("Test\tResult\tFlag\nHEMOGLOBIN A1C, WHOLE BLOOD\t10.1\tH"));

        // The note is typed with key clicks at the end of the text. Setting plain text would
        // replace the whole document and lose the formatting this test is about. Return starts a
        // third paragraph, so the report's own two must come back unchanged.
        detail->setFocus();
        detail->moveCursor(QTextCursor::End);
        QTest::keyClick(detail, Qt::Key_Return);
        QTest::keyClicks(detail, QStringLiteral("Repeat in 3 months"));
        // Leaving the row saves the edited report, and the plain note of the next row must then
        // show without any trace of the RTF before it.
        grid->setCurrentCell(1, 0);
        QCOMPARE(detail->toPlainText(), QStringLiteral("Typed note"));
        const QString stored = Labs("C").at(0).value("NOTES").toString();
        QVERIFY2(stored.startsWith(QStringLiteral("{\\rtf")), qPrintable(stored));
        const TRtfDocument kept = TRtfDocument::FromRtf(stored.toLatin1());
        QCOMPARE(kept.Paragraphs.mid(0, 2), report.Paragraphs);
        QCOMPARE(kept.Paragraphs.size(), 3);
        QCOMPARE(kept.Paragraphs.at(2).Text(), QStringLiteral("Repeat in 3 months"));
        m_fx.Close(form);
    }

    // "Word Wrap" is kept for the practice; the new and edit refusals.
    void wordWrapAndRefusals()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabChemistry);
        form->PanelDiagStudies->CheckBoxWordWrap->click();
        TPracticeOptionSet options;
        QVERIFY(options.Load());
        // The flag is counted from 1 and the option string from 0, so flag 82 is the character at
        // index 81. Once the box is cleared, that character must be a blank again.
        QVERIFY(options.GetFlag(82));
        QCOMPARE(form->PanelDiagStudies->DBLabDetail->lineWrapMode(), QTextEdit::WidgetWidth);
        form->PanelDiagStudies->CheckBoxWordWrap->click();
        QVERIFY(options.Load());
        QCOMPARE(options.Options().at(81), QChar(u' '));

        form->PanelDiagStudies->ButtonDxEdit->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No records on file to edit."));
        // The row is added behind the panel's back, so the tab change handler is called to read
        // the list again. Without it Edit would still stop at the empty list and not reach the
        // check of rights.
        AddLab({});
        form->PanelDiagStudies->PageControlDStudiesChange();
        m_fx.SetRights({58});
        form->PanelDiagStudies->ButtonDxEdit->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No password clearance to modify."));
        form->PanelDiagStudies->ButtonDxNew->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No password clearance to edit note."));
        // The rights have to be lifted before New is tried again, or the click would end in the
        // refusal above and not reach the hook.
        m_fx.SecurityOff();

        // A new lab whose billing code has an order status marks the visit with it.
        TDiagStudiesPanel::OpenLabDetail = [](TDiagStudiesPanel &screen, bool isNew, qint64,
                                              const TDiagStudiesPanel::TLabDetailAnswer &answered) {
            if (!isNew)
                return answered(-1);
            TTable &labs = *screen.TableLabs;
            // Only the billing code is filled in here. The type, patient, status N and ordering
            // employee found in the stored row below therefore come from the application and not
            // from the test.
            labs.Append();
            labs.FieldByName(QStringLiteral("CPT")).SetAsString(QStringLiteral("GLU"));
            labs.Post();
            answered(labs.RecNo());
        };
        form->PanelDiagStudies->ButtonDxNew->click();
        // LAB is the ORD_STAT of code GLU from initTestCase. The panel looks it up from the posted
        // row, whose number is all the hook handed back.
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QStringLiteral("LAB"));
        const QList<QVariantMap> rows = Labs("C");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).value("STATUS").toString(), QStringLiteral("N"));
        QCOMPARE(rows.at(1).value("ORDERBY").toString(), QStringLiteral("ANN"));
        QCOMPARE(rows.at(1).value("PATIENT").toString(), QStringLiteral("SMITH"));
        m_fx.Close(form);
    }

    // New opens the lab detail and returns at once; the screen takes the detail's answer
    // when it closes: the posted row after OK, which the list then shows with the visit
    // marked from its code, nothing after Cancel, and nothing (and no crash) when the EMR
    // window went first. The print button prints the lab report after the printer dialog.
    void labDetailAnswersTheScreen()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabChemistry);
        // Cleanup empties the hook after each test, so the function that opens the real lab detail
        // is set here explicitly.
        TDiagStudiesPanel::OpenLabDetail = &TDiagStudiesPanel::RunLabDetail;
        const auto openDetail = [](QPushButton *button) -> QPointer<TFormLabDetail> {
            // Shared with the timer, which fires after this function has returned.
            const auto returned = std::make_shared<bool>(false);
            // A timer of zero fires as soon as any event loop runs. If the click handler waited in
            // a loop of its own, the flag would be set by the time the click returns, and the
            // helper reports that as null.
            QTimer::singleShot(0, qApp, [returned] { *returned = true; });
            QTest::mouseClick(button, Qt::LeftButton);
            // No event has been handled since the click: its handler did not wait.
            if (*returned)
                return nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *detail = qobject_cast<TFormLabDetail *>(widget); detail && detail->isVisible())
                    return detail;
            return nullptr;
        };
        TDiagStudiesPanel *panel = form->PanelDiagStudies;
        QPointer<TFormLabDetail> detail = openDetail(panel->ButtonDxNew);
        QVERIFY(detail);
        // The detail is open but unanswered, so neither the list nor the visit may have changed
        // yet. This separates the effect of opening from the effect of OK.
        QCOMPARE(panel->DBGridLabList->rowCount(), 0);
        QVERIFY(m_fx.Visit(VisitA).value("STATUS").toString() != QStringLiteral("LAB"));
        detail->DBEditCPT->setText(QStringLiteral("GLU"));
        // Setting the text from code does not move the focus out of the field, so the handler for
        // leaving the procedure field is called directly.
        detail->ProcedureLeft();
        QTest::mouseClick(detail->BitBtnOK, Qt::LeftButton);
        // A window closed with deleteLater is destroyed only when its deferred delete event is
        // handled. Sending it here makes the QPointer null at once, without running an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!detail);
        QCOMPARE(Labs("C").size(), 1);
        QCOMPARE(panel->DBGridLabList->rowCount(), 1);
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QStringLiteral("LAB"));

        detail = openDetail(panel->ButtonDxNew);
        QVERIFY(detail);
        QTest::mouseClick(detail->BitBtnCancel, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Labs("C").size(), 1);
        QCOMPARE(panel->DBGridLabList->rowCount(), 1);

        TDialogRecorder dialogs;
        // The printer dialog is rejected, so the test needs no printer. One dialog and no message
        // is the whole expected effect of the button.
        dialogs.Answer(QDialog::Rejected);
        panel->DBGridLabList->setCurrentCell(0, 0);
        panel->PrintObsButton->click();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().className, QStringLiteral("QPrintDialog"));
        QCOMPARE(messages.Count(), 0);

        detail = openDetail(panel->ButtonDxNew);
        QVERIFY(detail);
        // The EMR window goes first while the detail stays open. From here on the test uses only
        // the detail and the stored rows. OK must still save the lab, giving the second row,
        // although no panel is left to take the answer.
        m_fx.Close(form);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        detail->DBEditCPT->setText(QStringLiteral("GLU"));
        detail->ProcedureLeft();
        QTest::mouseClick(detail->BitBtnOK, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Labs("C").size(), 2);
        QCOMPARE(messages.Count(), 0);
    }

    // A result that comes in while the list is shown, from the lab import or filed in a lab
    // detail opened from another window, shows the order's new status without leaving the tab.
    void resultFiledWhileTheListIsShown_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::newRow("imported") << true;
        QTest::newRow("filed in the lab detail") << false;
    }
    void resultFiledWhileTheListIsShown()
    {
        QFETCH(bool, imported);
        TMessageRecorder messages;
        // SPECID is A123, the same value the HL7 message carries as its placer number. That match
        // is how the import finds this order instead of adding a lab. The record number is needed
        // only by the lab detail case.
        const qint64 order = AddLab({{"LAB", 1}, {"STATUS", "!"}, {"CPT", "GLU"},
                                     {"SPECID", "A123"}, {"ORDERBY", "RJ"}});
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabChemistry);
        QTableWidget *grid = form->PanelDiagStudies->DBGridLabList;
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("Ready to Order"));

        QTemporaryDir spool;
        if (imported) {
            // The connection's folder is the temporary spool, and the message is put in its
            // "incoming" subfolder before the import runs. The file is closed first so that its
            // whole content is on disk.
            m_fx.SetFirm({{"DEF_LABEMP", "RJ"}});
            m_fx.Add(*m_fx.Form->LabConnection, {{"CODE", "CONN1"}, {"TYPE", "SP"},
                                                 {"DIR", spool.path()}, {"FACILITY", "LABCO"}});
            THL7Builder result;
            result.Placer = QStringLiteral("A123");
            QDir().mkpath(spool.filePath(QStringLiteral("incoming")));
            QFile file(spool.filePath(QStringLiteral("incoming/result.hl7")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(result.Build(QStringLiteral("MSH PID ORC OBR OBX")));
            file.close();
            TImportHL71::ImportConnection(QStringLiteral("CONN1"));
            QCOMPARE(messages.Last().text, QStringLiteral("1 labs processed."));
        } else {
            QPointer<TFormLabDetail> detail = TFormLabDetail::Create();
            detail->ShowLab(QStringLiteral("Lab"), order);
            // The status is chosen with keys because a key press makes a combo box emit its
            // activated signal, which setCurrentIndex does not. End goes to the last entry and two
            // steps up reach "Final", so a new entry near the end of the list changes the keys
            // needed.
            detail->ComboStatus->setFocus();
            QTest::keyClick(detail->ComboStatus, Qt::Key_End);
            QTest::keyClick(detail->ComboStatus, Qt::Key_Up);
            QTest::keyClick(detail->ComboStatus, Qt::Key_Up);
            QCOMPARE(detail->ComboStatus->currentText(), QStringLiteral("Final"));
            QTest::mouseClick(detail->BitBtnOK, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(Labs("C").at(0).value("STATUS").toString(), QStringLiteral("F"));
        QCOMPARE(form->CurrentPanel, form->PanelDiagStudies);
        QCOMPARE(grid->rowCount(), 1);
        // Column 5 holds the status word. It changed from "Ready to Order" with no tab change or
        // reload by the test, so the panel must have heard of the change itself.
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("Final"));
        m_fx.Close(form);
    }

    // An EKG order hands the visit to the technician the task window names, who becomes the
    // next default; "Clear Visit Status" gives it back; a cancelled task still marks it.
    void orderTasks()
    {
        TMessageRecorder messages;
        {
            TTable employee;
            CloneTableSettings(employee, *m_fx.Form->Employee);
            employee.SetIndexName(QStringLiteral("EMPLOYEE"));
            employee.Open();
            QVERIFY(employee.FindKey({QStringLiteral("ANN")}));
            employee.Edit();
            employee.FieldByName(QStringLiteral("DIAG_ADMIN")).SetAsString(QStringLiteral("DR1"));
            employee.Post();
        }
        m_fx.Form->Employee->Refresh();
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabEKG, {{"ROOM", "3"}});
        QString proposed;
        TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
        // The handler acts as the user inside the task window: it notes the employee proposed,
        // names NURSE instead and presses OK. The text is trimmed so that padding from the masked
        // field does not count.
        taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &detail) {
            proposed = detail.MaskEditEmployee->text().trimmed();
            detail.MaskEditEmployee->setText(QStringLiteral("NURSE"));
            detail.BitBtnOKClick();
        });
        form->PanelDiagStudies->ButtonEkgOrder->click();
        QCOMPARE(proposed, QStringLiteral("DR1"));
        QCOMPARE(KeyedRow(*m_fx.Form->Employee, "EMPLOYEE", {"ANN"}).value("DIAG_ADMIN").toString(),
                 QStringLiteral("NURSE"));
        {
            TTable tasks;
            CloneTableSettings(tasks, *m_fx.Form->Task);
            tasks.Open();
            QCOMPARE(tasks.RecordCount(), 1);
            tasks.First();
            // The 3 at the end is the visit's room, given when the window was opened.
            QCOMPARE(tasks.FieldByName(QStringLiteral("TASK")).AsString(),
                     QStringLiteral("Videravuv EKG in 3"));
        }
        // The handover moves the former provider to LAST_EMP: DR1 gives way to NURSE in EMPLOYEE.
        // Clearing the status later reverses this, with DR1 back and LAST_EMP blank.
        QVariantMap visit = m_fx.Visit(VisitA);
        QCOMPARE(visit.value("EMPLOYEE").toString(), QStringLiteral("NURSE"));
        QCOMPARE(visit.value("LAST_EMP").toString(), QStringLiteral("DR1"));
        QCOMPARE(visit.value("STATUS").toString(), QStringLiteral("EKG"));
        // Posted at once, the visit row is back in edit and still held by this window.
        QCOMPARE(form->TableVisit->State(), TDataSetState::Edit);
        QVERIFY(form->TableVisit->IsRecordHeld());

        form->PanelDiagStudies->Button16->click();
        QCOMPARE(form->TableVisit->State(), TDataSetState::Edit);
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QString());
        form->PanelDiagStudies->ButtonDxOK->click();
        visit = m_fx.Visit(VisitA);
        QCOMPARE(visit.value("STATUS").toString(), QString());
        QCOMPARE(visit.value("EMPLOYEE").toString(), QStringLiteral("DR1"));
        QCOMPARE(visit.value("LAST_EMP").toString(), QString());

        // The panel is brought up again after OK before the next tab is chosen. NURSE is now
        // proposed for spirometry as well, so the two orders share one default assignee.
        form->PanelDiagStudies->SpeedButtonDxClick();
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabSpiro);
        taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &detail) {
            proposed = detail.MaskEditEmployee->text().trimmed();
            QCOMPARE(detail.EditTaskText->text(), QStringLiteral("Videravuv Spirometry in 3"));
            detail.BitBtnCancelClick();
        });
        form->PanelDiagStudies->ButtonSpiroOrder->click();
        QCOMPARE(proposed, QStringLiteral("NURSE"));
        visit = m_fx.Visit(VisitA);
        QCOMPARE(visit.value("STATUS").toString(), QStringLiteral("SPIRO"));
        // The task was cancelled, so the visit is not handed over and DR1 remains, although the
        // status already says SPIRO.
        QCOMPARE(visit.value("EMPLOYEE").toString(), QStringLiteral("DR1"));
        m_fx.Close(form);
    }

    // OK refused (an employee not on file) and then Cancel: no task was saved, so the visit
    // stays with its provider and the default assignee is not changed, though the status is set.
    void refusedTaskHandsNothingOver()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabEKG, {{"ROOM", "3"}});
        // Employees are not cleared between tests, and orderTasks changes this very default.
        // Reading it first makes the test independent of the order in which the tests run.
        const QString admin =
            KeyedRow(*m_fx.Form->Employee, "EMPLOYEE", {"ANN"}).value("DIAG_ADMIN").toString();
        TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
        taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &detail) {
            detail.MaskEditEmployee->setText(QStringLiteral("NOBODY"));
            // OK with an unknown employee gives one message and leaves the task window open, so
            // Cancel is needed to close it. Both happen inside the one handler call.
            detail.BitBtnOKClick();
            detail.BitBtnCancelClick();
        });
        form->PanelDiagStudies->ButtonEkgOrder->click();
        QCOMPARE(messages.Count(), 1);
        const QVariantMap visit = m_fx.Visit(VisitA);
        QCOMPARE(visit.value("STATUS").toString(), QStringLiteral("EKG"));
        QCOMPARE(visit.value("EMPLOYEE").toString(), QStringLiteral("DR1"));
        QCOMPARE(visit.value("LAST_EMP").toString(), QString());
        QCOMPARE(KeyedRow(*m_fx.Form->Employee, "EMPLOYEE", {"ANN"}).value("DIAG_ADMIN").toString(),
                 admin);
        m_fx.Close(form);
    }

    // Recording an ECG: the patient as the device is told, the order of the calls, a row per
    // recording holding the device's bytes, and no exchange file left behind.
    void recordECG()
    {
        TMessageRecorder messages;
        // The recording must be in the script before a report is announced, because that is when
        // the simulated device is asked to write its file.
        Script(QStringLiteral("Recording ") + RecordingFile("ECG-BYTES-1"));
        TEMRForm *form = OpenDiagnostics(
            QStringLiteral("SMITH"), TabEKG,
            {{"WT_LBS", 150}, {"WT_OZS", 0}, {"HT_IN", 60}, {"BP_SYST", 120}, {"BP_DIAS", 80},
             {"STATUS", "EKG"}, {"LAST_EMP", "DR2"}});
        // Weight and height go out in metric units with three decimals: 150 lb times 0.4536 is
        // 68.040 kg and 60 in times 2.54 is 152.400 cm. The patient, practice and operator are all
        // set before StartECG, which must come last.
        form->PanelDiagStudies->ButtonEKGRecord->click();
        QCOMPARE(m_sim.Calls,
                 (QStringList{"ECG.SetOwnerWindow()",
                              "ECG.SetPatientData(SMITH|JOHN|Q|SMITH|03/05/2005|0)",
                              "ECG.SetPracticeName(Main Street Clinic)",
                              "ECG.SetOperatorName(Ann Clerk)",
                              "ECG.SetBodySize(68.040|152.400)", "ECG.SetBloodPressure(120|80)",
                              "ECG.StartECG()"}));
        // Recording clears the visit's work marker and gives the visit back first.
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QString());
        QCOMPARE(m_fx.Visit(VisitA).value("EMPLOYEE").toString(), QStringLiteral("DR2"));

        // One start can be followed by several reports. Each adds a row with its own bytes, and
        // ECGStored tells the device that its recording has been taken over.
        m_sim.ECGReportReady();
        QVERIFY(m_sim.Calls.endsWith(QStringLiteral("ECG.ECGStored()")));
        Script(QStringLiteral("Recording ") + RecordingFile("ECG-BYTES-2"));
        m_sim.ECGReportReady();
        const QList<QVariantMap> rows = Labs("E");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value("RECORD").toByteArray(), QByteArray("ECG-BYTES-1"));
        QCOMPARE(rows.at(1).value("RECORD").toByteArray(), QByteArray("ECG-BYTES-2"));
        for (const QVariantMap &row : rows) {
            QCOMPARE(row.value("VISIT").toString(), QString::number(VisitA));
            QCOMPARE(row.value("STATUS").toString(), QStringLiteral("N"));
            QCOMPARE(row.value("REVIEWED").toBool(), false);
            QCOMPARE(row.value("RECORDED").toString(), QStringLiteral("ANN"));
            QCOMPARE(row.value("PATIENT").toString(), QStringLiteral("SMITH"));
        }
        QCOMPARE(form->PanelDiagStudies->DBGridEKG->rowCount(), 2);
        QVERIFY(ExchangeFilesGone());

        // A refused patient stops the recording; a write error stores nothing, silently.
        m_sim.Calls.clear();
        // A number after a call's name is the error it returns. Loading the next script replaces
        // this answer, which is why the second click gets past the patient data and fails at the
        // start with 7.
        Script(QStringLiteral("ECG.SetPatientData 5"));
        form->PanelDiagStudies->ButtonEKGRecord->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Error 5 setting EKG patient data."));
        QVERIFY(!m_sim.Calls.contains(QStringLiteral("ECG.StartECG()")));
        Script(QStringLiteral("ECG.StartECG 7"));
        form->PanelDiagStudies->ButtonEKGRecord->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Error 7 starting ECG."));
        // The count is taken after the two expected messages, so an equal count after the write
        // error shows that no further message appeared. The two rows stored earlier must also be
        // all there are.
        const int shown = messages.Count();
        Script(QStringLiteral("ECG.WriteECG 3"));
        m_sim.ECGReportReady();
        QCOMPARE(messages.Count(), shown);
        QCOMPARE(Labs("E").size(), 2);
        QVERIFY(ExchangeFilesGone());
        m_fx.Close(form);
    }

    // The spirometer is told the whole weight, the race and the practice address; an infant
    // of 7 lb 8 oz is 3.402 kg.
    void spirometryPatient()
    {
        TMessageRecorder messages;
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "BABY"}, {"LASTNAME", "BABY"}, {"FIRSTNAME", "BOY"}, {"SEX", "M"},
                  {"RACE", "3"}, {"BIRTHDATE", QDate(2007, 5, 1)}, {"CLIENTTYPE", "S"},
                  {"CLIENT", "BABY"}});
        // 7 lb 8 oz is 7.5 lb, and 7.5 times 0.4536 gives 3.402; with the ounces dropped it would
        // be 3.175. The height of 20 in becomes 50.800 cm. In the expected call, sex M is sent as
        // 1 and race "3" as 3.
        TEMRForm *form = OpenDiagnostics(QStringLiteral("BABY"), TabSpiro,
                                         {{"WT_LBS", 7}, {"WT_OZS", 8}, {"HT_IN", 20}});
        form->PanelDiagStudies->ButtonSpiroRecord->click();
        QCOMPARE(m_sim.Calls,
                 (QStringList{"Spiro.SetOwnerWindow()",
                              "Spiro.SetPractice(Main Street Clinic|12 Main St, Springfield, IL, "
                              "62701)",
                              "Spiro.SetOperatorName(Ann Clerk)",
                              "Spiro.SetPatientData(BABY|BOY||BABY|05/01/2007|1|3.402|50.800|3|0)",
                              "Spiro.StartSpirometer()"}));
        Script(QStringLiteral("Spiro.SetPatientData 4"));
        m_sim.Calls.clear();
        form->PanelDiagStudies->ButtonSpiroRecord->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Error 4 setting patient data."));
        QVERIFY(!m_sim.Calls.contains(QStringLiteral("Spiro.StartSpirometer()")));
        m_fx.Close(form);
    }

    // Reviews: a confirmed one records the reviewer and the interpretation, an unconfirmed
    // one nothing; a spirometry test resumed from the review replaces the reviewed recording.
    void reviews()
    {
        TMessageRecorder messages;
        // No recording exists yet, so both review buttons must answer with their own message and
        // open nothing.
        TEMRForm *form = OpenDiagnostics(QStringLiteral("SMITH"), TabEKG);
        form->PanelDiagStudies->ButtonEKGReview->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No ECG data available."));
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabSpiro);
        form->PanelDiagStudies->ButtonSpiroReview->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No Spirometry data available."));

        AddLab({{"TYPE", "E"}, {"RECORD", QByteArray("STORED-ECG")}, {"VISIT", VisitA}});
        // A chemistry row that also has a recording. It is the row in view when callbacks arrive
        // later, so a result written to the shown list instead of the reviewed row would damage it
        // and be noticed.
        AddLab({{"RECORD", QByteArray("CHEMISTRY")}});
        // Changing the tab loads the list again, which brings in the ECG row added while the
        // spirometry tab was showing.
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabEKG);
        Script(QStringLiteral("Review.Confirmed 0\nReview.ECGInterpretation Sinus rhythm"));
        form->PanelDiagStudies->ButtonEKGReview->click();
        QCOMPARE(m_sim.LoadedBytes, QByteArray("STORED-ECG"));
        QVERIFY(m_sim.Calls.contains(QStringLiteral("Review.StartReview()")));
        // The review is evaluated when it ends, not when it starts. Here the script says it was
        // not confirmed, so even the interpretation on offer must not be kept.
        m_sim.ReviewEnding();
        QCOMPARE(Labs("E").at(0).value("REVIEWED").toBool(), false);
        QCOMPARE(Labs("E").at(0).value("NOTES").toString(), QString());

        // The review date is taken from the fixture's clock, so it is set to a known day that
        // REV_DATE can be compared with.
        m_fx.Now = QDateTime(QDate(2007, 6, 16), QTime(9, 0));
        Script(QStringLiteral("Review.Confirmed 1\nReview.ECGInterpretation Sinus rhythm"));
        form->PanelDiagStudies->ButtonEKGReview->click();
        // The review is recorded on the row reviewed, even with another list shown.
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabChemistry);
        m_sim.ReviewEnding();
        QCOMPARE(Labs("C").at(0).value("REVIEWED").toBool(), false);
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabEKG);
        QVariantMap row = Labs("E").at(0);
        QCOMPARE(row.value("REVIEWED").toBool(), true);
        QCOMPARE(row.value("REV_DR").toString(), QStringLiteral("ANN"));
        QCOMPARE(row.value("REV_DATE").toDate(), QDate(2007, 6, 16));
        QCOMPARE(row.value("NOTES").toString(), QStringLiteral("Sinus rhythm"));

        Script(QStringLiteral("Review.LoadRecording 9"));
        form->PanelDiagStudies->ButtonEKGReview->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Error 9 reading ECG data."));

        // Spirometry: record, review, go back to the test, finish: the row's recording is
        // replaced; a new recording afterwards is a row of its own.
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabSpiro);
        Script(QStringLiteral("Recording ") + RecordingFile("SPIRO-1"));
        form->PanelDiagStudies->ButtonSpiroRecord->click();
        m_sim.SpiroReportReady();
        QCOMPARE(Labs("S").size(), 1);
        // One script serves the review and the resumed test after it: the interpretation is read
        // when the review ends, and SPIRO-2 is delivered when the test reports.
        Script(QStringLiteral("Recording ") + RecordingFile("SPIRO-2")
               + QStringLiteral("\nReview.Confirmed 1\nReview.SpirometryInterpretation Normal"));
        form->PanelDiagStudies->ButtonSpiroReview->click();
        m_sim.ReviewEnding();
        QCOMPARE(Labs("S").at(0).value("NOTES").toString(), QStringLiteral("Normal"));
        m_sim.Calls.clear();
        // The test resumed and finished is the reviewed row's, even with another list shown.
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabChemistry);
        m_sim.ReturnToSpiroTest();
        // The review lets go of the recording before the spirometer is prepared, and the stored
        // SPIRO-1 is loaded back into the test. NewSpirometryRecording being false is what makes
        // the next report replace the row instead of adding one.
        QCOMPARE(m_sim.Calls.first(), QStringLiteral("Review.HandBackToSpirometry()"));
        QVERIFY(m_sim.Calls.contains(QStringLiteral("Spiro.PrepareReturnToTest()")));
        QCOMPARE(m_sim.LoadedBytes, QByteArray("SPIRO-1"));
        QVERIFY(!form->PanelDiagStudies->NewSpirometryRecording);
        m_sim.SpiroReportReady();
        QCOMPARE(Labs("S").size(), 1);
        QCOMPARE(Labs("S").at(0).value("RECORD").toByteArray(), QByteArray("SPIRO-2"));
        QCOMPARE(Labs("C").at(0).value("RECORD").toByteArray(), QByteArray("CHEMISTRY"));
        form->PanelDiagStudies->PageControlDStudies->setCurrentIndex(TabSpiro);
        // Starting from the Record button makes the next report a new recording again, so the same
        // delivered file now gives a second row.
        form->PanelDiagStudies->ButtonSpiroRecord->click();
        m_sim.SpiroReportReady();
        QCOMPARE(Labs("S").size(), 2);
        QVERIFY(ExchangeFilesGone());
        m_fx.Close(form);
    }

    // The clipboard line for device software, and the workstation without a device.
    void clipboardAndNoDevice()
    {
        TMessageRecorder messages;
        CurrentEmployee = QStringLiteral("RJ");
        TEMRForm *form = OpenDiagnostics(QStringLiteral("1042"), TabEKG,
                                         {{"WT_LBS", 150}, {"HT_IN", 60}});
        form->PanelDiagStudies->ButtonEKGCopy->click();
        const QString line = QApplication::clipboard()->text();
        // The line begins with the visit number, patient code, quoted names, middle initial, birth
        // date and sex, and ends with the current employee's names. Only both ends are compared;
        // the part between them is left open.
        const QString start =
            QStringLiteral("~30000001,1042,\"SMITH\",\"JOHN\",Q,03/05/1960,U,");
        QVERIFY2(line.startsWith(start), qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral(",\"JONES\",\"ROBERT\",,~")), qPrintable(line));
        QVERIFY(!line.contains(u'\n'));

        SetDiagnosticDevicesFactory({});
        // The panel keeps its devices in Devices, so this is emptied along with the factory. The
        // next click must then ask for devices again and find none.
        form->PanelDiagStudies->Devices.reset();
        form->PanelDiagStudies->ButtonEKGRecord->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("No ECG or spirometry device is installed on this workstation."));
        QCOMPARE(Labs("E").size(), 0);
        m_fx.Close(form);
    }

    // Checks the conversion rules directly, without a window. An unknown sex gives 0 and F gives
    // 2; a race digit gives its number, while a blank or a letter gives 0. An address line of
    // spaces counts as empty and leaves no doubled comma.
    void deviceRules()
    {
        QCOMPARE(DeviceSex(QStringLiteral("U")), 0);
        QCOMPARE(DeviceSex(QStringLiteral("F")), 2);
        QCOMPARE(DeviceRace(QString()), 0);
        QCOMPARE(DeviceRace(QStringLiteral("W")), 0);
        QCOMPARE(DeviceRace(QStringLiteral("4")), 4);
        QCOMPARE(DevicePracticeAddress("1 A St", " ", "Town", "IL", "1"),
                 QStringLiteral("1 A St, Town, IL, 1"));
        QCOMPARE(DevicePracticeAddress("1 A St", "Suite 2", "Town", "IL", "1"),
                 QStringLiteral("1 A St, Suite 2, Town, IL, 1"));
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The application object must exist before any widget or clipboard is used. Declared first, it
    // is also destroyed last, after the test object and the fixture inside it.
    QApplication app(argc, argv);
    TstDiagnostics test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diagnostics.moc"
