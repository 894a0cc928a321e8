#pragma once

class QLineEdit;

// The [F5] lists of the payment windows: each puts the code chosen into the edit and
// answers whether one was chosen.
namespace paymentpickers {
// Payment and adjustment codes, the list's maintenance buttons hidden.
bool PickPaymentCode(QLineEdit *edit);
// Providers, the list's buttons hidden.
bool PickProvider(QLineEdit *edit);
// Patients (registry 70).
bool PickPatient(QLineEdit *edit);
// The bills of the patient in patientEdit (registry 71).
bool PickBill(QLineEdit *edit, const QLineEdit *patientEdit);
} // namespace paymentpickers
