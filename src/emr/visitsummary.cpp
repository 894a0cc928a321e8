/*
 * Turns stored visits and bills into the texts shown for them: vital signs, diagnoses, notes with
 * plan, list times and the last bill. The visit functions read the record the caller's cursor
 * stands on and look up details through further cursors, which they move. LastBilledVisit opens
 * its own tables and needs just the patient code.
 */
#include "emr/visitsummary.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dateroutines.h"
#include "data/tableservices.h"
#include "emr/visitrecord.h"

#include <QStringList>
#include <QTime>

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString Text(TTable &table, const QString &name)
{
    return table.FieldByName(name).AsString();
}

} // namespace

QString VisitVitalsText(TTable &visit)
{
    if (!visit.Active() || !visit.HasRecord())
        return {};
    QString text = CRLF + QStringLiteral("VITALS:") + CRLF;
    for (const QString &line : TVisitRecordWriter::VitalsLines(visit))
        text += line + CRLF;
    return text;
}

QString VisitDiagnosisText(TTable &visit, TTable &diagnoses)
{
    QString text;
    const QString complaint = Text(visit, QStringLiteral("COMPLAINT"));
    if (!complaint.trimmed().isEmpty())
        text = QStringLiteral("Chief Complaint:") + CRLF + complaint;
    QString codes;
    // Blank codes and codes with no row in diagnoses are skipped, and the heading is written when
    // at least one was found.
    for (int n = 1; n <= 8; ++n) {
        const QString code = Text(visit, QStringLiteral("DIAG%1").arg(n)).trimmed();
        if (!code.isEmpty() && diagnoses.FindKey({code}))
            codes += Text(diagnoses, QStringLiteral("CODE")).trimmed() + u'\t'
                     + Text(diagnoses, QStringLiteral("DESC")).trimmed() + CRLF;
    }
    if (!codes.trimmed().isEmpty()) {
        if (!complaint.trimmed().isEmpty())
            text += CRLF + CRLF;
        text += QStringLiteral("Diagnosis:") + CRLF + codes;
    }
    return text;
}

QString VisitPlanText(TTable &visit, TTable &notes)
{
    QString plan;
    const QString patient = Text(visit, QStringLiteral("PATIENT")).trimmed();
    const qint64 number = visit.FieldByName(QStringLiteral("VISIT")).AsInteger();
    // The same key at both ends limits the cursor to the notes of this one visit.
    notes.SetRange({patient, number}, {patient, number});
    for (notes.First(); !notes.Eof(); notes.Next())
        plan += Text(notes, QStringLiteral("NOTES")) + CRLF;
    notes.CancelRange();
    const QString visitPlan = Text(visit, QStringLiteral("PLAN")).trimmed();
    if (!visitPlan.isEmpty()) {
        // The heading separates the plan from the notes before it; a plan without notes stands
        // alone, with no heading.
        if (!plan.isEmpty())
            plan += CRLF + QStringLiteral("Plan:") + CRLF;
        plan += visitPlan;
    }
    return plan;
}

TVisitListTime VisitListTime(const QDate &dateIn, int timeIn)
{
    // Splits hhmm: 1435 gives 14 and 35, shown as "02:35 PM", while 1275 gives minute 75, no valid
    // time, and both texts stay empty. 0 counts as not recorded, although QTime would accept it as
    // midnight.
    const QTime time(timeIn / 100, timeIn % 100);
    if (timeIn == 0 || !time.isValid() || !dateIn.isValid())
        return {};
    return {DateToShortText(dateIn), time.toString(QStringLiteral("hh:mm AP"))};
}

std::optional<TLastVisit> LastBilledVisit(const QString &patient)
{
    const QString code = patient.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    TTable bills;
    CloneTableSettings(bills, *PracticeData().Invoice);
    bills.SetIndexName(QStringLiteral("PATIENT1"));
    bills.Open();
    // The bounds run from the largest number downwards, as the index holds a patient's bills with
    // the highest number first; First therefore lands on the latest one.
    bills.SetRange({code, 999999999}, {code});
    bills.First();
    if (!bills.HasRecord() || bills.Eof())
        return std::nullopt;
    TLastVisit last;
    last.Date = bills.FieldByName(QStringLiteral("DATE")).AsDate();
    last.Provider = Text(bills, QStringLiteral("EMPLOYEE"));
    TTable diagnoses;
    CloneTableSettings(diagnoses, *PracticeData().Diagnosis);
    diagnoses.SetIndexName(QStringLiteral("CODE"));
    diagnoses.Open();
    QStringList lines;
    for (int n = 1; n <= 4; ++n) {
        const QString diagnosis = Text(bills, QStringLiteral("DIAG%1").arg(n)).trimmed();
        if (!diagnosis.isEmpty() && diagnoses.FindKey({diagnosis}))
            lines << Text(diagnoses, QStringLiteral("CODE")) + QStringLiteral(" - ")
                         + Text(diagnoses, QStringLiteral("DESC"));
    }
    last.Diagnoses = lines.join(CRLF);
    return last;
}
