// Fills a new practice of the size a busy practice reaches, for the benchmarks of the
// windows and rules that users wait on. The tables come from the program's own start-up
// (its schema writer, with every tag); the rows go in through the engine's insert path,
// one transaction per batch. Stored totals are computed from the generated lines, so the
// balance rules find nothing to correct; a check afterwards proves it.

#include "practicegenerator.h"

#include "practicebench.h"

#include "billing/ledgerrules.h"
#include "data/accessrights.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/patientbalances.h"
#include "emr/vitalsrules.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

namespace {

// The practice at scale 1.
constexpr int FullProviders = 20;
// Held as doubles because TCounts::At multiplies them by the scale before rounding. The number of
// providers is an int beside them because it is not scaled: a small practice still has all 20.
constexpr double FullInsuranceCompanies = 300;
constexpr double FullBillingCodes = 2000;
constexpr double FullPatients = 100000;
// Used only as a ratio to the patients, 45000 / 100000 = 0.45 families each, which gives a mean
// family of about 2.2 people at every scale.
constexpr double FullFamilies = 45000;
// Also only a ratio: 250000 / 100000 gives the 2.5 bills that PlanBills draws around for a
// patient. The real number of bills is whatever those draws add up to, counted by PlanTotals.
constexpr double FullBills = 250000;
constexpr double FullAppointments = 250000;
constexpr double FullVisits = 150000;
constexpr double FullReminders = 100000;
// Years of lab results and orders; the newest of them still to review or to order.
constexpr double FullLabs = 120000;
// The patient the benchmark opens on: the head of the first family, with this many bills
// of two charges and two payments each.
constexpr int BenchPatientBills = 100;

// Each data set numbers its visits in a block of its own, from its station number.
constexpr qint64 VisitBlockSize = 10000000;

// The practice's history runs between these two days. LastDay plays the part of today: PlanBills
// measures a bill's age from it, payments are never dated past it, and only appointments and
// reminders are drawn beyond it.
const QDate FirstDay(2016, 1, 1);
const QDate LastDay(2025, 12, 31);
const int DaySpan = int(FirstDay.daysTo(LastDay));

// The hhmm the tables store (900 for 9:00) of a time given as minutes after midnight.
int StoredTime(int minutes)
{
    // The hours are moved up two decimal places and the minutes added, so 555 minutes becomes 9 *
    // 100 + 15 = 915. The result cannot be added to as a time; do the arithmetic in minutes and
    // convert last.
    return minutes / 60 * 100 + minutes % 60;
}

// ---------------------------------------------------------------------------
// Random choices

class TRandom
{
public:
    // The same seed gives the same sequence, so a practice can be made again. Each planner or
    // writer builds its own TRandom from the seed and a constant of its own, which keeps an extra
    // draw in one table from shifting the rows of another.
    explicit TRandom(quint64 seed) : m_engine(seed) {}

    quint64 Next() { return m_engine(); }
    // Both ends are included, and high must not be below low: with high equal to low - 1 the
    // divisor would be 0. Between(5, 5) returns 5 but still uses up one number of the sequence.
    int Between(int low, int high) { return low + int(m_engine() % quint64(high - low + 1)); }
    // Takes the top 53 bits, as many as a double holds exactly, and multiplies by 2 to the power
    // -53. The result runs from 0 up to but not including 1, so Chance(0) is never true and
    // Chance(1) always is.
    double Unit() { return double(m_engine() >> 11) * (1.0 / 9007199254740992.0); }
    bool Chance(double p) { return Unit() < p; }
    // Taking the array by reference lets the compiler deduce its length, so a list can grow
    // without a count to keep in step. A changed length does alter what a given seed picks.
    template <typename T, size_t N> const T &Pick(const T (&list)[N])
    {
        return list[m_engine() % N];
    }
    // Knuth's method; the means here are small.
    int Poisson(double mean)
    {
        // Uniform draws are multiplied together until the product is no longer above exp(-mean);
        // the count of extra draws is the result. With mean 1.5 the limit is 0.223, and draws of
        // 0.8, 0.5 and 0.4 give products 0.8, 0.4 and 0.16, so the result is 2. A mean of 0 has
        // the limit 1 and returns 0 after one draw.
        const double limit = std::exp(-mean);
        int k = 0;
        double p = Unit();
        while (p > limit) {
            ++k;
            p *= Unit();
        }
        return k;
    }
    QDate Day(const QDate &from, const QDate &to)
    {
        return from.addDays(Between(0, int(from.daysTo(to))));
    }

private:
    // The standard fixes this engine's output for a seed, but not how the library's distributions
    // turn it into values. The helpers above therefore work on the raw 64-bit numbers themselves.
    std::mt19937_64 m_engine;
};

// Each patient's history comes from a generator of its own, so the totals computed before
// the patients are written and the lines written afterwards are the same.
quint64 PatientSeed(quint64 seed, int patient)
{
    // The arithmetic is unsigned and wraps at 64 bits by design. Because the patient's multiplier
    // is odd, two patients of one practice can never get the same seed. The patient is given by
    // its index in the generator's list, not by its code.
    return seed * 0x9E3779B97F4A7C15ull + quint64(patient) * 0xBF58476D1CE4E5B9ull + 1;
}

// A weight counts only against the sum of the list, which Surname adds up itself, so entries can
// be added without changing another number. Their order does not alter how likely a name is, but
// it does alter which name a given draw lands on.
struct TWeighted
{
    const char *Name;
    int Weight;
};

// Common surnames with their frequency per hundred thousand people; the rest of the
// practice gets names built from syllables, most of which occur once or twice.
const TWeighted CommonSurnames[] = {
    {"SMITH", 828},    {"JOHNSON", 655},  {"WILLIAMS", 550}, {"BROWN", 487},
    {"JONES", 437},    {"GARCIA", 346},   {"MILLER", 322},   {"DAVIS", 319},
    {"RODRIGUEZ", 284}, {"MARTINEZ", 276}, {"HERNANDEZ", 272}, {"LOPEZ", 234},
    {"GONZALEZ", 232}, {"WILSON", 227},   {"ANDERSON", 224}, {"THOMAS", 219},
    {"TAYLOR", 214},   {"MOORE", 203},    {"JACKSON", 202},  {"MARTIN", 197},
    {"LEE", 194},      {"PEREZ", 181},    {"THOMPSON", 178}, {"WHITE", 178},
    {"HARRIS", 168},   {"SANCHEZ", 167},  {"CLARK", 155},    {"RAMIREZ", 153},
    {"LEWIS", 149},    {"ROBINSON", 148}, {"WALKER", 141},   {"YOUNG", 135},
    {"ALLEN", 134},    {"KING", 130},     {"WRIGHT", 128},   {"SCOTT", 121},
    {"TORRES", 119},   {"NGUYEN", 118},   {"HILL", 117},     {"FLORES", 117},
    {"GREEN", 115},    {"ADAMS", 114},    {"NELSON", 113},   {"BAKER", 112},
    {"HALL", 110},     {"RIVERA", 107},   {"CAMPBELL", 106}, {"MITCHELL", 105},
    {"CARTER", 104},   {"ROBERTS", 103},  {"GOMEZ", 101},    {"PHILLIPS", 100},
    {"EVANS", 99},     {"TURNER", 98},    {"DIAZ", 97},      {"PARKER", 96},
    {"CRUZ", 95},      {"EDWARDS", 94},   {"COLLINS", 93},   {"REYES", 92},
    {"STEWART", 91},   {"MORRIS", 90},    {"MORALES", 89},   {"MURPHY", 88},
    {"COOK", 87},      {"ROGERS", 86},    {"GUTIERREZ", 85}, {"ORTIZ", 84},
    {"MORGAN", 83},    {"COOPER", 82},    {"PETERSON", 81},  {"BAILEY", 80},
    {"REED", 79},      {"KELLY", 78},     {"HOWARD", 77},    {"RAMOS", 76},
    {"KIM", 75},       {"COX", 74},       {"WARD", 73},      {"RICHARDSON", 72},
    {"WATSON", 71},    {"BROOKS", 70},    {"CHAVEZ", 69},    {"WOOD", 68},
    {"JAMES", 67},     {"BENNETT", 66},   {"GRAY", 65},      {"MENDOZA", 64},
    {"RUIZ", 63},      {"HUGHES", 62},    {"PRICE", 61},     {"ALVAREZ", 60},
    {"CASTILLO", 59},  {"SANDERS", 58},   {"PATEL", 57},     {"MYERS", 56},
    {"LONG", 55},      {"ROSS", 54},      {"FOSTER", 53},    {"JIMENEZ", 52},
    {"O'BRIEN", 40},   {"VAN DYKE", 20},  {"MCDONALD", 45},  {"ST. JOHN", 15},
};
// One entry each of the heads, middles and tails is joined to make a surname. The 36 heads, 10
// different middles and 30 tails allow up to 10,800 spellings.
const char *const SurnameHeads[] = {
    "AB", "BAL", "CAR", "DEL", "ELL", "FAR", "GAL", "HAR", "IV", "JAN", "KEL", "LAR", "MAL",
    "NOR", "OST", "PEL", "QUIN", "RAD", "SAL", "TOR", "ULL", "VAL", "WEST", "YAR", "ZEL",
    "BRAN", "CROM", "DUN", "FEN", "GRIM", "HOLL", "KRAM", "LIND", "MORR", "PRES", "STRO"};
// The empty middle is listed twice on purpose of weight: 2 built names in 11 join head and tail
// directly, as BAL and BERG give BALBERG.
const char *const SurnameMiddles[] = {"", "", "A", "E", "I", "O", "EN", "ER", "IN", "AR", "OL"};
const char *const SurnameTails[] = {
    "BERG", "STEIN", "WORTH", "FORD", "TON", "SON", "MAN", "DALE", "WICK", "LEY", "HURST",
    "VILLE", "FIELD", "MORE", "BURY", "SKI", "OV", "ESCU", "ELLI", "AKIS", "OWSKI", "SEN",
    "GAARD", "HAUS", "RIDGE", "COTT", "LOCK", "WELL", "HAM", "ISH"};
const char *const MaleNames[] = {
    "JAMES", "ROBERT", "JOHN", "MICHAEL", "DAVID", "WILLIAM", "RICHARD", "JOSEPH", "THOMAS",
    "CHARLES", "CHRISTOPHER", "DANIEL", "MATTHEW", "ANTHONY", "MARK", "DONALD", "STEVEN",
    "PAUL", "ANDREW", "JOSHUA", "KENNETH", "KEVIN", "BRIAN", "GEORGE", "TIMOTHY", "RONALD",
    "JASON", "EDWARD", "JEFFREY", "RYAN", "JACOB", "GARY", "NICHOLAS", "ERIC", "JONATHAN",
    "LUIS", "CARLOS", "JOSE", "NOAH", "LIAM", "ETHAN", "MASON", "LUCAS", "OWEN"};
const char *const FemaleNames[] = {
    "MARY", "PATRICIA", "JENNIFER", "LINDA", "ELIZABETH", "BARBARA", "SUSAN", "JESSICA",
    "SARAH", "KAREN", "LISA", "NANCY", "BETTY", "MARGARET", "SANDRA", "ASHLEY", "KIMBERLY",
    "EMILY", "DONNA", "MICHELLE", "CAROL", "AMANDA", "DOROTHY", "MELISSA", "DEBORAH",
    "STEPHANIE", "REBECCA", "SHARON", "LAURA", "CYNTHIA", "MARIA", "ANA", "SOFIA", "EMMA",
    "OLIVIA", "AVA", "MIA", "CHLOE", "GRACE", "ZOE"};
const char *const Streets[] = {"OAK", "MAPLE", "CEDAR", "PINE", "ELM", "LAKE", "HILL",
                               "PARK", "MAIN", "CHURCH", "WALNUT", "SUNSET", "RIVER",
                               "WASHINGTON", "LINCOLN", "MEADOW", "FOREST", "SPRING"};
const char *const StreetKinds[] = {"ST", "AVE", "RD", "BLVD", "LN", "DR", "CT", "WAY"};
struct TTown
{
    const char *City;
    const char *State;
    // Kept as a number, so a leading zero is lost here: 6010 stands for 06010. Each writer pads it
    // back to five digits when it stores the ZIP.
    int Zip;
};
const TTown Towns[] = {
    {"SPRINGFIELD", "IL", 62701}, {"RIVERSIDE", "CA", 92501}, {"FRANKLIN", "TN", 37064},
    {"GREENVILLE", "SC", 29601},  {"BRISTOL", "CT", 6010},    {"CLINTON", "IA", 52732},
    {"FAIRVIEW", "TX", 75069},    {"SALEM", "OR", 97301},     {"MADISON", "WI", 53703},
    {"GEORGETOWN", "KY", 40324},  {"ARLINGTON", "VA", 22201}, {"ASHLAND", "OH", 44805},
    {"DOVER", "DE", 19901},       {"OXFORD", "MS", 38655},    {"AUBURN", "AL", 36830},
    {"MILTON", "MA", 2186}};
const char *const Carriers[] = {"BLUE SHIELD", "MEDICARE", "MEDICAID", "AETNA", "CIGNA",
                                "UNITED HEALTH", "HUMANA", "KAISER", "TRICARE", "ANTHEM",
                                "GUARDIAN", "METLIFE", "PRINCIPAL", "HEALTH NET", "AMERIGROUP"};
const char *const Procedures[] = {"OFFICE VISIT", "EXAM", "LAB PANEL", "X-RAY", "INJECTION",
                                  "CONSULT", "PHYSICAL", "EKG", "FOLLOW UP", "THERAPY",
                                  "VACCINE", "SCREENING", "CULTURE", "ULTRASOUND"};
const char *const VisitTypes[] = {"NEW", "EST", "PHYS", "SICK", "FU"};

// The evaluation-and-management codes the E/M window posts for the visits of an office
// practice, with their fees. The office visits come first: they are the codes billed most.
struct TVisitCode
{
    // Stored both as the billing code and as its CPT code.
    const char *Code;
    const char *Desc;
    // Whole dollars; PlanCodes multiplies by 100 to get cents.
    int FeeDollars;
};
// PlanCodes copies these rows in this order to follow the two payment codes, so the first one has
// index 2 in m_codes. Every code here lies from 99200 to 99399, the range PlanCodes leaves out
// when it makes up procedure codes. A row outside that range could meet a made-up code of the same
// number.
const TVisitCode VisitCodes[] = {
    {"99201", "NEW PATIENT OFFICE VISIT, LEVEL 1", 48},
    {"99202", "NEW PATIENT OFFICE VISIT, LEVEL 2", 82},
    {"99203", "NEW PATIENT OFFICE VISIT, LEVEL 3", 118},
    {"99204", "NEW PATIENT OFFICE VISIT, LEVEL 4", 178},
    {"99205", "NEW PATIENT OFFICE VISIT, LEVEL 5", 225},
    {"99211", "ESTABLISHED OFFICE VISIT, LEVEL 1", 25},
    {"99212", "ESTABLISHED OFFICE VISIT, LEVEL 2", 48},
    {"99213", "ESTABLISHED OFFICE VISIT, LEVEL 3", 80},
    {"99214", "ESTABLISHED OFFICE VISIT, LEVEL 4", 118},
    {"99215", "ESTABLISHED OFFICE VISIT, LEVEL 5", 160},
    {"99241", "OFFICE CONSULTATION, LEVEL 1", 55},
    {"99242", "OFFICE CONSULTATION, LEVEL 2", 100},
    {"99243", "OFFICE CONSULTATION, LEVEL 3", 135},
    {"99244", "OFFICE CONSULTATION, LEVEL 4", 200},
    {"99245", "OFFICE CONSULTATION, LEVEL 5", 245},
    {"99381", "PREVENTIVE VISIT, NEW, UNDER 1 YEAR", 130},
    {"99382", "PREVENTIVE VISIT, NEW, 1-4 YEARS", 135},
    {"99383", "PREVENTIVE VISIT, NEW, 5-11 YEARS", 135},
    {"99384", "PREVENTIVE VISIT, NEW, 12-17 YEARS", 150},
    {"99385", "PREVENTIVE VISIT, NEW, 18-39 YEARS", 145},
    {"99386", "PREVENTIVE VISIT, NEW, 40-64 YEARS", 170},
    {"99387", "PREVENTIVE VISIT, NEW, 65 AND OVER", 185},
    {"99391", "PREVENTIVE VISIT, EST, UNDER 1 YEAR", 115},
    {"99392", "PREVENTIVE VISIT, EST, 1-4 YEARS", 125},
    {"99393", "PREVENTIVE VISIT, EST, 5-11 YEARS", 125},
    {"99394", "PREVENTIVE VISIT, EST, 12-17 YEARS", 135},
    {"99395", "PREVENTIVE VISIT, EST, 18-39 YEARS", 135},
    {"99396", "PREVENTIVE VISIT, EST, 40-64 YEARS", 150},
    {"99397", "PREVENTIVE VISIT, EST, 65 AND OVER", 160},
};
// Must match the number of office visit rows that open VisitCodes: PickChargeCode draws its
// frequent codes from indexes 2 to 11 of m_codes by this count alone.
constexpr int OfficeVisitCodes = 10;

// Typical size by age, boys and girls apart, read between the points: a patient keeps its
// place against it from visit to visit, so a child grows along a curve and an adult's
// weight only wanders.
struct TGrowthPoint
{
    // The ages must rise from row to row, because TypicalSize takes the first row older than the
    // patient and reads between it and the row before.
    double Months;
    double KgBoy, KgGirl;
    double CmBoy, CmGirl;
};
const TGrowthPoint TypicalGrowth[] = {
    {0, 3.5, 3.4, 50.0, 49.3},      {3, 6.1, 5.6, 61.0, 59.5},
    {6, 7.9, 7.3, 67.0, 65.5},      {12, 10.3, 9.6, 75.5, 74.0},
    {18, 11.7, 11.0, 82.0, 80.5},   {24, 12.7, 12.1, 86.8, 85.3},
    {36, 14.3, 13.9, 95.0, 94.0},   {60, 18.4, 18.0, 109.0, 108.0},
    {96, 25.8, 25.8, 128.0, 127.8}, {120, 32.0, 33.0, 138.5, 138.0},
    {144, 40.5, 41.8, 149.0, 151.5}, {168, 51.0, 49.5, 164.0, 160.5},
    {192, 61.0, 54.0, 173.5, 162.5}, {216, 67.0, 56.0, 176.0, 163.0},
    {240, 70.5, 58.0, 177.0, 163.3}, {360, 86.0, 74.0, 177.0, 163.3},
};

struct TBodySize
{
    double Kg = 0;
    double Cm = 0;
};

// The typical size at an age in months, held at the last point past it.
TBodySize TypicalSize(double months, bool boy)
{
    // Picks the boy's or the girl's columns in one place, so the search and the interpolation
    // below need not know the sex.
    const auto size = [boy](const TGrowthPoint &point) {
        return boy ? TBodySize{point.KgBoy, point.CmBoy} : TBodySize{point.KgGirl, point.CmGirl};
    };
    // The comparison is strict, so an age that falls exactly on a point takes that point as the
    // lower one, and the interpolation starts at 0 there.
    const TGrowthPoint *after = std::find_if(
        std::begin(TypicalGrowth), std::end(TypicalGrowth),
        [months](const TGrowthPoint &point) { return point.Months > months; });
    // The table starts at 0 months, so this is reached only for a negative age. It also keeps the
    // code below from stepping back to a row before the first.
    if (after == std::begin(TypicalGrowth))
        return size(*after);
    if (after == std::end(TypicalGrowth))
        return size(*(after - 1));
    const TGrowthPoint &before = *(after - 1);
    // A share from 0 up to 1 of the way between the two points. A boy of 30 months lies halfway
    // between 24 and 36, so he gets (12.7 + 14.3) / 2 = 13.5 kg and (86.8 + 95.0) / 2 = 90.9 cm.
    const double t = (months - before.Months) / (after->Months - before.Months);
    const TBodySize low = size(before);
    const TBodySize high = size(*after);
    return {low.Kg + t * (high.Kg - low.Kg), low.Cm + t * (high.Cm - low.Cm)};
}

// A number from -1 to 1 fixed for a patient and a purpose, drawn without a generator of
// its own so every visit of the patient finds it again cheaply.
double PatientSpread(quint64 seed, int patient, quint64 purpose)
{
    // The three inputs are folded into one number, and the shifts and multiplications below spread
    // each bit over the whole word, so neighbouring patients get unrelated values. Callers pass a
    // different purpose for each trait; two traits sharing one would move together.
    quint64 z = seed ^ (quint64(patient) * 0x9E3779B97F4A7C15ull) ^ purpose;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits are scaled to run from 0 up to 2 and then moved down by 1, so -1 can occur
    // and exactly 1 cannot.
    return double(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// ---------------------------------------------------------------------------
// The plan of the practice

struct TCounts
{
    int Providers = 0;
    int Insurers = 0;
    // Counts the two payment codes and the made-up procedures but not the visit codes. At scale 1
    // that is 2 + 1998 = 2000, and the 29 visit codes bring m_codes to 2029 rows.
    int Codes = 0;
    int Patients = 0;
    // A target for the mean family size only. PlanFamilies goes on until it has enough patients,
    // so the families it makes may be a few more or fewer.
    int Families = 0;
    // The same at every scale, so a small practice has fewer patients but each with a history of
    // the usual length.
    double BillsPerPatient = 0;
    int Appointments = 0;
    int Visits = 0;
    int Reminders = 0;
    int Labs = 0;

    static TCounts At(double scale)
    {
        // Rounds to the nearest whole number and then applies a floor, so that a tiny scale still
        // leaves something to choose from. At scale 0.01 the insurance companies come to 3 and are
        // raised to 10, while the patients come to 1000 and stay.
        const auto scaled = [scale](double full, int least) {
            return std::max(least, int(std::llround(full * scale)));
        };
        TCounts counts;
        counts.Providers = FullProviders;
        counts.Insurers = scaled(FullInsuranceCompanies, 10);
        counts.Codes = scaled(FullBillingCodes, 40);
        counts.Patients = scaled(FullPatients, 50);
        // Worked out from the patients after their floor was applied, not from the scale. At scale
        // 0.0001 the patients are raised from 10 to 50, and the families follow with 22.5 rounded
        // to 23.
        counts.Families =
            std::max(1, int(std::llround(counts.Patients * FullFamilies / FullPatients)));
        counts.BillsPerPatient = FullBills / FullPatients;
        counts.Appointments = scaled(FullAppointments, 10);
        counts.Visits = scaled(FullVisits, 10);
        counts.Reminders = scaled(FullReminders, 10);
        counts.Labs = scaled(FullLabs, 100);
        return counts;
    }
};

// A billing code as planned in memory. Other plans refer to it by its index in m_codes, so the
// list must keep its order once PlanCodes has filled it.
struct TCode
{
    QString Code;
    QString Type; // CH, PP or IP
    QString Desc;
    QString Cpt;
    TMoney Fee;
    QString GL;        // the revenue account; empty posts to the practice's income account
    bool Inventory = false;
    TMoney StdCost, AvgCost; // of an inventory code
};

// TPatient::Insurances holds indexes into the list of these, which WriteInsurers fills as it
// writes. The companies must therefore be written before the patients and the bills that look them
// up.
struct TInsurance
{
    QString Code;
    QString Company;
};

// One planned patient. Its index in m_patients identifies it throughout the generator, and its
// code is that index plus one in six digits, so index 0 is 000001. The totals stay at their
// defaults until PlanTotals has run.
struct TPatient
{
    QString Code;
    // S is a patient who heads the family, P one whose family is headed by another patient, and G
    // one whose family is headed by a guarantor contact. Client then holds the code of that head,
    // which for S is the patient's own.
    QString ClientType; // S, P or G
    QString Client;
    QString Last;
    QString First;
    QString Middle;
    QString Sex;
    QDate Birth;
    int Family = 0;
    int Provider = 0;
    // Indexes into m_insurers, with -1 for an empty slot. Slots are filled from the first on, so
    // readers stop at the first negative one.
    int Insurances[3] = {-1, -1, -1};
    // To the insured, as the insurance window stores it: "M" self, "S" spouse, "P" child.
    QString Relation;
    // Totals of its own lines.
    TMoney Charges;
    // A sum of stored amounts, so it is zero or negative, and charges plus payments gives the
    // balance.
    TMoney Payments;
    // This and LastDate come from charges alone; a later payment does not move them. Both stay
    // invalid for a patient without bills.
    QDate FirstDate;
    QDate LastDate;
    QDate LastPaymentDate;
    TMoney LastPayment;
    // Tells whether the last payment fields below the charges were ever set, so that WritePatients
    // leaves the columns empty for someone who never paid.
    bool Paid = false;
};

// The people who share a head, an address, a surname and insurance. Whichever record is the head,
// contact or patient, carries the family's totals when it is written.
struct TFamily
{
    bool GuarantorHead = false; // else the first member is the head
    QString HeadCode;           // the patient or the guarantor contact
    QString Last;
    QString Address;
    int Town = 0;
    QString Phone;
    QString HeadFirst;
    QString HeadMiddle;
    QDate HeadBirth;
    // Members stand next to each other in m_patients, from this index on. When a patient is the
    // head, it is the one at this index, and LineName relies on that.
    int FirstMember = 0;
    int Members = 0;
    TMoney Fees;
    // Negative or zero, like a patient's payments.
    TMoney Paid;
};

struct TLinePlan
{
    // An index into m_codes. Payments use the fixed indexes 0 for the patient's and 1 for the
    // insurer's.
    int Code = 0;
    QDate Date;
    TMoney Amount;   // as entered, positive
    TMoney Extended; // as stored: payments negative
    bool Payment = false;
};

struct TBillPlan
{
    QDate Date;
    int Provider = 0;
    // Charges come first, then payments in the order they were worked out. Their position becomes
    // the ITEM number of the ledger line.
    QList<TLinePlan> Lines;
};

// Plans the practice in memory, then writes it table by table. Codes, families and patients are
// kept, but bills are not: PlanBills makes a patient's bills anew each time it is asked, once for
// the totals and once for the rows. That keeps hundreds of thousands of bills and their lines out
// of memory, at the price that nothing PlanBills reads may change between the two passes.
class TGenerator
{
public:
    // The data module must be started already, since the database is taken from it and its tables
    // are opened by the writers. The batch is the number of rows after which a transaction is
    // committed; a value of 1 or less commits every row that leads a batch.
    TGenerator(TFileForm &files, quint64 seed, double scale, int batch, QTextStream &out)
        : m_db(*files.Database()), m_seed(seed), m_counts(TCounts::At(scale)),
          m_batch(batch), m_out(out)
    {}

    // The order matters. Bills take their amounts from the codes and their dates and providers
    // from the patients, so those are planned before the totals. The totals must be complete
    // before guarantors and patients are written, because their rows carry them, and insurers come
    // before patients and bills, which look up their codes and names.
    void Run()
    {
        const auto start = BenchClock::now();
        PlanCodes();
        PlanFamilies();
        PlanTotals();
        WritePracticeType();
        WriteEmployees();
        WriteInsurers();
        WriteCodes();
        WriteGuarantors();
        WritePatients();
        WriteBills();
        WriteAppointments();
        WriteVisits();
        WriteReminders();
        WriteLabs();
        // PostgreSQL plans its queries from gathered statistics, which a bulk load leaves behind.
        // Gathering them here, after the last commit, lets the timings start from estimates that
        // fit the filled tables.
        if (m_db.IsPostgres())
            for (int n : {PracticeTable::Patient, PracticeTable::Contact, PracticeTable::Invoice,
                          PracticeTable::Tran, PracticeTable::Appt, PracticeTable::Visit,
                          PracticeTable::Recall, PracticeTable::Code, PracticeTable::Employee,
                          PracticeTable::Labs})
                m_db.Driver().Execute(QStringLiteral("ANALYZE %1").arg(PracticeSql(n)));
        // Covers the planning as well as the writing, so the rate is lower than the writers' own.
        // The row count is the sum of what each finished writer added, plus the fee schedule rows
        // that WriteCodes counts separately.
        const double seconds = MsSince(start) / 1000;
        m_out << QStringLiteral("generated %1 rows in %2 s, %3 rows/s\n")
                     .arg(m_totalRows)
                     .arg(seconds, 0, 'f', 1)
                     .arg(seconds > 0 ? m_totalRows / seconds : 0, 0, 'f', 0);
        m_out.flush();
    }

private:
    // -----------------------------------------------------------------------
    // Writing through the engine, a transaction per batch. Rows written together
    // with another table's (a bill's lines before the bill) go into the batches
    // of that table's writer, their lead: one transaction at a time, committed
    // after a whole bill, so the write-ahead log is checkpointed as it goes
    // instead of growing with a transaction that never ends.

    class TWriter
    {
    public:
        // The expected count is used only in the progress messages and need not be exact. A lead
        // must outlive the writer that follows it, since only its address is kept; WriteBills
        // declares the bills first for this reason.
        TWriter(TGenerator &owner, int tag, const QString &label, qint64 expected,
                TWriter *lead = nullptr)
            : m_owner(owner), m_table(&owner.m_db), m_label(label), m_expected(expected),
              m_lead(lead), m_start(BenchClock::now()), m_lastReport(m_start)
        {
            m_table.SetTableName(TFileForm::PracticeTableName(tag));
            m_table.Open();
        }
        ~TWriter()
        {
            // A batch left open by an error is rolled back by its transaction.
        }

        // Looks a field up by name once and keeps it for the rows that follow, which spares a
        // search for each value of each row. The name is copied into the cache as the key, so a
        // caller may pass text it has just put together and that ends with the statement.
        TField operator[](const char *name)
        {
            auto it = m_fields.find(name);
            if (it == m_fields.end())
                it = m_fields.insert(name, m_table.FieldByName(QLatin1String(name)));
            return it.value();
        }
        TTable &Table() { return m_table; }

        // Opens the batch's transaction with its first row instead of in advance, so no empty
        // transaction is left waiting after a commit. For a writer with a lead the transaction
        // belongs to the lead: the first ledger line of a bill opens the one that the bill's own
        // Post may commit.
        void Append()
        {
            TWriter &batches = m_lead ? *m_lead : *this;
            if (!batches.m_transaction)
                batches.m_transaction.emplace(m_owner.m_db);
            m_table.Append();
        }

        void Post()
        {
            m_table.Post();
            ++m_rows;
            // A following writer adds to its lead's count but never commits. If the batch fills up
            // in the middle of a bill's lines, the commit waits until the bill row itself is
            // posted, so no committed state holds lines without their bill.
            if (m_lead) {
                ++m_lead->m_batchRows;
                Report(false);
                return;
            }
            // Tests for reaching or passing the batch size, because lines counted by a following
            // writer can carry the number past it between two posts of the lead. The transaction
            // is there because Append opened it; Post must not be called without Append.
            if (++m_batchRows >= m_owner.m_batch) {
                m_transaction->Commit();
                m_transaction.reset();
                m_batchRows = 0;
                Report(false);
            }
        }

        // Has to be called once after the last row: it commits the part-filled batch, which would
        // otherwise be undone when the writer is destroyed. There is no transaction to commit when
        // the last row happened to fill a batch, when no row was written, or when the batches
        // belong to a lead.
        void Finish()
        {
            if (m_transaction) {
                m_transaction->Commit();
                m_transaction.reset();
            }
            Report(true);
            m_owner.m_totalRows += m_rows;
        }

    private:
        void Report(bool done)
        {
            const auto now = BenchClock::now();
            // Progress is shown at most every two seconds, however often rows are posted. It goes
            // to the error stream, so the output stream gets only the final line of each table.
            if (!done && std::chrono::duration<double>(now - m_lastReport).count() < 2)
                return;
            m_lastReport = now;
            const double seconds = MsSince(m_start) / 1000;
            const QString rate = QString::number(seconds > 0 ? m_rows / seconds : 0, 'f', 0);
            if (done)
                m_owner.m_out << QStringLiteral("  %1: %2 rows in %3 s, %4 rows/s\n")
                                     .arg(m_label)
                                     .arg(m_rows)
                                     .arg(seconds, 0, 'f', 1)
                                     .arg(rate);
            else
                QTextStream(stderr) << QStringLiteral("  %1: %2 of about %3 rows, %4 rows/s")
                                           .arg(m_label)
                                           .arg(m_rows)
                                           .arg(m_expected)
                                           .arg(rate)
                                    << Qt::endl;
            m_owner.m_out.flush();
        }

        TGenerator &m_owner;
        TTable m_table;
        QString m_label;
        qint64 m_expected;
        TWriter *m_lead;
        qint64 m_rows = 0;
        qint64 m_batchRows = 0;
        // Declared after the table, so it is destroyed first and an open batch is rolled back
        // while the table still exists.
        std::optional<TTransaction> m_transaction;
        QHash<QByteArray, TField> m_fields;
        // Must stay declared before m_lastReport, which the constructor initialises from it;
        // members are initialised in the order of declaration.
        BenchClock::time_point m_start;
        BenchClock::time_point m_lastReport;
    };

    // -----------------------------------------------------------------------
    // Planning

    QString ProviderCode(int provider) const
    {
        // Turns a provider's index into the employee code that rows refer to: 0 gives DR01 and 19
        // gives DR20. WriteEmployees writes its rows under the same codes, so a reference always
        // finds its employee.
        return QStringLiteral("DR%1").arg(provider + 1, 2, 10, QLatin1Char('0'));
    }

    // Fills m_codes in a fixed layout: the patient payment at 0, the insurance payment at 1, then
    // the visit codes, then made-up procedures up to the planned number. PlanBills, PickChargeCode
    // and PickCommonProcedure depend on these positions, so a new kind of code must not be put in
    // among them without changing their indexes.
    void PlanCodes()
    {
        TRandom random(m_seed ^ 0xC0DE);
        TCode patientPayment;
        patientPayment.Code = patientPayment.Type = QStringLiteral("PP");
        patientPayment.Desc = QStringLiteral("PATIENT PAYMENT");
        m_codes << patientPayment;
        TCode insurancePayment;
        insurancePayment.Code = insurancePayment.Type = QStringLiteral("IP");
        insurancePayment.Desc = QStringLiteral("INSURANCE PAYMENT");
        m_codes << insurancePayment;
        for (const TVisitCode &visit : VisitCodes) {
            TCode code;
            code.Code = code.Cpt = QString::fromLatin1(visit.Code);
            code.Type = QStringLiteral("CH");
            code.Desc = QString::fromLatin1(visit.Desc);
            code.Fee = TMoney::FromCents(qint64(visit.FeeDollars) * 100);
            code.GL = QStringLiteral("Office Visits");
            m_codes << code;
        }
        m_firstProcedure = int(m_codes.size());
        // The loop ends by the number of codes made, not by i, because numbers in the visit codes'
        // range are skipped. The 2 stands for the payment codes, which count toward the planned
        // number.
        for (int i = 0; m_codes.size() - m_firstProcedure + 2 < m_counts.Codes; ++i) {
            TCode code;
            // Steps of 37 scatter the codes from 10000 to 99998: i = 1 gives 10037, and i = 2433
            // wraps round to 10022. Since 37 and 89999 share no factor, no number returns before i
            // reaches 89999, and from there the added A keeps the codes apart.
            code.Cpt = QString::number(10000 + (i * 37) % 89999);
            code.Code = code.Cpt + (i >= 89999 ? QStringLiteral("A") : QString());
            const int cpt = code.Cpt.toInt();
            if (cpt >= 99200 && cpt < 99400)
                continue; // the visit codes' range, written above

            code.Type = QStringLiteral("CH");
            code.Desc = QString::fromLatin1(random.Pick(Procedures)) + u' '
                        + QString::number(i + 1);
            // Fees from $15 to $400 in whole dollars and quarters.
            code.Fee = TMoney::FromCents(qint64(random.Between(60, 1600)) * 25);
            // Every tenth code is stock sold over the counter, costing 40 % of its fee (38 %
            // on average); the codes go to three revenue accounts and the income account.
            // None of this draws on the random numbers, so the rest of the practice stays
            // as it was generated before.
            code.Inventory = i % 10 == 3;
            if (code.Inventory) {
                // Whole cents, with the fraction dropped: a fee of $15.25 gives a standard cost of
                // 1525 * 40 / 100 = 610 cents and an average cost of 579.
                code.StdCost = TMoney::FromCents(code.Fee.Cents() * 40 / 100);
                code.AvgCost = TMoney::FromCents(code.Fee.Cents() * 38 / 100);
            }
            static const char *const Accounts[] = {"Office Visits", "Procedures", "Supplies", ""};
            // Stock always goes to the supplies account; the rest take the four entries in turn.
            // For i = 7 the entry is the empty one, so that code posts to the practice's income
            // account.
            code.GL = QLatin1String(code.Inventory ? "Supplies" : Accounts[i % 4]);
            m_codes << code;
        }
        // The procedures ordered and recalled most.
        m_commonCodes = std::min<int>(int(m_codes.size()) - m_firstProcedure, 12);
    }

    int PickChargeCode(TRandom &random) const
    {
        // Two thirds of the charges are office visits.
        if (random.Chance(0.66))
            return 2 + random.Between(0, OfficeVisitCodes - 1);
        // Runs over every code but the two payments: with 2029 codes the draw is 0 to 2026 and the
        // index 2 to 2028. The office visits are in that range too, so their share ends slightly
        // above the first branch's.
        return 2 + random.Between(0, int(m_codes.size()) - 3);
    }

    const TCode &PickCommonProcedure(TRandom &random) const
    {
        // Reminders and labs draw from the same few procedures, the first ones after the visit
        // codes. Even the smallest practice has 38 procedures, so there are always 12 to choose
        // from.
        return m_codes[m_firstProcedure + random.Between(0, m_commonCodes - 1)];
    }

    // A day from..to that the patient has lived: none before the birth.
    static QDate DayOfLife(TRandom &random, const TPatient &patient, const QDate &from,
                           const QDate &to)
    {
        // The start is the later of from and the birth, held back to the end day so the span
        // cannot turn negative. A patient born after the end day would get the end day itself.
        // Both ends can be drawn.
        const QDate first = std::min(std::max(from, patient.Birth), to);
        return first.addDays(random.Between(0, int(first.daysTo(to))));
    }

    QString Surname(TRandom &random)
    {
        // Added up on the first call only and kept for the ones that follow.
        static const int total = [] {
            int sum = 0;
            for (const TWeighted &name : CommonSurnames)
                sum += name.Weight;
            return sum;
        }();
        // Three patients in five carry one of the common names.
        if (random.Chance(0.6)) {
            // Walks down the list, taking each weight off the draw until it fits inside one. A
            // draw of 900 is past SMITH's 828, which leaves 72, and that is below JOHNSON's 655.
            // The draw is less than the sum of the weights, so the walk always ends at a name.
            int pick = random.Between(0, total - 1);
            for (const TWeighted &name : CommonSurnames) {
                if (pick < name.Weight)
                    return QString::fromLatin1(name.Name);
                pick -= name.Weight;
            }
        }
        return QString::fromLatin1(random.Pick(SurnameHeads))
               + QString::fromLatin1(random.Pick(SurnameMiddles))
               + QString::fromLatin1(random.Pick(SurnameTails));
    }

    // Makes families one after another until the planned number of patients is reached. The first
    // is the benchmark's: four members, the surname SMITH and a patient as its head, which makes
    // patient 0 the head whose file is opened. Head, address and insurance are drawn once per
    // family and shared by its members.
    void PlanFamilies()
    {
        TRandom random(m_seed ^ 0xFA111E5);
        const int patients = m_counts.Patients;
        const double meanSize = double(patients) / m_counts.Families;
        m_patients.reserve(patients);
        int guarantors = 0;
        while (int(m_patients.size()) < patients) {
            TFamily family;
            const bool bench = m_families.isEmpty();
            // Sizes 1 to 6 around the mean; the benchmark's family has four members.
            int size = bench ? 4 : 1 + random.Poisson(meanSize - 1);
            // Besides the limit of six, the size is cut to the patients still wanted, so the last
            // family may be smaller and the total comes out exact.
            size = std::min({size, 6, patients - int(m_patients.size())});
            family.GuarantorHead = !bench && random.Chance(0.35);
            family.Last = bench ? QStringLiteral("SMITH") : Surname(random);
            family.Town = random.Between(0, int(std::size(Towns)) - 1);
            family.Address = QStringLiteral("%1 %2 %3")
                                  .arg(random.Between(1, 9999))
                                  .arg(QString::fromLatin1(random.Pick(Streets)),
                                       QString::fromLatin1(random.Pick(StreetKinds)));
            family.Phone = QStringLiteral("(%1)%2-%3")
                               .arg(random.Between(200, 989))
                               .arg(random.Between(200, 999))
                               .arg(random.Between(0, 9999), 4, 10, QLatin1Char('0'));
            family.FirstMember = int(m_patients.size());
            family.Members = size;
            // Taken before the family is added to the list, so it is the index the family will
            // have. Members keep this number, not a pointer, since the list may move as it grows.
            const int familyIndex = int(m_families.size());
            const bool headMale = random.Chance(0.5);
            family.HeadFirst = QString::fromLatin1(headMale ? random.Pick(MaleNames)
                                                            : random.Pick(FemaleNames));
            family.HeadMiddle = QString(QChar(u'A' + random.Between(0, 25)));
            family.HeadBirth = QDate(1940, 1, 1).addDays(random.Between(0, 60 * 365));
            // The counter rises only here, so guarantor codes run from G000001 without gaps. A
            // family headed by a patient gets its head's code in the loop below, from the first
            // member.
            if (family.GuarantorHead)
                family.HeadCode = QStringLiteral("G%1").arg(++guarantors, 6, 10, QLatin1Char('0'));

            // Shared insurance of the family: one to three carriers.
            int insurances[3] = {-1, -1, -1};
            const double roll = random.Unit();
            // Cuts one draw into shares: 12 % of families have no insurance, 58 % one company, 25
            // % two and 5 % three.
            const int carried = roll < 0.12 ? 0 : roll < 0.7 ? 1 : roll < 0.95 ? 2 : 3;
            for (int slot = 0; slot < carried; ++slot)
                insurances[slot] = random.Between(0, m_counts.Insurers - 1);

            for (int member = 0; member < size; ++member) {
                TPatient patient;
                const int index = int(m_patients.size());
                patient.Code = QStringLiteral("%1").arg(index + 1, 6, 10, QLatin1Char('0'));
                patient.Family = familyIndex;
                patient.Last = family.Last;
                // The first member of such a family is the head itself, so it takes over the name,
                // birth date and sex drawn for the family instead of new ones.
                if (!family.GuarantorHead && member == 0) {
                    family.HeadCode = patient.Code;
                    patient.ClientType = QStringLiteral("S");
                    patient.First = family.HeadFirst;
                    patient.Middle = family.HeadMiddle;
                    patient.Birth = family.HeadBirth;
                    patient.Sex = headMale ? QStringLiteral("M") : QStringLiteral("F");
                    patient.Relation = QStringLiteral("M");
                } else {
                    patient.ClientType = family.GuarantorHead ? QStringLiteral("G")
                                                              : QStringLiteral("P");
                    const bool male = random.Chance(0.5);
                    patient.Sex = male ? QStringLiteral("M") : QStringLiteral("F");
                    patient.First = QString::fromLatin1(male ? random.Pick(MaleNames)
                                                             : random.Pick(FemaleNames));
                    patient.Middle = QString(QChar(u'A' + random.Between(0, 25)));
                    // Only one member may be the spouse: the first when a guarantor contact is the
                    // head, otherwise the second, after the head. The chance is drawn for that
                    // member alone; the others count as children.
                    const bool spouse = member == (family.GuarantorHead ? 0 : 1)
                                        && random.Chance(0.6);
                    patient.Relation = spouse ? QStringLiteral("S") : QStringLiteral("P");
                    patient.Birth = spouse ? family.HeadBirth.addDays(random.Between(-2000, 2000))
                                           : family.HeadBirth.addYears(random.Between(20, 40))
                                                 .addDays(random.Between(0, 364));
                    // A child is placed 20 to 40 years after its head, which for a head born in
                    // 1999 can reach 2039. Such a birth is moved to between 30 and 3000 days
                    // before the last day, so every patient has at least a month of life for its
                    // records to fall in.
                    if (patient.Birth > LastDay)
                        patient.Birth = LastDay.addDays(-random.Between(30, 3000));
                }
                // The head's code is known at this point even for a family headed by a patient,
                // because the first member set it before the others were reached.
                patient.Client = patient.ClientType == u"S" ? patient.Code : family.HeadCode;
                patient.Provider = random.Between(0, m_counts.Providers - 1);
                for (int slot = 0; slot < 3; ++slot)
                    patient.Insurances[slot] = insurances[slot];
                m_patients << patient;
            }
            m_families << family;
        }
        m_guarantors = guarantors;
    }

    // A patient's bills and lines, the same every time for the same patient.
    QList<TBillPlan> PlanBills(int index) const
    {
        // A fresh generator from the patient's own seed makes every call repeat the same bills.
        // The result also depends on the codes' fees and on the patient's birth and provider, so
        // those must stay as they are from PlanTotals until WriteBills is done.
        TRandom random(PatientSeed(m_seed, index));
        const bool bench = index == 0;
        const int bills = bench ? BenchPatientBills : random.Poisson(m_counts.BillsPerPatient);
        QList<TBillPlan> plans;
        plans.reserve(bills);
        for (int b = 0; b < bills; ++b) {
            TBillPlan bill;
            bill.Date = DayOfLife(random, m_patients[index], FirstDay, LastDay);
            bill.Provider = random.Chance(0.8) ? m_patients[index].Provider
                                               : random.Between(0, m_counts.Providers - 1);
            // One to six charges: one for certain and up to five more. The benchmark's patient has
            // two on every bill, which with two payments makes four lines a bill.
            const int charges = bench ? 2 : 1 + std::min(5, random.Poisson(1.5));
            TMoney total;
            for (int c = 0; c < charges; ++c) {
                TLinePlan line;
                line.Code = PickChargeCode(random);
                line.Date = bill.Date;
                line.Amount = m_codes[line.Code].Fee;
                line.Extended = line.Amount;
                total += line.Amount;
                bill.Lines << line;
            }
            // Older bills are settled by the insurance and the patient; recent ones are
            // open or part paid.
            const int age = int(bill.Date.daysTo(LastDay));
            // Bills older than 120 days start with two payments, those of 46 to 120 days with one
            // and newer ones with none. A quarter of the oldest then drop to one, which the
            // patient pays in full, so they are settled without the insurer.
            int payments = age > 120 ? 2 : age > 45 ? 1 : 0;
            if (bench)
                payments = 2;
            else if (payments == 2 && random.Chance(0.25))
                payments = 1;
            TMoney left = total;
            // Stops early when nothing is left to pay, so no payment line of zero is made.
            for (int p = 0; p < payments && left > TMoney(); ++p) {
                TLinePlan line;
                // The insurer pays first, and only when two payments are planned. A single payment
                // is always the patient's.
                const bool insurer = p == 0 && payments == 2;
                line.Code = insurer ? 1 : 0;
                line.Payment = true;
                // The first payment falls 14 to 60 days after the bill and the second 28 to 120
                // days, neither later than the last day. The two are drawn apart, so the second
                // line can carry the earlier date.
                line.Date = std::min(LastDay, bill.Date.addDays(random.Between(14, 60) * (p + 1)));
                // The insurer pays 55 to 85 % of the open amount. The patient pays all the rest of
                // a bill older than 120 days, and half the rest of a newer one. On an old bill of
                // $100.00 with 60 % the lines are $60.00 and $40.00; a bill of 90 days gets one
                // payment of $50.00 and stays half open.
                line.Amount = insurer
                                  ? TMoney::FromCents(left.Cents() * random.Between(55, 85) / 100)
                                  : (age > 120 ? left : TMoney::FromCents(left.Cents() / 2));
                // Stored with the opposite sign, so that adding up all lines of a bill, charges
                // and payments alike, gives what is still owed.
                line.Extended = -line.Amount;
                left = left - line.Amount;
                bill.Lines << line;
            }
            plans << bill;
        }
        // Bills are drawn in no order of time. Sorting them makes a patient's bill numbers, which
        // WriteBills hands out in this order, rise with the date.
        std::sort(plans.begin(), plans.end(),
                  [](const TBillPlan &a, const TBillPlan &b) { return a.Date < b.Date; });
        return plans;
    }

    // Goes through every patient's bills once to add up the stored totals before any row exists.
    // The same pass counts bills and lines for the writers' progress. The bills themselves are
    // thrown away afterwards and made again by WriteBills.
    void PlanTotals()
    {
        for (int i = 0; i < m_patients.size(); ++i) {
            TPatient &patient = m_patients[i];
            TFamily &family = m_families[patient.Family];
            for (const TBillPlan &bill : PlanBills(i)) {
                ++m_billCount;
                for (const TLinePlan &line : bill.Lines) {
                    ++m_lineCount;
                    if (line.Payment) {
                        patient.Payments += line.Extended;
                        family.Paid += line.Extended;
                        // Compares dates instead of taking the last line, because the patient's
                        // payment may be dated before the insurer's: day 28 against day 60, for
                        // example. Of two payments on the same day the first one met is kept.
                        if (!patient.Paid || patient.LastPaymentDate < line.Date) {
                            patient.Paid = true;
                            patient.LastPaymentDate = line.Date;
                            patient.LastPayment = line.Extended;
                        }
                    } else {
                        patient.Charges += line.Extended;
                        family.Fees += line.Extended;
                        // Bills come sorted by date, but the tests do not count on it; they hold
                        // for charges in any order.
                        if (!patient.FirstDate.isValid() || line.Date < patient.FirstDate)
                            patient.FirstDate = line.Date;
                        if (!patient.LastDate.isValid() || line.Date > patient.LastDate)
                            patient.LastDate = line.Date;
                    }
                }
            }
        }
        m_out << QStringLiteral("plan: %1 providers, %2 insurance companies, %3 billing codes, "
                                "%4 patients in %5 families (%6 guarantors), %7 bills with %8 "
                                "lines, %9 appointments, %10 visits, %11 reminders\n")
                     .arg(m_counts.Providers)
                     .arg(m_counts.Insurers)
                     .arg(m_codes.size())
                     .arg(m_patients.size())
                     .arg(m_families.size())
                     .arg(m_guarantors)
                     .arg(m_billCount)
                     .arg(m_lineCount)
                     .arg(m_counts.Appointments)
                     .arg(m_counts.Visits)
                     .arg(m_counts.Reminders);
        m_out.flush();
    }

    // -----------------------------------------------------------------------
    // Writing

    // A medical practice, stored as answering the practice-type question at the first start
    // stores it: the practice row's type and the data folder's marker, which the start-up
    // looks for before it asks.
    void WritePracticeType()
    {
        TTable firm(&m_db);
        firm.SetTableName(TFileForm::PracticeTableName(PracticeTable::Firm));
        firm.Open();
        firm.First();
        // A practice without its row is passed over, and the marker is still written.
        if (firm.HasRecord()) {
            firm.Edit();
            firm.FieldByName(QStringLiteral("PRACT_TYPE")).SetAsString(QStringLiteral("M"));
            firm.Post();
        }
        QFile marker(QDir(DataRoot).filePath(QStringLiteral("MED.SET")));
        // The file is opened without text translation, so the line end is written out as the two
        // characters it needs on every platform. A failure stops the generation here, before the
        // first of the large tables.
        if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || marker.write("*\r\n") < 0)
            throw EDatabaseError(QStringLiteral("Could not create file: ") + marker.fileName());
    }

    void WriteEmployees()
    {
        TRandom random(m_seed ^ 0xE4);
        TWriter rows(*this, PracticeTable::Employee, QStringLiteral("employees"),
                     m_counts.Providers + 1);
        // Written first and outside the providers' loop, since it is not one of them. The ledger
        // lines name it as the user who entered them.
        rows.Append();
        rows["EMPLOYEE"].SetAsString(QStringLiteral("ADMIN"));
        rows["TITLE"].SetAsString(QStringLiteral("ADMINISTRATOR"));
        rows["LASTNAME"].SetAsString(QStringLiteral("ADMINISTRATOR"));
        rows["ADMIN"].SetAsString(PaddedAdmin(QString()));
        rows.Post();
        for (int i = 0; i < m_counts.Providers; ++i) {
            rows.Append();
            rows["EMPLOYEE"].SetAsString(ProviderCode(i));
            const QString first = QString::fromLatin1(random.Pick(FemaleNames));
            const QString last = Surname(random);
            // TITLE is the name the lists show ("Title and Name"), not a degree.
            rows["TITLE"].SetAsString((first + u' ' + last + QStringLiteral(", MD")).left(30));
            rows["FIRSTNAME"].SetAsString(first);
            rows["LASTNAME"].SetAsString(last);
            // Ten digits in every case: the fixed first part is 1000000000 and the draw never
            // reaches beyond the last eight places.
            rows["NPI"].SetAsString(QString::number(1000000000ll + random.Between(0, 99999999)));
            rows["ADMIN"].SetAsString(PaddedAdmin(QString()));
            rows["SCHEDULE"].SetAsBoolean(true);
            rows["INACTIVE"].SetAsBoolean(false);
            rows.Post();
        }
        rows.Finish();
    }

    void WriteInsurers()
    {
        TRandom random(m_seed ^ 0x1A5);
        TWriter rows(*this, PracticeTable::Contact, QStringLiteral("insurance companies"),
                     m_counts.Insurers);
        for (int i = 0; i < m_counts.Insurers; ++i) {
            TInsurance insurer;
            insurer.Code = QStringLiteral("I%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            // The list of 15 names is used in turn, and a number is added from the second round on
            // to keep the companies apart: index 15 is the first name with PLAN 1, index 299 the
            // last name with PLAN 19.
            insurer.Company = QString::fromLatin1(Carriers[i % std::size(Carriers)])
                              + (i < int(std::size(Carriers))
                                     ? QString()
                                     : QStringLiteral(" PLAN %1").arg(i / std::size(Carriers)));
            const TTown &town = random.Pick(Towns);
            rows.Append();
            rows["TYPE"].SetAsString(QStringLiteral("I"));
            rows["CODE"].SetAsString(insurer.Code);
            rows["INDIVIDUAL"].SetAsBoolean(false);
            rows["COMPANY"].SetAsString(insurer.Company);
            rows["FULLNAME"].SetAsString(insurer.Company);
            rows["ADDRESS1"].SetAsString(QStringLiteral("PO BOX %1").arg(random.Between(100, 99999)));
            rows["CITY"].SetAsString(QString::fromLatin1(town.City));
            rows["STATE"].SetAsString(QString::fromLatin1(town.State));
            rows["ZIP"].SetAsString(QStringLiteral("%1").arg(town.Zip, 5, 10, QLatin1Char('0')));
            rows["EMC_ID1"].SetAsString(QString::number(random.Between(10000, 99999)));
            rows.Post();
            // Added in the order of the loop, so the index drawn for a family in PlanFamilies,
            // from 0 to the number of insurers less one, finds its company here.
            m_insurers << insurer;
        }
        rows.Finish();
    }

    void WriteCodes()
    {
        TWriter rows(*this, PracticeTable::Code, QStringLiteral("billing codes"), m_codes.size());
        // A line's fee comes from the code's row in the patient's fee schedule: every code
        // gets its row in every schedule, by the rule the billing-code file posts with.
        TTable schedules(&m_db);
        schedules.SetTableName(TFileForm::PracticeTableName(PracticeTable::FeeSchedule));
        schedules.Open();
        TTable fees(&m_db);
        fees.SetTableName(TFileForm::PracticeTableName(PracticeTable::FeeDetail));
        fees.Open();
        for (const TCode &code : std::as_const(m_codes)) {
            rows.Append();
            rows["CODE"].SetAsString(code.Code);
            rows["DESC"].SetAsString(code.Desc);
            rows["CODE_TYPE"].SetAsString(code.Type);
            rows["PMT_TYPE"].SetAsString(code.Type == u"CH" ? QStringLiteral("N")
                                                            : QStringLiteral("Y"));
            for (const char *name : {"INS1_PMT", "INS2_PMT", "INS3_PMT", "PAT_STMT"})
                rows[name].SetAsBoolean(false);
            // A charge bills the insurance and a payment does not; the patient-only flag below is
            // its exact opposite.
            rows["BILL_INS"].SetAsBoolean(code.Type == u"CH");
            // "Bill Patient Only" never goes with "Bill Insurance Only": a charge of a code
            // carrying it would be the patient's whole.
            rows["BILL_PAT"].SetAsBoolean(code.Type != u"CH");
            rows["CPT_CODE"].SetAsString(code.Cpt);
            rows["FEE"].SetAsMoney(code.Fee);
            rows["INACTIVE"].SetAsBoolean(false);
            rows["GL"].SetAsString(code.GL);
            rows["INVENTORY"].SetAsBoolean(code.Inventory);
            if (code.Inventory) {
                rows["STD_COST"].SetAsMoney(code.StdCost);
                rows["AVG_COST"].SetAsMoney(code.AvgCost);
                rows["GL_INV"].SetAsString(QStringLiteral("Inventory"));
                rows["GL_COGS"].SetAsString(QStringLiteral("Cost of Goods Sold"));
            }
            // Called when the code's fields are set and before the row is posted. Append has
            // already opened the transaction, so the fee rows are committed together with their
            // code.
            FillCodeFeeRows(rows.Table(), schedules, fees);
            rows.Post();
        }
        rows.Finish();
        // The practice's accounts for posting to the accounting program, costed at the
        // standard cost.
        TTable firm(&m_db);
        firm.SetTableName(TFileForm::PracticeTableName(PracticeTable::Firm));
        firm.Open();
        firm.First();
        if (firm.HasRecord()) {
            firm.Edit();
            // Naming std::pair turns the literals into plain character pointers, which gives the
            // entries one common type although the texts differ in length.
            for (const auto &[field, account] :
                 {std::pair{"GL_AR", "Accounts Receivable"}, std::pair{"GL_BANK", "Checking"},
                  std::pair{"GL_INCOME", "Income"}, std::pair{"GL_INV", "Inventory"},
                  std::pair{"GL_COGS", "Cost of Goods Sold"}})
                firm.FieldByName(QLatin1String(field)).SetAsString(QLatin1String(account));
            firm.FieldByName(QStringLiteral("INV_COST")).SetAsString(QStringLiteral("S"));
            firm.Post();
        }
        // These rows are written by the fee rule, not by a TWriter, so no writer has counted them.
        // The count is taken from the table itself and added to the total by hand.
        m_out << QStringLiteral("  fee schedule rows: %1\n").arg(fees.RecordCount());
        m_totalRows += fees.RecordCount();
    }

    // Used for guarantors and patients alike, so each member of a family is stored at the same
    // address and phone number as its head. It relies on both tables having columns of these
    // names.
    void WriteAddress(TWriter &rows, const TFamily &family)
    {
        const TTown &town = Towns[family.Town];
        rows["ADDRESS1"].SetAsString(family.Address);
        rows["CITY"].SetAsString(QString::fromLatin1(town.City));
        rows["STATE"].SetAsString(QString::fromLatin1(town.State));
        rows["ZIP"].SetAsString(QStringLiteral("%1").arg(town.Zip, 5, 10, QLatin1Char('0')));
        rows["PHONE_HOME"].SetAsString(family.Phone);
    }

    void WriteGuarantors()
    {
        TWriter rows(*this, PracticeTable::Contact, QStringLiteral("guarantors"), m_guarantors);
        for (const TFamily &family : std::as_const(m_families)) {
            // A family headed by a patient has no contact row; WritePatients puts its totals on
            // the head's own row.
            if (!family.GuarantorHead)
                continue;
            rows.Append();
            rows["TYPE"].SetAsString(QStringLiteral("G"));
            rows["CODE"].SetAsString(family.HeadCode);
            rows["INDIVIDUAL"].SetAsBoolean(true);
            rows["LASTNAME"].SetAsString(family.Last);
            rows["FIRSTNAME"].SetAsString(family.HeadFirst);
            rows["MIDDLE"].SetAsString(family.HeadMiddle);
            rows["FULLNAME"].SetAsString(family.Last + QStringLiteral(", ") + family.HeadFirst
                                         + u' ' + family.HeadMiddle);
            rows["BIRTHDATE"].SetAsDate(family.HeadBirth);
            WriteAddress(rows, family);
            rows["INACTIVE"].SetAsBoolean(false);
            // The totals must be on the row before UpdatePatientBalances is called below. No
            // balance is set by hand here or in WritePatients.
            rows["FAMILY_FEE"].SetAsMoney(family.Fees);
            rows["FAMILY_PAY"].SetAsMoney(family.Paid);
            rows["SYNC_ID"].SetAsInteger(0);
            UpdatePatientBalances(rows.Table());
            rows.Post();
        }
        rows.Finish();
    }

    void WritePatients()
    {
        TRandom random(m_seed ^ 0x9A7);
        TWriter rows(*this, PracticeTable::Patient, QStringLiteral("patients"), m_patients.size());
        for (int i = 0; i < m_patients.size(); ++i) {
            const TPatient &patient = m_patients[i];
            const TFamily &family = m_families[patient.Family];
            rows.Append();
            rows["CODE"].SetAsString(patient.Code);
            rows["CLIENTTYPE"].SetAsString(patient.ClientType);
            rows["CLIENT"].SetAsString(patient.Client);
            rows["LASTNAME"].SetAsString(patient.Last);
            rows["FIRSTNAME"].SetAsString(patient.First);
            rows["MIDDLE"].SetAsString(patient.Middle);
            rows["FULLNAME"].SetAsString(patient.Last + QStringLiteral(", ") + patient.First
                                         + u' ' + patient.Middle);
            WriteAddress(rows, family);
            rows["SEX"].SetAsString(patient.Sex);
            rows["BIRTHDATE"].SetAsDate(patient.Birth);
            rows["SS"].SetAsString(QStringLiteral("%1-%2-%3")
                                       .arg(random.Between(100, 899))
                                       .arg(random.Between(10, 99))
                                       .arg(random.Between(1000, 9999)));
            rows["PROVIDER"].SetAsString(ProviderCode(patient.Provider));
            rows["INACTIVE"].SetAsBoolean(false);
            rows["SEND_MAIL"].SetAsBoolean(true);
            rows["SEND_EMAIL"].SetAsBoolean(false);
            rows["CHARGES"].SetAsMoney(patient.Charges);
            rows["PAYMENTS"].SetAsMoney(patient.Payments);
            // In a family headed by a guarantor no member matches, since that code starts with G
            // and a patient's is all digits. The family's totals are then on the contact row only,
            // and its members get zero.
            const bool head = patient.Code == family.HeadCode;
            rows["FAMILY_FEE"].SetAsMoney(head ? family.Fees : TMoney());
            rows["FAMILY_PAY"].SetAsMoney(head ? family.Paid : TMoney());
            // A patient without charges keeps both dates empty instead of getting an invalid one.
            if (patient.FirstDate.isValid()) {
                rows["FIRST_DATE"].SetAsDate(patient.FirstDate);
                rows["LAST_DATE"].SetAsDate(patient.LastDate);
            }
            if (patient.Paid) {
                rows["LAST_PDATE"].SetAsDate(patient.LastPaymentDate);
                rows["LAST_PMT"].SetAsMoney(patient.LastPayment);
            }
            for (int slot = 0; slot < 3; ++slot) {
                if (patient.Insurances[slot] < 0)
                    break;
                const TInsurance &insurer = m_insurers[patient.Insurances[slot]];
                // Builds a column name such as INS2_CODE from the slot and the suffix. The text
                // lives only until the end of the statement, which is enough because the writer
                // copies it into its cache.
                const auto field = [&](const char *suffix) {
                    return rows[QStringLiteral("INS%1_%2")
                                    .arg(slot + 1)
                                    .arg(QLatin1String(suffix))
                                    .toLatin1()
                                    .constData()];
                };
                field("CODE").SetAsString(insurer.Code);
                field("NAME").SetAsString(insurer.Company.left(20));
                field("ID").SetAsString(QStringLiteral("%1%2")
                                            .arg(QChar(u'A' + random.Between(0, 25)))
                                            .arg(random.Between(10000000, 99999999)));
                field("GROUP").SetAsString(QString::number(random.Between(1000, 99999)));
                // The head insures himself: stored as the insurance window stores "Self".
                field("GUAR").SetAsString(head ? patient.Code : family.HeadCode);
                // Says what kind of record the code in the guarantor field belongs to: S for the
                // patient itself, G for a guarantor contact and P for another patient.
                field("GTYPE").SetAsString(head                   ? QStringLiteral("S")
                                           : family.GuarantorHead ? QStringLiteral("G")
                                                                  : QStringLiteral("P"));
                field("GREL").SetAsString(patient.Relation);
                field("BILL").SetAsBoolean(true);
                field("ASSGN").SetAsBoolean(true);
                field("EFF").SetAsDate(FirstDay.addDays(random.Between(0, 1000)));
            }
            rows["SYNC_ID"].SetAsInteger(0);
            rows["SYNC_REC"].SetAsInteger(i + 1);
            UpdatePatientBalances(rows.Table());
            rows.Post();
        }
        rows.Finish();
    }

    // The name a line carries: its responsible patient's, else its own patient's.
    QString LineName(const TPatient &patient) const
    {
        // Only a patient of type P has a responsible person in m_patients, the first member of the
        // family. A head is named itself, and so is a patient under a guarantor, since that
        // contact is not in the list.
        const TPatient *named = &patient;
        if (patient.ClientType == u"P") {
            const TFamily &family = m_families[patient.Family];
            named = &m_patients[family.FirstMember];
        }
        return (named->Last + QStringLiteral(", ") + named->First + u' ' + named->Middle)
            .toUpper();
    }

    // Writes each bill's lines and then the bill, in shared transactions led by the bills' writer.
    // The lines come first because the bill's sums are added up from them as they go out, and
    // because only the bill's Post may commit.
    void WriteBills()
    {
        TWriter bills(*this, PracticeTable::Invoice, QStringLiteral("bills"), m_billCount);
        TWriter lines(*this, PracticeTable::Tran, QStringLiteral("ledger lines"), m_lineCount,
                      &bills);
        // Runs on across patients, so each bill number is used once and there are no gaps. Patient
        // 0 comes first and so has bills 1 to 100.
        qint64 number = 0;
        for (int i = 0; i < m_patients.size(); ++i) {
            const TPatient &patient = m_patients[i];
            const QString name = LineName(patient);
            for (const TBillPlan &plan : PlanBills(i)) {
                ++number;
                TMoney charges;
                TMoney payments;
                int item = 0;
                // The insurer's payment comes through a remittance posted with "Bill Patient
                // Now", which leaves the level paid, the bill billed to the patient and its
                // charges on the patient's statements; until then a charge keeps its code's
                // "Bill Insurance Only".
                const bool insurerPaid =
                    std::any_of(plan.Lines.begin(), plan.Lines.end(), [this](const TLinePlan &l) {
                        return l.Payment && m_codes[l.Code].Type == u"IP";
                    });
                for (const TLinePlan &line : plan.Lines) {
                    const TCode &code = m_codes[line.Code];
                    lines.Append();
                    // Counts from 1 within each bill, charges first and payments after them.
                    lines["ITEM"].SetAsInteger(++item);
                    lines["CLIENTTYPE"].SetAsString(patient.ClientType);
                    lines["CLIENT"].SetAsString(patient.Client);
                    lines["PATIENT"].SetAsString(patient.Code);
                    lines["NAME"].SetAsString(name);
                    lines["INVOICE"].SetAsInteger(number);
                    lines["DATE"].SetAsDate(line.Date);
                    lines["USER_DATE"].SetAsDate(line.Date);
                    lines["USER_CODE"].SetAsString(QStringLiteral("ADMIN"));
                    lines["EMPLOYEE"].SetAsString(ProviderCode(plan.Provider));
                    lines["CODE"].SetAsString(code.Code);
                    lines["CODE_TYPE"].SetAsString(code.Type);
                    lines["DESC"].SetAsString(code.Desc);
                    lines["AMOUNT"].SetAsMoney(line.Amount);
                    lines["UNITS"].SetAsDecimal(TDecimal(1, 0));
                    lines["INVENTORY"].SetAsDecimal(TDecimal(1, 0));
                    lines["EXTENDED"].SetAsMoney(line.Extended);
                    // True only for a charge the insurer has not yet paid; a payment line never
                    // bills the insurance.
                    lines["BILL_INS"].SetAsBoolean(!line.Payment && !insurerPaid);
                    lines["TAXABLE"].SetAsBoolean(false);
                    lines.Post();
                    (line.Payment ? payments : charges) += line.Extended;
                }
                bills.Append();
                bills["INVOICE"].SetAsInteger(number);
                bills["CLIENTTYPE"].SetAsString(patient.ClientType);
                bills["CLIENT"].SetAsString(patient.Client);
                bills["PATIENT"].SetAsString(patient.Code);
                bills["EMPLOYEE"].SetAsString(ProviderCode(plan.Provider));
                bills["DATE"].SetAsDate(plan.Date);
                bills["CHARGES"].SetAsMoney(charges);
                bills["PAYMENTS"].SetAsMoney(payments);
                bills["TAX_RATE"].SetAsDecimal(TDecimal(0, 0));
                bills["TAXABLE"].SetAsMoney(TMoney());
                bills["TAX"].SetAsMoney(TMoney());
                // Stops at the first empty slot, so the bill shows the same companies in the same
                // places as the patient's row.
                for (int slot = 0; slot < 3 && patient.Insurances[slot] >= 0; ++slot) {
                    const TInsurance &insurer = m_insurers[patient.Insurances[slot]];
                    const QString prefix = QStringLiteral("INS%1_").arg(slot + 1);
                    const auto field = [&](const char *suffix) {
                        return bills[(prefix + QLatin1String(suffix)).toLatin1().constData()];
                    };
                    field("CODE").SetAsString(insurer.Code);
                    field("NAME").SetAsString(insurer.Company.left(20));
                    // Only the first company is billed, and only it can be marked as paid; the
                    // others are on the bill but still wait their turn.
                    field("BILL").SetAsBoolean(slot == 0);
                    field("DATE").SetAsDate(plan.Date.addDays(3));
                    field("PAID").SetAsBoolean(slot == 0 && insurerPaid);
                }
                bills["BILL_PAT"].SetAsBoolean(insurerPaid);
                bills["SYNC_ID"].SetAsInteger(0);
                bills["SYNC_REC"].SetAsInteger(number);
                // The bill rule sets the balance, the pending flag and the aging.
                UpdateInvoiceStatus(bills.Table());
                bills.Post();
            }
        }
        // The bills must finish before the lines matter any more: this commits the last
        // transaction, which holds the rows of both tables. The lines' Finish has nothing left to
        // commit and only reports and adds its rows.
        bills.Finish();
        lines.Finish();
    }

    void WriteAppointments()
    {
        TRandom random(m_seed ^ 0xA997);
        TWriter rows(*this, PracticeTable::Appt, QStringLiteral("appointments"),
                     m_counts.Appointments);
        for (int i = 0; i < m_counts.Appointments; ++i) {
            const TPatient &patient = m_patients[random.Between(0, int(m_patients.size()) - 1)];
            const QString provider = ProviderCode(random.Chance(0.8)
                                                      ? patient.Provider
                                                      : random.Between(0, m_counts.Providers - 1));
            rows.Append();
            rows["EMPLOYEE"].SetAsString(provider);
            rows["RESOURCES"].SetAsString(provider + u',');
            // Reaches 180 days past the practice's last day, so the schedule holds appointments
            // still to come.
            rows["DATE"].SetAsDate(DayOfLife(random, patient, FirstDay, LastDay.addDays(180)));
            // Starts on a quarter hour from 8:00 to 17:00. A draw of 5 gives 480 + 75 = 555
            // minutes, stored as 915; the highest, 36, gives 1700.
            rows["TIME"].SetAsInteger(StoredTime(8 * 60 + 15 * random.Between(0, 36)));
            rows["LENGTH"].SetAsInteger(random.Chance(0.7) ? 15 : 30);
            rows["DESC"].SetAsString(patient.Last + QStringLiteral(", ") + patient.First);
            rows["CLIENTTYPE"].SetAsString(patient.ClientType);
            rows["CLIENT"].SetAsString(patient.Client);
            rows["PATIENT"].SetAsString(patient.Code);
            rows["VISIT_TYPE"].SetAsString(QString::fromLatin1(random.Pick(VisitTypes)));
            rows["STATUS"].SetAsInteger(random.Between(0, 3));
            // Drawn apart from the status and the cancelled flag, so the three can occur in any
            // combination.
            rows["MISSED"].SetAsBoolean(random.Chance(0.04));
            rows["CANCEL"].SetAsBoolean(random.Chance(0.06));
            rows["ALARM"].SetAsBoolean(false);
            rows["HOLIDAY"].SetAsString(QStringLiteral("N"));
            rows.Post();
        }
        rows.Finish();
    }

    // Visits of past days, each checked in, seen and checked out as the EMR screen leaves
    // them: out of the check-in list, to be billed later.
    void WriteVisits()
    {
        TRandom random(m_seed ^ 0x515);
        TTable firm(&m_db);
        firm.SetTableName(TFileForm::PracticeTableName(PracticeTable::Firm));
        firm.Open();
        firm.First();
        // Read as a 64-bit number so that the visit number below is worked out in 64 bits. Without
        // a practice row the station counts as 0 and visits are numbered from 1.
        const qint64 station =
            firm.HasRecord() ? firm.FieldByName(QStringLiteral("DS_SYNC_ID")).AsInteger() : 0;
        TWriter rows(*this, PracticeTable::Visit, QStringLiteral("visits"), m_counts.Visits);
        for (int i = 0; i < m_counts.Visits; ++i) {
            const int index = random.Between(0, int(m_patients.size()) - 1);
            const TPatient &patient = m_patients[index];
            const QDate day = DayOfLife(random, patient, FirstDay, LastDay);
            const int in = 8 * 60 + 15 * random.Between(0, 36);
            const QString provider = ProviderCode(patient.Provider);
            rows.Append();
            // Station 3 gives its fifth visit the number 3 * 10000000 + 5 = 30000005. The blocks
            // stay apart as long as a station has fewer than ten million visits. SYNC_ID and
            // SYNC_REC below hold the same two parts separately.
            rows["VISIT"].SetAsInteger(station * VisitBlockSize + i + 1);
            for (const char *name : {"NO_BILL", "PO1_TREAT", "PO2_TREAT", "PO3_TREAT", "PO4_TREAT"})
                rows[name].SetAsBoolean(false);
            rows["CHECK_IN"].SetAsString(QStringLiteral("N"));
            rows["LOCATION"].SetAsString(QString());
            rows["DATE_IN"].SetAsDate(day);
            rows["TIME_IN"].SetAsInteger(StoredTime(in));
            rows["DATE_OUT"].SetAsDate(day);
            // The half hour is added to the minutes and not to the stored form: 8:45 is 525, and
            // 555 becomes 915, whereas 845 + 30 would give 875, which is no time of day.
            rows["TIME_OUT"].SetAsInteger(StoredTime(in + 30));
            rows["BILL_STAT"].SetAsString(QStringLiteral("L"));
            rows["CLIENTTYPE"].SetAsString(patient.ClientType);
            rows["CLIENT"].SetAsString(patient.Client);
            rows["PATIENT"].SetAsString(patient.Code);
            rows["EMPLOYEE"].SetAsString(provider);
            rows["VISIT_TYPE"].SetAsString(QString::fromLatin1(random.Pick(VisitTypes)));
            rows["VITALS"].SetAsString(provider);
            // Takes the patient's index and not only the record, because PatientSpread finds the
            // patient's fixed place on the curves by it.
            WriteVitals(rows, index, day, random);
            for (const char *name : {"GLASSES", "GLASSESN", "HEARINGAID"})
                rows[name].SetAsBoolean(false);
            rows["SYNC_ID"].SetAsInteger(station);
            rows["SYNC_REC"].SetAsInteger(i + 1);
            rows["SYNC_STAT"].SetAsInteger(1);
            rows.Post();
        }
        rows.Finish();
    }

    // The vitals of a visit as the vitals panel stores what the nurse typed: the weight in
    // pounds and ounces and the height in inches, each with the metric figure the panel
    // converts it to, and the rest in the units it takes.
    void WriteVitals(TWriter &rows, int index, const QDate &day, TRandom &random) const
    {
        const TPatient &patient = m_patients[index];
        // Age in months of average length, 365.25 / 12 = 30.4375 days. It stays a fraction, so
        // infants grow between two visits of the same month.
        const double months = patient.Birth.daysTo(day) / 30.4375;
        const bool adult = months >= 240;
        const TBodySize typical = TypicalSize(months, patient.Sex == u"M");
        // Spread as wide as children's sizes are spread about the typical, well inside the
        // growth charts' 3rd and 97th percentiles; adults wider, and their weight changes a
        // little from visit to visit.
        const double weightSpread = months < 36 ? 0.10 : months < 96 ? 0.13 : adult ? 0.2 : 0.17;
        // The exponential makes the spread a factor, which is as wide downward as upward and never
        // negative: with 0.2 an adult weighs from about 0.82 to 1.22 times the typical. The
        // patient's value is the same at each visit, so a child follows its own curve.
        double kg = typical.Kg * std::exp(weightSpread * PatientSpread(m_seed, index, 0x3E16));
        // Up to 3 % either way, drawn anew for each visit of an adult. Children draw nothing here,
        // so their weight changes only with age.
        if (adult)
            kg *= 1 + 0.03 * (2 * random.Unit() - 1);
        // A different purpose number from the weight's makes tall and heavy independent of each
        // other. The factor is narrow, about 3.5 % either way.
        const double cm = typical.Cm * std::exp(0.035 * PatientSpread(m_seed, index, 0x4E16));
        // Rounded to whole ounces before being split, so the remainder is always 0 to 15 and never
        // a full pound: 70.5 kg is 2487 ounces, which gives 155 pounds and 7 ounces. The floor of
        // 1 keeps the weight from being zero.
        const int ounces = std::max(1, int(std::lround(kg / Vitals::KgPerOunce)));
        rows["WT_LBS"].SetAsInteger(ounces / 16);
        rows["WT_OZS"].SetAsInteger(ounces % 16);
        // Converted back from the rounded pounds and ounces, not taken from kg, so the metric
        // figure agrees with what stands beside it.
        rows["WT_KGS"].SetAsFloat(Vitals::PoundsToKg(ounces / 16, ounces % 16));
        // Measured to the quarter inch.
        const double inches = std::round(cm / Vitals::CmPerInch * 4) / 4;
        rows["HT_IN"].SetAsFloat(inches);
        rows["HT_CM"].SetAsFloat(Vitals::InchesToCm(inches));
        // Drawn in whole tenths from 97.2 to 99.4 degrees, so the value has one decimal like a
        // reading.
        const double fahrenheit = random.Between(972, 994) / 10.0;
        rows["TEMP_F"].SetAsFloat(fahrenheit);
        rows["TEMP_C"].SetAsFloat(Vitals::FahrenheitToCelsius(fahrenheit));
        const bool child = months < 144;
        rows["PULSE"].SetAsInteger(months < 12  ? random.Between(100, 150)
                                   : child      ? random.Between(70, 115)
                                                : random.Between(55, 100));
        rows["RESP"].SetAsInteger(months < 12 ? random.Between(30, 50)
                                  : child     ? random.Between(18, 28)
                                              : random.Between(12, 20));
        // Blood pressure from three years on, as offices take it.
        if (months >= 36) {
            // The ranges are chosen so that the upper figure is never below the lower one: a
            // child's starts at 90 against at most 75, an adult's at 100 against at most 100.
            // Under three years both columns stay empty.
            rows["BP_SYST"].SetAsInteger(child ? random.Between(90, 115)
                                               : random.Between(100, 160));
            rows["BP_DIAS"].SetAsInteger(child ? random.Between(55, 75)
                                               : random.Between(60, 100));
        }
    }

    void WriteReminders()
    {
        TRandom random(m_seed ^ 0x4EC);
        TWriter rows(*this, PracticeTable::Recall, QStringLiteral("reminders"),
                     m_counts.Reminders);
        for (int i = 0; i < m_counts.Reminders; ++i) {
            const int index = random.Between(0, int(m_patients.size()) - 1);
            const TPatient &patient = m_patients[index];
            const TCode &code = PickCommonProcedure(random);
            rows.Append();
            rows["DESC"].SetAsString(QStringLiteral("RECALL ") + code.Desc);
            rows["CLIENTTYPE"].SetAsString(patient.ClientType);
            // Recall reminders only: an alert would stop the patient file with a window.
            rows["RCL_TYPE"].SetAsString(QStringLiteral("R"));
            rows["ALERT"].SetAsBoolean(false);
            rows["CLIENT"].SetAsString(patient.Client);
            rows["PATIENT"].SetAsString(patient.Code);
            rows["EMPLOYEE"].SetAsString(ProviderCode(patient.Provider));
            // Up to a year past the last day, so there are reminders both overdue and still to
            // come.
            rows["DATE"].SetAsDate(DayOfLife(random, patient, FirstDay, LastDay.addDays(365)));
            rows["PROCEDURE"].SetAsString(code.Code);
            rows.Post();
        }
        rows.Finish();
    }

    // Lab results over the years, reviewed and final, and the last weeks' orders: results
    // still to review, orders requested and ready to order, of several administering
    // employees. LAB numbers run from 1 in date order.
    void WriteLabs()
    {
        TRandom random(m_seed ^ 0x1AB);
        static const char *const Categories[] = {"C", "H", "M", "P", "R", "O", "L"};
        // The days are drawn first and sorted before any row is written, because the LAB number is
        // the position in the loop and has to rise with the date. Labs of the same day are ordered
        // by the patient's index.
        QList<std::pair<QDate, int>> ordered; // the day and the patient
        ordered.reserve(m_counts.Labs);
        for (int i = 0; i < m_counts.Labs; ++i) {
            const int patient = random.Between(0, int(m_patients.size()) - 1);
            ordered.append({DayOfLife(random, m_patients[patient], FirstDay, LastDay), patient});
        }
        std::sort(ordered.begin(), ordered.end());
        // Labs from this day on are the open ones; the earlier ones are finished and reviewed.
        const QDate recent = LastDay.addDays(-42);
        {
            // The reference lab the orders go to, on paper with the shipped forms.
            TWriter connection(*this, PracticeTable::LabConnection,
                               QStringLiteral("lab connections"), 1);
            connection.Append();
            // The labs below name this code in both FACILITY and CONNECT, so the three have to be
            // changed together.
            connection["CODE"].SetAsString(QStringLiteral("LABCO"));
            connection["FACILITY"].SetAsString(QStringLiteral("LABCO"));
            connection["DESC"].SetAsString(QStringLiteral("Reference laboratory"));
            connection["TYPE"].SetAsString(QStringLiteral("SP"));
            connection["ORDER"].SetAsString(QStringLiteral("LABORDER"));
            connection["MANIFEST"].SetAsString(QStringLiteral("LABMANIF"));
            connection.Post();
            connection.Finish();
        }
        TWriter rows(*this, PracticeTable::Labs, QStringLiteral("labs"), m_counts.Labs);
        for (int i = 0; i < m_counts.Labs; ++i) {
            const TPatient &patient = m_patients[ordered[i].second];
            const TCode &code = PickCommonProcedure(random);
            const QDate day = ordered[i].first;
            const QString provider = ProviderCode(patient.Provider);
            // The newest: a third still to review, a third requested, a third ready to go,
            // half of those administered by the first provider.
            const int open = day >= recent ? random.Between(0, 2) : -1;
            // Half of the orders ready to go are given to DR01 outright. The other half, like
            // every other lab, draws from all providers and can land on DR01 too.
            const QString admin = ProviderCode(open == 2 && random.Between(0, 1) == 0
                                                   ? 0
                                                   : random.Between(0, m_counts.Providers - 1));
            // A result waiting for review has the same final status as a reviewed one. The two
            // differ only in the REVIEWED flag and the reviewer's fields.
            const QString status = open == 1   ? QStringLiteral("N")
                                   : open == 2 ? QStringLiteral("!")
                                               : QStringLiteral("F");
            const bool reviewed = open < 0;
            rows.Append();
            rows["LAB"].SetAsInteger(i + 1);
            rows["PATIENT"].SetAsString(patient.Code);
            rows["TYPE"].SetAsString(QString::fromLatin1(random.Pick(Categories)));
            rows["DATE"].SetAsDate(day);
            if (status == u"F")
                rows["ORD_DATE"].SetAsDate(day);
            rows["CPT"].SetAsString(code.Code);
            rows["ORDCODE"].SetAsString(code.Code);
            rows["ADMIN"].SetAsString(admin);
            rows["ORDERBY"].SetAsString(provider);
            rows["RECORDED"].SetAsString(provider);
            rows["REVIEWED"].SetAsBoolean(reviewed);
            if (reviewed) {
                rows["REV_DR"].SetAsString(provider);
                // Two days after the lab. Reviewed labs lie more than six weeks before the last
                // day, so the review never falls after it.
                rows["REV_DATE"].SetAsDate(day.addDays(2));
            }
            rows["ABNORMAL"].SetAsBoolean(random.Between(0, 9) == 0);
            rows["ELECTRONIC"].SetAsBoolean(status == u"F");
            rows["SPECID"].SetAsString(QStringLiteral("S%1").arg(i + 1, 8, 10, QLatin1Char('0')));
            rows["FACILITY"].SetAsString(QStringLiteral("LABCO"));
            rows["CONNECT"].SetAsString(QStringLiteral("LABCO"));
            rows["STATUS"].SetAsString(status);
            rows.Post();
        }
        rows.Finish();
    }

    // Borrowed from the data module, as the output stream is from the caller; both must outlive
    // the generator.
    TDatabase &m_db;
    quint64 m_seed;
    TCounts m_counts;
    int m_batch;
    QTextStream &m_out;
    QList<TCode> m_codes;
    // Replaced by PlanCodes once the visit codes are in the list.
    int m_firstProcedure = 2; // the codes before are the payments and the visit codes
    int m_commonCodes = 0;
    QList<TInsurance> m_insurers;
    QList<TPatient> m_patients;
    QList<TFamily> m_families;
    int m_guarantors = 0;
    // This and the line count are set by PlanTotals and are only read afterwards, for the plan's
    // summary and as the expected numbers in WriteBills.
    qint64 m_billCount = 0;
    qint64 m_lineCount = 0;
    qint64 m_totalRows = 0;
};

} // namespace

// Expects a newly started practice. Codes and bill numbers are counted from 1 without a look at
// what the tables hold, so a second run would write the same ones again. An error passes through
// to the caller: batches committed before it stay, and the open one is rolled back.
void GeneratePractice(TFileForm &files, quint64 seed, double scale, int batch, QTextStream &out)
{
    TGenerator(files, seed, scale, batch, out).Run();
}
