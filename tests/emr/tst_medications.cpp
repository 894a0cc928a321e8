/*
 * Drives the visit screen's medication panels through a test fixture and then reads the stored
 * rows, the plan text, the labels and the recorded messages to see what happened. Most of the
 * tests open a visit of SMITH with OpenMedications, enter rows through Prescribe or by pressing
 * the panel's own buttons, and compare the result through Medications and Plan, while a few call
 * the text functions directly. The shared state is the fixture with its tables and its clock. init
 * empties the visit, medication and medical record tables and resets the clock before each test,
 * but the lookup rows added at the start stay for the whole run. A message recorder is created
 * before the screen opens, so that warnings raised on entry are caught as well.
 */
#include "emrfixture.h"
#include "../framework/calendaranswer.h"

#include "../clinical/drugfixture.h"
#include "../reports/reportfixture.h"

#include "clinical/drugform.h"
#include "clinical/druginteractions.h"
#include "emr/medicationrules.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "reports/customprintform.h"
#include "reports/customreportform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QToolButton>

#include <optional>

// Medications at the visit: the calculated texts, the prescription line in the plan, the
// chronic flag and refills, the input's validation, the silent interaction check and the
// shipped medication list and prescription form.

namespace {

// Key of the visit the tests open. Neighbouring keys stand for other visits: latestWeight adds
// VisitA + 1 to VisitA + 3, and chronicAndRefill uses VisitA - 1 as the earlier one.
constexpr qint64 VisitA = 30000001;

} // namespace

// Qt Test runs the private slots in the order they are declared, with init before each test
// function and before each data row of texts. A test must therefore not count on visits or
// medications left by the one before it.
class TstMedications : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // Follows the fixture's clock, not the computer's, so expected dates stay fixed at 15 June
    // 2007 unless a test moves Now.
    QDate Today() const { return m_fx.Now.date(); }

    // Every stored medication row of SMITH, fields as texts, in record order.
    QList<QVariantMap> Medications()
    {
        // A cursor of its own walks the table, so reading the rows back does not move the record
        // the form's TableMeds stands on.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Medication);
        cursor.Open();
        QList<QVariantMap> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            QVariantMap row;
            // Names are put in upper case because the tests look values up by upper-case keys.
            // Values become text, so a date has to be compared with DateToShortText and a blank
            // date with an empty string.
            for (int i = 0; i < cursor.FieldCount(); ++i)
                row.insert(cursor.FieldDefs()[i].Name.toUpper(), cursor.Fields(i).AsString());
            rows << row;
        }
        return rows;
    }

    // Lookup rows of type "14" are the medication list, with the code as key and the name in
    // DESC1.
    void AddMedication(const QString &code, const QString &name)
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Lookup);
        cursor.SetIndexName(QStringLiteral("KEY"));
        cursor.Open();
        // Added only when the key is missing, because the lookup table is not emptied between
        // tests and may already hold the code.
        if (!cursor.FindKey({QStringLiteral("14"), code}))
            m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "14"}, {"CODE", code}, {"DESC1", name}});
    }

    // The screen on the medication list of SMITH's checked-in visit.
    TEMRForm *OpenMedications(TEMRForm *form = nullptr)
    {
        // Adds the visit as well as opening it, so a test calls this once. The starting plan text
        // lets planLine see that a prescription is appended and does not replace what was there.
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"PLAN", "Recheck in 10 days."}});
        if (!form)
            form = m_fx.OpenList();
        // A null result means that the visit was not reached or that the medication panel did not
        // come up. Callers check it with QVERIFY before using the form.
        if (!TEMRFixture::GoToVisit(*form, VisitA))
            return nullptr;
        form->PanelMeds->SpeedButtonMedsClick();
        return form->CurrentPanel == form->PanelMeds ? form : nullptr;
    }

    // "&New...", the row's fields set, and "&OK".
    static void Prescribe(TEMRForm &form, const QVariantMap &values)
    {
        form.PanelMeds->ButtonMedsNew->click();
        // In a helper a failed QCOMPARE returns from the helper alone: the failure is recorded,
        // but the calling test carries on with its next statement.
        QCOMPARE(form.CurrentPanel, form.PanelMedInput);
        // QVariantMap iterates in key order, so the fields are set alphabetically (DOSE,
        // DOSE_TYPE, FORMULA) whatever order the caller wrote them in.
        for (auto it = values.begin(); it != values.end(); ++it)
            form.TableMeds->FieldByName(it.key()).SetValue(it.value());
        // The code goes into the edit as well as the field, because OK judges the edit's text:
        // unknownCode sets nothing but the edit and is refused.
        form.PanelMedInput->DBEditMIMed->setText(values.value(QStringLiteral("MED_CODE")).toString());
        form.PanelMedInput->ButtonMIOK->click();
    }

    // Reads the visit through the fixture and not from the screen's plan control, so a line counts
    // once it has reached the record.
    QString Plan() { return m_fx.Visit(VisitA).value("PLAN").toString(); }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase makes Qt Test skip the whole class, so the tests below can take a
        // started fixture for granted.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        AddMedication(QStringLiteral("AMOX"), QStringLiteral("Amoxicillin"));
        AddMedication(QStringLiteral("ZET"), QStringLiteral("Zetalin"));
        AddMedication(QStringLiteral("QUIN"), QStringLiteral("Quinofen"));
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        // A failed check leaves its test before the closing m_fx.Close, so the window may still be
        // open here. It is closed before the tables under it are emptied.
        if (EMRForm && EMRForm->isVisible()) {
            TEMRForm *open = EMRForm;
            m_fx.Close(open);
        }
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Medication);
        m_fx.Clear(*m_fx.Form->MedicalRecord);
        m_fx.SecurityOff();
        // Set again for every test because chronicAndRefill moves the clock on to 20 June.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
    }

    // The meaning of "number" depends on "kind": hours between doses for "freq", days of supply
    // for "disp", and unused for "dose".
    void texts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("1DN") << "freq" << "1DN" << "" << 0.0 << "1x Daily PRN";
        // An interval above zero replaces the code's own text: 1DN with 6 gives "Every 6 hrs.",
        // without decimals, while 7.5 in the next row is written with two.
        QTest::newRow("1DN every 6") << "freq" << "1DN" << "" << 6.0 << "Every 6 hrs.";
        QTest::newRow("1DN every 7.5") << "freq" << "1DN" << "" << 7.5 << "Every 7.50 hrs.";
        QTest::newRow("2DN") << "freq" << "2DN" << "" << 0.0 << "2x Daily PRN";
        QTest::newRow("5D") << "freq" << "5D" << "" << 0.0 << "5x Daily";
        QTest::newRow("BED") << "freq" << "BED" << "" << 0.0 << "Bedtime";
        QTest::newRow("QOD") << "freq" << "QOD" << "" << 0.0 << "Every Other Day";
        QTest::newRow("MGS") << "dose" << "MGS" << "250" << 0.0 << "250 Mg.";
        QTest::newRow("TAB") << "dose" << "TAB" << "250" << 0.0 << "250 Tablet(s)";
        // A type that is not known leaves the amount and the separating space, so the expected
        // text ends in a blank.
        QTest::newRow("unknown type") << "dose" << "XYZ" << "250" << 0.0 << "250 ";
        // With no amount the days of supply are shown and the unit is dropped. With neither, the
        // next row expects the unit alone after a blank, and in the last row an amount of 100 wins
        // over the 30 days.
        QTest::newRow("days supply") << "disp" << "TAB" << "" << 30.0 << "30 Days";
        QTest::newRow("no supply") << "disp" << "TAB" << "" << 0.0 << " Tablet(s)";
        QTest::newRow("dispense") << "disp" << "MLS" << "100" << 30.0 << "100 Ml.";
    }
    void texts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, value);
        QFETCH(double, number);
        QFETCH(QString, text);
        // The argument order differs: the frequency function takes the code first, the other two
        // take the value first. Both are strings, so a swap would still compile.
        if (kind == u"freq")
            QCOMPARE(MedicationFrequencyText(code, number), text);
        else if (kind == u"dose")
            QCOMPARE(MedicationDoseText(value, code), text);
        else
            QCOMPARE(MedicationDispenseText(value, code, int(number)), text);
    }

    void chronicFlag()
    {
        // One date is enough, whichever of the two it is. Only a row with neither is acute.
        QCOMPARE(MedicationChronicFlag({}, QDate(2007, 7, 1)), QStringLiteral("Y"));
        QCOMPARE(MedicationChronicFlag(QDate(2007, 7, 1), {}), QStringLiteral("Y"));
        QCOMPARE(MedicationChronicFlag({}, {}), QStringLiteral("N"));
    }

    // A prescription written during the visit adds its line to the plan; a later edit and
    // a row whose code is not in the list add nothing.
    void planLine()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        // No start or end date is given, so the row must come out acute and land in DBGridMeds,
        // where the second half of the test looks for it.
        Prescribe(*form, {{"MED_CODE", "AMOX"}, {"FORMULA", "250mg/5ml"}, {"DOSE", "5"},
                          {"DOSE_TYPE", "MLS"}, {"ROUTE", "ORA"}, {"FREQUENCY", "3D"},
                          {"NOTES", "Take with food"}});
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(form->CurrentPanel, form->PanelMeds);
        // The plan spells the codes out: MLS becomes "milliliters", ORA "orally" and 3D "three
        // times daily", unlike the short forms checked in texts. The blank after "daily" is part
        // of the line, and the notes follow on a line of their own.
        const QString plan = QStringLiteral(
            "Recheck in 10 days.\r\nAmoxicillin 250mg/5ml 5 milliliters orally three times "
            "daily \r\nTake with food");
        QCOMPARE(Plan(), plan);
        QCOMPARE(Medications().size(), 1);
        QCOMPARE(Medications().first().value("CHRONIC").toString(), QStringLiteral("N"));
        QCOMPARE(Medications().first().value("VISIT").toString(), QString::number(VisitA));
        QCOMPARE(Medications().first().value("PROVIDER").toString(), QStringLiteral("ANN"));

        // Details and OK: the plan stays.
        form->PanelMeds->DBGridMeds->setCurrentCell(0, 1);
        form->PanelMeds->SpeedButtonMedDetail->click();
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        // The dose changes from 5 to 10, so a plan line that was rewritten or added again would
        // differ from the text kept in "plan".
        form->TableMeds->FieldByName(QStringLiteral("DOSE")).SetAsString(QStringLiteral("10"));
        form->PanelMedInput->ButtonMIOK->click();
        QCOMPARE(Medications().first().value("DOSE").toString(), QStringLiteral("10"));
        QCOMPARE(Plan(), plan);

        // A code that is not in the list.
        form->TableMeds->Insert();
        form->TableMeds->FieldByName(QStringLiteral("MED_CODE")).SetAsString(QStringLiteral("OLD"));
        form->TableMeds->Post();
        QCOMPARE(Plan(), plan);
        m_fx.Close(form);
    }

    // The input's weight line when the open visit was not weighed: the latest weighed visit
    // of the patient, not the latest visit, nor another patient's; nothing when none was.
    void latestWeight()
    {
        // Opens a new cursor on each call, so it sees the visits added since the last one. The
        // range from SMITH to SMITH on the patient index is what keeps other patients' visits out.
        const auto weight = [this] {
            TTable visits;
            CloneTableSettings(visits, *m_fx.Form->Visit);
            visits.SetIndexName(QStringLiteral("PATIENT"));
            visits.Open();
            visits.SetRange({QStringLiteral("SMITH")}, {QStringLiteral("SMITH")});
            return LatestWeightText(visits);
        };
        // This visit of 10 June stays the latest one of SMITH in the first half and has no weight,
        // so it must be passed over.
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"DATE_IN", QDate(2007, 6, 10)}});
        QCOMPARE(weight(), QString());
        m_fx.AddVisit(VisitA + 1, QStringLiteral("SMITH"),
                      {{"DATE_IN", QDate(2007, 5, 1)}, {"WT_LBS", 40}, {"WT_OZS", 0.5},
                       {"WT_KGS", 18.2}});
        m_fx.AddVisit(VisitA + 2, QStringLiteral("SMITH"),
                      {{"DATE_IN", QDate(2007, 6, 1)}, {"WT_LBS", 41}, {"WT_OZS", 3},
                       {"WT_KGS", 18.7}});
        // Later than any visit of SMITH, so its 90 lbs would show up if the patient range were not
        // respected.
        m_fx.AddVisit(VisitA + 3, QStringLiteral("JONES"),
                      {{"DATE_IN", QDate(2007, 6, 12)}, {"WT_LBS", 90}, {"WT_KGS", 40.8}});
        // Of SMITH's weighed visits, 1 May and 1 June, the second wins. Kilograms are written with
        // two decimals, so 18.7 becomes "18.70".
        QCOMPARE(weight(), QStringLiteral("41 lbs 3 ozs, 18.70 kgs  (Recorded: ")
                               + DateToShortText(QDate(2007, 6, 1)) + u')');
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.AddVisit(VisitA + 1, QStringLiteral("SMITH"),
                      {{"DATE_IN", QDate(2007, 5, 1)}, {"WT_LBS", 40}, {"WT_OZS", 0.5},
                       {"WT_KGS", 18.2}});
        // The half ounce does not appear: WT_OZS of 0.5 gives "40 lbs," with no ounces, while the
        // 3 above gave "3 ozs".
        QCOMPARE(weight(), QStringLiteral("40 lbs, 18.20 kgs  (Recorded: ")
                               + DateToShortText(QDate(2007, 5, 1)) + u')');
    }

    // A row with only an end date is chronic; its refill is a new acute row dated today
    // with keys of its own.
    void chronicAndRefill()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        // Moved after the screen was opened on 15 June, so the refill's date of 20 June shows that
        // the clock is read when the refill is made.
        m_fx.Now = QDateTime(QDate(2007, 6, 20), QTime(9, 0));
        Prescribe(*form, {{"MED_CODE", "ZET"}, {"END_DATE", QDate(2007, 12, 31)},
                          {"DOSE", "1"}, {"DOSE_TYPE", "TAB"}});
        QCOMPARE(Medications().size(), 1);
        const QVariantMap chronic = Medications().first();
        QCOMPARE(chronic.value("CHRONIC").toString(), QStringLiteral("Y"));
        // The two grids split the rows by the chronic flag: DBGridCMeds holds the chronic ones,
        // DBGridMeds the acute ones.
        QCOMPARE(form->PanelMeds->DBGridCMeds->rowCount(), 1);
        QCOMPARE(form->PanelMeds->DBGridMeds->rowCount(), 0);

        // Written at an earlier visit.
        {
            // The visit number is changed so that the refill's VISIT has to come from the open
            // visit: a plain copy of the row would carry VisitA - 1. The inner block ends the
            // cursor's life before the screen goes on working with the table.
            TTable cursor;
            CloneTableSettings(cursor, *m_fx.Form->Medication);
            cursor.Open();
            cursor.First();
            cursor.Edit();
            cursor.FieldByName(QStringLiteral("VISIT")).SetAsInteger(VisitA - 1);
            cursor.Post();
        }
        form->PanelMeds->DBGridCMeds->setCurrentCell(0, 1);
        form->PanelMeds->SpeedButtonMedRefill->click();
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        // Refill opens the input panel with the code already filled in, and the copy is confirmed
        // with OK like any new prescription.
        QCOMPARE(form->PanelMedInput->DBEditMIMed->text().trimmed(), QStringLiteral("ZET"));
        form->PanelMedInput->ButtonMIOK->click();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        const QList<QVariantMap> rows = Medications();
        QCOMPARE(rows.size(), 2);
        // Medications returns the rows in record order, so the refill, added last, is the second
        // one.
        const QVariantMap refill = rows.at(1);
        QCOMPARE(refill.value("CHRONIC").toString(), QStringLiteral("N"));
        QCOMPARE(refill.value("DATE").toString(), DateToShortText(QDate(2007, 6, 20)));
        // The end date of 31 December must not be carried over, since it would make the refill
        // chronic again. The dose, by contrast, is copied.
        QCOMPARE(refill.value("START_DATE").toString(), QString());
        QCOMPARE(refill.value("END_DATE").toString(), QString());
        QCOMPARE(refill.value("DOSE").toString(), QStringLiteral("1"));
        QCOMPARE(refill.value("VISIT").toString(), QString::number(VisitA));
        // SYNC_REC identifies a row, so a refill that kept the chronic row's value would leave two
        // rows with one key.
        QVERIFY(refill.value("SYNC_REC") != chronic.value("SYNC_REC"));
        QCOMPARE(form->PanelMeds->DBGridMeds->rowCount(), 1);
        m_fx.Close(form);
    }

    // The chronic dates' calendar button opens on the edit's date (today when blank) and
    // puts the chosen day in; the spin buttons move it a day.
    void chronicDateButtons()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        form->PanelMeds->ButtonMedsNew->click();
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        form->TableMeds->FieldByName(QStringLiteral("MED_CODE")).SetAsString(QStringLiteral("ZET"));
        form->PanelMedInput->DBEditMIMed->setText(QStringLiteral("ZET"));
        // The buttons are looked up by object name. findChild gives null for a name that does not
        // exist, hence the check before they are clicked.
        const auto button = [form](const char *name) {
            return form->PanelMedInput->findChild<QToolButton *>(QLatin1String(name));
        };
        QVERIFY(button("SpeedButtonCMed2") && button("SpinButtonCMed2Down"));
        int opened = 0;
        // The answer has to be in place before the button is clicked, because it runs while the
        // calendar is open. It captures "opened" by reference and so must not outlive this test's
        // variables.
        OnCalendar([&opened](TSelectDateForm &calendar) {
            opened = calendar.SelectedDate;
            calendar.MoveDays(10);
            calendar.BitBtnOK->click();
        });
        button("SpeedButtonCMed2")->click();
        QCOMPARE(opened, DateToYMD(Today()));
        // The calendar opened on 15 June and was moved ten days to 25 June. One step down gives 24
        // June, which is Today() plus 9.
        button("SpinButtonCMed2Down")->click();
        QCOMPARE(form->TableMeds->FieldByName(QStringLiteral("END_DATE")).AsDate(),
                 Today().addDays(9));
        form->PanelMedInput->ButtonMIOK->click();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(Medications().size(), 1);
        QCOMPARE(Medications().first().value("END_DATE").toString(),
                 DateToShortText(Today().addDays(9)));
        QCOMPARE(Medications().first().value("CHRONIC").toString(), QStringLiteral("Y"));
        m_fx.Close(form);
    }

    // Entering the list names the prescribed codes the list lacks; "&Delete" asks first and
    // goes back to the list.
    void unlistedCodesAndDelete()
    {
        TMessageRecorder messages;
        // Stored before the screen opens, because the check for unlisted codes runs on entering
        // the list.
        m_fx.Add(*m_fx.Form->Medication, {{"PATIENT", "SMITH"}, {"MED_CODE", "OLDMED"},
                                          {"CHRONIC", "Y"}, {"DATE", Today()}});
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtWarning);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("The following medications are prescribed for this\r\npatient but "
                                "are not in your Medication List:\r\n\r\nOLDMED"));
        QCOMPARE(form->PanelMeds->DBGridCMeds->item(0, 1)->text(), QStringLiteral("OLDMED"));
        form->PanelMeds->DBGridCMeds->setCurrentCell(0, 1);
        form->PanelMeds->SpeedButtonMedDetail->click();
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        // The answer No must leave both the row and the input panel as they are, so the same
        // button can be clicked again with Yes.
        messages.Answer(mrNo);
        form->PanelMedInput->ButtonMIDelete->click();
        QCOMPARE(Medications().size(), 1);
        messages.Answer(mrYes);
        form->PanelMedInput->ButtonMIDelete->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete record?"));
        QCOMPARE(Medications().size(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelMeds);
        QCOMPARE(form->PanelMeds->DBGridCMeds->rowCount(), 0);
        m_fx.Close(form);
    }

    // An unknown code keeps the input panel, through OK and through the bar alike.
    void unknownCode()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        form->PanelMeds->ButtonMedsNew->click();
        form->PanelMedInput->DBEditMIMed->setText(QStringLiteral("ZZZ"));
        form->PanelMedInput->ButtonMIOK->click();
        QCOMPARE(messages.Last().text, QStringLiteral("ZZZ is not a valid medication code."));
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        // Tries to leave by the navigation bar instead of OK. The second message shows that the
        // validation ran again, and the panel must not change.
        form->SpeedButtonHistoryClick();
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        // The hook runs once: the next switch leaves.
        form->PanelMedInput->ButtonMICancel->click();
        QCOMPARE(form->CurrentPanel, form->PanelMeds);
        form->PanelMeds->ButtonMedsNew->click();
        // An empty code is refused with a message different from the one for an unknown code.
        form->PanelMedInput->DBEditMIMed->setText(QString());
        form->PanelMedInput->ButtonMIOK->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("A medication code is required for new medications."));
        form->PanelMedInput->ButtonMICancel->click();
        QCOMPARE(Medications().size(), 0);
        m_fx.Close(form);
    }

    // The prescription's code lists show their texts whole, the dispensing units too.
    void codeListsShowTheirTexts()
    {
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        // The widths compared below are real only once the window has been shown and laid out.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::mouseClick(form->PanelMeds->ButtonMedsNew, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        for (TDrawnListBox *box : {form->PanelMedInput->DBComboBoxMIDoseType, form->PanelMedInput->DBComboBoxMIRoute,
                                   form->PanelMedInput->DBComboBoxMIFreq, form->PanelMedInput->DBComboBoxMIDispenseType}) {
            int widest = 0;
            // Measures the text as the box shows it, not the stored code, in the box's own font.
            for (int i = 0; i < box->count(); ++i)
                widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->ShownText(i)));
            // Asks the style for the edit field's rectangle: the width left for the text once the
            // frame and the arrow are taken off. Comparing with the whole box would pass lists
            // whose texts are cut off.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.rect = box->rect();
            const QRect label = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, box);
            QVERIFY2(label.width() >= widest, qPrintable(box->objectName()));
        }
        QTest::mouseClick(form->PanelMedInput->ButtonMICancel, Qt::LeftButton);
        m_fx.Close(form);
    }

    // The input of the silent check: chronic, then acute names, then the habits; the age.
    // Without the interaction tables posting works and nothing is flagged, but a saved
    // prescription and the window's own check both say that nothing was checked.
    void interactionCheckWithoutTables()
    {
        TMessageRecorder messages;
        // The two habits reach the check as the names "Tobacco, Smoking" and "Alcohol", expected
        // at the end of DrugCheckInput below.
        m_fx.Add(*m_fx.Form->MedicalRecord,
                 {{"PATIENT", "SMITH"}, {"MHA_SMO", true}, {"MHY_ALC", true}});
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The notice must not be there beforehand, so that its appearance after OK can be put down
        // to the saved prescription.
        QVERIFY(form->LabelDrugCheck->isHidden());
        QTest::mouseClick(form->PanelMeds->ButtonMedsNew, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        form->PanelMedInput->DBEditMIMed->setFocus();
        QTest::keyClicks(form->PanelMedInput->DBEditMIMed, QStringLiteral("QUIN"));
        QTest::mouseClick(form->PanelMedInput->ButtonMIOK, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelMeds);
        QVERIFY(form->LabelDrugCheck->isVisible());
        QCOMPARE(form->LabelDrugCheck->text(), DrugDatabaseMissingText);
        // The start date makes this row chronic. Zetalin therefore comes before Quinofen in the
        // expected input, although it was prescribed second.
        Prescribe(*form, {{"MED_CODE", "ZET"}, {"START_DATE", QDate(2007, 1, 1)}});
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(Medications().size(), 2);
        QCOMPARE(form->PanelMeds->DrugCheckInput(),
                 (QStringList{"Zetalin", "Quinofen", "Tobacco, Smoking", "Alcohol"}));
        // False stands for "nothing found" here, also when there were no tables to check against.
        // LabelDrugCheck is what tells the two apart.
        QVERIFY(!form->PanelMeds->CheckDrugInteractions());
        auto *drugs = qobject_cast<TDrugForm *>(form->DrugCheckForm);
        QVERIFY(drugs);
        QCOMPARE(drugs->PatientAge, 2);
        QVERIFY(form->LabelDrugInteraction->isHidden());

        QStringList panes;
        // Held in an optional so that reset() can end the recording at a chosen point, before the
        // results are compared. in_place builds the recorder inside it without a copy or a move.
        std::optional<TDialogRecorder> dialogs(std::in_place);
        dialogs->AnswerEvery([&](QDialog &dialog) {
            if (auto *window = qobject_cast<TDrugForm *>(&dialog)) {
                // The window is shown before the click, since simulated mouse input needs a
                // visible widget.
                window->show();
                panes << window->MemoOut->toPlainText();
                QTest::mouseClick(window->ButtonTest, Qt::LeftButton);
                panes << window->MemoOut->toPlainText();
                window->hide();
            }
            return 0;
        });
        QTest::mouseClick(form->PanelMeds->SpeedButtonDrugs, Qt::LeftButton);
        dialogs.reset();
        // Two equal entries: the text found when the window opened and the text after its test
        // button was pressed.
        QCOMPARE(panes, QStringList(2, DrugDatabaseMissingText));
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    void interactionFound()
    {
        TMessageRecorder messages;
        // The program folder is kept before the drug fixture is set up and put back once the
        // window exists. The window has to be created in between, after Write, to be built while
        // the fixture's tables are in place.
        const QString programFolder = ProgramFolder;
        TDrugFixture drugs;
        drugs.Write();
        TEMRForm *form = m_fx.NewWindow();
        ProgramFolder = programFolder;
        QVERIFY(OpenMedications(form));
        // One medication has nothing to interact with, so the label stays hidden until Quinofen
        // joins Zetalin.
        Prescribe(*form, {{"MED_CODE", "ZET"}, {"START_DATE", QDate(2007, 1, 1)}});
        QVERIFY(form->LabelDrugInteraction->isHidden());
        Prescribe(*form, {{"MED_CODE", "QUIN"}});
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        // Tested with isHidden because this window is not shown by the test: isVisible is false
        // for any child of a window that is not on screen.
        QVERIFY(!form->LabelDrugInteraction->isHidden());
        QVERIFY(form->LabelDrugCheck->isHidden());
        QCOMPARE(form->LabelDrugInteraction->text(),
                 QStringLiteral("** Drug Interaction Found **"));
        // The finding also marks a button on the navigation bar, in bold and red, so it can be
        // noticed from other panels.
        QToolButton *button = form->FindNavButton(8);
        QVERIFY(button->font().bold());
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::red));
        m_fx.Close(form);
    }

    // The shipped list and form on a new practice: a shipped medication with its
    // formulations, prescribed, planned and printed through "RX" for that row alone.
    void shippedListAndPrescription()
    {
        TMessageRecorder messages;
        {
            TTable lookup;
            CloneTableSettings(lookup, *m_fx.Form->Lookup);
            lookup.SetIndexName(QStringLiteral("KEY"));
            lookup.Open();
            // IBUP is not among the codes added in initTestCase, so finding it shows that the
            // practice came with a list.
            QVERIFY(lookup.FindKey({QStringLiteral("14"), QStringLiteral("IBUP")}));
            QCOMPARE(lookup.FieldByName(QStringLiteral("DESC1")).AsString(),
                     QStringLiteral("Ibuprofen"));
            // Type "15" rows hold the formulations, keyed by the medication's code. RecordCount
            // then counts the rows within this range.
            lookup.SetRange({QStringLiteral("15"), QStringLiteral("IBUP")},
                            {QStringLiteral("15"), QStringLiteral("IBUP")});
            QVERIFY(lookup.RecordCount() >= 2);
        }
        QVERIFY(!KeyedRow(*m_fx.Form->ReportHeader, QStringLiteral("CODE"), {QStringLiteral("RX")})
                     .isEmpty());
        TEMRForm *form = OpenMedications();
        QVERIFY(form);
        Prescribe(*form, {{"MED_CODE", "IBUP"}, {"FORMULA", "100mg/5ml suspension"},
                          {"DOSE", "5"}, {"DOSE_TYPE", "MLS"}, {"ROUTE", "ORA"},
                          {"FREQUENCY", "3D"}, {"DISPENSE", "100"}, {"DISP_TYPE", "MLS"},
                          {"REFILL", 1}});
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        // Compared with endsWith because the visit's starting plan text comes first. The blank
        // after "daily" stays even when there are no notes.
        QVERIFY(Plan().endsWith(QStringLiteral(
            "Ibuprofen 100mg/5ml suspension 5 milliliters orally three times daily ")));
        // A second prescription at the same visit, which must not turn up on the printed page.
        Prescribe(*form, {{"MED_CODE", "AMOX"}, {"FORMULA", "250mg/5ml"}});

        // The last grid row is the Ibuprofen although it was entered first: the later row stands
        // above it. The code is checked next, so a change of sort order fails here and not in the
        // printed text.
        form->PanelMeds->DBGridMeds->setCurrentCell(form->PanelMeds->DBGridMeds->rowCount() - 1, 1);
        form->PanelMeds->SpeedButtonMedDetail->click();
        QCOMPARE(form->TableMeds->FieldByName(QStringLiteral("MED_CODE")).AsString(),
                 QStringLiteral("IBUP"));
        form->PanelMedInput->ButtonMIPrintRx->click();
        // QPointer turns null if the print window is deleted, so the later checks do not work on a
        // dangling pointer.
        QPointer<TCustomPrintForm> print = CustomPrintForm;
        QVERIFY(print);
        QCOMPARE(print->MaskEditReport->text(), QStringLiteral("RX"));
        print->BitBtnPreviewClick();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QVERIFY(print->ReportForm);
        QStringList texts;
        // Collects the page's text items that are not blank. Joining them with a bar keeps a
        // search from matching across the border of two items.
        for (const TStoredItem &item : StoredItems(*print->ReportForm))
            if (item.code == picText && !item.text.trimmed().isEmpty())
                texts << item.text.trimmed();
        // Closed before the page is judged, so that a failed check does not leave the preview
        // open.
        print->ReportForm->close();
        const QString page = texts.join(u'|');
        QVERIFY2(page.contains(QStringLiteral("Patient: SMITH, JOHN Q")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Ibuprofen 100mg/5ml suspension")),
                 qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Prescriber: Ann Clerk")), qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("Amoxicillin")), qPrintable(page));
        // Printing must leave the user on the prescription it was started from.
        QCOMPARE(form->CurrentPanel, form->PanelMedInput);
        form->PanelMedInput->ButtonMICancel->click();
        m_fx.Close(form);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The application object has to exist before any widget is created, and so before the tests
    // run.
    QApplication app(argc, argv);
    TstMedications test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_medications.moc"
