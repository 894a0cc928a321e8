/*
 * Drives the vitals panel of a TEMRForm with key and button clicks, then checks its labels, the
 * pending visit row and what check-in stores. A typical test adds a visit through the shared
 * fixture, opens a form on it, types, and compares TableVisit before check-in with the stored row
 * after it. Direct calls into the Vitals rules cover the arithmetic apart from the widgets, and a
 * helper runs a custom print form so that printed percentiles can be checked like those on screen.
 * The tests share one practice and depend on their order: the first drops the growth table and
 * reinstalls it at its end, and the percentile checks after it need that table.
 */
#include "emrfixture.h"
#include "growthfiles.h"
#include "../reports/reportfixture.h"

#include "emr/bpform.h"
#include "emr/vitalsrules.h"
#include "framework/dialogseam.h"
#include "reports/customprintrun.h"
#include "reports/customreportform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// The vitals panel: conversions while typing, the body-mass index and growth percentile
// labels, the pulse-oximetry defaults, the further blood pressures and the birth measures of
// the infant history. The practice starts without growth files; the first test sees that,
// then the growth table is built from the CDC files for the rest.

namespace {

// One visit number serves the whole run, because init empties the visits before each test. It is
// not what a form is opened by: AddVisit returns a record number for that, while Stored and
// PrintedPercentiles find the visit by this number.
constexpr qint64 VisitA = 30000001;

// Types text into the edit as the user would, over what it held.
void Type(QLineEdit *edit, const QString &text)
{
    // With everything selected, the first key replaces the old text. Without the selection, typing
    // 18.48 over 18.5 would insert into the old number.
    edit->setFocus();
    edit->selectAll();
    // An empty string gives keyClicks nothing to send, so the selected text would stay. The Delete
    // key empties the edit and still counts as typing for whatever listens to it.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

} // namespace

// Qt runs the private slots in the order they are declared, so withoutGrowthFiles has to stay the
// first test. The fixture is a member and lives through the run: patients added in initTestCase
// and the reinstalled growth table carry over from test to test, while visits and medical records
// do not.
class TstVitals : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The vitals panel of a visit of the patient, with the visit's stored values.
    TEMRForm *OpenVitals(const QString &patient, const QVariantMap &values = {})
    {
        // The visit is added before the window is made, since the form is pointed at it by record
        // number. The click on the current visit then brings up the vitals panel; a form may open
        // elsewhere, as birthMeasures shows.
        const qint64 recno = m_fx.AddVisit(VisitA, patient, values);
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->SpeedButtonCurrentClick();
        return form;
    }

    QString Stored(const char *field)
    {
        // Reads the visit back through the fixture, not through the form, so edits still pending
        // in TableVisit do not show here. A blank field comes back as an empty string.
        return m_fx.Visit(VisitA).value(QLatin1String(field)).toString();
    }

    QLineEdit *Edit(TEMRForm *form, const QString &name)
    {
        // Finds the edit by its object name, which lets the rows of conversions_data name their
        // edits as text. A misspelt name gives a null pointer, and Type would then use it.
        return form->findChild<QLineEdit *>(name);
    }

    // What a custom print form of the visit prints for its height and weight percentiles,
    // the practice's visit and patient standing on that visit as a print finds them.
    QStringList PrintedPercentiles(qint64 visitRecNo, const QString &patient)
    {
        // init does not clear ReportHeader, so a definition added by one test is still there for
        // the next; looking it up first avoids a second GROWTH row. The form puts a fixed word
        // directly before each percentile, which is why the expected texts read like
        // "Height(56%)".
        if (!m_fx.Form->ReportHeader->Locate(QStringLiteral("CODE"), {"GROWTH"}))
            m_fx.Add(*m_fx.Form->ReportHeader,
                     {{"CODE", "GROWTH"}, {"TYPE", "F"}, {"PRI_FILE", "Visit"},
                      {"FORMDATA",
                       "[FONTS]\nFont 1 = Arial, 10\n[END\n[FORMDETAIL]\n"
                       "[\"Height\"+{HEIGHTPERCENTILE},0,0,2,left,1]\n"
                       "[\"Weight\"+{WEIGHTPERCENTILE},0,1,2,left,1]\n[END"}});
        m_fx.Form->Visit->Refresh();
        m_fx.Form->Patient->Refresh();
        // Failures come back as a one-line list, because QVERIFY returns without a value and
        // cannot be used in a function that returns something. The caller's QCOMPARE then shows
        // "no visit" in place of the percentiles.
        if (!m_fx.Form->Visit->Locate(QStringLiteral("VISIT"), {VisitA})
            || !m_fx.Form->Patient->Locate(QStringLiteral("CODE"), {patient}))
            return {QStringLiteral("no visit")};
        QPointer<TReportForm> report = NewTestReportForm(true);
        QStringList texts;
        {
            // The run lives in its own block, so it is gone before the report that its interpreter
            // points to is closed.
            TCustomPrintRun run;
            run.Open();
            run.SingleRecord = visitRecNo;
            if (!run.LoadDefinition(QStringLiteral("GROWTH")))
                return {QStringLiteral("no definition")};
            report->StartReport();
            run.Interpreter.Report = report;
            run.PrintForm({}, {}, {}, {});
            // The texts are copied out while the report is still open; after the close below there
            // may be no report left to read.
            texts = StoredTextList(*report);
        }
        report->close();
        // A deferred delete normally waits for the event loop, which does not run between these
        // calls. Sending the event here deletes what is due now, so nothing is left over for the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase makes Qt skip the tests that follow, so a machine without the
        // engine reports a skip and not a row of failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // The birth dates are chosen against the clock set in init, 15 June 2007. Changing either
        // one moves the ages and with them the expected percentiles.
        const QList<std::tuple<const char *, QDate, const char *>> patients{
            {"BOY5", QDate(2002, 5, 31), "M"},    // 5 years and 15 days at the visit
            {"GIRL37", QDate(2004, 5, 15), "F"},  // 3 years and 1 month
            {"BABY", QDate(2007, 6, 15), "M"},    // born on the day of the visit
            {"ADULT", QDate(1980, 1, 1), "F"}};
        for (const auto &[code, born, sex] : patients)
            m_fx.Add(*m_fx.Form->Patient,
                     {{"CODE", code}, {"LASTNAME", code}, {"FULLNAME", code},
                      {"BIRTHDATE", born}, {"SEX", sex}, {"CLIENTTYPE", "S"},
                      {"CLIENT", code}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        // Qt calls init before each data row as well as before each plain test, so every row
        // starts without visits or medical records. Tests that need a second visit clear the table
        // themselves.
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->MedicalRecord);
        m_fx.SecurityOff();
        // The fixed clock makes the time of a reading predictable: 14:30 is the "02:30 PM"
        // expected by the pulse-oximetry tests.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
    }

    // A practice without the growth table: the screen opens all the same and each percentile
    // label says the tables are not installed, rather than showing nothing or a 0th
    // percentile.
    void withoutGrowthFiles()
    {
        DropGrowthTable(*m_fx.Form->Database());
        TEMRForm *form = OpenVitals(QStringLiteral("BOY5"), {{"HT_CM", 110}, {"WT_KGS", 18.5}});
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
        QVERIFY(!form->TableChart->Active());
        QCOMPARE(form->PanelVitals->LabelHeightPct->text(), QStringLiteral("(growth tables not installed)"));
        QCOMPARE(form->PanelVitals->LabelWeightPct->text(), QStringLiteral("(growth tables not installed)"));
        // The body-mass index needs no growth table: 18.5 / (1.10 * 1.10) = 15.29, shown as 15.3.
        QCOMPARE(form->PanelVitals->LabelBMI->text(), QStringLiteral("15.3"));
        m_fx.Close(form);
        // Nor does a print form of the visit.
        m_fx.Clear(*m_fx.Form->Visit);
        // The height is now given in inches, because the print form reads that field while the
        // screen label reads the centimetres.
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("BOY5"),
                                           {{"HT_IN", 43.31}, {"WT_KGS", 18.5}});
        QCOMPARE(PrintedPercentiles(recno, QStringLiteral("BOY5")),
                 (QStringList{QStringLiteral("Height(growth tables not installed)"),
                              QStringLiteral("Weight(growth tables not installed)")}));

        // The percentile tests below rely on the table being back; percentileLabels begins by
        // checking that TableChart is active.
        QVERIFY(ReinstallGrowthTable(*m_fx.Form->Database()));
    }

    void percentileLabels()
    {
        // The weight label reads the kilograms, not the pounds and ounces beside them.
        TEMRForm *form = OpenVitals(QStringLiteral("BOY5"), {{"HT_CM", 110},
                                                             {"WT_KGS", 18.5},
                                                             {"WT_LBS", 40},
                                                             {"WT_OZS", 12}});
        QVERIFY(form->TableChart->Active());
        QCOMPARE(form->PanelVitals->LabelHeightPct->text(), QStringLiteral("(56%)"));
        QCOMPARE(form->PanelVitals->LabelWeightPct->text(), QStringLiteral("(50%)"));
        // isHidden asks whether the panel itself was hidden. isVisible would also be false when
        // merely a parent is not shown, and would prove less.
        QVERIFY(form->PanelVitals->PanelHC->isHidden());
        // Typing refreshes the label.
        Type(form->PanelVitals->DBEditVitalWeightKgs, QStringLiteral("18.48"));
        QCOMPARE(form->PanelVitals->LabelWeightPct->text(), QStringLiteral("(49%)"));
        // An emptied height must blank its label, not leave the old 56% standing or show a
        // percentile for zero.
        Type(form->PanelVitals->DBEditVitalHeightCm, QString());
        QCOMPARE(form->PanelVitals->LabelHeightPct->text(), QString());
        m_fx.Close(form);

        // A print form reads the growth table too: the height from the inches, the weight
        // from the pounds and ounces (40 lb 12 oz is a little under 18.5 kg).
        m_fx.Clear(*m_fx.Form->Visit);
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("BOY5"),
                                           {{"HT_IN", 43.31}, {"WT_KGS", 18.5},
                                            {"WT_LBS", 40}, {"WT_OZS", 12}});
        // 43.31 in is 110.01 cm, so the height agrees with the screen. 40 lb 12 oz is 652 oz,
        // about 18.48 kg, which gives the same 49% as typing 18.48 above; 50% here would mean that
        // the kilograms had been read.
        QCOMPARE(PrintedPercentiles(recno, QStringLiteral("BOY5")),
                 (QStringList{QStringLiteral("Height(56%)"), QStringLiteral("Weight(49%)")}));

        // Head circumference is charted to 36 months only.
        form = OpenVitals(QStringLiteral("GIRL37"), {{"HC_CM", 50}});
        // She is 37 months old at the visit, one past the limit. The visit does hold a
        // circumference of 50, so the blank label comes from her age and not from a missing value.
        QCOMPARE(form->PanelVitals->LabelHCPct->text(), QString());
        QVERIFY(form->PanelVitals->PanelHC->isHidden());
        m_fx.Close(form);
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariantMap>("expected");
        // Each row names the edit, the text typed and the fields that must follow from it, never
        // the typed field itself. Expected decimals are strings with two places, so 152.4 is
        // compared as "152.40".
        QTest::newRow("inches") << "DBEditVitalHeightInch" << "60"
                                << QVariantMap{{"HT_CM", "152.40"}};
        QTest::newRow("centimetres") << "DBEditVitalHeightCm" << "152.4"
                                     << QVariantMap{{"HT_IN", "60.00"}};
        QTest::newRow("pounds") << "DBEditVitalWeightLbs" << "1"
                                << QVariantMap{{"WT_KGS", "0.45"}};
        // Kilograms fill two fields. 3.5 kg is about 123.46 oz, that is 7 lb (112 oz) and 11.46
        // oz, and the part ounce is dropped.
        QTest::newRow("kilograms") << "DBEditVitalWeightKgs" << "3.5"
                                   << QVariantMap{{"WT_LBS", "7"}, {"WT_OZS", "11"}};
        QTest::newRow("head, inches") << "DBEditVitalHCInch" << "18"
                                      << QVariantMap{{"HC_CM", "45.72"}};
        QTest::newRow("head, centimetres") << "DBEditVitalHCCm" << "45.72"
                                           << QVariantMap{{"HC_IN", "18.00"}};
        QTest::newRow("fahrenheit") << "DBEditVitalTempF" << "98.6"
                                    << QVariantMap{{"TEMP_C", "37.00"}};
        QTest::newRow("celsius") << "DBEditVitalTempC" << "37"
                                 << QVariantMap{{"TEMP_F", "98.60"}};
    }
    void conversions()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QVariantMap, expected);
        // The ounces start at 0 instead of blank, so that the pounds row converts exactly 1 lb 0
        // oz.
        TEMRForm *form = OpenVitals(QStringLiteral("BABY"), {{"WT_OZS", 0}});
        Type(Edit(form, edit), typed);
        // The row is checked twice: here while the edit is still pending in the form's table, and
        // after check-in as it was stored.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(form->TableVisit->FieldByName(it.key()).AsString(), it.value().toString());
        // What was converted is not converted back into the typed field.
        QCOMPARE(Edit(form, edit)->text(), typed);
        form->SpeedButtonCheckInClick();
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(Stored(it.key().toLatin1().constData()), it.value().toString());
        m_fx.Close(form);
    }

    // The measures as the rules convert them, halves to the even hundredth.
    void conversionRules()
    {
        QCOMPARE(Vitals::PoundsToKg(1, 0), 0.45);
        QCOMPARE(Vitals::InchesToCm(60), 152.4);
        QCOMPARE(Vitals::KgToPounds(3.5).Pounds, 7);
        QCOMPARE(Vitals::KgToPounds(3.5).Ounces, 11);
        // 7 pounds 15.9 ounces is not 7 pounds 16 ounces.
        QCOMPARE(Vitals::KgToPounds((7 * 16 + 15.9) * Vitals::KgPerOunce).Ounces, 15);
        // 73.71 kg is exactly 2600 ounces, 162 pounds 8 ounces.
        QCOMPARE(Vitals::KgToPounds(73.71).Pounds, 162);
        // 2600 is 162 * 16 + 8. Since part ounces are dropped, a division that came out a hair
        // below 2600 would give 7 here if the rule did not allow for it.
        QCOMPARE(Vitals::KgToPounds(73.71).Ounces, 8);
        // Halves go to the even hundredth in the conversions too: 300 oz is 8.505 kg.
        QCOMPARE(Vitals::PoundsToKg(18, 12), 8.5);
        // 0.025 * 1.8 + 32 is 32.045, a half that goes down to the even 32.04; rounding halves up
        // would give 32.05.
        QCOMPARE(Vitals::CelsiusToFahrenheit(0.025), 32.04);
        QCOMPARE(Vitals::RoundHundredths(0.125), 0.12);
        QCOMPARE(Vitals::ReadingTime(QTime(9, 5)), QStringLiteral("09:05 AM"));
    }

    // Which blanks a saturation fills: the first reading takes its time only with room air.
    void oximetryFill_data()
    {
        // Readings count from 1 here, while the edits of the panel are indexed from 0: reading 1
        // belongs to DBEditPoSat[0] and the PO1 fields. An empty expected text means that the rule
        // leaves that blank alone.
        QTest::addColumn<int>("reading");
        QTest::addColumn<bool>("inhaledBlank");
        QTest::addColumn<bool>("timeBlank");
        QTest::addColumn<QString>("inhaled");
        QTest::addColumn<QString>("time");
        const QString air = QStringLiteral("Room Air");
        const QString now = QStringLiteral("02:30 PM");
        QTest::newRow("first, both blank") << 1 << true << true << air << now;
        QTest::newRow("first, oxygen given") << 1 << false << true << QString() << QString();
        QTest::newRow("first, time given") << 1 << true << false << air << QString();
        QTest::newRow("later, oxygen given") << 3 << false << true << QString() << now;
        QTest::newRow("later, both given") << 4 << false << false << QString() << QString();
    }
    void oximetryFill()
    {
        QFETCH(int, reading);
        QFETCH(bool, inhaledBlank);
        QFETCH(bool, timeBlank);
        const Vitals::TOximetryFill fill = Vitals::OximetryFill(
            reading, inhaledBlank, timeBlank, QStringLiteral("02:30 PM"));
        // QTEST compares with the named column of the current data row, so the expected values
        // need no QFETCH.
        QTEST(fill.Inhaled, "inhaled");
        QTEST(fill.Time, "time");
    }

    void readOnlyVisitConvertsNothing()
    {
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("BOY5"),
                                           {{"CHECK_IN", "N"}, {"DATE_OUT", QDate(2007, 6, 1)},
                                            {"HT_CM", 110}});
        TEMRForm *form = m_fx.NewWindow([&](TEMRForm &f) { f.VisitRecNo = recno; });
        // The visit went out two weeks before the fixture's clock. It is locked before the vitals
        // are opened, so the panel comes up on a row that already refuses changes.
        LockAgedVisit(form, QDateTime(QDate(2007, 6, 1), QTime(0, 0)));
        form->SpeedButtonCurrentClick();
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
        // As if typed: the edits of a read-only row take no keys.
        form->PanelVitals->DBEditVitalHeightInch->setText(QStringLiteral("60"));
        // setText does not emit textEdited, so the signal is sent by hand to reach the code that
        // typing would reach. Had it converted, HT_CM would read 152.40 and not 110.00.
        emit form->PanelVitals->DBEditVitalHeightInch->textEdited(QStringLiteral("60"));
        form->PanelVitals->DBEditPoSat[0]->setText(QStringLiteral("97"));
        emit form->PanelVitals->DBEditPoSat[0]->textEdited(QStringLiteral("97"));
        QCOMPARE(form->TableVisit->FieldByName(QStringLiteral("HT_CM")).AsString(),
                 QStringLiteral("110.00"));
        QVERIFY(form->TableVisit->FieldByName(QStringLiteral("PO1_INH")).IsNull());
        // The labels still show.
        QCOMPARE(form->PanelVitals->LabelBMI->text(), QStringLiteral("0.0"));
        // 56% belongs to the stored 110 cm, so the label did not follow the 60 put into the inches
        // edit. The 0.0 above it is the answer to a height without a weight.
        QCOMPARE(form->PanelVitals->LabelHeightPct->text(), QStringLiteral("(56%)"));
        QCOMPARE(Stored("VITALS"), QString());
        m_fx.Close(form);
    }

    void bodyMassIndex_data()
    {
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("label");
        // 50 / (1.524 * 1.524) = 21.53, shown as 21.5. The two blanks differ: without a usable
        // height there is nothing to divide by and the text is empty, while a missing weight
        // counts as zero and gives 0.0.
        QTest::newRow("both") << "152.4" << "50" << "21.5";
        QTest::newRow("no height") << "" << "50" << "";
        QTest::newRow("no weight") << "152.4" << "" << "0.0";
        QTest::newRow("not a number") << "tall" << "50" << "";
    }
    void bodyMassIndex()
    {
        QFETCH(QString, height);
        QFETCH(QString, weight);
        QFETCH(QString, label);
        // The rule and the label are held to the same expected text, so a failure tells whether
        // the arithmetic or the panel's wiring broke.
        QCOMPARE(Vitals::BMIText(height, weight), label);
        TEMRForm *form = OpenVitals(QStringLiteral("ADULT"));
        Type(form->PanelVitals->DBEditVitalWeightKgs, weight);
        Type(form->PanelVitals->DBEditVitalHeightCm, height);
        QCOMPARE(form->PanelVitals->LabelBMI->text(), label);
        m_fx.Close(form);
    }

    void pulseOximetryDefaults()
    {
        TEMRForm *form = OpenVitals(QStringLiteral("ADULT"));
        Type(form->PanelVitals->DBEditPoSat[0], QStringLiteral("97"));
        QCOMPARE(form->PanelVitals->DBEditPoInh[0]->text(), QStringLiteral("Room Air"));
        QCOMPARE(form->PanelVitals->DBEditPoTime[0]->text(), QStringLiteral("02:30 PM"));
        // A reading with its own inhaled oxygen keeps it and gets the time.
        Type(form->PanelVitals->DBEditPoInh[1], QStringLiteral("2L"));
        Type(form->PanelVitals->DBEditPoSat[1], QStringLiteral("95"));
        QCOMPARE(form->PanelVitals->DBEditPoInh[1]->text(), QStringLiteral("2L"));
        QCOMPARE(form->PanelVitals->DBEditPoTime[1]->text(), QStringLiteral("02:30 PM"));
        form->SpeedButtonCheckInClick();
        QCOMPARE(Stored("PO1_INH"), QStringLiteral("Room Air"));
        QCOMPARE(Stored("PO1_TIME"), QStringLiteral("02:30 PM"));
        QCOMPARE(Stored("PO2_INH"), QStringLiteral("2L"));
        QCOMPARE(Stored("PO2_SAT"), QStringLiteral("95"));
        m_fx.Close(form);
    }

    // The first to open the vitals is their recorder; whoever changes them later is.
    void recorder()
    {
        TEMRForm *form = OpenVitals(QStringLiteral("ADULT"), {{"VITALS", "DR1"}});
        QCOMPARE(Stored("VITALS"), QStringLiteral("DR1"));
        // Looking at the guidance (whose table this practice lacks) changes no vital.
        TMessageRecorder messages;
        form->PanelVitals->ButtonAGuide->click();
        QCOMPARE(form->CurrentPanel, form->PanelGuidance);
        form->SpeedButtonCurrentClick();
        // Check-in saves the visit, so this shows that a save alone does not replace the recorder
        // either.
        form->SpeedButtonCheckInClick();
        QCOMPARE(Stored("VITALS"), QStringLiteral("DR1"));
        m_fx.Close(form);

        m_fx.Clear(*m_fx.Form->Visit);
        form = OpenVitals(QStringLiteral("ADULT"), {{"VITALS", "DR1"}});
        Type(form->PanelVitals->DBEditVitalTempF, QStringLiteral("99"));
        form->PanelVitals->ButtonVitalsOK->click();
        QVERIFY(form->CurrentPanel != form->PanelVitals);
        // The changed temperature replaces DR1 with ANN. Its conversion is stored along with it:
        // (99 - 32) / 1.8 = 37.22.
        QCOMPARE(Stored("VITALS"), QStringLiteral("ANN"));
        QCOMPARE(Stored("TEMP_C"), QStringLiteral("37.22"));
        m_fx.Close(form);
    }

    void furtherBloodPressures()
    {
        TEMRForm *form = OpenVitals(QStringLiteral("ADULT"));
        Type(form->PanelVitals->DBEditVitalBPSyst, QStringLiteral("120"));
        TDialogRecorder dialogs;
        // The answer has to be set before the click that opens the dialog, since it runs inside
        // that click. The cast is unchecked, so no dialog of another type may open while this
        // answer is in force.
        dialogs.AnswerEvery([](QDialog &dialog) {
            auto &bp = static_cast<TBPForm &>(dialog);
            Type(bp.EditSystolic[0], QStringLiteral("125"));
            Type(bp.EditSystolic[11], QStringLiteral("130"));
            bp.ComboLocation[11]->setCurrentIndex(bp.ComboLocation[11]->findText("LA"));
            // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user,
            // so it is sent by hand.
            emit bp.ComboLocation[11]->activated(bp.ComboLocation[11]->currentIndex());
            bp.ButtonOK->click();
            return int(QDialog::Accepted);
        });
        form->PanelVitals->SpeedButtonBP->click();
        // What was typed before went in first.
        QCOMPARE(Stored("BP_SYST"), QStringLiteral("120"));
        form->SpeedButtonCheckInClick();
        QCOMPARE(Stored("BP_SYST"), QStringLiteral("125"));
        QCOMPARE(Stored("BP12_SYST"), QStringLiteral("130"));
        QCOMPARE(Stored("BP12_LOC"), QStringLiteral("LA"));
        m_fx.Close(form);

        m_fx.Clear(*m_fx.Form->Visit);
        form = OpenVitals(QStringLiteral("ADULT"));
        dialogs.AnswerEvery([](QDialog &dialog) {
            auto &bp = static_cast<TBPForm &>(dialog);
            Type(bp.EditSystolic[1], QStringLiteral("140"));
            bp.ButtonCancel->click();
            return int(QDialog::Rejected);
        });
        form->PanelVitals->SpeedButtonBP->click();
        form->SpeedButtonCheckInClick();
        // Check-in follows the cancel on purpose: a 140 left pending in the row would be stored by
        // it and show up here.
        QCOMPARE(Stored("BP2_SYST"), QString());
        QCOMPARE(BPPositionText(QStringLiteral("3")), QStringLiteral("Supine"));
        QCOMPARE(BPLocationText(QStringLiteral("RL")), QStringLiteral("Right Leg"));
        m_fx.Close(form);
    }

    void birthMeasures()
    {
        // The medical record has to exist before the form opens, because the labels are checked
        // right after opening. The circumference of 0 stands for one not measured and must give an
        // empty label, not a percentile.
        m_fx.Add(*m_fx.Form->MedicalRecord,
                 {{"PATIENT", "BABY"}, {"MH5_LEN", 20}, {"MH5_CIRC", 0}, {"MH5_LBS", 7},
                  {"MH5_OZS", 8}});
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("BABY"));
        // OpenVitals is not used here, as its click would move on to the vitals; the test needs
        // the panel that the form opens with by itself.
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        QCOMPARE(form->PanelMH5->LabelMH5_Len->text(), QStringLiteral("(61%)"));
        QCOMPARE(form->PanelMH5->LabelMH5_HC->text(), QString());
        QCOMPARE(form->PanelMH5->LabelMH5_Lbs->text(), QStringLiteral("(41%)"));
        form->PanelMH5->DBComboBoxMH5_Lbs->setCurrentIndex(
            form->PanelMH5->DBComboBoxMH5_Lbs->findText("0"));
        form->PanelMH5->DBComboBoxMH5_Oz->setCurrentIndex(
            form->PanelMH5->DBComboBoxMH5_Oz->findText("0"));
        // Pounds and ounces count as one weight, so the label goes blank once both are 0.
        QCOMPARE(form->PanelMH5->LabelMH5_Lbs->text(), QString());
        m_fx.Close(form);
    }
};

// QApplication must exist before any widget is made. qExec returns the number of failed tests,
// which makes the exit code nonzero on failure. The include at the end brings in the meta-object
// code that Q_OBJECT needs for a class defined in a source file.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstVitals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vitals.moc"
