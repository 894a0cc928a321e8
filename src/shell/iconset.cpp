/*
 * Copies icons between tool buttons of one window, pairing them by object name and the current
 * IconSet number, and loads that number and the grid look from an employee row.
 */
#include "shell/iconset.h"

#include "data/engine/table.h"
#include "framework/formglobals.h"

#include <QHash>
#include <QToolButton>

void ApplyIconSet(QWidget *window)
{
    if (!window)
        return;
    const QList<QToolButton *> buttons = window->findChildren<QToolButton *>();
    QHash<QString, QToolButton *> byName;
    for (QToolButton *button : buttons)
        byName.insert(button->objectName(), button);
    const QString suffix = QString::number(IconSet);
    for (QToolButton *button : buttons) {
        if (button->objectName().isEmpty())
            continue;
        // With IconSet 2, "SpeedButtonList" takes the icon of "SpeedButtonList2". A button without
        // such a sibling keeps its icon.
        if (QToolButton *source = byName.value(button->objectName() + suffix))
            button->setIcon(source->icon());
    }
}

void TakeEmployeeLook(TTable &employee, QWidget *mainWindow)
{
    IconSet = int(employee.FieldByName(QStringLiteral("ICON_SET")).AsInteger());
    GridAltColor = int(employee.FieldByName(QStringLiteral("GRID_COLOR")).AsInteger());
    GridAltColorOn = GridAltColor > 0;
    // The column stores the opposite: true means no grid lines.
    GridLines = !employee.FieldByName(QStringLiteral("GRID_NLINE")).AsBoolean();
    // IconSet must be assigned by now, since ApplyIconSet reads it.
    if (mainWindow)
        ApplyIconSet(mainWindow);
}
