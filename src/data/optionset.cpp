/*
 * Keeps small settings in one fixed-length text that is loaded from the OPTIONS field of the open
 * row, changed in memory by position and stored back as a whole. Load has to come first: until
 * then the text is empty, so no position is in range, setters change nothing and getters give
 * false or their default. Nothing reaches the table before Save. The practice's set works on the
 * current Firm row, while an employee's set looks its row up by code on each Load and Save.
 */
#include "data/optionset.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"

namespace {

const QString OptionsField = QStringLiteral("OPTIONS");

TFileForm &RequireFileForm()
{
    if (!FileForm)
        throw EDatabaseError(QStringLiteral("The data module has not been created"));
    return *FileForm;
}

void StoreText(TTable &table, const QString &text)
{
    if (table.State() != TDataSetState::Edit && table.State() != TDataSetState::Insert)
        table.Edit();
    table.FieldByName(OptionsField).SetAsString(text);
    table.Post();
}

bool FindEmployee(const QString &code)
{
    // Leaves the shared Employee table on index EMPLOYEE and on the row found, which is where Load
    // and Save then read or write OPTIONS.
    TTable &employee = *RequireFileForm().Employee;
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    return employee.FindKey({code});
}

} // namespace

QString TOptionSet::Padded(const QString &text, int length)
{
    return text.leftJustified(length, u' ', true);
}

bool TOptionSet::GetFlag(int n) const
{
    return InRange(n) && m_text.at(n - 1) == u'X';
}

void TOptionSet::SetFlag(int n, bool on)
{
    if (InRange(n))
        m_text[n - 1] = on ? u'X' : u' ';
}

int TOptionSet::GetDigit(int n, int defaultValue) const
{
    if (!InRange(n))
        return defaultValue;
    const QChar c = m_text.at(n - 1);
    // For example "7" is 55 - 48 = 7, while a blank, an "X" or another character gives
    // defaultValue.
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : defaultValue;
}

void TOptionSet::SetDigit(int n, int value)
{
    if (InRange(n))
        m_text[n - 1] = QString::number(value).at(0);
}

bool TPracticeOptionSet::Load()
{
    m_text = Padded(RequireFileForm().Firm->FieldByName(OptionsField).AsString(), Length);
    return true;
}

bool TPracticeOptionSet::Save()
{
    // A set that was never loaded has size 0 and stops here, so it cannot overwrite the stored
    // options.
    if (m_text.size() != Length)
        return false;
    TTable &firm = *RequireFileForm().Firm;
    // The same text again is no change: a write would only take the practice row's lock and
    // a statement or two (the encounter print saves its sections on every print). A row in
    // edit is posted all the same, with whatever else was changed in it.
    if (firm.State() == TDataSetState::Browse && firm.HasRecord()
        && Padded(firm.FieldByName(OptionsField).AsString(), Length) == m_text)
        return true;
    StoreText(firm, m_text);
    return true;
}

void TPracticeOptionSet::SetText(int n, const QString &text)
{
    // "AB" at n = 11 puts A and B at 11 and 12 and blanks at 13 to 20, clearing a longer earlier
    // text. At n = 245 only the first six characters fit, up to 250.
    const QString field = Padded(text, 10);
    for (int i = 0; i < 10; ++i)
        if (InRange(n + i))
            m_text[n + i - 1] = field.at(i);
}

bool TEmployeeOptionSet::Load(const QString &employeeCode)
{
    // Kept so that Save can find the row again after other code has moved the shared table.
    m_employeeCode = employeeCode;
    if (!FindEmployee(employeeCode))
        return false;
    m_text = Padded(RequireFileForm().Employee->FieldByName(OptionsField).AsString(), Length);
    return true;
}

bool TEmployeeOptionSet::Save()
{
    if (!FindEmployee(m_employeeCode))
        return false;
    StoreText(*RequireFileForm().Employee, m_text);
    return true;
}
