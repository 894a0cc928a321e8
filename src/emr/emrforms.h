#pragma once

#include <QString>

class TEMRForm;

// Gives the program the EMR screen: registry number 97 and the main menu's "&Medical
// Records" (and its toolbar button) opening the registered window on the check-in list.
void RegisterEMRForms();

// The ways other windows open the screen on one visit, each in a separate window that is
// released when closed.

// One visit by its physical record number in the Visit table ("Visit &Detail..." of the
// patient file and the unbilled visits): read-only when it was checked out more than two days
// ago. Null when recordNumber is below 1.
TEMRForm *OpenEMRForVisitRecord(qint64 recordNumber);

// A patient without a checked-in visit (the patient file's "&Medical History..."): the
// screen serves the patient, its age taken at today, no access audit written; the visit row
// of visitRecordNumber (0 for none) is the context. The current visit and diagnostic studies
// buttons are disabled.
TEMRForm *OpenEMRForPatient(const QString &patient, qint64 visitRecordNumber);

// The patient's lab results on the visit row of visitRecordNumber (the patient file's
// "Lab&s..."): as OpenEMRForPatient, with the vision and hearing tab of the diagnostic
// studies hidden.
TEMRForm *OpenEMRForLabs(const QString &patient, qint64 visitRecordNumber);

// The visit of a bill (transaction entry's "&Visit..."): the visit number must be above 0 and
// the visit (VISIT and PATIENT) on file, else "No visit on file for this billing." and null.
// The check-in list cannot be reached from it.
TEMRForm *OpenEMRForBillVisit(qint64 visit, const QString &patient);
