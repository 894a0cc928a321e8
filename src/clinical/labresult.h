#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TX12Iterator;
class TX12Message;

// One observation (OBX) of a lab result and the comments (NTE) that follow it.
class TObservation
{
public:
    QString TestName;       // OBX-3.2
    QString Value;          // OBX-5.1; of a coded value (CE, CWE) its text, OBX-5.2, when given
    QString Units;          // OBX-6.1
    QString ReferenceRange; // OBX-7.1
    QString AbnormalFlag;   // OBX-8.1
    QString Status;         // OBX-11.1
    QStringList Notes;
    QString SegmentText;    // the OBX line as read

    void AddNote(const QString &text) { Notes.append(text); }
};

// One ordered test of an HL7 result message: the patient, the order that asked for it, the
// request's dates and status, its observations and the comments before the first of them.
class TLabResult
{
public:
    QString PatientID;      // PID-2.1, else the first identifier of PID-3
    QString FamilyName;     // PID-5.1
    QString GivenName;      // PID-5.2
    QString BirthDate;      // PID-7.1
    QString SSN;            // PID-19.1
    QStringList Notes;
    QString PlacerNumber;   // ORC-2.1
    QString ProviderID;     // ORC-12.1
    QString ProviderFamily; // ORC-12.2
    QString ProviderGiven;  // ORC-12.3
    QString FillerNumber;   // OBR-3.1
    QString TestName;       // OBR-4.2
    QString CollectedAt;    // OBR-7.1
    QString ReportedAt;     // OBR-22.1
    QString ResultStatus;   // OBR-25.1
    QString RequestText;    // the OBR line as read
    std::vector<std::unique_ptr<TObservation>> Observations; // owned

    void AddNote(const QString &text) { Notes.append(text); }
    // The patient's fields, and other's notes appended to these.
    void Assign(const TLabResult &other);
    // The order's fields: placer number, ordering provider and test name.
    void CopyOrder(const TLabResult &other);
    // Any observation flagged other than exactly "N" (an empty flag too).
    bool IsAbnormal() const;
    // A correction of a result sent before: the request (OBR-25) or one of its observations
    // (OBX-11) says "C".
    bool IsCorrected() const;
    // The status the lab takes: "C" for a correction, else the request's.
    QString Status() const;
    // The number the order on file is found by: the placer number, or the filler number
    // when the laboratory sends none, without surrounding blanks.
    QString SpecimenNumber() const;
};

using TLabResultList = std::vector<std::unique_ptr<TLabResult>>;

// Splits a message into its results (appended to results) and returns how many. MSH starts
// a result; a second PID, ORC or OBR closes the current one and starts the next (ORC keeping
// the patient and notes, OBR also the order). Only results are filed: a message whose type
// (MSH-9) is not ORU, such as an order, gives none, and neither does a part without a
// request (OBR), such as a file cut after its header. Identifiers are compared exactly;
// segments met before any result, and every segment of a message whose header declares no
// field separator, are passed over. progress (may be empty) is told the segment count first
// (negative) and then each segment read.
int ParseLabResults(const TX12Message &message, TLabResultList &results,
                    const std::function<void(int step)> &progress = {});
