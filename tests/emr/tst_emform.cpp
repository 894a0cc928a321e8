/*
 * Checks the choice of evaluation codes at three depths: the calculator fed plain inputs, its
 * dialog with the boxes set by hand, and the dialog opened from a visit's plan panel or from the
 * code list. The calculator tests build a TEMInputs and read what Preview returns, so they touch
 * no visit. The posting tests open a visit through the shared fixture, answer the modal dialog
 * from a callback that previews first and then posts, and compare the plan's memory with the
 * visit's CPT fields. The visit and code tables are shared between tests, and init resets them
 * before each one.
 */
#include "emrfixture.h"
#include "../billing/gridtyping.h"

#include "emr/emcalculator.h"
#include "emr/emform.h"
#include "framework/codelist.h"
#include "framework/dialogseam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

// The evaluation-and-management calculator, its window, and its code posted into a visit
// or into the billing code list.

namespace {

constexpr qint64 VisitA = 30000001;

// The values index the pointer array in Inputs, so the order here and the order there must stay
// the same; a box inserted in only one of them would send the later values to the wrong fields
// without any compile error.
enum TBox { HPI, ROS, Exam, Dx, Data, Risk, Type, Physician, Staff, Age };
// Distinct bits, so a case can combine ticks with | and Inputs can test each one with &. Medical |
// New is 17, which sets those two flags and leaves the other four false. A further tick needs the
// next free power of two, 64.
enum TTick { Medical = 1, Family = 2, Social = 4, Guidance = 8, New = 16, Counsel = 32 };

// The inputs of a case: the boxes not named stay without a selection.
TEMInputs Inputs(const QMap<int, int> &boxes, int ticks)
{
    TEMInputs in;
    // The array holds the addresses of members of the local in, so writing through it fills the
    // struct that is returned. For {{Type, 3}, {Physician, 18}} the loop sets fields[6] to 3 and
    // fields[7] to 18. A key is used as an index without a range check, so it must be a TBox
    // value, 0 to 9.
    int *fields[] = {&in.HPI, &in.ROS, &in.Exam, &in.Dx, &in.Data, &in.Risk,
                     &in.VisitType, &in.PhysicianTime, &in.StaffTime, &in.Age};
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        *fields[it.key()] = it.value();
    in.Medical = ticks & Medical;
    in.Family = ticks & Family;
    in.Social = ticks & Social;
    in.Guidance = ticks & Guidance;
    in.NewPatient = ticks & New;
    in.Counseling = ticks & Counsel;
    return in;
}

// The window set to an established outpatient visit that gives 99213.
void Choose99213(TEMForm &form)
{
    // These indexes work out as history 2, exam 2 and decision 2, because Dx and Data agree. That
    // gives a nature of problem of 3 and so exactly the 99213 row of LevelTable, while 99214 wants
    // 3 for the first three. The new-patient and counselling boxes are not touched, so they must
    // already be clear. Nothing is calculated yet: the caller still has to preview.
    form.ComboBoxVisitType->setCurrentIndex(TEMCalculator::VisitOutpatient);
    form.ComboBoxHPI->setCurrentIndex(1);
    form.ComboBoxROS->setCurrentIndex(1);
    form.ComboBoxExam->setCurrentIndex(2);
    form.ComboBoxDx->setCurrentIndex(2);
    form.ComboBoxData->setCurrentIndex(2);
}

// One level of the practice's E/M table: visit type, new patient, code, the minimums of
// history, exam, decision and nature of the problem (-1 none), and the counselling
// minutes (0 without a time ladder; Staff read from the staff time).
struct TLevelRow
{
    int Type;
    bool New;
    const char *Code;
    int H, E, M, N;
    int Minutes;
    bool Staff;
};

// Rows of the same type and patient flag run from the highest level down. Preventive visits, type
// 13, have no rows because age, guidance and a complete examination decide their code; the levels
// test covers them. everyLevel needs each row to be reachable at its own minimums without also
// meeting a higher row, so a changed minimum has to be checked against its neighbours.
constexpr TLevelRow LevelTable[] = {
    {1, true, "99205", 4, 4, 4, 4, 60, false},  {1, true, "99204", 4, 4, 3, 4, 45, false},
    {1, true, "99203", 3, 3, 2, 4, 30, false},  {1, true, "99202", 2, 2, 1, 3, 20, false},
    {1, true, "99201", 1, 1, 1, 2, 10, false},  {1, false, "99215", 4, 4, 4, 4, 40, false},
    {1, false, "99214", 3, 3, 3, 4, 25, false}, {1, false, "99213", 2, 2, 2, 3, 15, false},
    {1, false, "99212", 1, 1, 1, 2, 10, false}, {1, false, "99211", -1, -1, -1, 1, 5, true},
    {2, false, "99285", 4, 4, 4, 5, 0, false},  {2, false, "99284", 3, 3, 3, 5, 0, false},
    {2, false, "99283", 2, 2, 3, 4, 0, false},  {2, false, "99282", 2, 2, 2, 3, 0, false},
    {2, false, "99281", 1, 1, 1, 2, 0, false},  {3, false, "99245", 4, 4, 4, 4, 80, false},
    {3, false, "99244", 4, 4, 3, 4, 60, false}, {3, false, "99243", 3, 3, 2, 4, 40, false},
    {3, false, "99242", 2, 2, 1, 3, 30, false}, {3, false, "99241", 1, 1, 1, 2, 15, false},
    {4, false, "99255", 4, 4, 4, 4, 110, false}, {4, false, "99254", 4, 4, 3, 4, 80, false},
    {4, false, "99253", 3, 3, 2, 4, 55, false}, {4, false, "99252", 2, 2, 1, 3, 40, false},
    {4, false, "99251", 1, 1, 1, 2, 20, false}, {5, false, "99263", 3, 3, 4, -1, 30, false},
    {5, false, "99262", 2, 2, 3, -1, 20, false}, {5, false, "99261", 1, 1, 1, -1, 10, false},
    {6, false, "99275", 4, 4, 4, 4, 0, false},  {6, false, "99274", 4, 4, 3, 4, 0, false},
    {6, false, "99273", 3, 3, 2, 4, 0, false},  {6, false, "99272", 2, 2, 1, 3, 0, false},
    {6, false, "99271", 1, 1, 1, 2, 0, false},  {7, false, "99223", 4, 4, 4, 5, 70, false},
    {7, false, "99222", 4, 4, 3, 4, 50, false}, {7, false, "99221", 3, 3, 1, 3, 30, true},
    {8, false, "99233", 3, 3, 4, -1, 35, false}, {8, false, "99232", 2, 2, 3, -1, 25, false},
    {8, false, "99231", 1, 1, 1, -1, 15, true}, {9, false, "99236", 4, 4, 4, 5, 0, false},
    {9, false, "99235", 4, 4, 3, 4, 0, false},  {9, false, "99234", 3, 3, 1, 3, 0, false},
    {10, false, "99303", 4, 4, 3, -1, 50, false}, {10, false, "99302", 3, 4, 3, -1, 40, false},
    {10, false, "99301", 3, 4, 1, -1, 30, false}, {11, false, "99313", 3, 3, 3, -1, 35, false},
    {11, false, "99312", 2, 2, 3, -1, 25, false}, {11, false, "99311", 1, 1, 1, -1, 15, false},
    {12, false, "99350", 4, 4, 3, 4, 60, false},
};

// Inputs giving exactly these working values (the nature of the problem follows the
// decision, so a minimum of it raises the decision).
TEMInputs AtLeast(const TLevelRow &row, int h, int e, int m)
{
    TEMInputs in;
    in.VisitType = row.Type;
    in.NewPatient = row.New;
    // History 4 becomes HPI 2, ROS 3 and all three history ticks; 3 becomes HPI 2, ROS 2 and
    // Medical alone; 2 becomes HPI 1 and ROS 1 with no tick; 1 sets only HPI. At 0 or below
    // nothing is selected, which is how everyLevel expresses one less than a minimum of 1.
    in.HPI = h >= 2 ? (h >= 3 ? 2 : 1) : (h == 1 ? 1 : -1);
    in.ROS = h == 4 ? 3 : h == 3 ? 2 : h == 2 ? 1 : -1;
    in.Medical = h >= 3;
    in.Family = in.Social = h == 4;
    in.Exam = e >= 1 ? e : -1;
    // Two of the three decision boxes with the same value settle the decision, so Risk can stay
    // unselected. With m at 0, as for 99211, both boxes are left at -1.
    in.Dx = in.Data = m >= 1 ? m : -1;
    return in;
}

} // namespace

// QTest::addColumn and QFETCH carry the inputs through Qt's meta-type system, which has to know
// the struct. The macro specialises a Qt template, so it must stand at global scope, outside the
// unnamed namespace above.
Q_DECLARE_METATYPE(TEMInputs)

class TstEMForm : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The visit row is added before the list opens, so that GoToVisit has something to find, and
    // the assessment button then switches to the plan. A null result means the visit or the panel
    // was not reached; callers verify the pointer before they use it. The window stays open when
    // the test ends, and the next run of init closes it.
    TEMRForm *OpenPlan(const QVariantMap &visit)
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), visit);
        TEMRForm *form = m_fx.OpenList();
        if (!TEMRFixture::GoToVisit(*form, VisitA))
            return nullptr;
        form->ButtonAssessmentClick();
        return form->CurrentPanel == form->PanelPlan ? form : nullptr;
    }

    // Reads the current record of the window's own TableVisit, so it sees what the form holds and
    // not necessarily what the database has stored; m_fx.Visit serves for the latter. Trimming
    // lets a blank slot compare equal to an empty string.
    static QString Slot(TEMRForm &form, int n)
    {
        return form.TableVisit->FieldByName(QStringLiteral("CPT%1").arg(n)).AsString().trimmed();
    }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase makes Qt Test skip the remaining test functions too, so a
        // machine without the engine reports skips and not failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        // Tests leave their window open, and a failed QCOMPARE returns before any closing code
        // could run. The old window has to go before the tables under it are cleared. The recorder
        // lives through the Close call so that a message raised while closing is recorded.
        if (EMRForm && EMRForm->isVisible()) {
            TMessageRecorder messages;
            TEMRForm *open = EMRForm;
            m_fx.Close(open);
        }
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Code);
        // Posting is refused for a code that is not on file, so the level given by Choose99213
        // needs its row here. postingACodeNotOnFileIsRefused clears the table again to get the
        // opposite case.
        m_fx.Add(*m_fx.Form->Code,
                 {{"CODE", "99213"}, {"CODE_TYPE", "CH"}, {"DESC", "Office visit"}});
        m_fx.SecurityOff();
    }

    void levels_data()
    {
        QTest::addColumn<TEMInputs>("inputs");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString notMet = QStringLiteral("Minimum requirements have not been met.");
        // Together with the three history ticks these boxes make history 4 and exam 4, the highest
        // values, so in the first two rows the decision boxes alone choose between 99205 and
        // 99204.
        const QMap<int, int> complete{{HPI, 2}, {ROS, 3}, {Exam, 4}};
        const int history = Medical | Family | Social;
        // Takes the first map by value, so complete and emergency are not altered and can be used
        // again by later rows. A key present in both maps would take its value from more.
        auto with = [](QMap<int, int> boxes, const QMap<int, int> &more) {
            boxes.insert(more);
            return boxes;
        };
        QTest::newRow("new outpatient, all extensive")
            << Inputs(with(complete, {{Dx, 4}, {Data, 4}, {Type, 1}}), history | New) << "99205"
            << "99205";
        QTest::newRow("new outpatient, multiple and moderate")
            << Inputs(with(complete, {{Dx, 3}, {Data, 3}, {Type, 1}}), history | New) << "99204"
            << "99204";
        // The time boxes step by five minutes per index, so Staff 1 means 5 minutes, just enough
        // for 99211, and the next row's Staff 0 means none. With counselling ticked the code
        // follows from time, which is why no history, exam or decision is given.
        QTest::newRow("established, staff time only")
            << Inputs({{Type, 1}, {Physician, 0}, {Staff, 1}}, Counsel) << "99211" << "99211";
        QTest::newRow("established, no time at all")
            << Inputs({{Type, 1}, {Physician, 0}, {Staff, 0}}, Counsel) << "" << notMet;
        QTest::newRow("consultation, 90 minutes counselling")
            << Inputs({{Type, 3}, {Physician, 18}}, Counsel) << "99245" << "99245";
        const QMap<int, int> emergency{{Type, 2}, {HPI, 1}, {ROS, 1}, {Exam, 2}, {Dx, 3}, {Data, 3}};
        // Dx and Data agree on 3, above the decision 99282 asks for, while history and exam reach
        // only 2. 99284 wants 3 for both, so 99283 is the highest level met. The following row
        // adds 90 minutes of counselling and must change nothing, since type 2 has no minutes in
        // the table.
        QTest::newRow("emergency") << Inputs(emergency, 0) << "99283" << "99283";
        QTest::newRow("emergency has no time ladder")
            << Inputs(with(emergency, {{Physician, 18}}), Counsel) << "99283" << "99283";
        // The values 4, 3 and 2 have no pair, so the decision is 0 even though each box is filled.
        // Full history and exam cannot make up for that with a new patient, whose lowest level
        // still wants a decision of 1.
        QTest::newRow("no two decision boxes agree")
            << Inputs(with(complete, {{Dx, 4}, {Data, 3}, {Risk, 2}, {Type, 1}}), history | New)
            << "" << notMet;
        QTest::newRow("preventive new, 40 - 64 without guidance")
            << Inputs(with(complete, {{Type, 13}, {Age, 6}}), Medical | New) << "99386" << "99386";
        QTest::newRow("preventive established, 18 - 39 without guidance")
            << Inputs(with(complete, {{Type, 13}, {Age, 5}}), Family) << "99395" << "99395";
        // Review of systems and exam are both too short here, yet the guidance message is
        // expected. This fixes the order of the checks: over 64, missing guidance is reported
        // before an incomplete examination.
        QTest::newRow("preventive over 64, the exam short too")
            << Inputs({{Type, 13}, {Age, 7}, {ROS, 2}, {Exam, 3}}, Medical) << ""
            << "No anticipatory guidance provided.";
        QTest::newRow("preventive established")
            << Inputs(with(complete, {{Type, 13}, {Age, 6}}), Social) << "99396" << "99396";
        QTest::newRow("preventive over 64 without guidance")
            << Inputs(with(complete, {{Type, 13}, {Age, 7}}), Medical) << ""
            << "No anticipatory guidance provided.";
        QTest::newRow("preventive without age")
            << Inputs(with(complete, {{Type, 13}, {Age, 0}}), Medical) << ""
            << "Please select patient age.";
        QTest::newRow("preventive without history")
            << Inputs({{Type, 13}, {Age, 2}}, 0) << "" << "Patient history not taken.";
        // ROS 2 and Exam 3 are both one short, and the review of systems is the one reported. The
        // next row raises ROS to 3 and only then is the exam named, so the two rows together pin
        // the order of the checks.
        QTest::newRow("preventive, review of systems short")
            << Inputs({{Type, 13}, {Age, 2}, {ROS, 2}, {Exam, 3}}, Medical | Guidance) << ""
            << "Incomplete review of systems.";
        QTest::newRow("preventive, exam short")
            << Inputs({{Type, 13}, {Age, 2}, {ROS, 3}, {Exam, 3}}, Medical | Guidance) << ""
            << "Incomplete physical exam.";
        QTest::newRow("no visit type") << Inputs(complete, history) << ""
                                       << "Please select a visit type.";
        QTest::newRow("blank visit type") << Inputs({{Type, 0}}, 0) << ""
                                          << "Please select a visit type.";
        QTest::newRow("hospital initial by physician time")
            << Inputs({{Type, 7}, {Physician, 22}, {Staff, 6}}, Counsel) << "99223" << "99223";
        // Physician 9 is 45 minutes, five short of the 50 that 99222 wants, so the physician's
        // time reaches neither upper level. Staff 6 is the 30 minutes of 99221, the one level of
        // this type read from staff time.
        QTest::newRow("hospital initial, staff time of its lowest level")
            << Inputs({{Type, 7}, {Physician, 9}, {Staff, 6}}, Counsel) << "99221" << "99221";
        // HPI 2, ROS 2 and Medical make history 3, and the decision is 1, both enough for 99301.
        // The exam of 3 is what fails, as even the lowest level of type 10 asks for 4.
        QTest::newRow("nursing facility initial needs a full exam")
            << Inputs({{Type, 10}, {HPI, 2}, {ROS, 2}, {Exam, 3}, {Dx, 1}, {Data, 1}}, Medical)
            << "" << notMet;
        // Dx and Risk form the agreeing pair this time and Data stays unselected, so the case also
        // shows that the pair need not include Data.
        QTest::newRow("home services") << Inputs(with(complete, {{Type, 12}, {Dx, 3}, {Risk, 3}}),
                                                 history)
                                       << "99350" << "99350";
    }
    void levels()
    {
        QFETCH(TEMInputs, inputs);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const TEMOutcome outcome = TEMCalculator(inputs).Preview();
        QCOMPARE(outcome.Code, code);
        QCOMPARE(outcome.Message, message);
    }

    // Every row of the table: its minimums reach it and one less of any does not; its
    // counselling minutes reach it and five fewer do not.
    void everyLevel()
    {
        for (const TLevelRow &row : LevelTable) {
            const QString code = QString::fromLatin1(row.Code);
            // Nature of problem comes out as the decision plus one, so a row's minimum of it turns
            // into a decision of N - 1, and the stricter of the two counts. For 99203 that is
            // max(2, 4 - 1) = 3. For 99211 it is max(-1, 0) = 0, meaning that no decision is
            // needed.
            const int m = std::max(row.M, row.N - 1);
            QVERIFY2(TEMCalculator(AtLeast(row, row.H, row.E, m)).Preview().Code == code,
                     row.Code);
            const int minimums[] = {row.H, row.E, m};
            for (int lowered = 0; lowered < 3; ++lowered) {
                // A minimum of 0 or -1 asks for nothing, so there is no lower value that should
                // fail. 99211 skips all three rounds this way.
                if (minimums[lowered] < 1)
                    continue;
                int less[] = {row.H, row.E, m};
                // Only one of the three is lowered in each round, so a failure names the minimum
                // that is not enforced: 0 history, 1 exam, 2 decision. For 99203 the decision
                // drops from 3 to 2, which still meets its own minimum, but the nature of problem
                // falls to 3 and misses the 4 required.
                --less[lowered];
                const QString got = TEMCalculator(AtLeast(row, less[0], less[1], less[2]))
                                        .Preview().Code;
                if (got == code)
                    QFAIL(qPrintable(code + QStringLiteral(" met with one less of minimum %1")
                                              .arg(lowered)));
            }
            if (row.Minutes == 0)
                continue;
            TEMInputs timed;
            timed.VisitType = row.Type;
            timed.NewPatient = row.New;
            timed.Counseling = true;
            // The reference is bound to the field inside timed, so the assignment and the
            // decrement below change the inputs that each new calculator receives. Only one of the
            // two times is set, which also proves that the row is read from the right one.
            int &time = row.Staff ? timed.StaffTime : timed.PhysicianTime;
            // Minutes are turned into the index of a box with five-minute steps: 60 minutes for
            // 99205 is index 12. One step down is 55 minutes, which must no longer give that code.
            // The table's minutes therefore have to be multiples of 5.
            time = row.Minutes / 5;
            QVERIFY2(TEMCalculator(timed).Preview().Code == code, row.Code);
            --time;
            QVERIFY2(TEMCalculator(timed).Preview().Code != code, row.Code);
        }
    }

    void workingValues()
    {
        TEMCalculator calculator(Inputs({{Dx, 4}, {Data, 3}, {Risk, 2}}, 0));
        QCOMPARE(calculator.GetMedicalDecision(), 0);
        QCOMPARE(calculator.GetNatureOfProblem(), 1);
        // Dx and Risk agree on 2, so the decision is 2 although Data says 4; the odd value is
        // neither averaged in nor preferred. HPI 2, ROS 2 and the single Family tick give history
        // 3, so the tick need not be the Medical one that AtLeast uses.
        TEMCalculator agreed(Inputs({{Dx, 2}, {Data, 4}, {Risk, 2}, {HPI, 2}, {ROS, 2}}, Family));
        QCOMPARE(agreed.GetMedicalDecision(), 2);
        QCOMPARE(agreed.GetNatureOfProblem(), 3);
        QCOMPARE(agreed.GetHistorySummary(), 3);
    }

    void windowAgeAndMessages_data()
    {
        QTest::addColumn<qint64>("visit");
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("band");
        QTest::newRow("one year") << VisitA << 1 << "1 - 4 years";
        QTest::newRow("under one") << VisitA << 0 << "< 1 year";
        QTest::newRow("seventy") << VisitA << 70 << "> 64 years";
        QTest::newRow("from the code list") << qint64(0) << 40 << "";
    }
    void windowAgeAndMessages()
    {
        QFETCH(qint64, visit);
        QFETCH(int, age);
        QFETCH(QString, band);
        TEMForm form;
        form.VisitNumber = visit;
        form.PatientAge = age;
        // The visit number and age are read when the window is shown, so they have to be set
        // first. With visit 0, as from the code list, the age of 40 is ignored and no band is
        // chosen.
        form.FormShow();
        QCOMPARE(form.ComboBoxAge->currentText(), band);
        QCOMPARE(form.ComboBoxHPI->currentIndex(), -1);

        TMessageRecorder messages;
        form.ButtonPreviewClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Please select a visit type."));
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(form.EMCode.isEmpty());
        QVERIFY(form.LabelCPT->text().isEmpty());

        Choose99213(form);
        form.ButtonPreviewClick();
        QCOMPARE(form.LabelCPT->text(), QStringLiteral("99213"));
        QCOMPARE(form.EMCode, QStringLiteral("99213"));
        // A failed preventive check keeps the label and empties the code.
        form.ComboBoxVisitType->setCurrentIndex(TEMCalculator::VisitPreventive);
        form.ComboBoxAge->setCurrentIndex(0);
        form.ButtonPreviewClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Please select patient age."));
        QCOMPARE(form.LabelCPT->text(), QStringLiteral("99213"));
        QVERIFY(form.EMCode.isEmpty());
        // Showing again forgets everything.
        form.CheckBoxMedical->setChecked(true);
        form.FormShow();
        QVERIFY(!form.CheckBoxMedical->isChecked());
        QVERIFY(form.LabelCPT->text().isEmpty());
        QCOMPARE(form.PostResult, qint16(0));
    }

    void postingIntoTheVisit_data()
    {
        QTest::addColumn<QVariantMap>("visit");
        QTest::addColumn<bool>("met");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("already listed") << QVariantMap{{"CPT3", "99213"}} << true
                                        << QStringList{"", "", "99213", "", "", "", "", ""};
        // Slots 3 and 4 are both free and 5 is taken, so the code must go into the lowest free
        // slot, not after the last one used.
        QTest::newRow("first blank") << QVariantMap{{"CPT1", "A"}, {"CPT2", "B"}, {"CPT5", "E"}}
                                     << true
                                     << QStringList{"A", "B", "99213", "", "E", "", "", ""};
        QVariantMap full;
        QStringList fullSlots;
        for (int n = 1; n <= 8; ++n) {
            full.insert(QStringLiteral("CPT%1").arg(n), QStringLiteral("C%1").arg(n));
            fullSlots << QStringLiteral("C%1").arg(n);
        }
        QTest::newRow("all eight filled") << full << true << fullSlots;
        QTest::newRow("preview not met") << QVariantMap{{"CPT1", "A"}} << false
                                         << QStringList{"A", "", "", "", "", "", "", ""};
    }
    void postingIntoTheVisit()
    {
        QFETCH(QVariantMap, visit);
        QFETCH(bool, met);
        QFETCH(QStringList, expected);
        TEMRForm *form = OpenPlan(visit);
        QVERIFY(form);
        int shown = 0;
        QString given;
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.AnswerEvery([&](QDialog &dialog) {
            // The callback runs for each modal dialog, whatever its type, so one that is not the
            // calculator is answered with 0 and not counted. shown must then end at exactly 1.
            auto *em = qobject_cast<TEMForm *>(&dialog);
            if (!em)
                return 0;
            ++shown;
            given = QStringLiteral("%1 %2").arg(em->VisitNumber).arg(em->PatientCode);
            Choose99213(*em);
            if (!met) { // a new patient whose decision boxes do not agree
                // An established patient would still get a code here: 99211 asks only for a nature
                // of problem of 1, which a decision of 0 already gives. Marking the patient as new
                // leaves no such level. Dx stays at 2 and Data moves to 3, so no pair agrees and
                // posting has no code to hand over.
                em->CheckBoxNewPatient->setChecked(true);
                em->ComboBoxData->setCurrentIndex(3);
            }
            em->ButtonPreview->click();
            em->ButtonPost->click();
            return int(em->result());
        });
        form->PanelPlan->Button38->click();
        QCOMPARE(shown, 1);
        QCOMPARE(given, QStringLiteral("30000001 SMITH"));
        // Holds for every row, so neither a full visit nor an unmet preview may raise a message
        // box on this path.
        QCOMPARE(messages.Count(), 0);
        QStringList stored;
        for (int n = 1; n <= 8; ++n) {
            stored << Slot(*form, n);
            // The plan keeps its procedures in an array counted from 0 while the fields count from
            // 1, so CPT3 belongs to TableProcedure[2]. Both are compared because a post that
            // reached only one of them would leave the panel and the visit apart.
            QCOMPARE(form->PanelPlan->Plan.TableProcedure[size_t(n - 1)].Cpt, stored.last());
        }
        QCOMPARE(stored, expected);
    }

    // A level the billing codes lack is refused when it is posted, by its code, and the
    // visit keeps what it had.
    void postingACodeNotOnFileIsRefused()
    {
        m_fx.Clear(*m_fx.Form->Code);
        TEMRForm *form = OpenPlan({{"CPT1", "A"}});
        QVERIFY(form);
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.AnswerEvery([](QDialog &dialog) {
            auto *em = qobject_cast<TEMForm *>(&dialog);
            if (!em)
                return 0;
            Choose99213(*em);
            em->ButtonPreview->click();
            em->ButtonPost->click();
            return int(em->result());
        });
        form->PanelPlan->Button38->click();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY2(messages.Last().text.contains(QStringLiteral("99213")),
                 qPrintable(messages.Last().text));
        QVERIFY(messages.Last().text.contains(QStringLiteral("not on file")));
        // The refusal must leave the user on the plan. Slot 2, the first free one, is then checked
        // both in the visit and in the plan's memory, since that is where the code would have
        // gone.
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        QCOMPARE(Slot(*form, 1), QStringLiteral("A"));
        QCOMPARE(Slot(*form, 2), QString());
        QCOMPARE(form->PanelPlan->Plan.TableProcedure[1].Cpt, QString());
    }

    // A code typed into a plan grid keeps its first key whichever way its cell was reached:
    // clicked while it was already the current cell and typed into at once, clicked from
    // another cell, or stepped into with the arrow keys.
    void typedCodeKeepsItsFirstKey_data()
    {
        QTest::addColumn<bool>("procedures");
        QTest::addColumn<QString>("way");
        for (const bool procedures : {false, true})
            for (const char *way : {"current cell clicked", "other cell clicked", "arrow key"})
                QTest::addRow("%s, %s", procedures ? "procedure" : "diagnosis", way)
                    << procedures << QString::fromLatin1(way);
    }
    void typedCodeKeepsItsFirstKey()
    {
        QFETCH(bool, procedures);
        QFETCH(QString, way);
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "92014"}, {"CODE_TYPE", "CH"}, {"DESC", "Eye exam"}});
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "H4011"}, {"DESC", "Glaucoma"}});
        TEMRForm *form = OpenPlan({});
        QVERIFY(form);
        TPlanPanel &plan = *form->PanelPlan;
        // The diagnosis grid is used without a click, while the procedure grid has to be brought
        // up with its button. The visibility check below guards against clicks sent to a hidden
        // grid.
        if (procedures)
            QTest::mouseClick(plan.SpeedButtonPlanCPT, Qt::LeftButton);
        QTableWidget *grid = procedures ? plan.DBGridProcedure : plan.DBGridDiagnosis;
        QVERIFY(grid->isVisible());
        const auto click = [grid](int row, int column) {
            // An item view receives its mouse events on the viewport, and visualRect is given in
            // the viewport's coordinates, so the click goes there and not to the grid itself.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, column)).center());
        };
        const int code = 1; // the code column of both grids
        // Every way starts with a click on row 0. The two click ways come back to that row, while
        // the arrow key steps down to row 1, so the typed code is expected in the second slot,
        // CPT2 or DIAG2.
        const int target = way == u"arrow key" ? 1 : 0;
        click(0, code);
        const auto key = [grid](Qt::Key key) { KeyIntoGrid(grid, key); };
        if (way == u"current cell clicked") {
            // The cell stays current with its editor closed, as after a code taken with
            // Enter; the user clicks it and types straight away.
            key(Qt::Key_Escape);
            QCOMPARE(GridTarget(grid), grid);
            click(0, code);
        } else if (way == u"other cell clicked") {
            key(Qt::Key_Escape);
            click(1, code);
            click(0, code);
        } else {
            key(Qt::Key_Escape);
            key(Qt::Key_Down);
        }
        const QString typed = procedures ? QStringLiteral("92014") : QStringLiteral("H4011");
        TypeIntoGrid(grid, typed);
        // Tab leaves the cell and commits the editor's text. The code is then followed through
        // three places: the grid item, the plan's memory and, after OK, the stored visit.
        key(Qt::Key_Tab);
        QCOMPARE(grid->item(target, code)->text(), typed);
        QCOMPARE(procedures ? plan.Plan.TableProcedure[size_t(target)].Cpt
                            : plan.Plan.TableDiagnosis[size_t(target)].Code,
                 typed);
        TMessageRecorder messages;
        QTest::mouseClick(plan.ButtonPlanOK, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList{});
        const QString field = (procedures ? QStringLiteral("CPT%1") : QStringLiteral("DIAG%1"))
                                  .arg(target + 1);
        QCOMPARE(m_fx.Visit(VisitA).value(field).toString().trimmed(), typed);
    }

    // A code typed into the grid but not yet saved keeps its slot; an aged visit takes
    // nothing.
    void postingKeepsTheGridAndSparesALockedVisit_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("typed first") << false << QStringList{"C1", "99213"};
        QTest::newRow("aged visit") << true << QStringList{"", ""};
    }
    void postingKeepsTheGridAndSparesALockedVisit()
    {
        QFETCH(bool, locked);
        QFETCH(QStringList, stored);
        TEMRForm *form = OpenPlan({});
        QVERIFY(form);
        TMessageRecorder messages;
        if (locked) {
            // The visit is made three days old and its table becomes read-only, which the next
            // check confirms, so an untouched row afterwards really shows that the lock held.
            LockAgedVisit(form, m_fx.Now.addDays(-3));
            QVERIFY(form->TableVisit->ReadOnly());
        } else {
            form->PanelPlan->SpeedButtonPlanCPTClick();
            // Puts the code into the grid without saving the visit, so CPT1 is still empty in the
            // database. The posted level has to respect the typed entry and land in slot 2.
            form->PanelPlan->DBGridProcedure->item(0, 1)->setText(QStringLiteral("C1"));
        }
        TDialogRecorder dialogs;
        dialogs.AnswerEvery([](QDialog &dialog) {
            auto *em = qobject_cast<TEMForm *>(&dialog);
            if (!em)
                return 0;
            Choose99213(*em);
            em->ButtonPreviewClick();
            em->ButtonPostClick();
            return int(em->result());
        });
        form->PanelPlan->Button38->click();
        // The row is read back from the database below, so the pending edit has to be posted
        // first. The locked table is read-only and has no edit to post.
        if (!locked)
            form->TableVisit->Post();
        const QVariantMap row = m_fx.Visit(VisitA);
        QCOMPARE((QStringList{row.value("CPT1").toString().trimmed(),
                              row.value("CPT2").toString().trimmed()}),
                 stored);
        QCOMPARE(form->PanelPlan->Plan.TableProcedure[0].Cpt, stored.first());
    }

    void codeListSearchesThePostedCode()
    {
        TCodeList *list = nullptr;
        CreateLocalisedForm(list);
        list->show();
        TDialogRecorder dialogs;
        int age = 0;
        dialogs.Answer([&age](QDialog &dialog) {
            // The cast is to a reference, so a dialog of another type throws std::bad_cast where a
            // pointer cast would give null. The age index is noted before any box is set and must
            // be -1, as the code list has no patient to take an age from.
            auto &em = dynamic_cast<TEMForm &>(dialog);
            age = em.ComboBoxAge->currentIndex();
            Choose99213(em);
            em.ButtonPreviewClick();
            em.ButtonPostClick();
            return int(QDialog::Accepted);
        });
        list->BitBtnEMClick();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(age, -1);
        QCOMPARE(list->EditSearch->text(), QStringLiteral("99213"));
        // Cancelled: the search stays.
        dialogs.Answer(0);
        list->EditSearch->setText(QStringLiteral("X"));
        list->BitBtnEMClick();
        QCOMPARE(list->EditSearch->text(), QStringLiteral("X"));
        list->close();
        delete list;
    }
};


// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TstEMForm)
#include "tst_emform.moc"
