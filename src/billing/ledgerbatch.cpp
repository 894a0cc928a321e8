#include "billing/ledgerbatch.h"

#include "data/engine/table.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"

#include <QStringList>

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

void AddMoney(TTable &row, const char *name, TMoney amount)
{
    Field(row, name).SetAsMoney(Field(row, name).AsMoney() + amount);
}

void AddFamilyFee(TTable &row, TMoney amount)
{
    AddMoney(row, "FAMILY_FEE", amount);
    UpdatePatientBalances(row);
}

} // namespace

bool IsChargeCodeType(const QString &type)
{
    static const QStringList credits{QStringLiteral("PP"), QStringLiteral("IP"),
                                     QStringLiteral("CA"), QStringLiteral("WO"),
                                     QStringLiteral("DD")};
    return !credits.contains(type.trimmed().toUpper());
}

QString NotAChargeCode(const QString &code)
{
    return QStringLiteral("Billing code %1 is a payment or adjustment code: choose a charge "
                          "code.")
        .arg(code.trimmed());
}

std::unique_ptr<TTable> RunCursor(TTable &shared, const QString &tag, bool exclusive)
{
    auto cursor = std::make_unique<TTable>(shared.Database());
    CloneTableSettings(*cursor, shared);
    cursor->SetIndexName(tag);
    cursor->SetExclusive(exclusive);
    cursor->Open();
    return cursor;
}

QList<qint64> SelectPatients(TTable &patients, const TPatientSelection &selection)
{
    const QString from = selection.PatientFrom.trimmed();
    const QString to = selection.PatientTo.trimmed().isEmpty() ? QStringLiteral("zzz")
                                                               : selection.PatientTo.trimmed();
    patients.CancelRange();
    if (from.isEmpty())
        patients.SetRange({QString()}, {to});
    else
        patients.SetRange({from}, {to});
    const auto bound = [](const QString &text) { return text.trimmed(); };
    QList<qint64> chosen;
    for (patients.First(); !patients.Eof(); patients.Next()) {
        const QString provider = Text(patients, "PROVIDER");
        if (!bound(selection.Type1).isEmpty() && Text(patients, "TYPE1") != bound(selection.Type1))
            continue;
        if (!bound(selection.Type2).isEmpty() && Text(patients, "TYPE2") != bound(selection.Type2))
            continue;
        if (!bound(selection.ProviderFrom).isEmpty() && provider < bound(selection.ProviderFrom))
            continue;
        if (!bound(selection.ProviderTo).isEmpty() && provider > bound(selection.ProviderTo))
            continue;
        if (!bound(selection.ContractType).isEmpty()
            && Text(patients, "CONT_TYPE") != bound(selection.ContractType))
            continue;
        chosen.append(patients.RecNo());
    }
    patients.CancelRange();
    return chosen;
}

void AddAccountCharge(TTable &row, TMoney amount)
{
    AddMoney(row, "CHARGES", amount);
    UpdatePatientBalances(row);
}

void AddFamilyCharge(TTable &patient, TTable &heads, TTable &contacts, TMoney amount)
{
    const QString type = Text(patient, "CLIENTTYPE").toUpper();
    const QString client = Text(patient, "CLIENT");
    if (type == u"S" || (type == u"P" && client == Text(patient, "CODE"))) {
        AddFamilyFee(patient, amount);
        return;
    }
    TTable *head = type == u"P" ? &heads : type == u"G" ? &contacts : nullptr;
    if (!head || client.isEmpty() || !head->FindKey({client}))
        return;
    head->Edit();
    AddFamilyFee(*head, amount);
    head->Post();
}
