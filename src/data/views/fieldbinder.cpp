/*
 * Keeps edit controls and the fields of one table cursor in step, in both directions. Signals from
 * the table lead to Load, which shows the field and sets the control's read-only state while
 * m_loading keeps the control's own change signals from passing as user edits. A user's change
 * marks its binding dirty, and the signal that ends the edit, a lost focus or WriteAll leads to
 * Write, which sets the field and loads the control again. Bindings are found by their control,
 * because their place in the list can change.
 */
#include "data/views/fieldbinder.h"

#include "data/datetext.h"
#include "data/engine/errors.h"
#include "data/engine/fielddef.h"
#include "data/engine/table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <limits>

namespace {

// QLineEdit's own default, restored when a control moves from a Char field to
// a field without a length.
constexpr int UnlimitedLength = 32767;

// The kinds named here have to match the branches in Connect, Show and WidgetValue. A kind added
// here alone would bind, but show nothing and report no change.
bool IsSupported(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QCheckBox *>(widget)
           || qobject_cast<const QDateEdit *>(widget) || qobject_cast<const QSpinBox *>(widget)
           || qobject_cast<const QDoubleSpinBox *>(widget)
           || qobject_cast<const QComboBox *>(widget);
}

// Serves date edits too, which are spin boxes to Qt. Show and WidgetValue both ask it, so that an
// empty field shown as the minimum is read back as empty: with a minimum of 0 and a special text,
// 0 means no value.
bool ShowsEmptyAsMinimum(const QAbstractSpinBox *box)
{
    return !box->specialValueText().isEmpty();
}

QString WidgetName(const QWidget *widget)
{
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

} // namespace

TFieldBinder::TFieldBinder(TTable *table, QObject *parent) : QObject(parent), m_table(table)
{
    if (!m_table)
        throw EDatabaseError(QStringLiteral("A field binder needs a table"));
    // A change of state reloads everything as well, because whether a control can be edited
    // depends on it.
    connect(m_table, &TTable::StateChanged, this, [this] {
        if (m_enabled)
            LoadAll();
    });
    connect(m_table, &TTable::RecordChanged, this, [this] {
        if (m_enabled)
            LoadAll();
    });
    connect(m_table, &TTable::FieldValueChanged, this, [this](int index) {
        if (m_enabled)
            OnFieldValueChanged(index);
    });
    // A table being destroyed tells nobody (it goes with the window that shows it): once it
    // is gone, m_table is null and the binder neither reads nor writes.
}

// Only the table's signals are held back while the binder is off. What the user changes in a
// control is still marked and written.
void TFieldBinder::SetEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (on)
        LoadAll();
}

// Cuts the connections while m_bindings still exists, since their lambdas work on it; QObject
// itself would drop them after the members are gone.
TFieldBinder::~TFieldBinder()
{
    Clear();
}

// The checks come before any change, so a refused control or field leaves the existing bindings as
// they were.
void TFieldBinder::Bind(QWidget *widget, const QString &fieldName)
{
    if (!widget)
        throw EDatabaseError(QStringLiteral("Cannot bind field %1 to no control").arg(fieldName));
    if (!IsSupported(widget))
        throw EDatabaseError(QStringLiteral("Control %1 (%2) cannot show a field")
                                 .arg(WidgetName(widget),
                                      QString::fromLatin1(widget->metaObject()->className())));
    if (m_table && m_table->Active() && m_table->FieldIndex(fieldName) < 0)
        throw EDatabaseError(
            QStringLiteral("Field %1 not found in table %2").arg(fieldName, m_table->SqlName()));
    // Has to happen before Load below, which asks for the special value text to decide how an
    // empty date is shown.
    if (auto *date = qobject_cast<QDateEdit *>(widget); date && date->specialValueText().isEmpty())
        date->setSpecialValueText(QStringLiteral(" "));

    // A control that is already bound keeps its connections and only changes its field name;
    // connecting again would handle each signal twice. Load then drops a change not yet written to
    // the earlier field.
    TBinding *binding = Find(widget);
    if (!binding) {
        m_bindings.append(TBinding{widget, fieldName, false, {}});
        binding = &m_bindings.last();
        Connect(*binding);
    } else {
        binding->FieldName = fieldName;
    }
    Load(*binding);
}

// A change not yet written is dropped with the binding, and the control keeps the text and the
// read-only state it last had. A control that is not bound is ignored.
void TFieldBinder::Unbind(QWidget *widget)
{
    for (qsizetype i = 0; i < m_bindings.size(); ++i) {
        if (m_bindings[i].Widget == widget) {
            Disconnect(m_bindings[i]);
            m_bindings.removeAt(i);
            return;
        }
    }
}

void TFieldBinder::Clear()
{
    for (TBinding &binding : m_bindings)
        Disconnect(binding);
    m_bindings.clear();
}

// The pointer is good only until the list changes, so it is looked up anew for each use and not
// kept.
TFieldBinder::TBinding *TFieldBinder::Find(const QObject *widget)
{
    for (TBinding &binding : m_bindings) {
        if (binding.Widget == widget)
            return &binding;
    }
    return nullptr;
}

// The name is looked up each time, so a table reopened with another layout gives the right
// position. A table that is closed or gone gives -1, which Load shows as empty and read-only.
int TFieldBinder::FieldIndexOf(const TBinding &binding) const
{
    if (!m_table || !m_table->Active())
        return -1;
    return m_table->FieldIndex(binding.FieldName);
}

bool TFieldBinder::Editing() const
{
    if (!m_table)
        return false;
    const TDataSetState state = m_table->State();
    return state == TDataSetState::Edit || state == TDataSetState::Insert;
}

// The lambdas capture the control and not the binding, because the list may move its entries as it
// grows.
void TFieldBinder::Connect(TBinding &binding)
{
    QWidget *widget = binding.Widget;
    auto dirty = [this, widget] { MarkDirty(widget); };
    auto write = [this, widget] { WriteNow(widget); };
    QList<QMetaObject::Connection> &c = binding.Connections;
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        // textEdited comes only from the user's typing, not from setText. The change signals of
        // the other kinds also come when a program sets the value, so they rely on m_loading to
        // tell a load from an edit.
        c << connect(edit, &QLineEdit::textEdited, this, dirty);
        c << connect(edit, &QLineEdit::editingFinished, this, write);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        c << connect(plain, &QPlainTextEdit::textChanged, this, dirty);
        widget->installEventFilter(this);
    } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
        c << connect(rich, &QTextEdit::textChanged, this, dirty);
        widget->installEventFilter(this);
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        // A click is a finished edit. It is marked first because WriteNow passes over a binding
        // that is not dirty.
        c << connect(check, &QCheckBox::stateChanged, this, [this, widget] {
            MarkDirty(widget);
            WriteNow(widget);
        });
    } else if (auto *date = qobject_cast<QDateEdit *>(widget)) {
        c << connect(date, &QDateEdit::dateChanged, this, dirty);
        c << connect(date, &QDateEdit::editingFinished, this, write);
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        c << connect(spin, &QSpinBox::valueChanged, this, dirty);
        c << connect(spin, &QSpinBox::editingFinished, this, write);
    } else if (auto *number = qobject_cast<QDoubleSpinBox *>(widget)) {
        c << connect(number, &QDoubleSpinBox::valueChanged, this, dirty);
        c << connect(number, &QDoubleSpinBox::editingFinished, this, write);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // Picking another entry changes the text before activated arrives, so the binding is dirty
        // by then. Picking the same entry again writes nothing.
        c << connect(combo, &QComboBox::currentTextChanged, this, dirty);
        c << connect(combo, &QComboBox::activated, this, write);
        // Only an editable combo box has a line edit, and it is hooked as it is at the time of
        // binding.
        if (QLineEdit *line = combo->lineEdit())
            c << connect(line, &QLineEdit::editingFinished, this, write);
    }
    // A control destroyed before the binder drops out of the list.
    c << connect(widget, &QObject::destroyed, this, [this] {
        // Qt clears its QPointers before it emits destroyed, so the null test already finds the
        // control that is going.
        m_bindings.removeIf([](const TBinding &binding) { return binding.Widget.isNull(); });
    });
}

void TFieldBinder::Disconnect(TBinding &binding)
{
    for (const QMetaObject::Connection &connection : std::as_const(binding.Connections))
        disconnect(connection);
    binding.Connections.clear();
    // The control may be gone by now. Removing a filter that was never installed does nothing, so
    // the kinds need not be told apart.
    if (binding.Widget)
        binding.Widget->removeEventFilter(this);
}

// The event is passed on whatever happens here, so the control still handles its loss of focus.
// Leaving a text without having changed it writes nothing, as WriteNow checks the dirty mark.
bool TFieldBinder::eventFilter(QObject *watched, QEvent *event)
{
    // Text edits have no editingFinished: leaving the control finishes the edit.
    if (event->type() == QEvent::FocusOut)
        WriteNow(qobject_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

void TFieldBinder::LoadAll()
{
    m_bindings.removeIf([](const TBinding &binding) { return binding.Widget.isNull(); });
    for (TBinding &binding : m_bindings)
        Load(binding);
}

// Several controls may show the same field, and all of them are loaded. Controls on other fields
// keep changes that are not yet written.
void TFieldBinder::OnFieldValueChanged(int index)
{
    for (TBinding &binding : m_bindings) {
        if (binding.Widget && FieldIndexOf(binding) == index)
            Load(binding);
    }
}

void TFieldBinder::Load(TBinding &binding)
{
    QWidget *widget = binding.Widget;
    if (!widget)
        return;
    // The earlier value is put back at the end, so a load inside another load does not lift the
    // outer one's guard.
    const bool wasLoading = m_loading;
    // Setting a value makes most controls emit their change signal. Without this guard a load
    // would mark them dirty, and a check box would write its field straight back.
    m_loading = true;
    binding.Dirty = false;
    const int index = FieldIndexOf(binding);
    if (index >= 0) {
        const TField field = m_table->Fields(index);
        const TFieldDef &def = field.Def();
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            const int length =
                def.Kind == TFieldKind::Char && def.Length > 0 ? def.Length : UnlimitedLength;
            // A length set anew sets the text anew, which drops the selection and the caret
            // the key that starts the edit is meant for: Ctrl+A, then typing, would append.
            if (edit->maxLength() != length)
                edit->setMaxLength(length);
        }
        // The decimals are set before the value, because the box rounds to them: with two
        // decimals, 1.238 would turn into 1.24 before a third was allowed.
        if (auto *number = qobject_cast<QDoubleSpinBox *>(widget);
            number && def.Kind == TFieldKind::Numeric && number->decimals() != def.Decimals)
            number->setDecimals(def.Decimals);
        try {
            Show(widget, &field);
        } catch (const EDatabaseError &) {
            // A value the control cannot take (text in a date edit, say) shows as empty.
            Show(widget, nullptr);
        }
    } else {
        Show(widget, nullptr);
    }
    // Done for an empty control as well: without a field it stays read-only even while the table
    // is in edit.
    SetEditable(widget, index >= 0 && Editing());
    m_loading = wasLoading;
}

// A null field pointer and a field that is null look the same. WidgetValue is the way back, so a
// change to how a kind shows its value has to be made in both.
void TFieldBinder::Show(QWidget *widget, const TField *field)
{
    const bool empty = !field || field->IsNull();
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        // The same text shown again (the record going into edit on the first key typed)
        // keeps the caret and the selection the key is meant for.
        const QString text = empty ? QString() : field->AsString();
        if (edit->text() == text)
            return;
        edit->setText(text);
        // Shows a long text from its beginning instead of its end.
        edit->setCursorPosition(0);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        plain->setPlainText(empty ? QString() : field->AsString());
    } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
        rich->setPlainText(empty ? QString() : field->AsString());
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        if (empty)
            check->setCheckState(check->isTristate() ? Qt::PartiallyChecked : Qt::Unchecked);
        else
            check->setCheckState(field->AsBoolean() ? Qt::Checked : Qt::Unchecked);
    } else if (auto *date = qobject_cast<QDateEdit *>(widget)) {
        const QDate value = empty ? QDate() : field->AsDate();
        // The minimum stands for an empty date here, and the special value text is drawn in its
        // place.
        date->setDate(value.isValid() ? value : date->minimumDate());
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        if (empty) {
            spin->setValue(ShowsEmptyAsMinimum(spin) ? spin->minimum() : 0);
        } else {
            // Limits the value to what an int can hold before the cast, so 3000000000 becomes
            // 2147483647 instead of wrapping to a negative number. The box's own range may narrow
            // it further.
            const qint64 value = field->AsInteger();
            spin->setValue(int(qBound(qint64(std::numeric_limits<int>::min()), value,
                                      qint64(std::numeric_limits<int>::max()))));
        }
    } else if (auto *number = qobject_cast<QDoubleSpinBox *>(widget)) {
        if (empty)
            number->setValue(ShowsEmptyAsMinimum(number) ? number->minimum() : 0.0);
        else
            number->setValue(field->AsFloat());
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        const QString text = empty ? QString() : field->AsString();
        // Without an edit line, a text that is not in the list gives index -1, and the box shows
        // no choice. The field keeps its text, since a load writes nothing.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    }
}

// An invalid QVariant stands for an empty field; line, text and combo controls return an empty
// string instead and leave its meaning to the field.
QVariant TFieldBinder::WidgetValue(QWidget *widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return rich->toPlainText();
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        if (check->checkState() == Qt::PartiallyChecked)
            return {};
        return check->checkState() == Qt::Checked;
    }
    if (auto *date = qobject_cast<QDateEdit *>(widget)) {
        if (ShowsEmptyAsMinimum(date) && date->date() == date->minimumDate())
            return {};
        return date->date();
    }
    if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        if (ShowsEmptyAsMinimum(spin) && spin->value() == spin->minimum())
            return {};
        return qint64(spin->value());
    }
    if (auto *number = qobject_cast<QDoubleSpinBox *>(widget)) {
        if (ShowsEmptyAsMinimum(number) && number->value() == number->minimum())
            return {};
        // The text the box shows, not the double behind it, is what the user chose.
        return QString::number(number->value(), 'f', number->decimals());
    }
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    return {};
}

// Date edits and both number boxes are covered by the QAbstractSpinBox branch, so only check boxes
// and combo boxes reach the last two. The lock property is read on each load, so a window that
// changes it sees the effect with the next one.
void TFieldBinder::SetEditable(QWidget *widget, bool editable)
{
    // A control its window has locked (a signed value) stays read-only in every state.
    if (widget->property("readOnlyLock").toBool())
        editable = false;
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setReadOnly(!editable);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->setReadOnly(!editable);
    else if (auto *rich = qobject_cast<QTextEdit *>(widget))
        rich->setReadOnly(!editable);
    else if (auto *box = qobject_cast<QAbstractSpinBox *>(widget))
        box->setReadOnly(!editable);
    else if (widget->property(AnswersOwnClicksProperty).toBool())
        widget->setProperty(BoundReadOnlyProperty, !editable);
    else
        widget->setEnabled(editable);
}

void TFieldBinder::MarkDirty(QWidget *widget)
{
    if (m_loading)
        return;
    if (TBinding *binding = Find(widget))
        binding->Dirty = true;
}

// The shared end of the finishing signals and the focus filter. They also fire when nothing was
// changed, and the dirty mark keeps such cases from touching the field.
void TFieldBinder::WriteNow(QWidget *widget)
{
    if (m_loading)
        return;
    TBinding *binding = Find(widget);
    if (binding && binding->Dirty)
        Write(*binding);
}

bool TFieldBinder::Write(TBinding &binding)
{
    // Cleared before anything else, so a finishing signal that arrives during the write finds
    // nothing left to do.
    binding.Dirty = false;
    const int index = FieldIndexOf(binding);
    // Without a field or a record in edit there is nowhere to write. The control goes back to the
    // field's value, and the result is true because no value was refused.
    if (index < 0 || !Editing()) {
        Load(binding);
        return true;
    }
    QString failure;
    try {
        const TField field = m_table->Fields(index);
        QVariant value = WidgetValue(binding.Widget);
        // A date typed as text is read in the program's short date format, the one the
        // field shows it in; what does not read as a date goes to the field as typed, which
        // takes a cleared edit as no date and refuses the rest.
        if (field.Def().Kind == TFieldKind::Date && value.typeId() == QMetaType::QString) {
            const QDate date =
                ReadDateText(value.toString(), DateTextFormat(), QDate::currentDate());
            if (date.isValid())
                value = date;
        }
        field.SetValue(value);
    } catch (const EDatabaseError &error) {
        // The message is only kept here, so that the control is loaded again before anyone is
        // told.
        failure = error.Message();
    }
    // The control shows what the field now holds: the value as the field keeps
    // it (cut, rounded) or, when refused, the value it had.
    Load(binding);
    if (failure.isEmpty())
        return true;
    // Last: the handler may show a dialog or unbind controls.
    ReportError(failure);
    return false;
}

bool TFieldBinder::WriteAll()
{
    // Writing can run the OnError handler, which may unbind or destroy controls. The list of work
    // therefore holds guarded pointers, and each binding is looked up again before its turn.
    QList<QPointer<QWidget>> pending;
    for (const TBinding &binding : std::as_const(m_bindings)) {
        if (binding.Dirty && binding.Widget)
            pending << binding.Widget;
    }
    bool ok = true;
    for (const QPointer<QWidget> &widget : std::as_const(pending)) {
        TBinding *binding = widget ? Find(widget) : nullptr;
        // The mark is tested again because an earlier write may have reloaded this control, as
        // with two controls on one field. A refusal does not stop the loop: if the second of three
        // is refused, the third is still written and the result is false.
        if (binding && binding->Dirty && !Write(*binding))
            ok = false;
    }
    return ok;
}

void TFieldBinder::ReportError(const QString &message)
{
    // Without a handler the message is logged through "%s", so a percent sign in it is not read as
    // a format.
    if (OnError)
        OnError(message);
    else
        qWarning("%s", qPrintable(message));
}
