/*
 * Turns a patient code into a name to display, from a cache where it can and otherwise from a
 * cursor of its own on the patient table, opened at the first miss.
 */
#include "billing/patientnames.h"

#include "billing/tablefields.h"
#include "data/fileform.h"
#include "patients/patientrules.h"

using namespace billing;

TPatientNames::TPatientNames() = default;

TPatientNames::~TPatientNames() = default;

QString TPatientNames::Name(const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return QString();
    if (const auto known = m_names.constFind(key); known != m_names.constEnd())
        return *known;
    // The code stands in for the name, and is cached like one, when no record matches or the full
    // name is empty or a lone comma.
    QString name = key;
    try {
        if (!m_patients)
            m_patients = OwnCursor(*PracticeData().Patient, QStringLiteral("CODE"));
        if (m_patients->FindKey({key})) {
            const QString full = PatientFullName(Text(*m_patients, "LASTNAME"),
                                                 Text(*m_patients, "FIRSTNAME"),
                                                 Text(*m_patients, "MIDDLE"));
            if (!full.isEmpty() && full != u",")
                name = full;
        }
    } catch (const EDatabaseError &) {
        // Shown by its code; the next asking reads again.
        return name;
    }
    m_names.insert(key, name);
    return name;
}
