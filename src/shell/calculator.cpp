/*
 * Works as a chain calculator: digits build the entry as text, and an operator key first completes
 * the operation left pending, stores the result as the accumulator and then becomes the pending
 * one itself. The refused flag overrides the display text until the next digit, operator, clear or
 * backspace drops it.
 */
#include "shell/calculator.h"

#include <cmath>

void TCalculator::Clear()
{
    m_accumulator = 0;
    m_pending = TOperation::None;
    m_newEntry = false;
    m_refused = false;
    m_display.clear();
}

void TCalculator::ClearEntry()
{
    m_display.clear();
    m_refused = false;
}

void TCalculator::Digit(QChar digit)
{
    if (m_newEntry || m_refused) {
        m_display.clear();
        m_newEntry = false;
        m_refused = false;
    }
    if (digit == u'.' && m_display.contains(u'.'))
        return;
    m_display += digit;
}

// Evaluation runs strictly left to right, without precedence: 2 + 3 * 4 = makes 5 at the * key and
// then 20. After None or Equals the entry itself is the result, so a following operator carries on
// from it.
void TCalculator::Operate(TOperation key)
{
    const double entry = Value();
    double result = entry;
    switch (m_pending) {
    case TOperation::Add:
        result = m_accumulator + entry;
        break;
    case TOperation::Subtract:
        result = m_accumulator - entry;
        break;
    case TOperation::Multiply:
        result = m_accumulator * entry;
        break;
    case TOperation::Divide:
        // A result of 0 here would be pasted as if it were an answer.
        if (std::fabs(entry) < ZeroDivisor) {
            // Clear() also drops both flags, so they must be set after it.
            Clear();
            m_refused = true;
            m_newEntry = true;
            return;
        }
        result = m_accumulator / entry;
        break;
    case TOperation::None:
    case TOperation::Equals:
        break;
    }
    m_accumulator = result;
    m_display = Format(result);
    m_refused = false;
    m_pending = key;
    m_newEntry = true;
}

void TCalculator::ToggleSign()
{
    if (m_refused)
        return;
    if (m_display.isEmpty())
        m_display = QStringLiteral("-");
    else if (!m_display.contains(u'-'))
        m_display.prepend(u'-');
    else
        m_display.remove(u'-');
}

void TCalculator::Percent()
{
    if (m_refused)
        return;
    m_display = Format(Value() / 100);
}

void TCalculator::Backspace()
{
    if (m_refused) {
        ClearEntry();
        return;
    }
    m_display.chop(1);
}

QString TCalculator::Display() const
{
    return m_refused ? DivideByZeroText() : m_display;
}

double TCalculator::Value() const
{
    if (m_refused)
        return 0;
    QString text = m_display;
    // The display always holds a point for the decimals ("%f" and the "." key).
    text.remove(u' ');
    text.remove(u',');
    bool ok = false;
    // A lone "-" from ToggleSign is no number yet and reads as 0.
    const double value = text.toDouble(&ok);
    return ok ? value : 0;
}

QString TCalculator::DivideByZeroText()
{
    return QStringLiteral("Cannot divide by zero");
}

QString TCalculator::Format(double value)
{
    return QString::asprintf("%f", value);
}
