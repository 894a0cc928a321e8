#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// How many diagnoses an X12 837 claim of this system carries in its HI segment: the first
// ones of the bill, up to the first empty one.
constexpr int AnsiClaimDiagnoses = 4;

// The insured of one payer level as the claim's subscriber loop writes it.
struct TAnsiInsuredFacts
{
    // The patient is the insured: the patient's own address stands for the insured's.
    bool IsPatient = true;
    QString Address, City, State, Zip;
    QDate BirthDate;
};

// What an X12 837 claim is written from, as the bill, the practice and the patient hold it.
struct TAnsiClaimFacts
{
    QString PracticeNpi, PracticeTaxId, PracticePhone;
    QString PracticeAddress, PracticeCity, PracticeState, PracticeZip;
    // The payer levels the claim goes to and the insured's ID on each.
    std::array<bool, 3> Levels{};
    std::array<QString, 3> SubscriberIds;
    // The payer ID of each level's insurance company and the insured on it.
    std::array<QString, 3> PayerIds;
    std::array<TAnsiInsuredFacts, 3> Insured;
    QString PatientAddress, PatientCity, PatientState, PatientZip;
    // DIAG1 onward as the bill holds them.
    QStringList Diagnoses;
    // The diagnosis pointers of each service line, in the claim's line order.
    QStringList LinePointers;
};

// What the claim lacks for a receiver to take it, one text per missing thing in the order
// of the file; empty when the claim is complete. A receiver refuses an 837 with an empty
// identifier, address element, birth date or diagnosis, a state that is not two letters, or
// a service line pointing at no diagnosis.
// Whether an element the template strips to letters and digits keeps anything.
bool HasAlphanumeric(const QString &text);
QStringList MissingAnsiClaimData(const TAnsiClaimFacts &facts);

// A bill a claim run refused, with what its claim lacks.
struct TRefusedClaim
{
    qint64 Invoice = 0;
    QStringList Missing;
};

// The refusals as one message: bills that lack the same things share a line.
QString RefusedClaimsMessage(const QList<TRefusedClaim> &refused);
