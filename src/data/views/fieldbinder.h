#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TTable;
class TField;
class QWidget;

// Ties edit controls of a window to fields of a table cursor, the part that
// data-aware controls play: every bound control shows its field of the current
// record, is read-only while the cursor browses and editable while it edits or
// inserts, and a change the user makes goes into the field of the record in edit.
// Posting stays with the window, which calls WriteAll() first.
//
// Controls and what they show:
//   QLineEdit                  the field as text; Char fields limit the length
//   QPlainTextEdit, QTextEdit  the field as plain text (memos)
//   QCheckBox                  a logical field; a tristate box shows an empty
//                              field partially checked (and writes it so), a
//                              two-state box shows it unchecked
//   QDateEdit                  a date field; see "Empty dates and numbers"
//   QSpinBox, QDoubleSpinBox   a number field; the double box takes the
//                              field's decimals and writes the text it shows,
//                              so no binary fraction reaches the field
//   QComboBox                  the field as text (editable or picked)
//
// When a change is written: a check box and a pick from a combo box's list at
// once; typed controls (line, text, date, spin and the combo's own line) when
// the user finishes (Return or leaving the control) and in WriteAll(). Only
// controls the user changed are written, so showing a value never changes it.
//
// Empty dates and numbers: a date or spin box that has a special value text
// shows an empty field as its minimum, which its special value text replaces,
// and its minimum writes an empty field. Bind gives a date edit without a
// special value text a single blank as one, so an empty date shows a cleared
// edit. The edit's minimum date (Qt's 09/14/1752 unless the window sets its
// own) stands for empty, so it cannot be stored as a date; typing the special
// value text (a blank) over the date empties it. A spin box without a special value text shows an empty field
// as zero.
//
// The binder decides the read-only state of the controls it holds (check boxes
// and combo boxes, which have none, are disabled instead). A control whose window
// sets AnswersOwnClicksProperty stays enabled, drawn as any other: the binder only
// sets its BoundReadOnlyProperty, and the window keeps its clicks from changing it
// while that is set.
inline constexpr char AnswersOwnClicksProperty[] = "answersOwnClicks";
inline constexpr char BoundReadOnlyProperty[] = "boundReadOnly";
class TFieldBinder : public QObject
{
    Q_OBJECT

public:
    explicit TFieldBinder(TTable *table, QObject *parent = nullptr); // table not owned
    ~TFieldBinder() override;

    TTable *Table() const { return m_table; }

    // Binds a control to a field by name, replacing its previous binding, and
    // shows the field. Throws EDatabaseError for a control of a kind not listed
    // above, and, while the table is open, for a field it lacks (while
    // it is closed the name is looked up when it opens; a name it lacks then
    // leaves the control empty and read-only).
    void Bind(QWidget *widget, const QString &fieldName);
    void Unbind(QWidget *widget);
    // Unbinds every control.
    void Clear();

    // Shows the cursor's values in every bound control, dropping edits not yet
    // written.
    void LoadAll();
    // A binder switched off ignores its cursor until it is switched on again,
    // then loads every control.
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    // Writes every control the user changed into its field. False when a value
    // was refused (OnError has been told and the control shows the field again);
    // the window then does not post.
    bool WriteAll();

    // Told when a field refuses what the user entered (a number that does not
    // parse or fit, say), with the engine's message. Unset, the message goes
    // to the log.
    std::function<void(const QString &message)> OnError;

private:
    bool m_enabled = true;
    struct TBinding
    {
        QPointer<QWidget> Widget;
        QString FieldName;
        bool Dirty = false;
        QList<QMetaObject::Connection> Connections;
    };

    bool eventFilter(QObject *watched, QEvent *event) override;

    TBinding *Find(const QObject *widget);
    int FieldIndexOf(const TBinding &binding) const;
    void Connect(TBinding &binding);
    void Disconnect(TBinding &binding);
    void Load(TBinding &binding);
    void Show(QWidget *widget, const TField *field);
    static QVariant WidgetValue(QWidget *widget);
    void SetEditable(QWidget *widget, bool editable);
    bool Write(TBinding &binding);
    void MarkDirty(QWidget *widget);
    void WriteNow(QWidget *widget);
    void ReportError(const QString &message);
    void OnFieldValueChanged(int index);
    bool Editing() const;

    QPointer<TTable> m_table; // not owned
    QList<TBinding> m_bindings;
    bool m_loading = false;
};
