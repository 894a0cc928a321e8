#pragma once

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

#include <QStringList>

// What a bill left stored, as "name=value" texts of the fields that matter to a posting: the
// bill row, its lines in record order, and the rows of the patients named (their totals).
// Two postings that store the same bill give the same texts.
inline QStringList StoredBill(TFileForm &files, qint64 bill, const QStringList &patients)
{
    const auto texts = [](TTable &row, const QStringList &names) {
        QStringList parts;
        for (const QString &name : names)
            parts << name + u'=' + row.FieldByName(name).AsString().trimmed();
        return parts.join(u' ');
    };
    QStringList stored;
    TTable bills;
    CloneTableSettings(bills, *files.Invoice);
    bills.SetIndexName(QStringLiteral("INVOICE"));
    bills.Open();
    if (bills.FindKey({bill}))
        stored << QStringLiteral("bill ")
                      + texts(bills, {"PATIENT", "CLIENT", "CLIENTTYPE", "EMPLOYEE", "DATE",
                                      "VISIT", "DIAG1", "DIAG2", "DIAG3", "DIAG4", "DEDUCTIBLE",
                                      "CHARGES", "PAYMENTS", "TAX", "BALANCE", "COPAY"});
    TTable lines;
    CloneTableSettings(lines, *files.Tran);
    lines.SetIndexName(QStringLiteral("INVOICE"));
    lines.Open();
    lines.SetRange({bill}, {bill, QDate(9999, 12, 31)});
    for (lines.First(); !lines.Eof(); lines.Next())
        stored << QStringLiteral("line ")
                      + texts(lines, {"ITEM", "PATIENT", "CODE", "DATE", "EMPLOYEE", "UNITS",
                                      "AMOUNT", "EXTENDED", "DIAG", "MOD1", "MOD2", "ITEM_BAL"});
    TTable people;
    CloneTableSettings(people, *files.Patient);
    people.SetIndexName(QStringLiteral("CODE"));
    people.Open();
    for (const QString &code : patients)
        if (people.FindKey({code}))
            stored << QStringLiteral("patient ")
                          + texts(people, {"CODE", "CHARGES", "PAYMENTS", "BALANCE",
                                           "FAMILY_FEE", "LAST_DATE"});
    return stored;
}
