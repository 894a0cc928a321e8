/*
 * Runs a modal calculator that can write its result into the control that had the focus. ShowModal
 * takes that control, FormShow resets the sum and ChooseTarget settles on a table field, a line
 * edit or nothing. Buttons and keyboard both feed PressKey, which drives the calculator and then
 * refreshes the display and the paste button. Pasting writes to the target and closes the dialog,
 * and hiding it forgets the target, so a target holds for one showing only.
 */
#include "shell/calcform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TCalcForm *CalcForm = nullptr;

namespace {

// The window a control belongs to: the MDI child or top-level window holding it.
QWidget *FormOf(QWidget *control)
{
    // Starts at the control itself and stops at the widget directly inside an MDI frame, not at
    // the frame, so the object name read from the result is the form's own. Null gives null.
    for (QWidget *widget = control; widget; widget = widget->parentWidget()) {
        if (widget->isWindow() || qobject_cast<QMdiSubWindow *>(widget->parentWidget()))
            return widget;
    }
    return nullptr;
}

bool IsDateOrPhoneEdit(const QLineEdit *edit)
{
    const auto *masked = qobject_cast<const TMaskEdit *>(edit);
    if (!masked)
        return false;
    const QString mask = masked->EditMask();
    // An opening parenthesis marks a phone mask. The empty test keeps an edit without a mask from
    // matching an empty DateEditMask and losing its paste.
    return mask.contains(u'(') || (!DateEditMask.isEmpty() && mask == DateEditMask);
}

} // namespace

TCalcForm::TCalcForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CalcForm"));
    setWindowTitle(QStringLiteral("Calculator"));
    // The dialog itself can hold the focus while its display and number keys refuse it, so typed
    // keys still arrive in keyPressEvent after a mouse click on a key.
    setFocusPolicy(Qt::StrongFocus);

    Display = new QLineEdit(this);
    Display->setObjectName(QStringLiteral("Display"));
    Display->setReadOnly(true);
    Display->setAlignment(Qt::AlignRight);
    Display->setFocusPolicy(Qt::NoFocus);

    auto *keys = new QGridLayout;
    // The caption and the key sent can differ: the "x" button sends "*". The key is captured by
    // value because the click comes after this call has returned.
    const auto addKey = [&](const QString &caption, const char *name, const QString &key,
                            int row, int column) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(button, row, column);
        connect(button, &QPushButton::clicked, this, [this, key] { PressKey(key); });
    };
    addKey(QStringLiteral("C"), "ButtonC", QStringLiteral("C"), 0, 0);
    addKey(QStringLiteral("CE"), "ButtonCE", QStringLiteral("CE"), 0, 1);
    addKey(QStringLiteral("%"), "ButtonPercent", QStringLiteral("%"), 0, 2);
    addKey(QStringLiteral("/"), "ButtonDivide", QStringLiteral("/"), 0, 3);
    for (int digit = 1; digit <= 9; ++digit) {
        const QString text = QString::number(digit);
        auto *button = new QPushButton(text, this);
        button->setObjectName(QStringLiteral("Button%1").arg(digit));
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        // Rows count up from the bottom as on a keypad: 1 goes to row 3, column 0; 5 to row 3 - 4
        // / 3 = 2, column 1; 9 to row 1, column 2.
        keys->addWidget(button, 3 - (digit - 1) / 3, (digit - 1) % 3);
        connect(button, &QPushButton::clicked, this, [this, text] { PressKey(text); });
    }
    addKey(QStringLiteral("x"), "ButtonMultiply", QStringLiteral("*"), 1, 3);
    addKey(QStringLiteral("-"), "ButtonMinus", QStringLiteral("-"), 2, 3);
    addKey(QStringLiteral("+"), "ButtonPlus", QStringLiteral("+"), 3, 3);
    addKey(QStringLiteral("+/-"), "ButtonSign", QStringLiteral("+/-"), 4, 0);
    addKey(QStringLiteral("0"), "Button0", QStringLiteral("0"), 4, 1);
    addKey(QStringLiteral("."), "ButtonDot", QStringLiteral("."), 4, 2);
    addKey(QStringLiteral("="), "ButtonEquals", QStringLiteral("="), 4, 3);

    BitBtnPaste = new QPushButton(QStringLiteral("&Paste Result"), this);
    BitBtnPaste->setObjectName(QStringLiteral("BitBtnPaste"));
    BitBtnPaste->setAutoDefault(false);
    BitBtnCancel = new QPushButton(QStringLiteral("Cance&l"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setAutoDefault(false);
    connect(BitBtnPaste, &QPushButton::clicked, this, &TCalcForm::BitBtnPasteClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TCalcForm::BitBtnCancelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnPaste);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Display);
    layout->addLayout(keys);
    layout->addLayout(buttons);
}

int TCalcForm::ShowModal()
{
    // F4 inside the calculator itself.
    if (isVisible())
        return QDialog::Rejected;
    // The focus is read before the calculator is shown and takes it; afterwards the target control
    // could no longer be found this way.
    FormShow(QApplication::focusWidget());
    PlaceTopRight();
    const int result = ExecModalDialog(*this);
    return result;
}

// ChooseTarget must come before Refresh, which reads the paste permission it sets.
void TCalcForm::FormShow(QWidget *control)
{
    ChooseTarget(control);
    Calculator.Clear();
    Refresh();
    setFocus();
}

void TCalcForm::ChooseTarget(QWidget *control)
{
    // Cleared first, so each early return below leaves no target from an earlier showing.
    m_table = nullptr;
    m_field.clear();
    m_edit = nullptr;
    m_pasteAllowed = false;
    if (!control)
        return;
    if (auto *grid = qobject_cast<TDBGrid *>(control)) {
        // A grid of any other window keeps the button with nothing to paste into.
        m_pasteAllowed = true;
        const QWidget *form = FormOf(grid);
        const QString formName = form ? form->objectName().toUpper() : QString();
        TTableModel *model = grid->TableModel();
        if (!model || !model->Table())
            return;
        if (formName == QLatin1String("BILLINGFORM")) {
            m_table = model->Table();
            m_field = QStringLiteral("AMOUNT");
        } else if (formName == QLatin1String("APPLYPAYMENTSFORM")) {
            m_table = model->Table();
            m_field = QStringLiteral("VALUE1");
            // VALUE1 is the default; only a current column showing VALUE2 redirects the sum, and a
            // negative field index keeps VALUE1.
            const int fieldIndex = model->FieldIndexOfColumn(grid->currentIndex().column());
            if (fieldIndex >= 0
                && m_table->Fields(fieldIndex).FieldName().toUpper() == QLatin1String("VALUE2"))
                m_field = QStringLiteral("VALUE2");
        }
        return;
    }
    if (qobject_cast<QDateEdit *>(control))
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // A date or a phone number is not a sum.
        if (IsDateOrPhoneEdit(edit) || edit->isReadOnly())
            return;
        m_edit = edit;
        m_pasteAllowed = true;
    }
}

void TCalcForm::PressKey(const QString &key)
{
    using TOperation = TCalculator::TOperation;
    if (key.size() == 1 && (key.at(0).isDigit() || key == QLatin1String(".")))
        Calculator.Digit(key.at(0));
    else if (key == QLatin1String("+"))
        Calculator.Operate(TOperation::Add);
    else if (key == QLatin1String("-"))
        Calculator.Operate(TOperation::Subtract);
    else if (key == QLatin1String("*"))
        Calculator.Operate(TOperation::Multiply);
    else if (key == QLatin1String("/"))
        Calculator.Operate(TOperation::Divide);
    else if (key == QLatin1String("="))
        Calculator.Operate(TOperation::Equals);
    else if (key == QLatin1String("+/-"))
        Calculator.ToggleSign();
    else if (key == QLatin1String("%"))
        Calculator.Percent();
    else if (key == QLatin1String("CE"))
        Calculator.ClearEntry();
    else if (key == QLatin1String("C"))
        Calculator.Clear();
    else if (key == QLatin1String("BS"))
        Calculator.Backspace();
    Refresh();
}

void TCalcForm::Refresh()
{
    // After a refused division the display holds a text to translate rather than a number, and the
    // paste button stays off until that state ends.
    Display->setText(Calculator.DivisionRefused() ? TranslateText(Calculator.Display())
                                                  : Calculator.Display());
    BitBtnPaste->setEnabled(m_pasteAllowed && !Calculator.DivisionRefused());
}

void TCalcForm::BitBtnPasteClick()
{
    if (!BitBtnPaste->isEnabled())
        return;
    // With neither a table field nor an edit, as for a grid in another window, nothing is written
    // and the dialog just closes.
    if (m_table && !m_field.isEmpty()) {
        try {
            TTable &table = *m_table;
            // Only a browsing table is switched to editing; one already in an edit or insert takes
            // the sum into its open record. The record is not posted here.
            if (table.State() == TDataSetState::Browse) {
                // Past the last row there is no record to edit: a new one takes the sum.
                if (!table.HasRecord())
                    table.Append();
                else
                    table.Edit();
            }
            table.FieldByName(m_field).SetAsFloat(Calculator.Value());
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
    } else if (m_edit) {
        // As if typed, so that a window's bound edit takes it as the user's change.
        m_edit->selectAll();
        // insert emits textEdited, which setText would not; the selection makes it replace the old
        // content.
        m_edit->insert(Calculator.Display());
    }
    accept();
}

void TCalcForm::BitBtnCancelClick()
{
    reject();
}

void TCalcForm::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The size test on this text below is needed because contains is true for an empty string,
    // which a bare Shift press delivers.
    const QString text = event->text();
    // Escape clears the entry here; QDialog would close the window on it.
    if (key == Qt::Key_Escape) {
        PressKey(QStringLiteral("CE"));
    } else if (key == Qt::Key_Backspace) {
        PressKey(QStringLiteral("BS"));
    } else if (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) {
        PressKey(QStringLiteral("="));
    } else if (text.size() == 1 && QStringLiteral("0123456789.+-*/=%").contains(text)) {
        PressKey(text);
    } else {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TCalcForm::hideEvent(QHideEvent *event)
{
    // The table or edit may be destroyed while the calculator is hidden, so no pointer to it is
    // kept.
    m_table = nullptr;
    m_field.clear();
    m_edit = nullptr;
    QDialog::hideEvent(event);
}

void TCalcForm::PlaceTopRight()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    adjustSize();
    int top = screen->availableGeometry().top();
    if (MainForm) {
        const QPoint below =
            MainForm->Panel1->mapToGlobal(QPoint(0, MainForm->Panel1->height()));
        top = below.y() + 2;
    }
    // right() is the last pixel inside the area, hence the + 1. With an area ending at 1919 and a
    // frame 300 wide, left is 1919 - 300 - 2 + 1 = 1618, which leaves two pixels free at the
    // right.
    move(screen->availableGeometry().right() - frameGeometry().width() - 2 + 1, top);
}
