#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TTable;
struct TAutoFillPanel;

// The edits of a claim window, each tied to a field of the record the window edits: a
// change the user makes puts the record into edit and goes into the field at once, so the
// caller's buffer always holds what the window shows. Coded lists keep their codes apart
// from the texts shown. Errors of a write go to OnError.
class TRecordControls
{
public:
    using TTableRef = std::function<TTable *()>;
    explicit TRecordControls(TTableRef table) : m_table(std::move(table)) {}

    QLineEdit *Text(QWidget *parent, const QString &name, const QString &field,
                    int maxLength = 0);
    QLineEdit *Date(QWidget *parent, const QString &name, const QString &field);
    // A date edit of these controls with its calendar button ("Select date [F5]") and spin
    // buttons (named after the edit, "Up" and "Down"): up steps a day forward, down a day
    // back, or the other way round when reversed; the record is put into edit first.
    QWidget *DateRow(QLineEdit *edit, bool reversed = false);
    QCheckBox *Check(QWidget *parent, const QString &name, const QString &caption,
                     const QString &field);
    // codes and texts in list order; an empty text shows the code itself.
    QComboBox *Coded(QWidget *parent, const QString &name, const QString &field,
                     const QList<QPair<QString, QString>> &items);
    QPlainTextEdit *Memo(QWidget *parent, const QString &name, const QString &field);

    // Shows the record's values in every control.
    void Load();
    // Shows one field's value again (after a write from elsewhere).
    void LoadField(const QString &field);
    // Puts the record into edit when it browses; false (error told) when it cannot.
    bool PutInEdit();

    // Type-ahead on a text edit of these controls: typing offers the record found in the
    // lookup table (typeText as AutoFillLookup takes it) while the edit is the active
    // control, and leaving the edit takes the offered code into the field. A lookup that
    // cannot read offers nothing.
    void TypeAhead(QLineEdit *edit, TTableRef lookupTable, const QString &typeText,
                   const TAutoFillPanel &panel);
    // Takes an offered code into the edit's field now (a window whose exit rule must see
    // it calls this first); nothing when no code is offered.
    void AcceptTypeAhead(QLineEdit *edit);

    // Runs after the user changed the field (the value written).
    std::function<void(const QString &field)> OnChanged;
    std::function<void(const QString &message)> OnError;

private:
    enum class TKind { Text, Date, Check, Coded, Memo };
    struct TControl
    {
        TKind Kind;
        QWidget *Widget;
        QString Field;
    };
    void Write(const TControl &control);
    void Show(const TControl &control);

    struct TTypeAhead
    {
        QLineEdit *Edit;
        QString Field;
        QWidget *Panel;
    };

    TTableRef m_table;
    QList<TControl> m_controls;
    QList<TTypeAhead> m_typeAheads;
    bool m_loading = false;
};
