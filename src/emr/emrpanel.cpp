/*
 * Gives the EMR panels their common parts: the fixed frame position, rows of buttons, captioned
 * grid lines, date editing and code type-ahead. Dates change by key through HandleDateKey or by
 * button through MakeDateButtons, and both take the same path: prepare, change the text, emit
 * textEdited, then have the binder write the fields. A date that cannot be converted is reported
 * and left as typed.
 */
#include "emr/emrpanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"

#include "data/fileform.h"
#include "data/views/fieldbinder.h"
#include "framework/autofill.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

// The panel stays hidden at a fixed place in the host until the frame shows it; the object name is
// what it is looked up by.
TEMRPanel::TEMRPanel(TEMRVisitContext &form, const char *name)
    : QWidget(form.PanelHost())
    , Form(form)
{
    setObjectName(QString::fromLatin1(name));
    setGeometry(6, 6, Width, Height);
    hide();
}

// False when no panel has this name, and also when ShowPanel refuses the change.
bool TEMRVisitContext::ShowPanelNamed(const char *name)
{
    TEMRPanel *panel = FindPanel(QLatin1String(name));
    return panel && ShowPanel(panel);
}

// Meant for an event filter: true means the key was used up and must not reach the edit. The keys
// are [F5], Shift with Up or Down, and + or -; other events return false before prepare runs.
bool EMRFormDetail::HandleDateKey(QLineEdit *edit, QEvent *event, TFieldBinder &binder,
                                  const std::function<void()> &prepare)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Plus and minus are recognised by the text they produce, so the keypad and other keyboard
    // layouts work too.
    const QString text = keyEvent->text();
    int key = keyEvent->key();
    const bool dateKey = key == Qt::Key_F5
                         || ((key == Qt::Key_Up || key == Qt::Key_Down)
                             && keyEvent->modifiers().testFlag(Qt::ShiftModifier))
                         || text == u"+" || text == u"-";
    if (!dateKey)
        return false;
    prepare();
    try {
        if (text == u"+" || text == u"-") {
            QChar c = text.at(0);
            DateEditKeyPress(edit, c);
        } else {
            DateEditKeyDown(edit, key, keyEvent->modifiers());
        }
    } catch (const EConvertError &error) {
        // A mistyped date stays as typed, for mending.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        // The key still counts as handled, or the plus or minus would be typed into the faulty
        // date.
        return true;
    }
    // The key changed the text, not the user: the binder takes it as typed.
    emit edit->textEdited(edit->text());
    binder.WriteAll();
    return true;
}

// Each button made is also stored through its entry's Button pointer for the panel's later use.
// The row has no parent yet: the caller must add it to a layout.
QHBoxLayout *EMRFormDetail::PanelButtonRow(QWidget *panel, const QList<TPanelButton> &buttons)
{
    auto *row = new QHBoxLayout;
    for (const TPanelButton &entry : buttons) {
        QPushButton *button = NamedButton(panel, entry.Name, QLatin1String(entry.Caption));
        *entry.Button = button;
        row->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, panel, entry.Click);
    }
    return row;
}

// The first widget must already have a parent, since the caption label is created in it. The
// second and third may be null; their columns then stay empty.
void EMRFormDetail::TCaptionedLines::Add(const QString &caption, QWidget *a, QWidget *b,
                                         QWidget *c)
{
    m_grid->addWidget(new QLabel(caption, a->parentWidget()), m_row, 0);
    m_grid->addWidget(a, m_row, 1);
    if (b)
        m_grid->addWidget(b, m_row, 2);
    if (c)
        m_grid->addWidget(c, m_row, 3);
    ++m_row;
}

// Builds the calendar, plus and minus buttons for a date edit. The handlers keep the edit and the
// binder by pointer and a copy of prepare, so the binder must live as long as the edit does.
EMRFormDetail::TDateButtons EMRFormDetail::MakeDateButtons(QWidget *parent, const QString &name,
                                                           QLineEdit *edit, TFieldBinder &binder,
                                                           const std::function<bool()> &prepare)
{
    TDateButtons buttons;
    buttons.Box = new QWidget(parent);
    auto *row = new QHBoxLayout(buttons.Box);
    row->setContentsMargins(0, 0, 0, 0);
    const auto make = [&](const QString &objectName, const QString &text) {
        auto *button = new QToolButton(buttons.Box);
        button->setObjectName(objectName);
        button->setText(text);
        row->addWidget(button);
        return button;
    };
    buttons.Calendar = make(QStringLiteral("SpeedButton") + name, QStringLiteral("..."));
    buttons.Up = make(QStringLiteral("SpinButton") + name + QStringLiteral("Up"), QStringLiteral("+"));
    buttons.Down =
        make(QStringLiteral("SpinButton") + name + QStringLiteral("Down"), QStringLiteral("-"));
    TFieldBinder *bound = &binder;
    // The three buttons share this path: prepare can refuse the change, and a move that returns
    // false leaves the fields unwritten.
    const auto change = [edit, bound, prepare](const std::function<bool()> &move) {
        if (!prepare())
            return;
        edit->setFocus();
        try {
            if (!move())
                return;
        } catch (const EConvertError &error) {
            // A mistyped date stays as typed, for mending.
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
        // The button changed the text, not the user: the binder takes it as typed.
        emit edit->textEdited(edit->text());
        bound->WriteAll();
    };
    // The edit is the connection's context, so the handler is dropped when the edit is destroyed.
    // The picker changes a copy of the text, which is then put back into the edit.
    QObject::connect(buttons.Calendar, &QToolButton::clicked, edit, [edit, change] {
        change([edit] {
            QString text = edit->text();
            PickDate(text);
            edit->setText(text);
            return true;
        });
    });
    QObject::connect(buttons.Up, &QToolButton::clicked, edit,
                     [edit, change] { change([edit] { return DateEditNextDay(edit); }); });
    QObject::connect(buttons.Down, &QToolButton::clicked, edit,
                     [edit, change] { change([edit] { return DateEditPrevDay(edit); }); });
    return buttons;
}

bool TEMRPanel::IsF5(const QEvent *event)
{
    return event->type() == QEvent::KeyPress
           && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_F5;
}

// Suggestions follow typing only while the edit has the focus, so a textEdited emitted by code
// elsewhere starts none. Leaving the edit or pressing Enter accepts the suggestion.
void TEMRPanel::CodeTypeAhead(QLineEdit *edit, const QString &type,
                              const std::function<void()> &list)
{
    connect(edit, &QLineEdit::textEdited, this, [this, edit, type] {
        if (edit->hasFocus())
            AutoFillLookup(edit, PracticeData().Lookup, type, afRight, Form.CodeAutoFill());
    });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit] { AutoFillAccept(edit, Form.CodeAutoFill().PanelAutoFill); });
    auto *key = new QShortcut(QKeySequence(Qt::Key_F5), edit);
    // Limits [F5] to this edit, so several code edits on one panel can each open their own list.
    key->setContext(Qt::WidgetShortcut);
    connect(key, &QShortcut::activated, this, list);
}
