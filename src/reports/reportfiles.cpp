#include "reports/reportfiles.h"

#include "data/fileform.h"

#include <QHash>

const QStringList &ReportFileNames()
{
    static const QStringList names = {
        QStringLiteral("Address1"),        QStringLiteral("Address2"),
        QStringLiteral("Address3"),        QStringLiteral("Address4"),
        QStringLiteral("Appointment"),     QStringLiteral("Audit Log"),
        QStringLiteral("Authorization"),   QStringLiteral("Billing"),
        QStringLiteral("Billing Code"),    QStringLiteral("Billing Detail"),
        QStringLiteral("Billing History"), QStringLiteral("Client"),
        QStringLiteral("Client Primary"),  QStringLiteral("Client Secondary"),
        QStringLiteral("Client Tertiary"), QStringLiteral("Contact"),
        QStringLiteral("Employee"),        QStringLiteral("Estimate"),
        QStringLiteral("Estimate Detail"), QStringLiteral("Exam"),
        QStringLiteral("Immunization"),    QStringLiteral("Insurance Label"),
        QStringLiteral("Lab"),             QStringLiteral("Patient"),
        QStringLiteral("Patient1"),        QStringLiteral("Patient2"),
        QStringLiteral("Patient3"),        QStringLiteral("Vision RX"),
        QStringLiteral("Patient4"),        QStringLiteral("Prescription"),
        QStringLiteral("Recall"),          QStringLiteral("Reference"),
        QStringLiteral("Task"),            QStringLiteral("UB92"),
        QStringLiteral("Visit"),
    };
    return names;
}

QStringList ReportFileList(bool withoutNumbered)
{
    QStringList list;
    for (const QString &name : ReportFileNames())
        if (!withoutNumbered || !name.back().isDigit())
            list << name;
    return list;
}

TTable *ReportFileTable(const QString &name)
{
    if (!FileForm)
        return nullptr;
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> map;
        const auto add = [&map](std::initializer_list<const char *> names, int tag) {
            for (const char *n : names)
                map.insert(QLatin1String(n), tag);
        };
        add({"APPOINTMENT"}, 7);
        add({"BILLING CODE"}, 10);
        add({"DIAGNOSIS", "DIAGNOSIS CODE"}, 21);
        add({"CLIENT", "CLIENT PRIMARY", "CLIENT SECONDARY", "CLIENT TERTIARY", "ADDRESS",
             "ADDRESS1", "ADDRESS2", "ADDRESS3", "ADDRESS4", "CONTACT"},
            16);
        add({"AUDIT LOG"}, 25);
        add({"EMPLOYEE"}, 2);
        add({"BILL", "BILLING"}, 11);
        add({"DETAIL", "BILL DETAIL", "BILLING DETAIL"}, 12);
        add({"BILLING HISTORY"}, 24);
        add({"ESTIMATE"}, 19);
        add({"ESTIMATE DETAIL"}, 20);
        add({"PATIENT", "PATIENT1", "PATIENT2", "PATIENT3", "PATIENT4"}, 4);
        add({"IMAGE"}, 23);
        add({"PRACTICE"}, 1);
        add({"RECALL"}, 17);
        add({"TASK"}, 9);
        add({"EXAM", "VISION RX"}, 26);
        add({"PRESCRIPTION"}, 38);
        add({"VISIT"}, 34);
        add({"REFERENCE"}, 30);
        add({"FEE SCHEDULE"}, 5);
        add({"FEE DETAIL"}, 6);
        add({"LAB"}, 41);
        add({"LABPANEL", "LAB PANEL"}, 52);
        add({"LABCONNECTION", "LAB CONNECTION"}, 43);
        add({"AUTHORIZATION"}, 28);
        add({"IMMUNIZATION"}, 37);
        add({"UB92"}, 31);
        return map;
    }();
    const QString key = name.trimmed().toUpper();
    if (key == u"SCHEDULE")
        return FileForm->ResourceTable.data();
    if (key == u"INSURANCE LABEL")
        return FileForm->InsuranceLabelTable.data();
    const auto it = byName.constFind(key);
    return it == byName.constEnd() ? nullptr : FileForm->TableByTag(*it);
}
