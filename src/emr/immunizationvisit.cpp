#include "emr/immunizationvisit.h"

#include "clinical/immunizationschedule.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

void EnsureEdit(TTable &view)
{
    if (!Editing(view))
        view.Edit();
}

// A row of the vaccine panel that was given here and is not yet recorded into a visit.
bool GivenUnrecorded(TTable &view)
{
    return Text(view, "STATUS") == u"1" && !Field(view, "POSTED").AsBoolean();
}

// Runs change on the first row that matches, from the first row, until none matches.
void ChangeEachRow(TTable &view, const std::function<bool(TTable &)> &matches,
                   const std::function<void(TTable &)> &change)
{
    for (;;) {
        bool found = false;
        for (view.First(); !view.Eof(); view.Next()) {
            if (!matches(view))
                continue;
            view.Edit();
            change(view);
            view.Post();
            found = true;
            break;
        }
        if (!found)
            return;
    }
}

} // namespace

QString ImmunizationStatusText(const QString &status, bool refused, bool illness,
                               const QDate &dueDate)
{
    const QString code = status.trimmed();
    if (code == u"1") {
        if (refused)
            return TranslateText(QStringLiteral("Refused"));
        if (illness)
            return TranslateText(QStringLiteral("Had Illness"));
        return TranslateText(QStringLiteral("Given"));
    }
    if (code == u"2")
        return TranslateText(QStringLiteral("Approved"));
    if (code == u"3")
        return TranslateText(QStringLiteral("Due"));
    if (code == u"4")
        return dueDate.isValid() ? dueDate.toString(QStringLiteral("M/d/yyyy")) : QString();
    return {};
}

QString ImmunizationRowStatusText(TTable &row)
{
    return ImmunizationStatusText(Text(row, "STATUS"), Field(row, "REFUSED").AsBoolean(),
                                  Field(row, "ILLNESS").AsBoolean(),
                                  Field(row, "DUE_DATE").AsDate());
}

TApprovalResult ToggleImmunizationApproval(TTable &view, const QDate &today,
                                           const QString &employee)
{
    const qint64 recno = view.RecNo();
    EnsureEdit(view);
    const QString status = Text(view, "STATUS");
    TApprovalResult result;
    if (status == u"3" || status == u"4") {
        const QDate due = Field(view, "DUE_DATE").AsDate();
        if (due.isValid() && today.daysTo(due) > 60) {
            view.Cancel();
            return TApprovalResult::TooEarly;
        }
        Field(view, "STATUS").SetAsString(QStringLiteral("2"));
        Field(view, "PROVIDER").SetAsString(employee);
        result = TApprovalResult::Approved;
    } else {
        Field(view, "STATUS").SetAsString(Field(view, "IS_DUE").AsBoolean() ? QStringLiteral("3")
                                                                            : QStringLiteral("4"));
        result = TApprovalResult::Withdrawn;
    }
    view.Post();
    view.First();
    if (recno > 0)
        view.GotoRecord(recno);
    return result;
}

QString MissingBillingCodeText(const QString &dose, const QString &typed)
{
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return QStringLiteral("%1 has no billing code: enter the vaccine's billing code "
                              "([F5] lists them).")
            .arg(dose);
    return QStringLiteral("%1 has no billing code: \"%2\" is not on file.").arg(dose, code);
}

QString InvalidDoseProviderText(const QString &provider, const QString &signedOn)
{
    const QString code = provider.trimmed();
    if (code != signedOn.trimmed())
        return QStringLiteral("Invalid provider.");
    const QString who = code.isEmpty() ? QStringLiteral("The signed-on user")
                                       : QStringLiteral("The signed-on user %1").arg(code);
    return who
           + QStringLiteral(" is not on the employee file: sign on as an employee to record "
                            "immunizations.");
}

TGivenBilling GivenBilling(const QString &dose, const QString &vaccine, const QString &typed,
                           const std::function<std::optional<QString>(const QString &)> &immCodeOf,
                           const std::function<bool(const QString &)> &billed)
{
    const QString code = typed.trimmed();
    if (code.isEmpty()) {
        if (billed(vaccine))
            return {{}, MissingBillingCodeText(dose, code)};
        return {};
    }
    const std::optional<QString> immCode = immCodeOf(code);
    if (!immCode)
        return {{}, MissingBillingCodeText(dose, code)};
    if (immCode->trimmed().isEmpty())
        return {{},
                QStringLiteral("%1 has no billing code: \"%2\" is not a vaccine's billing code.")
                    .arg(dose, code)};
    return {immCode->trimmed().split(u'+'), {}};
}

QString ImmunizationDoseName(TTable &row)
{
    const QString desc = Text(row, "DESC");
    return desc.isEmpty() ? Text(row, "IMM_CODE") : desc;
}

void GiveSingleImmunization(TTable &view, const QString &billingCode, const QString &immCode,
                            const QDate &today, const QString &employee)
{
    EnsureEdit(view);
    Field(view, "STATUS").SetAsString(QStringLiteral("1"));
    Field(view, "DATE").SetAsDate(today);
    Field(view, "PROVIDER").SetAsString(employee);
    Field(view, "IMM_CODE").SetAsString(immCode.trimmed());
    Field(view, "BILL_CODE").SetAsString(billingCode.trimmed());
}

void GiveCombinationImmunization(TTable &view, const QString &billingCode,
                                 const QStringList &parts, const QDate &today,
                                 const QString &employee)
{
    const QString code = billingCode.trimmed();
    // A combination vaccine: one given row for all of its components.
    if (Editing(view))
        view.Post();
    const qint64 recno = view.RecNo();
    const QString joined = parts.join(u'+');
    const auto qualifies = [&parts](TTable &row) {
        return Text(row, "STATUS") == u"2"
               && parts.contains(MatchImmunizationCode(Text(row, "IMM_CODE")));
    };
    bool given = false;
    bool fromCurrent = true;
    for (;;) {
        bool changed = false;
        if (!fromCurrent)
            view.First();
        fromCurrent = false;
        for (; !view.Eof(); view.Next()) {
            if (!qualifies(view))
                continue;
            view.Edit();
            if (!given) {
                Field(view, "STATUS").SetAsString(QStringLiteral("1"));
                Field(view, "DATE").SetAsDate(today);
                Field(view, "PROVIDER").SetAsString(employee);
                Field(view, "IMM_CODE").SetAsString(joined);
                Field(view, "DESC").SetAsString(joined);
                Field(view, "BILL_CODE").SetAsString(code);
                given = true;
            } else {
                // The schedule frees it at its next computation.
                Field(view, "STATUS").SetAsString(QStringLiteral("3"));
                Field(view, "IMM_CODE").SetAsString(QStringLiteral("*"));
            }
            view.Post();
            changed = true;
            break;
        }
        if (!changed)
            break;
    }
    if (recno > 0)
        view.GotoRecord(recno);
}

namespace {

void RecordNotGiven(TTable &view, const QDate &today, bool refused)
{
    EnsureEdit(view);
    Field(view, "STATUS").SetAsString(QStringLiteral("1"));
    Field(view, "DATE").SetAsDate(today);
    Field(view, "REFUSED").SetAsBoolean(refused);
    Field(view, "ILLNESS").SetAsBoolean(!refused);
    view.Post();
}

void BackToApproved(TTable &view)
{
    Field(view, "STATUS").SetAsString(QStringLiteral("2"));
    for (const char *name : {"PROVIDER", "DATE", "REFUSED", "ILLNESS"})
        Field(view, name).Clear();
}

} // namespace

void RefuseImmunization(TTable &view, const QDate &today)
{
    RecordNotGiven(view, today, true);
}

void ImmunizationHadIllness(TTable &view, const QDate &today)
{
    RecordNotGiven(view, today, false);
}

void ImmunizationNotGiven(TTable &view)
{
    EnsureEdit(view);
    BackToApproved(view);
    view.Post();
}

void CancelGivenImmunizations(TTable &view)
{
    if (Editing(view))
        view.Cancel();
    ChangeEachRow(view, GivenUnrecorded, BackToApproved);
}

TRecordResult RecordGivenImmunizations(TTable &view, const QDate &today, qint64 visit,
                                       const std::function<bool(const QString &)> &isEmployee,
                                       const std::function<bool(const QString &)> &isBillingCode,
                                       const std::function<bool(const QString &)> &billed)
{
    if (Editing(view))
        view.Post();
    for (;;) {
        bool changed = false;
        for (view.First(); !view.Eof(); view.Next()) {
            if (!GivenUnrecorded(view))
                continue;
            const bool notGiven = Field(view, "REFUSED").AsBoolean()
                                  || Field(view, "ILLNESS").AsBoolean();
            if (!notGiven) {
                const QDate date = Field(view, "DATE").AsDate();
                if (date.isValid() && date > today)
                    return TRecordResult::FutureDate;
                if (!isEmployee(Text(view, "PROVIDER")))
                    return TRecordResult::InvalidProvider;
                const QString billingCode = Text(view, "BILL_CODE");
                const bool withoutBilling =
                    billingCode.isEmpty()
                    && !billed(MatchImmunizationCode(Text(view, "IMM_CODE")));
                if (!withoutBilling && !isBillingCode(billingCode)) {
                    if (billingCode != u"*")
                        return TRecordResult::InvalidBillingCode;
                    view.Edit();
                    Field(view, "STATUS").SetAsString(QStringLiteral("3"));
                    Field(view, "BILL_CODE").SetAsString(QStringLiteral("*"));
                    view.Post();
                    changed = true;
                    break;
                }
            }
            view.Edit();
            Field(view, "VISIT").SetAsInteger(visit);
            Field(view, "POSTED").SetAsBoolean(true);
            view.Post();
            changed = true;
            break;
        }
        if (!changed)
            return TRecordResult::Recorded;
    }
}

QStringList ImmunizationCodeCandidates(const QString &current, const QStringList &present,
                                       const QStringList &codes)
{
    QStringList candidates;
    for (const QString &code : codes) {
        const QStringList parts = code.split(u'+');
        if (!parts.contains(current))
            continue;
        bool all = true;
        for (const QString &part : parts)
            all = all && present.contains(part);
        if (all)
            candidates << code;
    }
    return candidates;
}
