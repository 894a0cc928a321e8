/*
 * Checks the dental chart page from the click on the picture to the characters stored in the
 * patient row, and to the pictures drawn for reports and the main window. One practice fixture,
 * one PatientForm and eight patient rows are built once and shared by the tests, which run in
 * declaration order, so what one test stores is still there for the next. A typical test seeds a
 * row, opens the patient, works the page's widgets, posts, and reads the row back through a
 * separate table. A dialog recorder answers the tooth surface picker from member variables, and a
 * message recorder makes a test fail if it raises a message it did not expect.
 */
#include "../data/practicefixture.h"
#include "../reports/reportfixture.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/chartartwork.h"
#include "framework/chartrenderer.h"
#include "framework/dentalchart.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "patients/dentalchartpage.h"
#include "patients/patientform.h"
#include "patients/patientsforms.h"
#include "patients/toothsurfaceform.h"
#include "reports/customprintform.h"
#include "reports/customprintrun.h"
#include "shell/mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <optional>

// The chart tab of the patient file, driven as staff use it: tools and clicks on the
// picture, the periodontal combos, the mode and view buttons, printing and saving as an
// image; and the chart's pictures in transaction entry's hook and the print runs.
class TstChartPage : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the fixture, declared first, goes last.
    // cleanupTestCase releases them in that same direction by hand.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // Catches messages during tests that do not put a recorder of their own in scope; cleanup
    // fails the test if it holds anything.
    std::unique_ptr<TMessageRecorder> m_unexpected;
    // Belongs to the patient form's chart tab. Open looks it up again each time, so a test must
    // call Open before using Tool, Half or Click.
    TDentalChartPage *m_page = nullptr;
    // What the surface picker does when shown: the boxes to tick (nullopt: Cancel).
    std::optional<std::array<bool, 5>> m_pickerTicks;
    // Number of Down presses sent to the picker's material combo. The tests rely on 0 being
    // amalgam, 1 composite and 2 sealant, the same digits that are stored.
    int m_pickerMaterial = 0;
    // Caption of the picker's O box, noted each time the picker is shown, even when it is then
    // cancelled. It differs between front teeth and molars.
    QString m_pickerOcclusal;

    // Values in more replace the defaults with the same key, because QVariantMap::insert
    // overwrites existing entries.
    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},      {"LASTNAME", "SMITH"}, {"FIRSTNAME", "ANN"},
                           {"CLIENTTYPE", "S"}, {"CLIENT", code},      {"SEX", "F"},
                           {"BIRTHDATE", QDate(1990, 1, 2)}};
        values.insert(more);
        AddRow(*m_form->Patient, values);
    }

    // Opens a table of its own instead of using the form's, so the caller sees what was posted and
    // not an edit still pending in the form. Returns null when the code is not found; the CODE
    // index must be set because FindKey searches the current index.
    std::unique_ptr<TTable> PatientRow(const QString &code)
    {
        auto table = std::make_unique<TTable>();
        CloneTableSettings(*table, *m_form->Patient);
        table->SetIndexName("CODE");
        table->Open();
        if (!table->FindKey({code}))
            return {};
        return table;
    }

    // A missing row gives a visible marker instead of an empty string, since an empty string is a
    // valid result here: it is how a blank chart is stored. Fields that are not memos are read as
    // raw bytes, one character per byte, so positions can be compared directly.
    QString Stored(const QString &code, const char *field)
    {
        auto row = PatientRow(code);
        if (!row)
            return QStringLiteral("<no row>");
        const TField f = row->FieldByName(QLatin1String(field));
        return f.Def().Kind == TFieldKind::Memo ? f.AsString() : QString::fromLatin1(f.AsBytes());
    }

    // Posts straight to the table behind the form's back, so call it before Open; a page already
    // loaded would keep its old data.
    void SetStored(const QString &code, const QVariantMap &values)
    {
        auto row = PatientRow(code);
        QVERIFY(row);
        row->Edit();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            row->FieldByName(it.key()).SetValue(it.value());
        row->Post();
    }

    void Open(const QString &code)
    {
        PatientForm->GotoCode = code;
        PatientForm->FormSetup();
        // QTabWidget signals a change only when the current tab really changes. After an earlier
        // test the chart tab may still be current, so going through page 1 first makes the chart
        // tab load this patient.
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetChart);
        m_page = PatientForm->TabSheetChart->findChild<TDentalChartPage *>();
        QVERIFY(m_page);
        QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), code);
    }

    // The button is clicked only when it is up, because a click on a tool that is already down
    // releases it.
    void Tool(const char *name)
    {
        auto *button = m_page->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY(button);
        if (!button->isChecked())
            QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isChecked());
    }

    // Chooses between completed work (index 0) and planned work (index 1). Planned marks are
    // stored 20 characters further on within the same tooth.
    void Half(bool plan)
    {
        m_page->ComboBoxChart->setFocus();
        QTest::keyClick(m_page->ComboBoxChart, plan ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(m_page->ComboBoxChart->currentIndex(), plan ? 1 : 0);
    }

    // Coordinates are pixels on the chart picture. At y 100, x 42, 111, 145, 180 and 283 land on
    // teeth 1, 3, 4, 5 and 8.
    void Click(int x, int y)
    {
        QTest::mouseClick(m_page->ImageChart, Qt::LeftButton, {}, QPoint(x, y));
    }

    // Chart clicks only put the patient record into edit; nothing reaches the table until this
    // post.
    void Save() { QVERIFY(PatientForm->PostPatient()); }

    // The stored form of a chart with no marks: character '0' in each position. The page's
    // ChartData holds plain values instead, so there a blank position is byte 0.
    static QString Blank() { return QString(TDentalChart::Size, u'0'); }

    // Optional so that it starts answering in initTestCase and can be torn down before the forms
    // are.
    std::optional<TDialogRecorder> m_toothSurfaceFormShown;

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        DentalMode = true;
        RegisterPatientForms();
        m_unexpected = std::make_unique<TMessageRecorder>();
        m_toothSurfaceFormShown.emplace(TDialogRecorder::OnlyEach);
        m_toothSurfaceFormShown->AnswerEach<TToothSurfaceForm>([this](TToothSurfaceForm &picker) {
            m_pickerOcclusal = picker.CheckBoxO->text();
            if (!m_pickerTicks) {
                QTest::mouseClick(picker.ButtonCancel, Qt::LeftButton);
                return;
            }
            // Same order as the stored surfaces: M, O, D, F, L at positions 10 to 14 of a tooth.
            const std::array<QCheckBox *, 5> boxes{picker.CheckBoxM, picker.CheckBoxO,
                                                   picker.CheckBoxD, picker.CheckBoxF,
                                                   picker.CheckBoxL};
            // Only boxes that differ are clicked, so the result is right even if the picker opens
            // with surfaces already ticked.
            for (int s = 0; s < 5; ++s)
                if (boxes[s]->isChecked() != (*m_pickerTicks)[s])
                    QTest::mouseClick(boxes[s], Qt::LeftButton);
            picker.ComboBox1->setFocus();
            for (int i = 0; i < m_pickerMaterial; ++i)
                QTest::keyClick(picker.ComboBox1, Qt::Key_Down);
            QTest::mouseClick(picker.ButtonOK, Qt::LeftButton);
        });
        for (const char *code : {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"})
            AddPatient(QLatin1String(code));
        CreateLocalisedForm(PatientForm);
        PatientForm->FormCreate();
    }

    void init()
    {
        // Without ticks set by the test, the picker is cancelled, so no test inherits the surfaces
        // or material of the one before.
        m_pickerTicks.reset();
        m_pickerMaterial = 0;
    }

    void cleanup()
    {
        // An edit left open, for instance by a test that stopped at a failed check, is dropped so
        // the next test can move to another patient.
        if (PatientForm && PatientForm->TablePatient->Active()
            && PatientForm->TablePatient->State() != TDataSetState::Browse)
            PatientForm->TablePatient->Cancel();
        QStringList texts;
        for (const TRecordedMessage &message : m_unexpected->Messages())
            texts << message.text;
        // Cleared before the check, because a failing QVERIFY2 returns at once and the same
        // messages would then be blamed on the next test too.
        m_unexpected->Clear();
        QVERIFY2(texts.isEmpty(), qPrintable("Unexpected messages: " + texts.join(" | ")));
    }

    void cleanupTestCase()
    {
        m_toothSurfaceFormShown.reset();
        // The hook is static and so outlives the page; it is emptied before the form goes.
        TDentalChartPage::SaveImageHook = nullptr;
        delete PatientForm;
        m_unexpected.reset();
        m_form.reset();
        m_fixture.reset();
    }

    void restorationsAreStoredByteForByte()
    {
        Open("P1");
        QVERIFY(m_page->PanelRest->isVisibleTo(m_page));
        QVERIFY(!m_page->PanelPerio->isVisibleTo(m_page));
        QCOMPARE(m_page->Picture(), TChartArtwork::Teeth());
        Tool("SpeedButtonFilling");
        m_pickerTicks = std::array<bool, 5>{false, true, false, false, false};
        m_pickerMaterial = 1; // composite
        Click(283, 100);
        QCOMPARE(m_pickerOcclusal, u"Incisal");
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Edit);
        Save();
        // A tooth takes 40 characters, so tooth 8 starts at 7 * 40 = 280. Surface flags start at
        // +10 and the material of each surface at +15; O is the second surface, giving 291 for the
        // flag and 296 for composite.
        QString want = Blank();
        want[291] = u'1';
        want[296] = u'1';
        QCOMPARE(Stored("P1", "CHART_PERM"), want);
        // Only the tooth clicked was redrawn, and it shows what a full drawing shows.
        QCOMPARE(m_page->Picture(),
                 TChartRenderer::DrawChart(m_page->ChartData,
                                           QByteArray(TDentalChart::PerioSize, 0), false));

        // The same planned in amalgam on another patient; a molar reads "Occlusal".
        Open("P2");
        Half(true);
        m_pickerMaterial = 0;
        Click(283, 100);
        Half(false);
        m_pickerMaterial = 2; // sealant
        m_pickerTicks = std::array<bool, 5>{true, false, false, false, false};
        Click(42, 100);
        QCOMPARE(m_pickerOcclusal, u"Occlusal");
        Save();
        // Planned work adds 20, so O on tooth 8 is 280 + 20 + 11 = 311. Its material, at 316,
        // stays '0' because amalgam is 0. On tooth 1 the M flag is at 10 and sealant, 2, at 15.
        want = Blank();
        want[311] = u'1';
        want[10] = u'1';
        want[15] = u'2';
        QCOMPARE(Stored("P2", "CHART_PERM"), want);
        QVERIFY(Stored("P2", "CHART_PRIM").isEmpty());
    }

    void surfacePickerCancelKeepsOkWithoutBoxesClears()
    {
        // Tooth 8 starts with its M and D surfaces filled (290 and 292), so both keeping and
        // clearing them can be seen.
        QString stored = Blank();
        stored[7 * 40 + 10] = u'1';
        stored[7 * 40 + 12] = u'1';
        SetStored("P3", {{"CHART_PERM", stored}});
        Open("P3");
        Tool("SpeedButtonFilling");
        m_pickerTicks.reset();
        Click(283, 100);
        Save();
        QCOMPARE(Stored("P3", "CHART_PERM"), stored);
        // An array of five false values, unlike nullopt, makes the picker press OK with no box
        // ticked. That removes the last marks, and a chart without marks is stored as an empty
        // field.
        m_pickerTicks = std::array<bool, 5>{};
        Click(283, 100);
        Save();
        QVERIFY(Stored("P3", "CHART_PERM").isEmpty());
    }

    void toolsOnTheWindow()
    {
        Open("P4");
        // The abutment on the left of tooth 3 is its distal side.
        Tool("SpeedButtonBridgeA");
        Click(100, 100);
        Save();
        // Tooth 3 starts at 2 * 40 = 80. The abutment sets a flag at +4 and its side at +9, where
        // 3 stands for distal.
        QCOMPARE(Stored("P4", "CHART_PERM").mid(80, 10), QStringLiteral("0000100003"));
        // A planned crown, then extraction of tooth 3 recorded as done.
        Half(true);
        Tool("SpeedButtonCrown");
        Click(111, 100);
        Half(false);
        Tool("SpeedButtonExtract");
        Click(111, 100);
        Save();
        // Extraction wipes the other 39 characters of the tooth: the abutment at 84 and 89 goes,
        // and so does the planned crown at 80 + 22 = 102.
        QCOMPARE(Stored("P4", "CHART_PERM").mid(80, 40), u'1' + QString(39, u'0'));
        // Clearing the tooth leaves an empty chart, stored as nothing.
        Tool("SpeedButtonNone");
        Click(111, 100);
        Save();
        QVERIFY(Stored("P4", "CHART_PERM").isEmpty());
        // With no tool down a click changes nothing.
        Tool("SpeedButtonNone");
        // Tool has only made sure that this button is down; the second click lifts it, which
        // leaves no tool chosen.
        QTest::mouseClick(m_page->findChild<QToolButton *>("SpeedButtonNone"), Qt::LeftButton);
        Click(111, 100);
        QCOMPARE(m_page->ChartData, QByteArray(TDentalChart::Size, 0));
    }

    void emptyAndShortFieldsReadAsEmptyCharts()
    {
        // Each field is one character short of a full chart (32 * 40 = 1280 and 32 * 7 = 224) and
        // filled with '1', so reading even part of it would show marks.
        SetStored("P5", {{"CHART_PERM", QString(1279, u'1')},
                         {"PERIO", QByteArray(223, '1')}});
        Open("P5");
        QCOMPARE(m_page->ChartData, QByteArray(TDentalChart::Size, 0));
        QCOMPARE(m_page->Picture(), TChartArtwork::Teeth());
        // Saving the patient for another reason leaves the chart fields alone.
        PatientForm->TablePatient->Edit();
        PatientForm->TablePatient->FieldByName("MIDDLE").SetAsString("Q");
        Save();
        QCOMPARE(Stored("P5", "CHART_PERM"), QString(1279, u'1'));
        // Switching to periodontal mode brings the PERIO field into use, so its short value is
        // checked here.
        QTest::mouseClick(m_page->BitBtnRest, Qt::LeftButton);
        QCOMPARE(m_page->PerioData, QByteArray(TDentalChart::PerioSize, 0));
    }

    void primaryChartGoesToItsOwnField()
    {
        // A mark on adult tooth 1 shows whether the primary view reads or overwrites the wrong
        // field.
        QString adult = Blank();
        adult[0] = u'1';
        SetStored("P6", {{"CHART_PERM", adult}, {"SHOW_PRIM", false}});
        Open("P6");
        QCOMPARE(m_page->BitBtnView->text(), u"&View Primary");
        QTest::mouseClick(m_page->BitBtnView, Qt::LeftButton);
        QVERIFY(m_page->ShowPrimary);
        QCOMPARE(m_page->BitBtnView->text(), u"&View Adult");
        QCOMPARE(m_page->Picture(), TChartArtwork::Primary());
        Tool("SpeedButtonCrown");
        Click(180, 100); // tooth 5, letter B
        Save();
        QCOMPARE(Stored("P6", "CHART_PERM"), adult);
        const QString primary = Stored("P6", "CHART_PRIM");
        QCOMPARE(primary.size(), TDentalChart::Size);
        // Teeth of the primary chart use the same 40-character layout: tooth 5 starts at 160 and
        // the crown flag is at +2.
        QCOMPARE(primary.at(4 * 40 + 2), u'1');
        QVERIFY(PatientRow("P6")->FieldByName("SHOW_PRIM").AsBoolean());
        // Back to the adult chart: it is read again as stored.
        QTest::mouseClick(m_page->BitBtnView, Qt::LeftButton);
        QVERIFY(!m_page->ShowPrimary);
        // The stored '1' is held in memory as the value 1, not as the character.
        QCOMPARE(m_page->ChartData.at(0), char(1));
        Save();
        QCOMPARE(Stored("P6", "CHART_PRIM"), primary);
    }

    void periodontalChart()
    {
        Open("P7");
        Tool("SpeedButtonCrown");
        Click(283, 100);
        // The restorative chart is stored before the mode changes.
        QTest::mouseClick(m_page->BitBtnRest, Qt::LeftButton);
        // There was no Save call: the mode button itself posted the crown, at 280 + 2.
        QCOMPARE(Stored("P7", "CHART_PERM").at(7 * 40 + 2), u'1');
        QVERIFY(m_page->PerioMode);
        QCOMPARE(m_page->LabelChartTitle->text(), u"Periodontal Chart");
        QCOMPARE(m_page->BitBtnRest->text(), u"&Restorative");
        QVERIFY(m_page->PanelPerio->isVisibleTo(m_page));
        QCOMPARE(m_page->ComboBoxTooth->currentIndex(), -1);
        // The crown is not drawn on the periodontal chart.
        QCOMPARE(m_page->Picture(), TChartArtwork::Teeth());

        Click(111, 100); // tooth 3
        QCOMPARE(m_page->ComboBoxTooth->currentText(), u"3");
        m_page->ComboBoxPD[1]->setCurrentIndex(1); // facial 1
        Click(145, 100);                           // tooth 4
        // Tooth 4 has no depth yet, so the combo shows no choice; the value just entered stays
        // with tooth 3.
        QCOMPARE(m_page->ComboBoxPD[1]->currentIndex(), -1);
        // Index 2 is tooth 3. Choosing it from the combo must bring back its depth just as a click
        // on the picture does.
        m_page->ComboBoxTooth->setCurrentIndex(2);
        QCOMPARE(m_page->ComboBoxPD[1]->currentText(), u"1");
        m_page->ComboBoxMobility->setCurrentIndex(2);
        // Setting the mobility must not reset the depths already entered for the tooth.
        QCOMPARE(m_page->ComboBoxPD[1]->currentText(), u"1");
        m_page->ComboBoxPD[0]->setCurrentIndex(10); // distal-facial 10 on tooth 3
        QVERIFY(m_page->Picture() != TChartArtwork::Teeth());
        Save();
        const QString perio = Stored("P7", "PERIO");
        QCOMPARE(perio.size(), TDentalChart::PerioSize);
        // Each tooth takes 7 characters, so tooth 3 starts at 2 * 7 = 14. A value is stored as '0'
        // plus the number, which makes depth 10 a colon (48 + 10 = 58). The first two places are
        // the distal-facial and facial depths, the last is mobility.
        QCOMPARE(perio.mid(14, 7), QStringLiteral(":100002"));
        QCOMPARE(perio.count(u'0'), 224 - 3);
        // Only teeth and measures with a value are listed, and mobility comes first although it is
        // stored last.
        QCOMPARE(m_page->SetPerioText(),
                 QStringLiteral("Tooth 3\r\n  Mobility: 2\r\n  Distal-facial pocket depth: 10\r\n"
                                "  Facial pocket depth: 1\r\n"));
        // The restorative chart was not touched by the periodontal save.
        QCOMPARE(Stored("P7", "CHART_PERM").at(7 * 40 + 2), u'1');

        // Another tab releases the tools; the chart tab always comes back restorative.
        QTest::mouseClick(m_page->BitBtnRest, Qt::LeftButton);
        Tool("SpeedButtonCrown");
        QVERIFY(m_page->BevelChartButton->isVisibleTo(m_page));
        // Back to periodontal with the crown tool still to be released, so leaving the tab has
        // both a tool and a mode to reset.
        QTest::mouseClick(m_page->BitBtnRest, Qt::LeftButton);
        QVERIFY(m_page->PerioMode);
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage2);
        QVERIFY(!m_page->findChild<QToolButton *>("SpeedButtonCrown")->isChecked());
        QVERIFY(!m_page->BevelChartButton->isVisibleTo(m_page));
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetChart);
        QVERIFY(!m_page->PerioMode);
        QCOMPARE(m_page->LabelChartTitle->text(), u"Restorative Chart");
        QVERIFY(m_page->PanelRest->isVisibleTo(m_page));
    }

    void aChartEditIsNotWrittenIntoAnotherPatient()
    {
        // P2 gets a mark of its own on tooth 2, so any chart written over it would show.
        QString stored = Blank();
        stored[40] = u'1';
        SetStored("P2", {{"CHART_PERM", stored}});
        Open("P1");
        const QString p1 = Stored("P1", "CHART_PERM");
        Tool("SpeedButtonImplant");
        Click(283, 100);
        // The record's edit is undone, but the click had already changed the chart the page holds
        // in memory. Saving P2 below must not write that chart.
        PatientForm->TablePatient->Cancel();
        // Page 1 shown, the next patient: the chart tab does not reload.
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
        PatientForm->NavNext->click();
        QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), u"P2");
        PatientForm->TablePatient->Edit();
        PatientForm->TablePatient->FieldByName("MIDDLE").SetAsString("Z");
        Save();
        QCOMPARE(Stored("P2", "CHART_PERM"), stored);
        QCOMPARE(Stored("P1", "CHART_PERM"), p1);
    }

    void aRowHeldElsewhereRefusesTheClick()
    {
        QString stored = Blank();
        stored[7 * 40 + 2] = u'1';
        SetStored("P8", {{"CHART_PERM", stored}});
        Open("P8");
        const QImage before = m_page->Picture();
        // A second connection stands in for another workstation. It is declared before the table
        // that uses it, so it is destroyed after it.
        const auto other = m_fixture->Engine().Connect(QStringLiteral("BOB on WS2"));
        TTable held(other.get());
        held.SetTableName(m_form->Patient->TableName());
        held.SetIndexName("CODE");
        held.Open();
        QVERIFY(held.FindKey({QStringLiteral("P8")}));
        // Edit takes the record lock and keeps it until the Cancel further down.
        held.Edit();
        // What the table layer says to anyone else who tries.
        QString lockMessage;
        // The wording is taken from a real refused edit, so the test compares the page's message
        // with the table layer's own text and not with a copy of it.
        try {
            auto probe = PatientRow("P8");
            probe->Edit();
        } catch (const EDatabaseError &error) {
            lockMessage = error.Message();
        }
        QVERIFY(!lockMessage.isEmpty());

        Tool("SpeedButtonExtract");
        // Created after the probe so that it counts only what the click reports, and it keeps this
        // expected message out of the recorder that cleanup checks.
        TMessageRecorder recorder;
        Click(283, 100);
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, lockMessage);
        QCOMPARE(recorder.Last().type, mtError);
        // A refused click leaves no trace: the mark is not in memory, the picture is unchanged and
        // the record is not in edit.
        QCOMPARE(m_page->ChartData.at(7 * 40), char(0));
        QCOMPARE(m_page->Picture(), before);
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Browse);
        held.Cancel();
        QCOMPARE(Stored("P8", "CHART_PERM"), stored);
        // Free again, the click is taken.
        Click(283, 100);
        Save();
        // Extraction sets the first flag and clears the crown that was seeded at +2.
        QCOMPARE(Stored("P8", "CHART_PERM").mid(7 * 40, 3), QStringLiteral("100"));
    }

    void printOpensTheChartReport()
    {
        Open("P7");
        const qint64 recno = PatientForm->TablePatient->RecNo();
        // Open leaves the page in restorative mode, so the first pass prints that chart and the
        // second switches to periodontal before printing.
        for (const bool perio : {false, true}) {
            if (perio)
                QTest::mouseClick(m_page->BitBtnRest, Qt::LeftButton);
            QTest::mouseClick(m_page->BitBtnPrintChart, Qt::LeftButton);
            QVERIFY(CustomPrintForm);
            QCOMPARE(CustomPrintForm->MaskEditReport->text(),
                     perio ? u"PERIO" : u"CHART1");
            // The print run is limited to the patient on screen by record number.
            QCOMPARE(CustomPrintForm->Run.SingleRecord, recno);
            QVERIFY(!AutoFillOff);
            // Deleted and set to null on each pass, so the check for an open print form proves
            // that this pass opened one.
            delete CustomPrintForm;
            CustomPrintForm = nullptr;
        }
    }

    void shippedChartReportsDrawTheChart_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("restorative") << "CHART1";
        QTest::newRow("periodontal") << "PERIO";
    }

    void shippedChartReportsDrawTheChart()
    {
        QFETCH(QString, code);
        // One mark for each report: a crown on tooth 8 at 282, and a distal-facial depth of 4 on
        // tooth 3 at 14.
        QString chart = Blank();
        chart[7 * 40 + 2] = u'1';
        QByteArray perio(TDentalChart::PerioSize, '0');
        perio[2 * 7] = '4';
        SetStored("P5", {{"CHART_PERM", chart}, {"PERIO", perio}, {"SHOW_PRIM", false}});
        TCustomPrintRun run;
        QVERIFY(run.Interpreter.DrawChart);
        run.Open();
        TReportForm *form = NewTestReportForm(true);
        QVERIFY(run.LoadDefinition(code));
        form->StartReport();
        run.Interpreter.Report = form;
        run.SingleRecord = PatientRow("P5")->RecNo();
        run.PrintForm({}, {}, {}, {});
        int pictures = 0;
        for (const TStoredItem &item : StoredItems(*form))
            pictures += item.code == picPicture;
        // The definition must place exactly one picture for the single record printed.
        QCOMPARE(pictures, 1);
        QVERIFY(StoredTextList(*form).join(u' ').contains(u"Code: P5"));
        form->close();
        // Carries out deferred deletions now, so the closed report form does not linger into the
        // rest of the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The picture the run draws is the patient file's.
        auto row = PatientRow("P5");
        const bool isPerio = code == u"PERIO";
        const QImage drawn = run.Interpreter.DrawChart(*row, isPerio);
        // Each report draws one kind of mark only: the chart it is not about is passed as all
        // zeros. FromText turns the stored characters into the values the renderer expects.
        QCOMPARE(drawn, TChartRenderer::DrawChart(
                            isPerio ? QByteArray(TDentalChart::Size, 0)
                                    : TDentalChart::FromText(chart, TDentalChart::Size),
                            isPerio ? TDentalChart::FromText(QString::fromLatin1(perio),
                                                             TDentalChart::PerioSize)
                                    : QByteArray(TDentalChart::PerioSize, 0),
                            false));
    }

    void mainWindowDrawsWhatThePatientFileShows()
    {
        // The marks are made through TDentalChart directly, without the page, so three ways of
        // drawing can be compared on the same data: the page, the main window and DrawDentalChart.
        TDentalChart marks;
        marks.Mark(5, QStringLiteral("8"), {});
        marks.Mark(2, QStringLiteral("14"), QStringLiteral("MOD"));
        SetStored("P3", {{"CHART_PERM", marks.PermanentText()}, {"SHOW_PRIM", false}});
        Open("P3");
        // A chart marked by transaction entry reads back as it was marked.
        QCOMPARE(m_page->ChartData, marks.Permanent());
        TMainForm mainForm;
        mainForm.ChartData = marks.Permanent();
        mainForm.PerioData = QByteArray(TDentalChart::PerioSize, 0);
        mainForm.ShowPrimary = false;
        mainForm.DrawChart();
        QCOMPARE(mainForm.ImageChart, m_page->Picture());
        // Passing no periodontal data draws the same picture as passing a chart of zeros.
        QCOMPARE(DrawDentalChart(marks.Permanent(), {}, false), m_page->Picture());
    }

    void saveAsImage()
    {
        Open("P7");
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.Open();
        const qint64 rows = images.RecordCount();
        {
            // The patient file's own hook stores the chart as the patient's next image.
            TMessageRecorder recorder;
            QTest::mouseClick(m_page->ButtonSaveImage, Qt::LeftButton);
            QCOMPARE(recorder.Count(), 1);
            QVERIFY(recorder.Last().text.startsWith(u"This chart has been saved as an image"));
        }
        // The hook added the row through another table object, so this one must refresh before it
        // counts.
        images.Refresh();
        QCOMPARE(images.RecordCount(), rows + 1);
        images.Last();
        QCOMPARE(images.FieldByName("PATIENT").AsString().trimmed(), u"P7");
        QCOMPARE(images.FieldByName("SEQUENCE").AsInteger(), 1);
        // FF D8 are the first two bytes of a JPEG file.
        QVERIFY(images.FieldByName("PICTURE").AsBytes().startsWith("\xFF\xD8"));
        // Kept so that the form's own hook can be put back after the replacement below.
        const auto registered = TDentalChartPage::SaveImageHook;

        QImage handed;
        QString notes;
        TDentalChartPage::SaveImageHook = [&](TTable &patient, const QImage &picture,
                                              const QString &text) {
            handed = picture;
            notes = text;
            return patient.FieldByName("CODE").AsString() == u"P7";
        };
        // In periodontal mode the notes handed to the hook start with the periodontal text. They
        // come from the values periodontalChart stored for P7, so that test must have run first.
        QTest::mouseClick(m_page->BitBtnRest, Qt::LeftButton);
        TMessageRecorder recorder;
        QTest::mouseClick(m_page->ButtonSaveImage, Qt::LeftButton);
        // The lambda refers to local variables, so the static hook is emptied before the checks; a
        // failing one returns early and would otherwise leave it pointing at variables that no
        // longer exist.
        TDentalChartPage::SaveImageHook = nullptr;
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text,
                 u"This chart has been saved as an image - available on the image tab of this "
                 u"form.");
        QCOMPARE(handed, m_page->Picture());
        QVERIFY(notes.startsWith(u"Tooth 3\r\n"));
        TDentalChartPage::SaveImageHook = registered;
    }
};

QTEST_MAIN(TstChartPage)
#include "tst_chartpage.moc"
