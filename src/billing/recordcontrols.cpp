/*
 * Ties edits, check boxes, lists and memos to fields of one record, in both directions. The
 * factory methods build a control, note it with its kind and field, and connect the signal of a
 * user change to Write, which puts the record into edit and stores the value. Show goes the other
 * way, from the field to the control, with m_loading set so that the change is not written back.
 * The table is asked for through a callback at every use, so it may be absent or change between
 * calls. Type-ahead sits on top: it needs an edit already made by Text, and writes an accepted
 * code to the field before showing it.
 */
#include "billing/recordcontrols.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/autofill.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// A maxLength of 0 keeps the edit's own default limit. Typing writes at each change, while setText
// from Show does not fire textEdited and so writes nothing.
QLineEdit *TRecordControls::Text(QWidget *parent, const QString &name, const QString &field,
                                 int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    m_controls.append({TKind::Text, edit, field});
    // The slot keeps its own copy, because a reference into m_controls would dangle once a later
    // append moves the list. It also holds this object, which must therefore live as long as the
    // control can signal.
    const TControl control = m_controls.last();
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this, control] { Write(control); });
    return edit;
}

QLineEdit *TRecordControls::Date(QWidget *parent, const QString &name, const QString &field)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(name);
    edit->SetEditMask(DateEditMask);
    AttachDateEditKeys(edit);
    m_controls.append({TKind::Date, edit, field});
    const TControl control = m_controls.last();
    // A date is taken when the edit is left: half a date is not one.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, control, edit] {
        // editingFinished comes on Enter and again when the focus leaves, changed or not. The
        // modified flag limits the write to a real change, and resetting it afterwards keeps the
        // second signal from writing again.
        if (edit->isModified())
            Write(control);
        edit->setModified(false);
    });
    return edit;
}

QWidget *TRecordControls::DateRow(QLineEdit *edit, bool reversed)
{
    // A date set by a button is taken as a typed one: written when the edit is "left".
    return DateEditWithButtons(
        edit, [this] { return PutInEdit(); },
        [edit] {
            // Text set by code leaves the edit unmodified, and the editingFinished slot of Date
            // would then skip it. The flag must be set before the signal is sent.
            edit->setModified(true);
            emit edit->editingFinished();
        },
        reversed);
}

QCheckBox *TRecordControls::Check(QWidget *parent, const QString &name, const QString &caption,
                                  const QString &field)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    m_controls.append({TKind::Check, box, field});
    const TControl control = m_controls.last();
    // clicked comes from the user, not from setChecked, so loading a record does not write the box
    // back.
    QObject::connect(box, &QCheckBox::clicked, box, [this, control] { Write(control); });
    return box;
}

QComboBox *TRecordControls::Coded(QWidget *parent, const QString &name, const QString &field,
                                  const QList<QPair<QString, QString>> &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    // The code travels as item data and the text is only shown: the pair "CO" and "Contractual
    // Obligations" displays the words and stores CO.
    for (const auto &[code, text] : items)
        combo->addItem(text.isEmpty() ? code : text, code);
    m_controls.append({TKind::Coded, combo, field});
    const TControl control = m_controls.last();
    QObject::connect(combo, &QComboBox::activated, combo, [this, control] { Write(control); });
    return combo;
}

QPlainTextEdit *TRecordControls::Memo(QWidget *parent, const QString &name, const QString &field)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    m_controls.append({TKind::Memo, memo, field});
    const TControl control = m_controls.last();
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [this, control] {
        // textChanged also fires for setPlainText, unlike the signals used for the other kinds, so
        // text being loaded must be told apart from typing.
        if (!m_loading)
            Write(control);
    });
    return memo;
}

// A missing or closed table gives false without a message; only a refused Edit is reported. A
// record already in edit or insert is left as it is, with its pending changes.
bool TRecordControls::PutInEdit()
{
    TTable *table = m_table();
    if (!table || !table->Active())
        return false;
    if (table->State() == TDataSetState::Edit || table->State() == TDataSetState::Insert)
        return true;
    try {
        table->Edit();
    } catch (const EDatabaseError &error) {
        if (OnError)
            OnError(error.Message());
        return false;
    }
    return true;
}

// Stores one control's value, converted by its kind. OnChanged runs only after the field took the
// value, so its handler can read the new value from the record.
void TRecordControls::Write(const TControl &control)
{
    if (m_loading || !PutInEdit())
        return;
    TTable &table = *m_table();
    try {
        const TField field = table.FieldByName(control.Field);
        switch (control.Kind) {
        case TKind::Text:
            field.SetAsString(static_cast<QLineEdit *>(control.Widget)->text().trimmed());
            break;
        case TKind::Date:
            SetDateField(table, control.Field,
                         DateEditText(static_cast<QLineEdit *>(control.Widget)));
            break;
        case TKind::Check:
            field.SetAsBoolean(static_cast<QCheckBox *>(control.Widget)->isChecked());
            break;
        case TKind::Coded: {
            auto *combo = static_cast<QComboBox *>(control.Widget);
            field.SetAsString(combo->currentData().toString());
            break;
        }
        case TKind::Memo:
            field.SetAsString(static_cast<QPlainTextEdit *>(control.Widget)->toPlainText());
            break;
        }
    } catch (const EConvertError &error) {
        if (OnError)
            OnError(error.Message());
        // The rejected entry is replaced by the field's value, so the window and the record agree
        // again.
        Show(control);
        return;
    } catch (const EDatabaseError &error) {
        if (OnError)
            OnError(error.Message());
        Show(control);
        return;
    }
    if (OnChanged)
        OnChanged(control.Field);
}

void TRecordControls::Show(const TControl &control)
{
    TTable *table = m_table();
    if (!table || !table->Active() || !table->HasRecord())
        return;
    // The earlier value is put back at the end rather than false, so a Show inside another load
    // does not end the outer one's protection.
    const bool loading = m_loading;
    m_loading = true;
    const TField field = table->FieldByName(control.Field);
    switch (control.Kind) {
    case TKind::Text:
        static_cast<QLineEdit *>(control.Widget)->setText(field.AsString().trimmed());
        break;
    case TKind::Date: {
        auto *edit = static_cast<QLineEdit *>(control.Widget);
        const QDate date = field.AsDate();
        // A date that is empty or invalid shows as an empty edit. The edit then counts as
        // unmodified, so leaving it writes nothing.
        edit->setText(date.isValid() ? DateToShortText(date) : QString());
        edit->setModified(false);
        edit->setCursorPosition(0);
        break;
    }
    case TKind::Check:
        static_cast<QCheckBox *>(control.Widget)->setChecked(field.AsBoolean());
        break;
    case TKind::Coded: {
        auto *combo = static_cast<QComboBox *>(control.Widget);
        // findData gives -1 for a code not in the list, which leaves the list with no selection;
        // the field keeps its code.
        combo->setCurrentIndex(combo->findData(field.AsString().trimmed()));
        break;
    }
    case TKind::Memo: {
        auto *memo = static_cast<QPlainTextEdit *>(control.Widget);
        // setPlainText would move the cursor to the start and drop the undo history, so equal text
        // is left alone.
        if (memo->toPlainText() != field.AsString())
            memo->setPlainText(field.AsString());
        break;
    }
    }
    m_loading = loading;
}

void TRecordControls::Load()
{
    for (const TControl &control : std::as_const(m_controls))
        Show(control);
}

void TRecordControls::LoadField(const QString &field)
{
    for (const TControl &control : std::as_const(m_controls))
        if (control.Field == field)
            Show(control);
}

void TRecordControls::TypeAhead(QLineEdit *edit, TTableRef lookupTable, const QString &typeText,
                                const TAutoFillPanel &panel)
{
    // The field comes from the edit's entry in m_controls, so Text must have made the edit first;
    // otherwise nothing is connected.
    QString field;
    for (const TControl &control : std::as_const(m_controls))
        if (control.Widget == edit)
            field = control.Field;
    if (field.isEmpty())
        return;
    m_typeAheads.append({edit, field, panel.PanelAutoFill});
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, lookupTable, typeText, panel] {
        // Slots run in the order they were connected: the typed text is already in the field when
        // the lookup starts.
        if (QApplication::focusWidget() != edit)
            return;
        try {
            if (TTable *table = lookupTable())
                AutoFillLookup(edit, table, typeText, afRight, panel);
        } catch (const EDatabaseError &) {
            panel.PanelAutoFill->hide();
        }
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit,
                     [this, edit] { AcceptTypeAhead(edit); });
}

void TRecordControls::AcceptTypeAhead(QLineEdit *edit)
{
    for (const TTypeAhead &typeAhead : std::as_const(m_typeAheads)) {
        if (typeAhead.Edit != edit)
            continue;
        // A hidden panel means there is no offer, and the typed text stands.
        if (!typeAhead.Panel || typeAhead.Panel->isHidden())
            return;
        TTable *table = m_table();
        if (!table || !PutInEdit()) {
            typeAhead.Panel->hide();
            return;
        }
        try {
            AutoFillAcceptField(*table, typeAhead.Field, typeAhead.Panel);
        } catch (const EDatabaseError &error) {
            typeAhead.Panel->hide();
            if (OnError)
                OnError(error.Message());
            return;
        }
        // The code went straight into the record, so the edit is loaded from it. That fires no
        // textEdited, hence OnChanged is called by hand.
        LoadField(typeAhead.Field);
        if (OnChanged)
            OnChanged(typeAhead.Field);
        return;
    }
}
