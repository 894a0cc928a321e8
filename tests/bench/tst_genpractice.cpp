#include "../emr/emrfixture.h"
#include "../billing/billingfixture.h"

#include "framework/dialogseam.h"
#include "practicegenerator.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "emr/checkinrules.h"
#include "emr/growthpercentiles.h"
#include "emr/visitrecord.h"
#include "emr/vitalsrules.h"
#include "patients/alertform.h"
#include "patients/insurancerules.h"
#include "schedule/daybook.h"
#include "schedule/daygrid.h"
#include "shell/markerfiles.h"
#include "statements/accountselection.h"
#include "statements/quickbooksposting.h"
#include "statements/statementrun.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>
#include <optional>

// The practice the benchmarks run on, as the program reads it: appointment and visit times,
// the visits' check-in state and vitals, the dates of the patients' rows, the billing codes
// and the fees a bill takes from the fee schedules, and the practice's type.

namespace {

constexpr int Station = 3; // the fixture's data set
constexpr qint64 BillVisit = 39999999;

// Every row of a table through a cursor of its own, in the order of the index given.
template <typename F> void EachRow(TTable &shared, const QString &index, F f)
{
    TTable rows;
    CloneTableSettings(rows, shared);
    rows.SetIndexName(index);
    rows.Open();
    for (rows.First(); !rows.Eof(); rows.Next())
        f(rows);
}

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString().trimmed();
}

// A time the tables store (hhmm) of the generator's working day: 8:00 to 17:00 on the
// quarter hour.
bool IsWorkingDayTime(qint64 hhmm)
{
    return hhmm >= 800 && hhmm <= 1730 && hhmm % 100 % 15 == 0 && hhmm % 100 < 60;
}

struct TBorn
{
    QDate Birth;
    QString Sex;
};

} // namespace

class TstGenPractice : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    QHash<QString, TBorn> Patients()
    {
        QHash<QString, TBorn> patients;
        EachRow(*m_fx.Form->Patient, QStringLiteral("CODE"), [&](TTable &row) {
            patients.insert(Text(row, "CODE"),
                            {row.FieldByName(QStringLiteral("BIRTHDATE")).AsDate(),
                             Text(row, "SEX")});
        });
        return patients;
    }

    TTable *Table(const QString &name)
    {
        const QHash<QString, TTable *> tables{
            {"visits", m_fx.Form->Visit},       {"bills", m_fx.Form->Invoice},
            {"appointments", m_fx.Form->Appt}, {"labs", m_fx.Form->Labs},
            {"reminders", m_fx.Form->Recall}};
        return tables.value(name);
    }

    std::optional<TDialogRecorder> m_alertFormShown;

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterBillingForms();
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([](TAlertForm &) {});
        // A second fee schedule: every code is priced in both.
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "INS"}, {"DESC", "Insurers"}});
        QString log;
        QTextStream out(&log);
        GeneratePractice(*m_fx.Form, 20240611, 0.001, 500, out);
        QVERIFY2(log.contains(QStringLiteral("generated")), qPrintable(log));
        for (TTable *table : {m_fx.Form->Appt, m_fx.Form->Visit, m_fx.Form->Code,
                              m_fx.Form->FeeDetail, m_fx.Form->Patient, m_fx.Form->Employee})
            table->Refresh();
    }
    void cleanupTestCase()
    {
        m_alertFormShown.reset();
        m_fx.Stop();
    }

    // Times are stored as the program stores them (900 for 9:00), so the day book shows a
    // generated appointment at its time.
    void appointmentTimesReadBackThroughTheDayBook()
    {
        int appointments = 0;
        QStringList otherTimes;
        qint64 nineOClock = 0;
        QString employee;
        QDate day;
        QString desc;
        EachRow(*m_fx.Form->Appt, QStringLiteral("DATE"), [&](TTable &row) {
            ++appointments;
            const qint64 time = row.FieldByName(QStringLiteral("TIME")).AsInteger();
            if (!IsWorkingDayTime(time))
                otherTimes << QString::number(time);
            if (time == 900 && !nineOClock) {
                nineOClock = row.RecNo();
                employee = Text(row, "EMPLOYEE");
                day = row.FieldByName(QStringLiteral("DATE")).AsDate();
                desc = Text(row, "DESC");
            }
        });
        QVERIFY(appointments >= 50);
        QCOMPARE(otherTimes, QStringList());
        QVERIFY2(nineOClock, "the practice of this seed has an appointment at 9:00");

        TDayBook book;
        book.Open();
        book.CurrentEmployee = employee;
        book.CurrentDate = DateToYMD(day);
        book.LoadRepeatAppts();
        book.ReadAppts();
        int shown = 0;
        for (int row = 1; row <= book.SlotCount; ++row) {
            const TDaySlot &slot = book.DaySlots[size_t(row)];
            if (slot.RecNo != nineOClock)
                continue;
            ++shown;
            QString text;
            QString suffix;
            DayGrid::ClockTexts(slot.Time, text, suffix);
            QCOMPARE(text + suffix, QStringLiteral("9:00am"));
            QCOMPARE(slot.Desc, desc);
        }
        book.Close();
        QCOMPARE(shown, 1);
    }

    // Nobody is seen, billed, booked, tested or recalled before being born.
    void rowsFallInThePatientsLives_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("date");
        QTest::newRow("visits") << "visits" << "DATE_IN";
        QTest::newRow("bills") << "bills" << "DATE";
        QTest::newRow("appointments") << "appointments" << "DATE";
        QTest::newRow("labs") << "labs" << "DATE";
        QTest::newRow("reminders") << "reminders" << "DATE";
    }
    void rowsFallInThePatientsLives()
    {
        QFETCH(QString, table);
        QFETCH(QString, date);
        const QHash<QString, TBorn> patients = Patients();
        int rows = 0;
        QStringList early;
        EachRow(*Table(table), QString(), [&](TTable &row) {
            ++rows;
            const QString patient = Text(row, "PATIENT");
            const QDate day = row.FieldByName(date).AsDate();
            const QDate birth = patients.value(patient).Birth;
            if (!birth.isValid() || !day.isValid() || day < birth)
                early << patient + u' ' + day.toString(Qt::ISODate) + QStringLiteral(" born ")
                             + birth.toString(Qt::ISODate);
        });
        QVERIFY(rows >= 10);
        QCOMPARE(early, QStringList());
    }

    // Each visit holds its vitals as the vitals panel stores them (pounds and ounces with the
    // kilograms they convert to, inches with their centimetres), sized for the age at the
    // visit: a child's within the 3rd and 97th percentiles of the shipped growth table, an
    // adult's within adult bounds. The visit summary reads them, with no measure missing.
    void visitVitalsFollowTheAge()
    {
        const QHash<QString, TBorn> patients = Patients();
        TTable chart(m_fx.Form->Database());
        chart.SetTableName(QStringLiteral("chart"));
        chart.SetIndexName(QStringLiteral("MASTER"));
        chart.Open();
        int children = 0;
        int adults = 0;
        QStringList faults;
        EachRow(*m_fx.Form->Visit, QStringLiteral("VISIT"), [&](TTable &row) {
            const QString visit = Text(row, "VISIT");
            const auto number = [&row](const char *name) {
                return row.FieldByName(QLatin1String(name)).AsFloat();
            };
            const TBorn born = patients.value(Text(row, "PATIENT"));
            const TPatientAge age =
                AgeAt(born.Birth, row.FieldByName(QStringLiteral("DATE_IN")).AsDate());
            const double months = Vitals::AgeInMonths(age.Years, age.Months, age.Days);
            const double kg = number("WT_KGS");
            const double cm = number("HT_CM");
            const QString measures = QStringLiteral("%1 at %2 months: %3 kg, %4 cm")
                                         .arg(visit)
                                         .arg(months, 0, 'f', 1)
                                         .arg(kg)
                                         .arg(cm);
            if (kg != Vitals::PoundsToKg(number("WT_LBS"), number("WT_OZS"))
                || number("WT_OZS") >= 16 || cm != Vitals::InchesToCm(number("HT_IN")))
                faults << measures + QStringLiteral(" not as the panel converts them");
            if (months < 240) {
                ++children;
                const int weight = WeightForAgePercentile(chart, born.Sex, months, kg);
                const int height = StatureForAgePercentile(chart, born.Sex, months, cm);
                if (weight <= 3 || weight >= 97 || height <= 3 || height >= 97)
                    faults << measures + QStringLiteral(" at percentiles %1 and %2")
                                             .arg(weight)
                                             .arg(height);
            } else {
                ++adults;
                if (kg < 40 || kg > 160 || cm < 145 || cm > 200)
                    faults << measures;
            }
            for (const QString &line :
                 TVisitRecordWriter::VitalsLines(row, chart, born.Sex, months))
                if (line.contains(QStringLiteral("(Not Recorded)"))
                    && !line.startsWith(QStringLiteral("Blood Pressure")))
                    faults << visit + QStringLiteral(": ") + line;
        });
        QVERIFY(children >= 5);
        QVERIFY(adults >= 5);
        QCOMPARE(faults, QStringList());
    }

    // The office visit codes the E/M window posts are on file, charged, with a fee.
    void officeVisitCodesAreOnFile()
    {
        QStringList missing;
        for (const int first : {99201, 99211}) {
            for (int code = first; code < first + 5; ++code)
                missing << QString::number(code);
        }
        EachRow(*m_fx.Form->Code, QStringLiteral("CODE"), [&](TTable &row) {
            if (Text(row, "CODE_TYPE") == u"CH" && Text(row, "CPT_CODE") == Text(row, "CODE")
                && row.FieldByName(QStringLiteral("FEE")).AsMoney() > TMoney())
                missing.removeAll(Text(row, "CODE"));
        });
        QCOMPARE(missing, QStringList());
    }

    // The practice-type question is answered: the practice row says medical and the data
    // folder holds the marker the start-up looks for before it asks.
    void practiceTypeIsSet()
    {
        QString type;
        EachRow(*m_fx.Form->Firm, QString(), [&](TTable &row) { type = Text(row, "PRACT_TYPE"); });
        QCOMPARE(type, QStringLiteral("M"));
        QVERIFY(MarkerFileExists(DataRoot, QStringLiteral("MED.SET")));
    }

    // TITLE is the name the employee pickers show: a provider's reads as a name, not a degree.
    void employeesAreListedByName()
    {
        QStringList notNames;
        int generated = 0;
        static const QRegularExpression generatedCode(QStringLiteral("^(ADMIN|DR\\d\\d)$"));
        EachRow(*m_fx.Form->Employee, QStringLiteral("EMPLOYEE"), [&](TTable &row) {
            if (!generatedCode.match(Text(row, "EMPLOYEE")).hasMatch())
                return; // the fixture's own
            ++generated;
            const QString title = Text(row, "TITLE");
            if (!title.contains(Text(row, "LASTNAME")) || !title.contains(Text(row, "FIRSTNAME")))
                notNames << Text(row, "EMPLOYEE") + u'=' + title;
        });
        QVERIFY(generated >= 2);
        QVERIFY2(notNames.isEmpty(), qPrintable(notNames.join(QStringLiteral(", "))));
    }

    // The insured of each insurance as the patient's insurance window stores it: Self exactly
    // when the insured is the patient himself, who is then related as Self; a relationship
    // from the window's list. A family's head insures himself, his family names him.
    void insuredAsTheInsuranceWindowStoresThem()
    {
        static const QRegularExpression generatedCode(QStringLiteral("^\\d{6}$"));
        int selfInsured = 0;
        int dependents = 0;
        QStringList faults;
        EachRow(*m_fx.Form->Patient, QStringLiteral("CODE"), [&](TTable &row) {
            const QString code = Text(row, "CODE");
            if (!generatedCode.match(code).hasMatch())
                return; // the fixture's own
            for (int slot = 1; slot <= InsuranceSlotCount; ++slot) {
                const auto field = [&](const char *suffix) {
                    return row.FieldByName(SlotField(slot, suffix)).AsString().trimmed();
                };
                if (field("CODE").isEmpty())
                    continue;
                const QString kind = field("GTYPE");
                const QString relation = field("GREL");
                const bool self = kind == u"S";
                (self ? selfInsured : dependents) += 1;
                if (self != (field("GUAR") == code) || self != (relation == u"M")
                    || ItemIndexOfCode(RelationshipItems(), relation) < 0
                    || (!self && kind != u"P" && kind != u"G"))
                    faults << QStringList{code, QString::number(slot), kind, field("GUAR"),
                                          relation}
                                  .join(u' ');
            }
        });
        QVERIFY(selfInsured >= 5);
        QVERIFY(dependents >= 5);
        QCOMPARE(faults, QStringList());
    }

    // Generated visits are past visits checked out as the EMR screen checks them out: none
    // is on the check-in list.
    void visitsAreCheckedOutAsTheProgramLeavesThem()
    {
        // Each visit as "VISIT CHECK_IN BILL_STAT STATUS DATE_OUT TIME_IN TIME_OUT SYNC_ID"
        // where it differs from what a check-out of station 3 leaves.
        int visits = 0;
        QStringList others;
        EachRow(*m_fx.Form->Visit, QStringLiteral("VISIT"), [&](TTable &row) {
            ++visits;
            const auto number = [&row](const char *name) {
                return row.FieldByName(QLatin1String(name)).AsInteger();
            };
            const qint64 visit = number("VISIT");
            const bool asCheckedOut =
                visit > qint64(Station) * 10000000 && visit < qint64(Station + 1) * 10000000
                && Text(row, "CHECK_IN") == u"N" && Text(row, "BILL_STAT") == u"L"
                && Text(row, "STATUS").isEmpty()
                && row.FieldByName(QStringLiteral("DATE_OUT")).AsDate().isValid()
                && IsWorkingDayTime(number("TIME_IN")) && IsWorkingDayTime(number("TIME_OUT"))
                && number("SYNC_ID") == Station;
            if (!asCheckedOut)
                others << QStringList{QString::number(visit), Text(row, "CHECK_IN"),
                                      Text(row, "BILL_STAT"), Text(row, "STATUS"),
                                      Text(row, "DATE_OUT"), Text(row, "TIME_IN"),
                                      Text(row, "TIME_OUT"), Text(row, "SYNC_ID")}
                              .join(u' ');
        });
        QVERIFY(visits >= 10);
        QCOMPARE(others, QStringList());

        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 0);
        m_fx.Close(form);
    }

    // Bill Now on a generated practice: each line has its code's fee, from the patient's
    // fee schedule, which holds every code as every other schedule does.
    void billNowWritesTheCodesFees()
    {
        QHash<QString, TMoney> fees;
        EachRow(*m_fx.Form->Code, QStringLiteral("CODE"), [&](TTable &row) {
            fees.insert(Text(row, "CODE"), row.FieldByName(QStringLiteral("FEE")).AsMoney());
        });
        QVERIFY(fees.size() >= 40);
        QHash<QString, int> priced;
        EachRow(*m_fx.Form->FeeDetail, QStringLiteral("BILL_CODE"), [&](TTable &row) {
            const QString code = Text(row, "BILL_CODE");
            QCOMPARE(row.FieldByName(QStringLiteral("AMOUNT")).AsMoney().ToString(),
                     fees.value(code).ToString());
            ++priced[Text(row, "FEE_CODE")];
        });
        QCOMPARE(priced.value(QStringLiteral("0")), int(fees.size()));
        QCOMPARE(priced.value(QStringLiteral("INS")), int(fees.size()));

        // Two charge codes of the generated practice, billed for a generated patient.
        QStringList codes;
        EachRow(*m_fx.Form->Code, QStringLiteral("CODE"), [&](TTable &row) {
            if (codes.size() < 2 && Text(row, "CODE_TYPE") == u"CH"
                && fees.value(Text(row, "CODE")) > TMoney())
                codes << Text(row, "CODE");
        });
        QCOMPARE(codes.size(), 2);
        m_fx.Add(*m_fx.Form->Visit,
                 {{"VISIT", BillVisit}, {"PATIENT", "000002"}, {"CHECK_IN", "Y"},
                  {"DATE_IN", m_fx.Now.date()}, {"TIME_IN", 900}, {"EMPLOYEE", "DR01"},
                  {"CPT1", codes[0]}, {"CPT2", codes[1]}, {"UNITS2", 2}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, BillVisit));
        form->ButtonAssessmentClick();
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        QTest::mouseClick(form->PanelPlan->ButtonPlanBillNow, Qt::LeftButton);
        QPointer<TBillingForm> bill = form->PanelPlan->BillNowWindow;
        QVERIFY(bill && bill->BillOpen());

        QStringList lines;
        TTable tran;
        CloneTableSettings(tran, *m_fx.Form->Tran);
        tran.SetIndexName(QStringLiteral("INVOICE"));
        tran.Open();
        tran.SetRange({bill->BillNumber}, {bill->BillNumber, QDate(9999, 12, 31)});
        for (tran.First(); !tran.Eof(); tran.Next())
            lines << Text(tran, "CODE") + u' ' + tran.FieldByName(QStringLiteral("AMOUNT")).AsMoney().ToString()
                         + u' ' + tran.FieldByName(QStringLiteral("EXTENDED")).AsMoney().ToString();
        const TMoney second = fees.value(codes[1]);
        QCOMPARE(lines, (QStringList{codes[0] + u' ' + fees.value(codes[0]).ToString() + u' '
                                         + fees.value(codes[0]).ToString(),
                                     codes[1] + u' ' + second.ToString() + u' '
                                         + (second + second).ToString()}));
        bill->ReleaseOnClose = false;
        bill->AbandonBill();
        bill->close();
        delete bill;
    }

    // The stock codes carry their costs and accounts, so posting the generated lines to the
    // accounting program writes cost groups beside the revenue accounts, each block balanced.
    // Last: the posting marks every line.
    // Bills are flagged as posting leaves them: once the insurer paid, the rest is billed to
    // the patient with the charges on the statement, so every family's statement adds up to
    // its bills billed to the patient.
    void statementsAddUpToTheBilledBills()
    {
        TStatementRun run;
        run.Options.CombineFamily = true;
        run.EffectiveDate = QDateTime(QDate(2024, 6, 11), QTime());
        run.OpenBillTables(*m_fx.Form->Invoice, *m_fx.Form->Tran);
        TAccountSelection selection(run);
        QVERIFY(selection.SelectsWholeAccounts());
        selection.SelectAccounts();
        QStringList unbalanced;
        for (; !selection.AccountsEnd(); selection.AdvanceAccount()) {
            TMoney lines, billed;
            selection.AccountSums(lines, billed);
            if (lines != billed)
                unbalanced << Text(*run.AccountTable, "CODE");
        }
        QCOMPARE(unbalanced, QStringList());
        int billedToPatients = 0;
        EachRow(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), [&](TTable &bill) {
            billedToPatients += bill.FieldByName(QStringLiteral("BILL_PAT")).AsBoolean();
        });
        QVERIFY(billedToPatients >= 5);
    }

    void stockCodesPostTheirCosts()
    {
        int stock = 0;
        EachRow(*m_fx.Form->Code, QStringLiteral("CODE"), [&](TTable &row) {
            if (!row.FieldByName(QStringLiteral("INVENTORY")).AsBoolean())
                return;
            ++stock;
            QVERIFY(row.FieldByName(QStringLiteral("STD_COST")).AsMoney() > TMoney());
            QVERIFY(row.FieldByName(QStringLiteral("AVG_COST")).AsMoney() > TMoney());
            QCOMPARE(Text(row, "GL_COGS"), QStringLiteral("Cost of Goods Sold"));
        });
        QVERIFY(stock > 0);
        TPostingAccounts accounts;
        EachRow(*m_fx.Form->Firm, QString(), [&](TTable &row) {
            accounts = {Text(row, "GL_AR"), Text(row, "GL_INCOME"), Text(row, "GL_BANK"),
                        Text(row, "GL_INV"), Text(row, "GL_COGS")};
        });
        QCOMPARE(accounts.AR, QStringLiteral("Accounts Receivable"));

        QTemporaryDir dir;
        TIifPostingRun run(*m_fx.Form->Tran, *m_fx.Form->Code, accounts, false);
        QCOMPARE(run.Run(dir.filePath(QStringLiteral("year.iif"))), QString());
        QFile file(dir.filePath(QStringLiteral("year.iif")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSet<QString> accountsUsed;
        qint64 block = 0; // cents of the open TRNS block
        QStringList unbalanced;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QStringList f = QString::fromUtf8(raw).trimmed().split(u'\t');
            if (f[0] == u"TRNS" || f[0] == u"SPL") {
                accountsUsed << f.value(3);
                const QStringList money = f.value(4).remove(u'-').split(u'.');
                const qint64 cents = money.value(0).toLongLong() * 100 + money.value(1).toLongLong();
                block = (f[0] == u"TRNS" ? 0 : block) + (f.value(4).startsWith(u'-') ? -cents : cents);
            } else if (f[0] == u"ENDTRNS" && block != 0) {
                unbalanced << QString::number(block);
            }
        }
        QCOMPARE(unbalanced, QStringList());
        for (const char *account : {"Inventory", "Cost of Goods Sold", "Supplies", "Office Visits"})
            QVERIFY2(accountsUsed.contains(QLatin1String(account)), account);
        QVERIFY(run.Sent() > 0);
    }
};

QTEST_MAIN(TstGenPractice)
#include "tst_genpractice.moc"
