/*
 * Holds the file names the report and form designers offer and turns such a name into the open
 * table behind it. The two name lists are fixed, and ReportFileList makes a filtered copy of the
 * first. ReportFileTable goes the other way, from a chosen name through a tag to FileForm's table,
 * so a name in a list is useful for data only if the lookup knows it too.
 */
#include "reports/reportfiles.h"

#include "data/fileform.h"

#include <QHash>

// The list is built at the first call and then shared, so the reference stays valid while the
// program runs.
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

const QStringList &FormFileNames()
{
    // Because of the empty entry the first real name is at index 1. The empty name has no table:
    // ReportFileTable answers null for it.
    static const QStringList names = {
        QString(),
        QStringLiteral("Address1"),        QStringLiteral("Address2"),
        QStringLiteral("Address3"),        QStringLiteral("Address4"),
        QStringLiteral("Appointment"),     QStringLiteral("Authorization"),
        QStringLiteral("Audit Log"),       QStringLiteral("Billing"),
        QStringLiteral("Billing Code"),    QStringLiteral("Billing Detail"),
        QStringLiteral("Billing History"), QStringLiteral("Deposit"),
        QStringLiteral("Client"),          QStringLiteral("Client Primary"),
        QStringLiteral("Client Secondary"), QStringLiteral("Client Tertiary"),
        QStringLiteral("Contact"),         QStringLiteral("Employee"),
        QStringLiteral("Exam"),            QStringLiteral("Image"),
        QStringLiteral("Immunization"),    QStringLiteral("Insurance Label"),
        QStringLiteral("Lab"),             QStringLiteral("Lab Panel"),
        QStringLiteral("Lab Connection"),  QStringLiteral("Patient"),
        QStringLiteral("Prescription"),    QStringLiteral("Recall"),
        QStringLiteral("Reference"),       QStringLiteral("Schedule"),
        QStringLiteral("Task"),            QStringLiteral("UB92"),
        QStringLiteral("Visit"),
    };
    return names;
}

QStringList ReportFileList(bool withoutNumbered)
{
    QStringList list;
    // back() needs a name that is not empty, which holds for this list but would not for
    // FormFileNames. The test looks at the last character alone, so with the flag set UB92 is left
    // out along with Address1 to Address4 and Patient1 to Patient4.
    for (const QString &name : ReportFileNames())
        if (!withoutNumbered || !name.back().isDigit())
            list << name;
    return list;
}

TTable *ReportFileTable(const QString &name)
{
    // Without the data module there are no tables to give, whatever the name.
    if (!FileForm)
        return nullptr;
    // The designers' names only; the broader words of the templates are FindReportFileTable's.
    static const QHash<QString, int> byName = {
        {"APPOINTMENT", 7},     {"BILLING CODE", 10},     {"DIAGNOSIS", 21},
        {"DIAGNOSIS CODE", 21}, {"CLIENT", 16},           {"CLIENT PRIMARY", 16},
        {"CLIENT SECONDARY", 16}, {"CLIENT TERTIARY", 16}, {"ADDRESS", 16},
        {"ADDRESS1", 16},       {"ADDRESS2", 16},         {"ADDRESS3", 16},
        {"ADDRESS4", 16},       {"CONTACT", 16},          {"AUDIT LOG", 25},
        {"EMPLOYEE", 2},        {"BILL", 11},             {"BILLING", 11},
        {"DETAIL", 12},         {"BILL DETAIL", 12},      {"BILLING DETAIL", 12},
        {"BILLING HISTORY", 24}, {"ESTIMATE", 19},        {"ESTIMATE DETAIL", 20},
        {"PATIENT", 4},         {"PATIENT1", 4},          {"PATIENT2", 4},
        {"PATIENT3", 4},        {"PATIENT4", 4},          {"IMAGE", 23},
        {"PRACTICE", 1},        {"RECALL", 17},           {"TASK", 9},
        {"EXAM", 26},           {"VISION RX", 26},        {"PRESCRIPTION", 38},
        {"VISIT", 34},          {"REFERENCE", 30},        {"FEE SCHEDULE", 5},
        {"FEE DETAIL", 6},      {"LAB", 41},              {"LABPANEL", 52},
        {"LAB PANEL", 52},      {"LABCONNECTION", 43},    {"LAB CONNECTION", 43},
        {"AUTHORIZATION", 28},  {"IMMUNIZATION", 37},     {"UB92", 31},
    };
    const QString key = name.trimmed().toUpper();
    // This name and the next are served by table members of FileForm directly and have no tag in
    // the map.
    if (key == u"SCHEDULE")
        return FileForm->ResourceTable.data();
    if (key == u"INSURANCE LABEL")
        return FileForm->InsuranceLabelTable.data();
    // Several names may share one tag, since they are views of one table: " patient2 " is looked
    // up as PATIENT2 and gives tag 4, just as PATIENT does. A name added to a designer list needs
    // an entry in the map or a test above, or it gives null.
    const auto it = byName.constFind(key);
    return it == byName.constEnd() ? nullptr : FileForm->TableByTag(*it);
}
