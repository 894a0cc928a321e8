/*
 * Carries one chosen value from a detail window back to its caller. SetTarget stores references
 * that are resolved only when Apply runs; Apply writes the field or the edit, runs the two methods
 * and then empties the target.
 */
#include "framework/callback.h"

#include "data/engine/table.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <exception>

void TCallBack::Clear()
{
    m_dataSet = nullptr;
    m_fieldName.clear();
    m_control = nullptr;
    OnDone = nullptr;
    OnValue = nullptr;
}

void TCallBack::SetTarget(TDataSetRef dataSet, const QString &fieldName, TControlRef control)
{
    m_dataSet = std::move(dataSet);
    m_fieldName = fieldName;
    m_control = std::move(control);
    OnDone = nullptr;
    OnValue = nullptr;
}

void TCallBack::CopyTo(TCallBack &other) const
{
    other.m_dataSet = m_dataSet;
    other.m_fieldName = m_fieldName;
    other.m_control = m_control;
    other.OnDone = OnDone;
    other.OnValue = OnValue;
}

void TCallBack::Apply(const QString &value)
{
    // Without a table reference the edit is not written either, even when one is set; OnValue
    // alone then gets the value.
    if (m_dataSet) {
        TTable *table = m_dataSet();
        if (!m_fieldName.trimmed().isEmpty() && table) {
            // A closed table takes no value and the edit is not tried in its place, yet OnDone
            // still runs.
            if (table->Active()) {
                const TDataSetState state = table->State();
                if (state != TDataSetState::Edit && state != TDataSetState::Insert) {
                    try {
                        table->Edit();
                    } catch (const std::exception &) {
                        // Writing the field below reports why the record cannot take it.
                    }
                }
                table->FieldByName(m_fieldName).SetAsString(value);
            }
        } else if (QWidget *control = m_control ? m_control() : nullptr) {
            SetControlText(control, value);
        }
        if (OnDone)
            OnDone();
    }
    if (OnValue)
        OnValue(value);
    // An exception from the field write skips this line, so the target then stays set.
    Clear();
}

void SetControlText(QWidget *control, const QString &text)
{
    // A combo box that is not editable only selects an entry matching the text.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(control))
        rich->setPlainText(text);
    else if (control)
        control->setProperty("text", text);
}
