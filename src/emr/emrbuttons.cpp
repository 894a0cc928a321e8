#include "emr/emrbuttons.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"

namespace {

// Keeps the shared table's open state, index and range as the caller left them.
class TButtonTableUse
{
public:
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
            m_table.CancelRange();
            if (m_wasOpen)
                m_table.SetIndexName(m_index);
            else
                m_table.Close();
        } catch (...) {
            // Nothing to undo that matters more than the caller's own error.
        }
    }
    TButtonTableUse(const TButtonTableUse &) = delete;
    TButtonTableUse &operator=(const TButtonTableUse &) = delete;

private:
    TTable &m_table;
    bool m_wasOpen;
    QString m_index;
};

} // namespace

QList<TEMRButtonInfo> LoadEMRButtons(const QString &employee)
{
    QList<TEMRButtonInfo> buttons;
    TTable &table = *PracticeData().EMRButton;
    TButtonTableUse use(table);
    table.SetRange({employee}, {employee});
    for (table.First(); !table.Eof(); table.Next()) {
        buttons.append({table.FieldByName(QStringLiteral("CAPTION")).AsString(),
                        int(table.FieldByName(QStringLiteral("FORM_TAG")).AsInteger()),
                        int(table.FieldByName(QStringLiteral("BUTTON_ORDER")).AsInteger()),
                        table.FieldByName(QStringLiteral("EXAM")).AsString().trimmed()});
    }
    return buttons;
}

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
