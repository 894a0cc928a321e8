#pragma once

#include <QString>

// Small settings stored as characters at fixed 1-based positions of one text field: "X"
// for a switch that is on and a blank for off, one digit, or a short text. The text is
// always read padded to its full length, changed position by position and written back
// whole, so a writer never disturbs the positions of another.
class TOptionSet
{
public:
    const QString &Options() const { return m_text; }
    // Replaces the whole text, as read or written directly on the field.
    void SetOptions(const QString &text) { m_text = text; }

    // Character n is "X"; false for a position outside the text.
    bool GetFlag(int n) const;
    void SetFlag(int n, bool on);
    // Character n read as a number; defaultValue when it is not a digit.
    int GetDigit(int n, int defaultValue) const;
    // Character n := the first character of value written in decimal.
    void SetDigit(int n, int value);

protected:
    TOptionSet() = default;
    static QString Padded(const QString &text, int length);
    bool InRange(int n) const { return n >= 1 && n <= m_text.size(); }

    QString m_text;
    QString m_employeeCode; // the employee kind's row
};

// The practice's 250 positions, in OPTIONS of FileForm.Firm.
class TPracticeOptionSet : public TOptionSet
{
public:
    static constexpr int Length = 250;

    // Always true.
    bool Load();
    // Stores the text when it is exactly 250 characters long; any other length stores
    // nothing and answers false. The text the practice row holds already is not written
    // again. A failing post throws (the record held elsewhere).
    bool Save();
    // Characters n to n + 9 := text cut or padded with blanks to 10 characters.
    void SetText(int n, const QString &text);
};

// One employee's 50 positions, in OPTIONS of that employee's FileForm.Employee row.
class TEmployeeOptionSet : public TOptionSet
{
public:
    static constexpr int Length = 50;

    // False when no employee has the code (found on index EMPLOYEE).
    bool Load(const QString &employeeCode);
    // Finds the employee of Load again; false when it is gone.
    bool Save();
};
