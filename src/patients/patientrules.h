#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class TTable;

// The rules of patient records, kept apart from the patient file so that the patient
// list, the address file, the guarantor file and tests use them without a window. They
// work on the shared FileForm tables and on the row of the table they are given.

// Table numbers NewClientCode answers for.
constexpr int PatientTableNumber = 4;
constexpr int ContactTableNumber = 16;

// The code of the default-settings patient, whose values every new patient copies.
inline const QString DefaultPatientCode = QStringLiteral("0");

// The next free code of a patient (tableNumber 4) or contact (16): empty when the
// practice does not number that kind of record (PATIENT_NO, CLIENT_NO). Numeric codes
// follow the highest codes of both tables; otherwise the code is made of the name, the
// station prefix and a running number ("OBR0000001"). Takes no lock: the save checks
// the code again.
QString NewClientCode(const QString &name, int tableNumber);

// The code "&New" proposes with numeric patient codes on: the larger of the numbers of
// the last patient and last contact code plus one, "%06.6d"; empty when numbering is off
// or the last patient code is not a number.
QString ProposedPatientCode();

// Gives a new patient row (in insert state) its defaults: the values of patient "0" when
// there is one (its code and totals left empty; patient "0"'s own totals are cleared),
// otherwise the built-in defaults; then the row's laptop-sync keys (AssignSyncKey).
// FileForm->Patient is left on tag CODE and filtered.
void SetNewPatientDefaults(TTable &patient);

// Where a refused save sends the user.
enum class TPatientPageId { None, Page1, Page2, Billing, Primary, Secondary, Tertiary };

struct TPatientRefusal
{
    QString Message;
    TPatientPageId Page = TPatientPageId::None;
    QString FieldName; // the field whose edit takes the focus; empty for none
};

// What the save rules made of a post.
struct TPatientSaveResult
{
    // Shown before the refusal, when there is one; they do not stop the save but keep
    // the patient file open after OK.
    QStringList Warnings;
    std::optional<TPatientRefusal> Refusal;
    bool Refused() const { return Refusal.has_value(); }
};

// The save rules of a patient row in edit or insert, in their order: the new-row checks
// (code numbering, required fields, duplicate social security numbers, code already on
// file) and then, for every save, the code checks and the derived fields. A refusal
// stops at once and leaves the row in its state; otherwise the row is ready to post and its
// zip code has been learned (TFileForm::UpdateZipCodes). With trailOn the change trail is
// appended to the row's AUDIT memo.
TPatientSaveResult ApplyPatientSaveRules(TTable &patient, bool trailOn = false);

// Name parts (a first, middle and last name, a code in brackets) joined for a caption: each
// part trimmed, one blank between two, an empty part left out with its blank.
QString JoinNameParts(const QStringList &parts);

// The trimmed text of last name, ", ", first name, " ", middle initial.
QString PatientFullName(const QString &lastName, const QString &firstName,
                        const QString &middle);

// Why the patient with the code cannot be deleted; empty when nothing holds it. Checked
// in order: transactions, estimates, visits, appointments, reminders, tasks, bills and
// the other clinical rows, and being another patient's responsible party.
QString PatientDeleteRefusal(const QString &code);

// Deletes the current row of the table (a cursor on the patient table): answers the
// refusal of PatientDeleteRefusal, which the window shows as an error, and changes nothing;
// otherwise removes the patient's images and the row itself, or, for a row that came from
// the handheld (PILOT_ID not 0), marks it PILOT_STAT 2 so the filters hide it, and answers
// an empty text.
QString DeletePatientRecord(TTable &patient);

// The age label of the patient file: "20 Months", "3 Years, 1 Month", "0 Days" without a
// birth date.
QString PatientAgeText(const QDate &birthDate, const QDate &today);
