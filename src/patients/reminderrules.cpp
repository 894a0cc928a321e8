/*
 * Decides which reminders pop up as alerts, collects those due for a patient and checks a reminder
 * before it is stored. DueAlerts walks the table it is given and asks AlertShowsFor about each
 * row, returning record numbers for the caller to read. CheckRecallSave fills in fields of the row
 * under edit as it goes and returns the first rule broken; posting is left to the caller. Both it
 * and PatientAlertName look codes up through FindCode.
 */
#include "patients/reminderrules.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

#include <memory>

namespace {

const QString FieldPatient = QStringLiteral("PATIENT");
const QString FieldDate = QStringLiteral("DATE");

// A cursor of its own over a practice table standing on the row with the code, or null
// when there is none; lookups must not move the tables other windows stand on.
std::unique_ptr<TTable> FindCode(const TTable &shared, const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return nullptr;
    auto cursor = std::make_unique<TTable>();
    CloneTableSettings(*cursor, shared);
    cursor->SetIndexName(QStringLiteral("CODE"));
    cursor->Open();
    // FindKey's answer is confirmed by comparing the whole trimmed code, case included, so a row
    // that only resembles the key is not accepted.
    if (!cursor->FindKey({key})
        || cursor->FieldByName(QStringLiteral("CODE")).AsString().trimmed() != key)
        return nullptr;
    return cursor;
}

} // namespace

// Paired with RecallTypeLabels by position, so both lists must change together: index 3 is "T"
// here and "Alert on New Appointment or Billing" there.
const QStringList &RecallTypeCodes()
{
    static const QStringList codes = {QStringLiteral("R"), QStringLiteral("A"),
                                      QStringLiteral("B"), QStringLiteral("T"),
                                      QStringLiteral("L")};
    return codes;
}

const QStringList &RecallTypeLabels()
{
    static const QStringList labels = {QStringLiteral("Reminder Only"),
                                       QStringLiteral("Alert on New Appointment Only"),
                                       QStringLiteral("Alert on New Billing Only"),
                                       QStringLiteral("Alert on New Appointment or Billing"),
                                       QStringLiteral("Alert on Patient Lookup")};
    return labels;
}

bool RecallTypeIsAlert(const QString &type)
{
    return type == u"A" || type == u"B" || type == u"T";
}

bool AlertShowsFor(const QString &type, const QString &kinds)
{
    const QString letter = type.trimmed();
    // The empty case must leave here, because contains is true for an empty string and such a row
    // would show on every occasion.
    if (letter.isEmpty() || letter == u"R")
        return false;
    // "T" does not occur in the kinds text itself, so it needs its own rule: it shows for "A", "B"
    // or "AL", but not for "L".
    if (letter == u"T")
        return kinds != u"L";
    return kinds.contains(letter);
}

QList<qint64> DueAlerts(TTable &recall, const QString &patientCode, const QString &kinds,
                        const QDate &today)
{
    QList<qint64> due;
    const QString code = patientCode.trimmed();
    recall.SetIndexName(FieldPatient);
    // Without a code there is nothing to search, but an old range is still removed so the table is
    // left as promised.
    if (code.isEmpty()) {
        recall.CancelRange();
        return due;
    }
    // The lower end names only the patient and the upper end adds today, so the range runs from
    // the patient's earliest reminder through today. With today 10 March, a reminder for 10 March
    // is in and one for 11 March is out.
    recall.SetRange({code}, {code, today});
    try {
        recall.First();
        while (!recall.Eof()) {
            if (AlertShowsFor(recall.FieldByName(QStringLiteral("RCL_TYPE")).AsString(), kinds))
                due << recall.RecNo();
            recall.Next();
        }
    } catch (...) {
        // The range is removed on failure too; otherwise the caller's table would go on showing
        // one patient's rows.
        recall.CancelRange();
        throw;
    }
    recall.CancelRange();
    return due;
}

QString AlertMemoText(const QString &description, const QString &notes)
{
    QString text;
    if (!description.trimmed().isEmpty())
        text = description + QStringLiteral("\r\n");
    return text + notes;
}

QString PatientAlertName(const QString &patientCode)
{
    const auto patient = FindCode(*PracticeData().Patient, patientCode);
    if (!patient)
        return {};
    return patient->FieldByName(QStringLiteral("LASTNAME")).AsString() + QStringLiteral(", ")
           + patient->FieldByName(QStringLiteral("FIRSTNAME")).AsString() + u' '
           + patient->FieldByName(QStringLiteral("MIDDLE")).AsString();
}

// Fields set before a later check fails stay set: a row refused for its date already carries the
// patient's CLIENT and CLIENTTYPE.
TRecallCheck CheckRecallSave(TTable &recall)
{
    TFileForm &data = PracticeData();
    const auto patient = FindCode(*data.Patient, recall.FieldByName(FieldPatient).AsString());
    if (!patient)
        return {TRecallField::Patient, QStringLiteral("Invalid Patient Code")};
    recall.FieldByName(QStringLiteral("CLIENT"))
        .SetValue(patient->FieldByName(QStringLiteral("CLIENT")).Value());
    recall.FieldByName(QStringLiteral("CLIENTTYPE"))
        .SetValue(patient->FieldByName(QStringLiteral("CLIENTTYPE")).Value());

    if (recall.FieldByName(FieldDate).IsNull())
        return {TRecallField::Date, QStringLiteral("Invalid Recall Date")};

    const TField description = recall.FieldByName(QStringLiteral("DESC"));
    const QString procedure = recall.FieldByName(QStringLiteral("PROCEDURE")).AsString().trimmed();
    if (!procedure.isEmpty()) {
        const auto code = FindCode(*data.Code, procedure);
        if (!code)
            return {TRecallField::Procedure, QStringLiteral("Invalid Procedure Code")};
        // A description the user typed wins; the procedure's text only fills a blank one. The
        // check below then reads the filled value.
        if (description.AsString().trimmed().isEmpty())
            description.SetAsString(code->FieldByName(QStringLiteral("DESC")).AsString());
    }
    if (description.AsString().trimmed().isEmpty())
        return {TRecallField::Description, QStringLiteral("Missing procedure code or description.")};

    // An "L" reminder gets false here, though AlertShowsFor still lets it pop up on lookups.
    recall.FieldByName(QStringLiteral("ALERT"))
        .SetAsBoolean(RecallTypeIsAlert(recall.FieldByName(QStringLiteral("RCL_TYPE")).AsString()));
    const TField syncStat = recall.FieldByName(QStringLiteral("SYNC_STAT"));
    // 1 is kept because it marks a row as new; any other value, such as 0, becomes 2.
    if (syncStat.AsInteger() != 1)
        syncStat.SetAsInteger(2);
    return {};
}
