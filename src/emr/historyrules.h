#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class TField;
class TTable;

// The medical history's writes: the yes/no items into the patient's MedicalRecord row and the
// school into the patient row. A row another workstation holds is refused, never waited for.
class THistoryRules
{
public:
    // A yes/no item: yes, no, or not asked (the field empty).
    using TAnswer = std::optional<bool>;
    static TAnswer ReadAnswer(const TField &field);
    // A row that can take a write: the table open, not read-only, standing on a row.
    static bool Writable(const TTable &table);
    static void WriteAnswer(const TField &field, TAnswer answer);

    // Puts the history row into edit and writes each answer into its field, by name; the
    // caller posts. Nothing is written on a row that is closed, read-only or missing. False
    // when another workstation holds the row: nothing is written then either.
    static bool WriteAnswers(TTable &history, const QList<std::pair<QString, TAnswer>> &answers);

    enum class TSchoolWrite { Written, Unchanged, Held };
    // The school, trimmed and upper-cased, into the patient row and posted at once, so the
    // row is held only for that moment. Unchanged when the row already has it or cannot be
    // written; Held, the edit dropped, when another workstation holds the row.
    static TSchoolWrite WriteSchool(TTable &patient, const QString &school);
};
