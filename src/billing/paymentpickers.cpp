/*
 * Connects the code edits to type-ahead lookups and to pick lists. The pickers follow one path:
 * open a list, test its result, then write the chosen code or number into the edit, or return
 * false with the edit untouched. The payment, provider and lookup lists are created for one call
 * and freed at its end, while the patient and bill lists come from the form registry and are not
 * freed here. The payment and provider pickers also set the index of a shared practice table back.
 */
#include "billing/paymentpickers.h"

#include "billing/invoicelist.h"
#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/engine/errors.h"
#include "framework/autofill.h"
#include "framework/autofilledit.h"
#include "framework/callback.h"
#include "framework/codelist.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/patientlist.h"
#include "shell/employeelist.h"

#include <QLineEdit>

#include <memory>

using namespace billing;

TMaskEdit *paymentpickers::CodeEdit(const char *name, QWidget *parent)
{
    auto *edit = Named<TMaskEdit>(parent, name);
    edit->setMaxLength(10);
    KeepUpperCase(edit);
    return edit;
}

void paymentpickers::AttachAutoFill(QLineEdit *edit, TTable *table, const TAutoFillPanel &panel)
{
    // textEdited comes from typing and not from setText, so a code written by a picker starts no
    // lookup here. The error is caught because an exception must not leave a Qt slot.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, table, panel](const QString &text) {
        try {
            AutoFillLookup(edit, table, text, afRight, panel);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit,
                     [edit, panel] { AutoFillAccept(edit, panel.PanelAutoFill); });
}

void paymentpickers::AttachAutoFill(QLineEdit *edit, TTable *table, const QString &typeText,
                                    int position, const TAutoFillPanel &panel)
{
    // The pointer is captured once and returned at each lookup, so this table must stay alive as
    // long as the edit.
    AttachAutoFill(edit, [table] { return table; }, typeText, position, panel);
}

void paymentpickers::AttachAutoFill(QLineEdit *edit, std::function<TTable *()> table,
                                    const QString &typeText, int position,
                                    const TAutoFillPanel &panel)
{
    AttachAutoFillEdit(edit, std::move(table), typeText, position, panel);
}

bool paymentpickers::PickPaymentCode(QLineEdit *edit, TCodeListButtons buttons)
{
    TCodeList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TCodeList> owner(list);
    if (buttons == TCodeListButtons::Hidden)
        list->HideEditButtons();
    const int result = list->PickCode(edit->text().trimmed(), TCodeList::FlagPayments);
    TTable &codes = *PracticeData().Code;
    // The code is read before the index is set back, while the cursor still stands where the list
    // left it. The index is restored on a cancel too.
    const QString picked = result == 13 ? Text(codes, "CODE") : QString();
    codes.SetIndexName(QStringLiteral("CODE"));
    if (result != 13)
        return false;
    edit->setText(picked);
    return true;
}

bool paymentpickers::PickProvider(QLineEdit *edit)
{
    TEmployeeList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TEmployeeList> owner(list);
    list->HideEditButtons();
    list->FindText = edit->text().trimmed();
    const int result = list->ShowModal();
    // Runs before the result is tested, so a cancelled list also leaves the shared table on this
    // index.
    PracticeData().Employee->SetIndexName(QStringLiteral("EMPLOYEE"));
    if (result != TEmployeeList::ResultPicked)
        return false;
    edit->setText(list->PickedCode.trimmed());
    return true;
}

bool paymentpickers::PickLookupCode(QLineEdit *edit, const QString &lookupType)
{
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TLookupList> owner(list);
    list->LookupType = lookupType;
    list->SearchText = edit->text().trimmed();
    if (list->ShowModal() != 13 || !list->ListTable())
        return false;
    // Read here, while owner still keeps the list alive.
    edit->setText(Text(*list->ListTable(), "CODE"));
    return true;
}

bool paymentpickers::PickPatient(QLineEdit *edit)
{
    EnsureRegisteredForm(70);
    if (!PatientList)
        return false;
    PatientList->CallBack.SetTarget({}, QString(), [edit]() -> QWidget * { return edit; });
    if (ShowPatientList(PatientList, edit->text().trimmed(), 0) != 13)
        return false;
    edit->setText(Text(*PracticeData().Patient, "CODE"));
    return true;
}

bool paymentpickers::PickBill(QLineEdit *edit, const QLineEdit *patientEdit)
{
    EnsureRegisteredForm(71);
    if (!InvoiceList)
        return false;
    InvoiceList->PatientCode = patientEdit->text().trimmed();
    if (InvoiceList->ShowModal() != 13)
        return false;
    edit->setText(QString::number(InvoiceList->InvoiceNumber));
    return true;
}
