#pragma once

#include <QPointer>
#include <QString>

#include <concepts>
#include <functional>

class QWidget;
class TTable;

// The results a pick list ends with (its ResultCode), and what the caller then does.
constexpr int PickCancelled = 0;   // cancelled, or the list opened a detail window itself
constexpr int PickAccepted = 13;   // the list's shared table stands on the chosen record
constexpr int PickNewRecord = 113; // the caller opens its detail window on a new record
constexpr int PickEditRecord = 114; // the caller opens its detail window on the noted record

// Where a value chosen in a detail window goes back to: a field of the caller's table or,
// failing that, the caller's edit. The table and the edit are read through the caller's
// variables when the value arrives, so the caller may reassign them in between; build the
// references with DataSetRef and ControlRef. A detail window owns one target for as long as
// it lives and applies it, with the code of its record, when it closes.
class TCallBack
{
public:
    using TDataSetRef = std::function<TTable *()>;
    using TControlRef = std::function<QWidget *()>;

    TCallBack() = default;

    // Removes both references, the field name and both methods.
    void Clear();
    // Sets the three targets (an empty reference for none) and removes both methods; the
    // caller assigns OnDone or OnValue afterwards when it wants them.
    void SetTarget(TDataSetRef dataSet, const QString &fieldName, TControlRef control);
    // Copies the references, the field name and both methods into another target.
    void CopyTo(TCallBack &other) const;

    // Delivers the value. With a table reference: an open table of the referenced variable
    // receives it in the named field (put into edit first; an error doing so is ignored,
    // while one writing the field passes to the caller); without a field name or a table,
    // the referenced edit gets it as its text; then OnDone runs. OnValue runs in any case.
    // The target is cleared afterwards, so a second Apply does nothing.
    void Apply(const QString &value);

    bool HasDataSet() const { return bool(m_dataSet); }
    bool HasControl() const { return bool(m_control); }
    const QString &FieldName() const { return m_fieldName; }

    std::function<void()> OnDone;
    std::function<void(const QString &value)> OnValue;

private:
    TDataSetRef m_dataSet;
    QString m_fieldName;
    TControlRef m_control;
};

// A reference to the caller's variable that holds a table; the variable must outlive the
// target.
template <std::derived_from<TTable> T>
TCallBack::TDataSetRef DataSetRef(T *&variable)
{
    return [&variable]() -> TTable * { return variable; };
}

template <std::derived_from<TTable> T>
TCallBack::TDataSetRef DataSetRef(QPointer<T> &variable)
{
    return [&variable]() -> TTable * { return variable.data(); };
}

// A reference to the caller's variable that holds an edit (a line edit, masked edit, combo
// box or memo); the variable must outlive the target.
template <std::derived_from<QWidget> W>
TCallBack::TControlRef ControlRef(W *&variable)
{
    return [&variable]() -> QWidget * { return variable; };
}

template <std::derived_from<QWidget> W>
TCallBack::TControlRef ControlRef(QPointer<W> &variable)
{
    return [&variable]() -> QWidget * { return variable.data(); };
}

// Puts a text into an edit of any of the kinds above (the "text" property of others).
void SetControlText(QWidget *control, const QString &text);
