#pragma once

#include <functional>

class QLineEdit;
class QString;
class QWidget;
class TMaskEdit;
class TTable;
struct TAutoFillPanel;

// The code edits of the payment windows and their [F5] lists: each list puts the code chosen
// into the edit and answers whether one was chosen.
namespace paymentpickers {
// A code edit: upper case, ten characters at most.
TMaskEdit *CodeEdit(const char *name, QWidget *parent);
// Type-ahead of the edit in table (a FileForm table), shown in the window's panel; leaving
// the edit takes the code offered. Attach it before the edit's own exit handler.
void AttachAutoFill(QLineEdit *edit, TTable *table, const TAutoFillPanel &panel);
// The same with a lookup narrowing (AutoFillLookup's typeText) and the panel's position;
// the lookup runs only while the edit is the active control.
void AttachAutoFill(QLineEdit *edit, TTable *table, const QString &typeText, int position,
                    const TAutoFillPanel &panel);
// The same for a window that outlives the practice's tables: the table is asked for at each
// lookup (null: no lookup).
void AttachAutoFill(QLineEdit *edit, std::function<TTable *()> table, const QString &typeText,
                    int position, const TAutoFillPanel &panel);
// Whether a code list shows its New, Edit and Delete.
enum class TCodeListButtons { Shown, Hidden };
// Payment and adjustment codes. A modal caller hides the maintenance buttons: the code window
// they open would wait behind it.
bool PickPaymentCode(QLineEdit *edit, TCodeListButtons buttons = TCodeListButtons::Shown);
// Providers, the list's buttons hidden.
bool PickProvider(QLineEdit *edit);
// Lookup codes of one type, in a fresh lookup list.
bool PickLookupCode(QLineEdit *edit, const QString &lookupType);
// Patients (registry 70).
bool PickPatient(QLineEdit *edit);
// The bills of the patient in patientEdit (registry 71).
bool PickBill(QLineEdit *edit, const QLineEdit *patientEdit);
} // namespace paymentpickers
