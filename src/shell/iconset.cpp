#include "shell/iconset.h"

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
        if (QToolButton *source = byName.value(button->objectName() + suffix))
            button->setIcon(source->icon());
    }
}
