#pragma once

#include <QString>

// The evaluation-and-management level of an encounter from what the clinician states about
// it. Every input is the item index of its box in the E/M window; -1 is a box with no
// selection.
struct TEMInputs
{
    int HPI = -1;          // "None", "1 to 3", "4 or more"
    int ROS = -1;          // "None", "1 ", "2 to 9", "10 or more"
    int Exam = -1;         // "None" to "9 systems" (0 to 4)
    bool Medical = false;
    bool Family = false;
    bool Social = false;
    bool Guidance = false; // "Anticipatory Guidance"
    int Dx = -1;           // the three decision boxes, 0 (" ") to 4
    int Data = -1;
    int Risk = -1;
    int VisitType = -1;    // 0 (" ") to 13 ("Preventative - Comprehensive")
    bool NewPatient = false;
    int PhysicianTime = -1; // index i stands for 5 × i minutes
    int StaffTime = -1;
    bool Counseling = false;
    int Age = -1;          // 0 (" ") to 7 ("> 64 years")
};

// The result of a preview. Code is empty when no level applies; Message is then the
// error to show in a box (Error) or the text of the code label.
struct TEMOutcome
{
    QString Code;
    QString Message;
    bool Error = false;
};

class TEMCalculator
{
public:
    enum TVisitType {
        VisitNone = 0,
        VisitOutpatient = 1,
        VisitEmergency = 2,
        VisitConsultation = 3,
        VisitConsultationInpatientInitial = 4,
        VisitConsultationInpatientSubsequent = 5,
        VisitConsultationConfirmatory = 6,
        VisitHospitalInitial = 7,
        VisitHospitalSubsequent = 8,
        VisitHospitalObservation = 9,
        VisitNursingFacilityInitial = 10,
        VisitNursingFacilitySubsequent = 11,
        VisitHome = 12,
        VisitPreventive = 13,
    };

    explicit TEMCalculator(const TEMInputs &inputs) : m_in(inputs) {}

    // The working values.
    int GetHistorySummary() const;
    int GetExamSummary() const;
    int GetMedicalDecision() const;
    int GetNatureOfProblem() const;

    // The code of each visit type; empty when its lowest level is not met.
    QString NewOutPatient() const;
    QString EstablishedOutPatient() const;
    QString Emergency() const;
    QString Consultation() const;
    QString ConsultationInpatientInitial() const;
    QString ConsultationInpatientSubsequent() const;
    QString ConsultationConfirmatory() const;
    QString HospitalInitial() const;
    QString HospitalSubsequent() const;
    QString HospitalObservation() const;
    QString NursingFacilityInitial() const;
    QString NursingFacilitySubsequent() const;
    QString Home() const;

    // "&Preview E/M Code": the preventive checks or the level of the visit type.
    TEMOutcome Preview() const;

    // The age band preselected for a patient of this age in whole years (1 to 7).
    static int AgeIndexFor(int patientAge);

private:
    // One level of a visit type: the minimums (-1 none) and its counselling threshold in
    // minutes (0 where the type has no time ladder), read from the staff time when Staff.
    struct TLevel
    {
        const char *Code;
        int H, E, M, N;
        int Minutes = 0;
        bool Staff = false;
    };
    template <size_t N>
    QString Level(const TLevel (&levels)[N], bool timeLadder) const;
    int CountingValue(int atLeastTwoAt) const;

    TEMInputs m_in;
};

class TTable;

// Writes a posted E/M code into the visit row (which must edit): nothing when the code is
// blank or already stands in one of CPT1 to CPT8, else into the first blank of them. The
// slot written (1 to 8); 0 when nothing was written, all eight filled included.
int PostEMCodeIntoVisit(TTable &visit, const QString &code);
