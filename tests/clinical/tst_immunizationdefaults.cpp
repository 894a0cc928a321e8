/*
 * Loads the shipped vaccine codes and schedule into a practice and checks them both row by row and
 * by playing them through. LoadShipped fills the tables and then the global VaccineRecords, which
 * the tests go through. WalkSeries runs each series through the real due computation, and its
 * dates serve both the check of the dose order and the comparison with the CDC limits. There is no
 * init(), so each test starts the practice itself, while cleanup() stops it.
 */
#include "immunizationfixture.h"
#include "../reports/reportfixture.h"

#include "clinical/clinicalforms.h"
#include "clinical/immprintform.h"
#include "clinical/immunizationdue.h"
#include "clinical/immunizationschedule.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "shell/mainform.h"
#include "testpaths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// A shipped series dose walked from birth with every earlier dose given on its due date.
struct TWalkedDose
{
    // The full dose code, the vaccine's base code followed by the dose number, such as DTAP1.
    QString Code;
    QDate DueDate;
};

} // namespace

// The vaccine codes and schedule the program ships, loaded as a new practice loads them.
class TstImmunizationDefaults : public QObject
{
    Q_OBJECT

private:
    TImmunizationPractice m_practice;

    // The order matters: the tables are filled first, and the schedule in memory is then read from
    // them.
    void LoadShipped()
    {
        m_practice.Form().LoadDefaultImmunizations();
        LoadImmunizationSchedule();
    }

    // The status and due date of the patient's row of that dose after a computation on day.
    QPair<QString, QDate> RowOn(const QString &patient, const QString &dose, const QDate &day)
    {
        // The day has to be set before the computation, because the status depends on what counts
        // as today.
        m_practice.SetToday(day);
        auto cursor = m_practice.PatientCursor(patient);
        auto view = m_practice.View();
        ComputeImmunizationsDue(*cursor, *view);
        for (const TImmRow &row : m_practice.Rows(patient))
            if (row.Code == dose && row.Status != u"5")
                return {row.Status, row.DueDate};
        // Without a matching row the status is empty and the date null. That equals neither pair
        // expected in WalkSeries, so the dose counts as not sound.
        return {};
    }

    // Every series of the loaded schedule, dose by dose, each given on the day it falls
    // due: pending ("4") the day before and due ("3") on it. A dose that does not behave so
    // comes back without a date.
    QList<QList<TWalkedDose>> WalkSeries(const QDate &birth)
    {
        QMap<QString, QList<TWalkedDose>> series;
        int patients = 0;
        QString vaccine;
        QString patient;
        QDate previous;
        for (const TVaccineRecord &entry : std::as_const(VaccineRecords)) {
            if (entry.TYPE != u"S")
                continue;
            const QString base = ImmunizationBaseCode(entry.CODE);
            // A change of base code starts a new patient, so the doses of one vaccine must stand
            // together and in dose order in VaccineRecords. Each vaccine having its own patient
            // keeps doses of one series from affecting another.
            if (base != vaccine) {
                vaccine = base;
                patient = QStringLiteral("W%1").arg(++patients);
                m_practice.AddPatient(patient, birth, "F");
                previous = QDate();
            }
            // The later of two dates counts: the due age from birth, and the interval from the
            // dose before. For a birth on 15 March 2024, an age of 4 months gives 15 July; 8 weeks
            // after a dose on 15 May gives 10 July, so 15 July is taken.
            QDate expected = AddImmunizationInterval(birth, entry.DUE_AGE, entry.DATE_FACT);
            if (previous.isValid()) {
                const QDate after =
                    AddImmunizationInterval(previous, entry.INTERVAL, entry.INTERVAL_FACT);
                expected = qMax(expected, after);
            }
            // The day before is computed first, as time would pass. Both rows must already show
            // the same due date, so a date that shifts overnight is caught too.
            const auto before = RowOn(patient, entry.CODE, expected.addDays(-1));
            const auto on = RowOn(patient, entry.CODE, expected);
            const bool sound = before == qMakePair(QStringLiteral("4"), expected)
                               && on == qMakePair(QStringLiteral("3"), expected);
            // A mismatch is logged and the walk goes on, so one run shows all the doses that do
            // not fit.
            if (!sound)
                qWarning() << entry.CODE << expected << before << on;
            series[base].append({entry.CODE, sound ? expected : QDate()});
            // The dose is given on the expected day even if the computation disagreed, so that the
            // later doses are still measured from the planned dates.
            m_practice.AddGiven(patient, base, expected);
            previous = expected;
        }
        return series.values();
    }

private slots:
    void cleanup()
    {
        // The hook is global, so one set during a test would otherwise stay in force for the next.
        LoadImmunizationScheduleHook = nullptr;
        m_practice.Stop();
    }

    void updateReloadsTheSchedule()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        RegisterClinicalForms();
        // Nothing is loaded yet, so the codes found after the command must have come from it.
        QVERIFY(VaccineRecords.isEmpty());
        TMainForm mainForm;
        TMessageRecorder recorder;
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuUpdateImmunizations")));
        QCOMPARE(recorder.Last().text,
                 QStringLiteral("Immunization schedules andare now up to date."));
        QVERIFY(ImmCodes.contains(QStringLiteral("MMR")));
        QVERIFY(ImmCodes.contains(QStringLiteral("DTAP")));
        QCOMPARE(ImmCodeCount, ImmCodes.size());
        const qsizetype loaded = VaccineRecords.size();
        QVERIFY(loaded > 20);

        // The next start loads it again from the tables.
        ClearImmunizationSchedule();
        mainForm.SetStandardFeatures();
        QCOMPARE(VaccineRecords.size(), loaded);
        // Still one message: loading the schedule at the start is silent, unlike the update
        // command.
        QCOMPARE(recorder.Count(), 1);
    }

    void shippedRowsAreSound()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        LoadShipped();
        // All codes are collected before the second loop, so a dose's base is found wherever it
        // stands in the list.
        QSet<QString> codes;
        for (const TVaccineRecord &entry : std::as_const(VaccineRecords)) {
            QVERIFY2(!entry.TYPE.isEmpty(), qPrintable(entry.CODE));
            codes.insert(entry.CODE);
        }
        for (const TVaccineRecord &entry : std::as_const(VaccineRecords)) {
            if (entry.TYPE != u"S")
                continue;
            // The dose number survives the cut to 10 characters.
            QVERIFY2(ImmunizationDoseNumber(entry.CODE) > 0, qPrintable(entry.CODE));
            QVERIFY2(entry.YOUNGER > 0, qPrintable(entry.CODE));
            const int dose = ImmunizationDoseNumber(entry.CODE);
            const QString base = ImmunizationBaseCode(entry.CODE);
            if (dose == 1) {
                QCOMPARE(entry.BASIS, QChar(u'N'));
            } else {
                // Each later dose must count from the one directly before it: dose 3 of DTAP from
                // DTAP2. That code must also exist.
                QCOMPARE(entry.BASE_CODE, base + QString::number(dose - 1));
                QVERIFY(codes.contains(entry.BASE_CODE));
            }
            for (const QChar unit : {entry.DATE_FACT, entry.INTERVAL_FACT})
                QVERIFY2(QStringLiteral("DWMY").contains(unit), qPrintable(entry.CODE));
        }
    }

    void walkingEachSeries()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        LoadShipped();
        const QDate birth(2024, 3, 15);
        const QList<QList<TWalkedDose>> series = WalkSeries(birth);
        // Guards against passing on an empty or nearly empty schedule, where the loops below would
        // check little or nothing.
        QVERIFY(series.size() >= 6);
        for (const QList<TWalkedDose> &doses : series) {
            // Starting on the day before birth lets a first dose fall due on the day of birth
            // under the strict comparison below.
            QDate previous = birth.addDays(-1);
            for (const TWalkedDose &dose : doses) {
                QVERIFY2(dose.DueDate.isValid(), qPrintable(dose.Code + " never falls due"));
                QVERIFY2(dose.DueDate > previous, qPrintable(dose.Code));
                previous = dose.DueDate;
            }
        }
    }

    // The shipped doses never fall due before the youngest age, or sooner after the dose
    // before than the shortest interval, that the CDC's forecasting data allow.
    void againstTheCdcSchedule()
    {
        // The CDC's data live beside the repository and are never part of it.
        const QString folder = TestSharedPath("oracles/immunization/cdsi-supporting-data-4.64");
        // A bare clone has no shared folder beside it; where the folder is, the data belong in it.
        if (!QDir(TestSharedPath("")).exists())
            QSKIP("no shared folder beside this clone");
        if (!QDir(folder).exists())
            QFAIL(qPrintable(QStringLiteral("the CDC schedule data are not in ") + folder));
        QUIL_START_IMMUNIZATIONS(m_practice);
        LoadShipped();
        // Gives the antigen whose data file a vaccine is measured by; a combined vaccine is
        // measured by one of its antigens, such as MMR by measles. Vaccines without an entry here
        // are not compared.
        const QHash<QString, QString> antigens{
            {"DTAP", "Diphtheria"}, {"IPV", "Polio"},     {"HIB", "Hib"},
            {"HEPB", "HepB"},       {"MMR", "Measles"},   {"VAR", "Varicella"},
            {"HEPA", "HepA"},       {"ROTA", "Rotavirus"}, {"PCV", "Pneumococcal"}};
        const QDate birth(2024, 3, 15);
        const QList<QList<TWalkedDose>> series = WalkSeries(birth);
        int compared = 0;
        for (const QList<TWalkedDose> &doses : series) {
            const QString vaccine = ImmunizationBaseCode(doses.value(0).Code);
            if (!antigens.contains(vaccine))
                continue;
            const auto limits = StandardSeriesLimits(
                folder + QStringLiteral("/AntigenSupportingData- %1-508.xml").arg(antigens[vaccine]));
            QVERIFY2(!limits.isEmpty(), qPrintable(vaccine));
            QDate previous;
            // Stops at the shorter list, since the two series may differ in their number of doses.
            for (int i = 0; i < doses.size() && i < limits.size(); ++i) {
                const QDate due = doses[i].DueDate;
                const QDate youngest = Apply(birth, limits[i].first);
                QVERIFY2(due >= youngest,
                         qPrintable(doses[i].Code + " before " + limits[i].first));
                // The first dose has no dose before it, and a later one may have no minimum
                // interval; in both cases only the age is checked.
                if (previous.isValid() && !limits[i].second.isEmpty())
                    QVERIFY2(due >= Apply(previous, limits[i].second),
                             qPrintable(doses[i].Code + " sooner than " + limits[i].second));
                previous = due;
                ++compared;
            }
        }
        // Makes sure that real comparisons took place and the loops did not skip everything.
        QVERIFY(compared > 10);
    }

    void certificateOfTheFirstDoses()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        LoadShipped();
        m_practice.SetToday(QDate(2026, 5, 20));
        m_practice.AddPatient("KID", QDate(2020, 1, 10), "M");
        QStringList onCertificate, offCertificate;
        for (const TVaccineRecord &entry : std::as_const(VaccineRecords)) {
            if (entry.TYPE != u"S" || ImmunizationDoseNumber(entry.CODE) != 1)
                continue;
            m_practice.AddGiven("KID", ImmunizationBaseCode(entry.CODE), QDate(2021, 1, 10));
            (entry.ON_IMM_CERT ? onCertificate : offCertificate) << entry.DESC;
        }
        // Both groups must have entries, or one of the two loops at the end would pass without
        // checking anything.
        QVERIFY(!onCertificate.isEmpty() && !offCertificate.isEmpty());
        RenumberImmunizationDoses("KID");

        TImmPrintForm *form = nullptr;
        CreateLocalisedForm(form);
        const std::unique_ptr<TImmPrintForm> owner(form);
        form->PatientCode = "KID";
        form->CheckBoxPending->setChecked(false);
        // The pointer is global and is cleared first, so that finding it set afterwards proves
        // this click opened the preview.
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        QVERIFY(ReportForm);
        QStringList texts;
        // The texts are copied before the report form is closed and its deletion is carried out.
        for (const TStoredItem &item : StoredItems(*ReportForm))
            texts << item.text;
        ReportForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString &desc : std::as_const(onCertificate))
            QVERIFY2(texts.contains(desc), qPrintable(desc));
        for (const QString &desc : std::as_const(offCertificate))
            QVERIFY2(!texts.contains(desc), qPrintable(desc));
    }

private:
    // "12 months - 4 days" applied to a date.
    static QDate Apply(const QDate &date, const QString &text)
    {
        QDate result = date;
        // Terms are applied from left to right and a missing sign counts as plus. From 15 March
        // 2024, "12 months - 4 days" goes to 15 March 2025 and then to 11 March 2025. A text
        // without any term leaves the date unchanged.
        static const QRegularExpression term(QStringLiteral("([+-]?)\\s*(\\d+)\\s*(day|week|month|year)"));
        auto it = term.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            const int sign = match.captured(1) == u"-" ? -1 : 1;
            const int n = sign * match.captured(2).toInt();
            const QString unit = match.captured(3);
            if (unit == u"day")
                result = result.addDays(n);
            else if (unit == u"week")
                result = result.addDays(7 * n);
            else if (unit == u"month")
                result = result.addMonths(n);
            else
                result = result.addYears(n);
        }
        return result;
    }

    // Per dose of the first standard series: its minimum age and its minimum interval
    // from the dose before (empty when none is given).
    static QList<QPair<QString, QString>> StandardSeriesLimits(const QString &fileName)
    {
        QFile file(fileName);
        // A file that cannot be opened gives an empty list, which the caller reports as a failure
        // for that vaccine.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QXmlStreamReader xml(&file);
        QList<QPair<QString, QString>> limits;
        bool inSeries = false, standard = false, done = false, inDose = false;
        QString minAge, minInt;
        while (!xml.atEnd() && !done) {
            xml.readNext();
            const QString name = xml.name().toString();
            if (xml.isStartElement()) {
                if (name == u"series") {
                    inSeries = true;
                    standard = false;
                    // Each new series starts with an empty list, so doses of a series that was not
                    // standard are not carried over.
                    limits.clear();
                } else if (inSeries && name == u"seriesType") {
                    standard = xml.readElementText() == u"Standard";
                } else if (inSeries && name == u"seriesDose") {
                    inDose = true;
                    minAge.clear();
                    minInt.clear();
                } else if (inDose && name == u"minAge" && minAge.isEmpty()) {
                    // readElementText() also consumes the closing tag, so the loop does not see
                    // it. The first value in a dose is kept and later ones are ignored.
                    minAge = xml.readElementText();
                } else if (inDose && name == u"minInt" && minInt.isEmpty()) {
                    minInt = xml.readElementText();
                }
            } else if (xml.isEndElement()) {
                if (name == u"seriesDose" && inDose) {
                    inDose = false;
                    limits.append({minAge, minInt});
                } else if (name == u"series") {
                    inSeries = false;
                    // The series is judged at its end, so its type may stand before or after its
                    // doses. The first standard series that has doses ends the reading.
                    done = standard && !limits.isEmpty();
                }
            }
        }
        // If the file ends or turns out malformed before such a series is complete, atEnd() stops
        // the loop and the partial list is dropped.
        return done ? limits : QList<QPair<QString, QString>>{};
    }
};

QTEST_MAIN(TstImmunizationDefaults)
#include "tst_immunizationdefaults.moc"
