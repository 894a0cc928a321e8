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

    TTableRef m_table;
    QList<TControl> m_controls;
    bool m_loading = false;
};
