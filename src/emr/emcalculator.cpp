/*
 * Turns the item indexes chosen in the E/M window into a visit code. Preview is the entry: it
 * picks a table by visit type, and Level walks that table from the highest code down, by time when
 * counselling is ticked and the type has a time ladder, otherwise by the grades for history, exam,
 * decision and problem. Preventive visits use no table; they pass a series of checks and get a
 * code built from the age band. The calculator only reads its copy of the inputs, so calls can
 * come in any order. PostEMCodeIntoVisit stands apart and writes a chosen code into a visit row.
 */
#include "emr/emcalculator.h"

#include "data/engine/table.h"

#include <algorithm>

// The levels as the practice's table has always listed them, highest first; the first row
// whose minimums are all met wins.

int TEMCalculator::GetHistorySummary() const
{
    // HPI 2 and ROS 3 give 4 with all three histories taken, 3 with one or two, and 2 with none.
    // An unselected HPI is -1, fails each test and ends at 0.
    const int taken = int(m_in.Medical) + int(m_in.Family) + int(m_in.Social);
    if (m_in.HPI >= 2 && m_in.ROS >= 3 && taken == 3)
        return 4;
    if (m_in.HPI >= 2 && m_in.ROS >= 2 && taken >= 1)
        return 3;
    if (m_in.HPI >= 1 && m_in.ROS >= 1)
        return 2;
    if (m_in.HPI >= 1)
        return 1;
    return 0;
}

int TEMCalculator::GetExamSummary() const
{
    // An unselected box (-1) becomes 0, so a minimum of -1 in a level row is met even then.
    return m_in.Exam >= 1 && m_in.Exam <= 4 ? m_in.Exam : 0;
}

// Two of the three decision boxes must stand at the same index: the highest such index,
// 0 when no two agree (or agree only on " ").
int TEMCalculator::CountingValue(int atLeastTwoAt) const
{
    const int boxes[] = {m_in.Dx, m_in.Data, m_in.Risk};
    int count = 0;
    for (const int box : boxes)
        count += box == atLeastTwoAt ? 1 : 0;
    return count >= 2 ? atLeastTwoAt : 0;
}

int TEMCalculator::GetMedicalDecision() const
{
    // Among three boxes only one index can occur twice, so at most one pass succeeds: 3, 3 and 4
    // give 3, while 2, 3 and 4 give 0. Stopping at 1 keeps two blank boxes from counting as a
    // decision.
    for (int index = 4; index >= 1; --index) {
        if (CountingValue(index) != 0)
            return index;
    }
    return 0;
}

int TEMCalculator::GetNatureOfProblem() const
{
    // Runs from 1 to 5 and follows the decision alone. A row's N of 4 therefore needs a decision
    // of 3, even where its M is lower, as in 99203.
    return GetMedicalDecision() + 1;
}

template <size_t N>
QString TEMCalculator::Level(const TLevel (&levels)[N], bool timeLadder) const
{
    // Time replaces the grades entirely here: when no row's minutes are reached the answer is
    // empty, with no second try by history and exam.
    if (timeLadder && m_in.Counseling) {
        // Index 5 stands for 25 minutes, which gives a new outpatient 99202 (20) and not 99203
        // (30). max turns an unselected box (-1) into 0 minutes instead of -5.
        const int physician = std::max(m_in.PhysicianTime, 0) * 5;
        const int staff = std::max(m_in.StaffTime, 0) * 5;
        for (const TLevel &level : levels) {
            if ((level.Staff ? staff : physician) >= level.Minutes)
                return QString::fromLatin1(level.Code);
        }
        return {};
    }
    const int h = GetHistorySummary();
    const int e = GetExamSummary();
    const int m = GetMedicalDecision();
    const int n = GetNatureOfProblem();
    // The first match wins, so each table must stay sorted from highest to lowest. History 3, exam
    // 3 and decision 3 (problem 4) fail 99205 and 99204 of the new outpatient table on history and
    // stop at 99203.
    for (const TLevel &level : levels) {
        if (h >= level.H && e >= level.E && m >= level.M && n >= level.N)
            return QString::fromLatin1(level.Code);
    }
    return {};
}

QString TEMCalculator::NewOutPatient() const
{
    static constexpr TLevel levels[] = {
        {"99205", 4, 4, 4, 4, 60}, {"99204", 4, 4, 3, 4, 45}, {"99203", 3, 3, 2, 4, 30},
        {"99202", 2, 2, 1, 3, 20}, {"99201", 1, 1, 1, 2, 10}};
    return Level(levels, true);
}

QString TEMCalculator::EstablishedOutPatient() const
{
    // The last row asks only for a problem of 1, which GetNatureOfProblem always reaches, so
    // without counselling this is never empty. With counselling 99211 needs 5 minutes of staff
    // time.
    static constexpr TLevel levels[] = {
        {"99215", 4, 4, 4, 4, 40}, {"99214", 3, 3, 3, 4, 25}, {"99213", 2, 2, 2, 3, 15},
        {"99212", 1, 1, 1, 2, 10}, {"99211", -1, -1, -1, 1, 5, true}};
    return Level(levels, true);
}

QString TEMCalculator::Emergency() const
{
    // These rows carry no minutes, hence the false below: on a time ladder their 0 would be met at
    // once and the first row would always win.
    static constexpr TLevel levels[] = {
        {"99285", 4, 4, 4, 5}, {"99284", 3, 3, 3, 5}, {"99283", 2, 2, 3, 4},
        {"99282", 2, 2, 2, 3}, {"99281", 1, 1, 1, 2}};
    return Level(levels, false);
}

QString TEMCalculator::Consultation() const
{
    static constexpr TLevel levels[] = {
        {"99245", 4, 4, 4, 4, 80}, {"99244", 4, 4, 3, 4, 60}, {"99243", 3, 3, 2, 4, 40},
        {"99242", 2, 2, 1, 3, 30}, {"99241", 1, 1, 1, 2, 15}};
    return Level(levels, true);
}

QString TEMCalculator::ConsultationInpatientInitial() const
{
    static constexpr TLevel levels[] = {
        {"99255", 4, 4, 4, 4, 110}, {"99254", 4, 4, 3, 4, 80}, {"99253", 3, 3, 2, 4, 55},
        {"99252", 2, 2, 1, 3, 40},  {"99251", 1, 1, 1, 2, 20}};
    return Level(levels, true);
}

QString TEMCalculator::ConsultationInpatientSubsequent() const
{
    // An N of -1 leaves the nature of the problem out of the choice.
    static constexpr TLevel levels[] = {
        {"99263", 3, 3, 4, -1, 30}, {"99262", 2, 2, 3, -1, 20}, {"99261", 1, 1, 1, -1, 10}};
    return Level(levels, true);
}

QString TEMCalculator::ConsultationConfirmatory() const
{
    static constexpr TLevel levels[] = {
        {"99275", 4, 4, 4, 4}, {"99274", 4, 4, 3, 4}, {"99273", 3, 3, 2, 4},
        {"99272", 2, 2, 1, 3}, {"99271", 1, 1, 1, 2}};
    return Level(levels, false);
}

QString TEMCalculator::HospitalInitial() const
{
    static constexpr TLevel levels[] = {
        {"99223", 4, 4, 4, 5, 70}, {"99222", 4, 4, 3, 4, 50}, {"99221", 3, 3, 1, 3, 30, true}};
    return Level(levels, true);
}

QString TEMCalculator::HospitalSubsequent() const
{
    static constexpr TLevel levels[] = {
        {"99233", 3, 3, 4, -1, 35}, {"99232", 2, 2, 3, -1, 25}, {"99231", 1, 1, 1, -1, 15, true}};
    return Level(levels, true);
}

QString TEMCalculator::HospitalObservation() const
{
    static constexpr TLevel levels[] = {
        {"99236", 4, 4, 4, 5}, {"99235", 4, 4, 3, 4}, {"99234", 3, 3, 1, 3}};
    return Level(levels, false);
}

QString TEMCalculator::NursingFacilityInitial() const
{
    static constexpr TLevel levels[] = {
        {"99303", 4, 4, 3, -1, 50}, {"99302", 3, 4, 3, -1, 40}, {"99301", 3, 4, 1, -1, 30}};
    return Level(levels, true);
}

QString TEMCalculator::NursingFacilitySubsequent() const
{
    static constexpr TLevel levels[] = {
        {"99313", 3, 3, 3, -1, 35}, {"99312", 2, 2, 3, -1, 25}, {"99311", 1, 1, 1, -1, 15}};
    return Level(levels, true);
}

QString TEMCalculator::Home() const
{
    static constexpr TLevel levels[] = {{"99350", 4, 4, 3, 4, 60}};
    return Level(levels, true);
}

TEMOutcome TEMCalculator::Preview() const
{
    const auto error = [](const char *message) {
        return TEMOutcome{QString(), QString::fromLatin1(message), true};
    };
    // The checks run in this order and the first failure is the one reported. Age 0 (blank) and -1
    // (no selection) both fail the first.
    if (m_in.VisitType == VisitPreventive) {
        if (m_in.Age <= 0)
            return error("Please select patient age.");
        if (!m_in.Medical && !m_in.Family && !m_in.Social)
            return error("Patient history not taken.");
        // Adults from 18 to 64 need no guidance.
        if (!m_in.Guidance && m_in.Age != 5 && m_in.Age != 6)
            return error("No anticipatory guidance provided.");
        if (m_in.ROS != 3)
            return error("Incomplete review of systems.");
        if (m_in.Exam != 4)
            return error("Incomplete physical exam.");
        // The age band is the last digit: band 5 gives 99385 for a new patient and 99395 for an
        // established one.
        const QString code = (m_in.NewPatient ? QStringLiteral("9938") : QStringLiteral("9939"))
                             + QString::number(m_in.Age);
        return {code, code, false};
    }
    QString code;
    switch (m_in.VisitType) {
    case VisitOutpatient:
        code = m_in.NewPatient ? NewOutPatient() : EstablishedOutPatient();
        break;
    case VisitEmergency: code = Emergency(); break;
    case VisitConsultation: code = Consultation(); break;
    case VisitConsultationInpatientInitial: code = ConsultationInpatientInitial(); break;
    case VisitConsultationInpatientSubsequent: code = ConsultationInpatientSubsequent(); break;
    case VisitConsultationConfirmatory: code = ConsultationConfirmatory(); break;
    case VisitHospitalInitial: code = HospitalInitial(); break;
    case VisitHospitalSubsequent: code = HospitalSubsequent(); break;
    case VisitHospitalObservation: code = HospitalObservation(); break;
    case VisitNursingFacilityInitial: code = NursingFacilityInitial(); break;
    case VisitNursingFacilitySubsequent: code = NursingFacilitySubsequent(); break;
    case VisitHome: code = Home(); break;
    // Reached for the blank item (0) and for no selection (-1).
    default:
        return error("Please select a visit type.");
    }
    // Not an error: the text goes to the code label instead of a message box.
    if (code.isEmpty())
        return {QString(), QStringLiteral("Minimum requirements have not been met."), false};
    return {code, code, false};
}

// Tested from the oldest band down, so each test needs only its lower bound: 65 gives 7, 64 gives
// 6, 18 gives 5. Age 0 gives 1, the band below one year, and not the blank item 0.
int TEMCalculator::AgeIndexFor(int patientAge)
{
    if (patientAge > 64)
        return 7;
    if (patientAge > 39)
        return 6;
    if (patientAge > 17)
        return 5;
    if (patientAge > 11)
        return 4;
    if (patientAge > 4)
        return 3;
    if (patientAge >= 1)
        return 2;
    return 1;
}

int PostEMCodeIntoVisit(TTable &visit, const QString &code)
{
    const QString posted = code.trimmed();
    if (posted.isEmpty())
        return 0;
    // The first blank slot is only remembered, and the write waits until all eight are read. A
    // code standing in CPT3 behind a blank CPT2 is thus still found and not entered twice.
    int blank = 0;
    for (int n = 1; n <= 8; ++n) {
        const QString slot = visit.FieldByName(QStringLiteral("CPT%1").arg(n)).AsString().trimmed();
        if (slot == posted)
            return 0;
        if (slot.isEmpty() && blank == 0)
            blank = n;
    }
    if (blank != 0)
        visit.FieldByName(QStringLiteral("CPT%1").arg(blank)).SetAsString(posted);
    return blank;
}
