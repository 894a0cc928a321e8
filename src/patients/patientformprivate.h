#pragma once

// What the patient file's window code and its page building share; no other file
// includes this.

#include "data/engine/table.h"
#include "patients/patientform.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

class QComboBox;
class TMaskEdit;

// The photo frame's longer side, in pixels.
constexpr int PatientPhotoBox = 220;

inline QString Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

struct TPatientForm::TPrivate
{
    bool Loading = false;
    bool SilentPage = false;
    bool CodeEditShown = false;
    bool Closing = false;
    QSize PhotoFrame{PatientPhotoBox, PatientPhotoBox};
    QList<QPair<TMaskEdit *, QString>> DateEdits;
    QSet<TMaskEdit *> TypedDates; // typed into since they were last written or shown
    QList<QPair<QComboBox *, QString>> Lists;
    // The employees named on the patients shown since the window was set up: code to
    // (first name, last name), none for a code not on file. Read once per opening, not at
    // every move of the cursor.
    QHash<QString, std::optional<QPair<QString, QString>>> EmployeeNames;
    // The set-up moves the cursor several times before it shows the patient once.
    bool Positioning = false;
};
