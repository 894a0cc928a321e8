#include "framework/namedwidgets.h"

#include <QPushButton>
#include <QToolButton>

QPushButton *NamedButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QToolButton *NamedToolButton(QWidget *parent, const char *name, const QString &text,
                             const QString &hint)
{
    auto *button = Named<QToolButton>(parent, name);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}
