#pragma once

#include <QDateTime>
#include <QString>

class TFileForm;
class TTable;

// What "Request for Medical Records" holds when it is saved.
struct TRecordsRequest
{
    QString Patient;
    QString MadeBy;
    QString AuthorizedBy;
    QString DateText;    // "Date of Request" as typed
    QString ProcessedBy; // employee code
    QString SentTo;
    QString Contact;
    QString Purpose;
};

// The privacy requests of a patient, written as the patient's notes and alerts: a request
// for records, a restriction of access and a request to amend the record.
class THipaaRequests
{
public:
    explicit THipaaRequests(TFileForm &data) : m_data(data) {}

    // The note of a records request: its lines ended by CR LF, the optional ones only
    // when not blank, the purpose last without a line end.
    static QString RequestText(const TRecordsRequest &request);
    // A person as the request names one: first name, the middle initial with ".", last
    // name.
    static QString PersonName(const QString &first, const QString &middle, const QString &last);
    // The person of the address file's current row: the name of an individual, the company
    // of any other contact.
    static QString ContactName(TTable &contact);
    // "Records Sent to" from the address file's current row: the name, the address lines
    // (the second only when not blank) and "city, state  zip", joined by CR LF.
    static QString ContactAddress(TTable &contact);

    // True when a patient has the code (upper-cased and trimmed).
    bool PatientExists(const QString &code) const;

    // Writes the request's note and, the first time, its note category. Throws
    // EConvertError (nothing written) for a date that is blank or no date.
    void WriteRecordsRequest(const TRecordsRequest &request);
    // The restriction: an alert shown whenever the patient is looked up.
    void WriteRestriction(const QString &patient, const QString &notes, const QDateTime &now);
    // The amendment request: a note of the employee and, the first time, its category.
    void WriteAmendment(const QString &patient, const QString &notes, const QString &employee,
                        const QDateTime &now);

private:
    void EnsureCategory(const QString &code, const QString &description);

    TFileForm &m_data;
};
