/*
 * Reads and changes the navigation buttons stored per employee in the EMRButton table, and
 * supplies the built-in list for an employee without rows. Rows are read and appended through the
 * shared table object, which a scope guard reopens or closes as needed, while deletes and
 * renumbering go as SQL through the shared query. Storing the defaults and removing one button
 * each run in a transaction that is committed as the last step.
 */
#include "emr/emrbuttons.h"

#include "data/engine/database.h"
#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"

namespace {

constexpr int EmployeeCodeWidth = 10;

// Keeps the shared table's open state, index and range as the caller left them.
class TButtonTableUse
{
public:
    // The former state is captured in the initialisers, before the body opens the table or changes
    // its index.
    explicit TButtonTableUse(TTable &table)
        : m_table(table), m_wasOpen(table.Active()), m_index(table.IndexName())
    {
        if (!m_wasOpen)
            m_table.Open();
        m_table.SetIndexName(QStringLiteral("ORDER"));
    }
    ~TButtonTableUse()
    {
        try {
            // The range belongs to the ORDER index, so it is dropped before the former index
            // returns. Exceptions are swallowed because one leaving a destructor during unwinding
            // would end the program.
            m_table.CancelRange();
            if (m_wasOpen)
                m_table.SetIndexName(m_index);
            else
                m_table.Close();
        } catch (...) {
            // Nothing to undo that matters more than the caller's own error.
        }
    }
    // A copy would restore the table a second time, possibly in the middle of another use.
    TButtonTableUse(const TButtonTableUse &) = delete;
    TButtonTableUse &operator=(const TButtonTableUse &) = delete;

private:
    TTable &m_table;
    bool m_wasOpen;
    QString m_index;
};

// The practice's EMRButton table as SQL names it. The employee code and the position only
// ever travel as bound values.
QString ButtonTableName()
{
    // A table name cannot be a bound parameter, so it is joined into the SQL text.
    return PracticeName + QStringLiteral("53");
}

// There is one shared query, so a result still open on it is closed by this call.
qint64 RunButtonSql(const QString &sql, const QVariantList &values)
{
    TQuery &query = *PracticeData().SQL;
    query.Close();
    query.SetSQL(sql);
    query.SetParams(values);
    return query.ExecSQL();
}

} // namespace

std::function<void()> DeleteEMRButtonPauseHook;

// Pads with blanks or cuts to exactly ten characters: "AB" gets eight blanks and so no longer
// matches the start of "ABC". Index keys need this form, while the SQL statements here take the
// trimmed code.
QString EmployeeButtonKey(const QString &employee)
{
    return employee.trimmed().leftJustified(EmployeeCodeWidth, u' ', true);
}

QList<TEMRButtonInfo> LoadEMRButtons(const QString &employee)
{
    QList<TEMRButtonInfo> buttons;
    TTable &table = *PracticeData().EMRButton;
    TButtonTableUse use(table);
    const QString key = EmployeeButtonKey(employee);
    // The same key as lower and upper bound leaves just this employee's rows, already sorted by
    // position. They are copied into the list before the guard gives the table back.
    table.SetRange({key}, {key});
    for (table.First(); !table.Eof(); table.Next()) {
        buttons.append({table.FieldByName(QStringLiteral("CAPTION")).AsString(),
                        int(table.FieldByName(QStringLiteral("FORM_TAG")).AsInteger()),
                        int(table.FieldByName(QStringLiteral("BUTTON_ORDER")).AsInteger()),
                        table.FieldByName(QStringLiteral("EXAM")).AsString().trimmed()});
    }
    return buttons;
}

// The numbers are tag and then position: Medical History has tag 4 but stands at position 1.
// Positions run from 0 to 11 without a gap, which the renumbering in DeleteEMRButton keeps up.
QList<TEMRButtonInfo> DefaultEMRButtons()
{
    QList<TEMRButtonInfo> buttons{
        {QStringLiteral("&Check In List"), 0, 0},
        {QStringLiteral("Medical Histor&y"), 4, 1},
        {QStringLiteral("&Allergies"), 5, 2},
        VisionPractice ? TEMRButtonInfo(QStringLiteral("Vision RX"), 26, 3)
                       : TEMRButtonInfo(QStringLiteral("&Immuni&zations"), 6, 3),
        {QStringLiteral("Pro&blem List"), 7, 4},
        {QStringLiteral("&Medication List"), 8, 5},
        {QStringLiteral("Pas&t Visits"), 9, 6},
        {QStringLiteral("&Reminders"), 10, 7},
        {QStringLiteral("&Notes"), 11, 8},
        {QStringLiteral("Gro&wth Charts"), 12, 9},
        {QStringLiteral("D&iagnostics"), 13, 10},
        {QStringLiteral("Current &Visit"), 3, 11},
    };
    return buttons;
}

bool HasEMRButtons(const QString &employee)
{
    return !LoadEMRButtons(employee).isEmpty();
}

void DeleteEMRButtons(const QString &employee)
{
    RunButtonSql(QStringLiteral("delete from ") + ButtonTableName()
                     + QStringLiteral(" where EMPLOYEE = ?"),
                 {employee.trimmed()});
}

void SaveDefaultEMRButtons(const QString &employee)
{
    TFileForm &data = PracticeData();
    TTransaction transaction(*data.SQL->Database());
    // The old rows go first so that no position is stored twice. This happens inside the
    // transaction, so the deletion belongs to the same unit as the new rows.
    DeleteEMRButtons(employee);
    TTable &table = *data.EMRButton;
    // Declared after the transaction, so on an exception the table is put back before the
    // transaction object is destroyed.
    TButtonTableUse use(table);
    try {
        for (const TEMRButtonInfo &info : DefaultEMRButtons()) {
            table.Append();
            table.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
            table.FieldByName(QStringLiteral("BUTTON_ORDER")).SetAsInteger(info.Position);
            table.FieldByName(QStringLiteral("FORM_TAG")).SetAsInteger(info.Tag);
            table.FieldByName(QStringLiteral("CAPTION")).SetAsString(info.Caption);
            table.Post();
        }
    } catch (...) {
        // The shared table must not stay on the refused row: every later use of it would fail.
        if (table.State() != TDataSetState::Browse)
            table.Cancel();
        throw;
    }
    transaction.Commit();
}

void DeleteEMRButton(const QString &employee, int position)
{
    // With no rows stored there would be nothing to delete from the default bar. The defaults are
    // committed separately, so they stay stored even if the removal below fails.
    if (!HasEMRButtons(employee))
        SaveDefaultEMRButtons(employee);
    // A failure between the two statements must not leave a gap in the positions.
    TTransaction transaction(*PracticeData().SQL->Database());
    RunButtonSql(QStringLiteral("delete from ") + ButtonTableName()
                     + QStringLiteral(" where EMPLOYEE = ? and BUTTON_ORDER = ?"),
                 {employee.trimmed(), position});
    if (DeleteEMRButtonPauseHook)
        DeleteEMRButtonPauseHook();
    // Closes the gap: after position 3 is removed from 0 to 11, the old 4 becomes 3 and the old 11
    // becomes 10.
    RunButtonSql(QStringLiteral("update ") + ButtonTableName()
                     + QStringLiteral(" set BUTTON_ORDER = BUTTON_ORDER - 1"
                                      " where EMPLOYEE = ? and BUTTON_ORDER > ?"),
                 {employee.trimmed(), position});
    transaction.Commit();
}

// TEMRForm::PanelActionAllowed lets the default of -1 through without asking for a right.
int NavScreenRight(int tag)
{
    switch (tag) {
    case 0: return 54;
    case 3: return 58;
    case 4: return 57;
    case 5: return 63;
    case 6: return 66;
    case 7: return 60;
    case 8: return 71;
    case 9: return 58;
    case 10: return 19;
    case 11: return 76;
    case 13: return 58;
    case 26: return 6;
    default: return -1;
    }
}
