#pragma once

#include "data/engine/decimal.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>

class TTable;

// A file of the dental clearinghouse that cannot be made or written; it ends the run.
class EMedEFileError : public std::runtime_error
{
public:
    explicit EMedEFileError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The rows one claim of the clearinghouse file is written from, positioned by the claim
// run; none is owned, and a null or unpositioned table gives blank fields.
struct TMedEClaimRows
{
    TTable *Firm = nullptr;
    TTable *Bill = nullptr;
    TTable *Line = nullptr;     // the current service line
    TTable *Patient = nullptr;
    TTable *Provider = nullptr;
    TTable *Fee = nullptr;      // the fee-schedule row of the line
    TTable *Addresses = nullptr; // address-file cursor for the school and employers
    std::array<TTable *, 2> Insurers{};  // payer, other payer
    std::array<TTable *, 2> Insured{};   // their insured parties (Contact or Patient rows)
    std::array<QString, 2> Prefixes{QStringLiteral("INS1"), QStringLiteral("INS2")};
    bool Estimate = false;
};

// The fixed-column records of the dental clearinghouse file. Each record is one line ended
// by CR LF; the record builders are plain so every field can be checked on its own.
class TMedEClaimFile
{
public:
    // Lengths of the practice/dentist, patient, insured, claim and service records.
    static constexpr int PracticeLength = 170;
    static constexpr int PatientLength = 198;
    static constexpr int InsuredLength = 420;
    static constexpr int ClaimLength = 233;
    static constexpr int ServiceLength = 72;

    // Field conventions.
    static QString Left(const QString &text, int width);
    static QString Right(const QString &text, int width);
    static QString Flag(bool on);
    static QString Phone(const QString &text);
    // The amount in cents, six digits; empty when it does not fit (negative, or 10000.00
    // and more), since the record would grow past its length.
    static QString Cents(const TMoney &amount);
    static bool AmountFits(const TMoney &amount);

    QString FacilityCode;

    QString PracticeRecord(const TMedEClaimRows &rows) const;
    QString DentistRecord(const TMedEClaimRows &rows) const;
    QString PatientRecord(const TMedEClaimRows &rows) const;
    // One record per insured party the claim has: sequence 1 the payer's, 2 the other's.
    QStringList InsuredRecords(const TMedEClaimRows &rows) const;
    QString ClaimRecord(const TMedEClaimRows &rows) const;
    // The record of the current service line, numbered within its claim from 1.
    QString ServiceRecord(const TMedEClaimRows &rows, int lineNumber) const;

    // Makes the file anew (an old one is replaced) and writes the practice record.
    void Open(const QString &fileName, const TMedEClaimRows &rows);
    void Write(const QStringList &records);
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }

private:
    QFile m_file;
};

// The folder and the facility code of the clearinghouse's own software, as the
// workstation's settings name them ("MedEAmerica/FacilityCode", "MedEAmerica/CarrierFolder"), trimmed.
struct TMedESettings
{
    QString Facility;
    QString Folder;
    // The file of a run: the folder, the facility code and ".REC"; empty while either
    // setting is empty.
    QString FileName() const;
};
TMedESettings ReadMedESettings();
