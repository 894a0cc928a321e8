#pragma once

#include <QString>

class TTable;

// Whether another workstation holds the patient's responsible party (the guarantor in the
// address file for CLIENTTYPE "G", otherwise the responsible patient, possibly the patient
// itself). Billing from outside transaction entry asks first, so it never starts a bill
// that could not be finished. patients and responsible are two table components of the
// caller: they are set up, opened and closed again here. A patient or responsible party not
// on file answers false.
bool IsGuarantorLocked(TTable &patients, TTable &responsible, const QString &patientCode);
