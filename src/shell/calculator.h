#pragma once

#include <QString>

// The arithmetic of the calculator window: an accumulator, the pending operation and the
// entry on the display. Keys come in as the window's buttons name them.
class TCalculator
{
public:
    enum class TOperation { None, Add, Subtract, Multiply, Divide, Equals };

    // An entry this close to zero is taken for zero when divided by.
    static constexpr double ZeroDivisor = 1e-7;

    // Accumulator 0, nothing pending, the display empty ("C", and the state at show).
    void Clear();
    // Empties the display only ("CE" and Esc).
    void ClearEntry();
    // Appends a digit or the decimal point to the entry.
    void Digit(QChar digit);
    // Combines the entry with the accumulator by the pending operation and makes the key
    // the pending one; "=" is TOperation::Equals.
    void Operate(TOperation key);
    void ToggleSign();
    void Percent();
    void Backspace();

    // What the display shows; the refusal text while a division by zero is refused.
    QString Display() const;
    // True while the display shows the refusal of a division by zero; nothing may be
    // pasted from it then.
    bool DivisionRefused() const { return m_refused; }
    // The display read as a number: blanks and thousand separators ignored, 0 for a text
    // that is no number.
    double Value() const;
    double Accumulator() const { return m_accumulator; }

    static QString DivideByZeroText();
    static QString Format(double value);

private:
    double m_accumulator = 0;
    TOperation m_pending = TOperation::None;
    bool m_newEntry = false;
    bool m_refused = false;
    QString m_display;
};
