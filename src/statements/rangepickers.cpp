/*
 * Serves the range edits of report windows: opens the pick list or calendar that fits an edit,
 * offers type-ahead, clears the controls and moves the focus on after a pick. The kind of edit is
 * read from words in its object name, in PickRangeValue and RangeAutoFillLookup alike, so renaming
 * an edit changes what it offers. Most picked codes are read from the current record of a shared
 * FileForm table. IsRangePickKey, PickRangeValue and FollowRangePick fit together as key, pick and
 * next edit.
 */
#include "statements/rangepickers.h"

#include "billing/diagnosisform.h"
#include "billing/feelist.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/autofill.h"
#include "framework/contactlist.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/messagedlg.h"
#include "patients/patientlist.h"
#include "reports/reportlistform.h"
#include "framework/codelist.h"
#include "shell/employeelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <memory>

// The tests run from top to bottom and the first match wins: a name holding both Code and Diag
// opens the billing code list. contactView counts for Client edits alone. Leaving a list without a
// pick, or a name with no known word, gives a result with Picked false.
TRangePick PickRangeValue(QLineEdit *edit, int contactView)
{
    if (!FileForm)
        return {};
    TFileForm &data = *FileForm;
    const QString name = edit->objectName();
    const QString typed = edit->text().trimmed();
    QString code;
    if (name.contains(QLatin1String("Client"))) {
        EnsureRegisteredForm(8);
        auto *list = qobject_cast<TContactList *>(RegisteredForm(8));
        if (!list || list->PickContact(typed, contactView, 0) != 13)
            return {};
        // The list reports only that a pick was made; the code comes from the record the shared
        // table then stands on.
        code = data.Contact->FieldByName(QStringLiteral("CODE")).AsString();
    } else if (name.contains(QLatin1String("Patient"))) {
        if (ShowPatientList(typed, 0) != 13)
            return {};
        code = data.Patient->FieldByName(QStringLiteral("CODE")).AsString();
    } else if (name.contains(QLatin1String("Employee"))
               || name.contains(QLatin1String("Provider"))) {
        EnsureRegisteredForm(5);
        auto *list = qobject_cast<TEmployeeList *>(RegisteredForm(5));
        if (!list || list->ShowModal() != TEmployeeList::ResultPicked)
            return {};
        code = data.Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString();
    } else if (name.contains(QLatin1String("Facility")) || name.startsWith(QLatin1String("MaskEditIns"))) {
        EnsureRegisteredForm(8);
        auto *list = qobject_cast<TContactList *>(RegisteredForm(8));
        const int view = name.contains(QLatin1String("Facility")) ? 8 : 4;
        if (!list || list->PickContact(typed, view, 0) != 13)
            return {};
        code = data.Contact->FieldByName(QStringLiteral("CODE")).AsString();
    } else if (name.contains(QLatin1String("Code"))) {
        EnsureRegisteredForm(14);
        auto *list = qobject_cast<TCodeList *>(RegisteredForm(14));
        if (!list || list->PickCode(typed, 0) != 13)
            return {};
        code = data.Code->FieldByName(QStringLiteral("CODE")).AsString();
    } else if (name.contains(QLatin1String("Diag"))) {
        TDiagnosisForm *list = nullptr;
        CreateLocalisedForm(list);
        const std::unique_ptr<TDiagnosisForm> owner(list);
        if (list->SelectCode(QString()) != 13)
            return {};
        code = data.Diagnosis->FieldByName(QStringLiteral("CODE")).AsString();
    } else if (name.contains(QLatin1String("Fee"))) {
        if (!PickFeeSchedule(nullptr, code))
            return {};
    } else if (name.contains(QLatin1String("Type")) || name.contains(QLatin1String("Category"))) {
        TLookupList *list = nullptr;
        CreateLocalisedForm(list);
        // The same lookup types that RangeAutoFillLookup passes for these words; keep the two in
        // step.
        list->LookupType = name.contains(QLatin1String("Type")) ? QStringLiteral("1")
                                                                : QStringLiteral("2");
        list->SearchText = typed;
        // A pick counts only when ListTable() gives a table, as the code is read from it before
        // the dialog is let go.
        const bool picked = list->ShowModal() == 13 && list->ListTable();
        if (picked)
            code = list->ListTable()->FieldByName(QStringLiteral("CODE")).AsString();
        list->deleteLater();
        if (!picked)
            return {};
    } else if (name.contains(QLatin1String("Form"))) {
        TReportListForm *list = nullptr;
        CreateLocalisedForm(list);
        const bool picked = ReportListSetup(list, typed, TReportListForm::OnlyStatements)
                            == TReportListForm::PickedResult;
        if (picked)
            code = data.ReportHeader->FieldByName(QStringLiteral("CODE")).AsString();
        list->deleteLater();
        if (!picked)
            return {};
    } else if (name.contains(QLatin1String("Date"))) {
        QString text = edit->text();
        try {
            PickDate(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return {};
        }
        // PickDate works on a copy, so unchanged text means no pick; choosing the date already in
        // the edit counts the same.
        if (text == edit->text())
            return {};
        return {true, true, text};
    } else {
        return {};
    }
    return {true, false, code.trimmed()};
}

void ClearReportControls(QWidget *window)
{
    // An editable combo box has a line edit of its own, which findChildren returns too; it is left
    // to the combo box loop below.
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            edit->clear();
    }
    for (QComboBox *box : window->findChildren<QComboBox *>()) {
        if (box->isEditable())
            box->setEditText(QString());
        // A box without items takes -1, no selection, since it has no item 0.
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
    for (QCheckBox *box : window->findChildren<QCheckBox *>())
        box->setChecked(false);
}

// Edits named for a form or a date match no branch and get no type-ahead. contactType is used for
// Client edits alone; facility and insurance edits pass a fixed letter.
void RangeAutoFillLookup(QLineEdit *edit, const TAutoFillPanel &panel,
                         const QString &contactType, int position)
{
    if (!FileForm || QApplication::focusWidget() != edit)
        return;
    const QString name = edit->objectName();
    TFileForm &data = *FileForm;
    if (name.contains(QLatin1String("Client")))
        AutoFillLookup(edit, data.Contact, contactType, position, panel);
    else if (name.contains(QLatin1String("Patient")))
        AutoFillLookup(edit, data.Patient, QString(), position, panel);
    else if (name.contains(QLatin1String("Employee")) || name.contains(QLatin1String("Provider")))
        AutoFillLookup(edit, data.Employee, QString(), position, panel);
    else if (name.contains(QLatin1String("Facility")))
        AutoFillLookup(edit, data.Contact, QStringLiteral("F"), position, panel);
    else if (name.startsWith(QLatin1String("MaskEditIns")))
        AutoFillLookup(edit, data.Contact, QStringLiteral("I"), position, panel);
    else if (name.contains(QLatin1String("Code")))
        AutoFillLookup(edit, data.Code, QString(), position, panel);
    else if (name.contains(QLatin1String("Diag")))
        AutoFillLookup(edit, data.Diagnosis, QString(), position, panel);
    else if (name.contains(QLatin1String("Fee")))
        AutoFillLookup(edit, data.FeeSchedule, QString(), position, panel);
    else if (name.contains(QLatin1String("Type")))
        AutoFillLookup(edit, data.Lookup, QStringLiteral("1"), position, panel);
    else if (name.contains(QLatin1String("Category")))
        AutoFillLookup(edit, data.Lookup, QStringLiteral("2"), position, panel);
}

bool IsRangePickKey(const QLineEdit *edit, const QKeyEvent *key, bool formEdit)
{
    if (key->key() != Qt::Key_F5)
        return false;
    const bool modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Both sides are a plain yes or no. In a Patient edit F5 alone is refused and Shift+F5
    // accepted; in an Employee edit with formEdit false it is the other way round. Shift, Ctrl and
    // Alt count alike.
    return modifiers == (edit->objectName().contains(QLatin1String("Patient")) || formEdit);
}

void FollowRangePick(QLineEdit *edit, std::initializer_list<TRangeEditPair> pairs)
{
    // The loop does not stop at a match, so an edit standing in several pairs follows each in
    // turn. To must not be null.
    for (const TRangeEditPair &pair : pairs) {
        if (edit == pair.From) {
            // A To holding B20 keeps it; a blank one takes the From text, giving a range of one
            // value. The text goes in before the focus moves, so RangeAutoFillLookup, if run for
            // this change, does nothing while To lacks the focus.
            if (pair.To->text().trimmed().isEmpty())
                pair.To->setText(edit->text());
            pair.To->setFocus();
        } else if (edit == pair.To && pair.Next) {
            pair.Next->setFocus();
        }
    }
}
