#pragma once

#include "claims/remitform.h"

#include <QApplication>

// The remittance window that shows, as the menu's command or OpenRemitForm leaves it (the
// caller owns it); nullptr when none shows.
inline TRemitForm *ShownRemitForm()
{
    TRemitForm *window = nullptr;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *found = qobject_cast<TRemitForm *>(widget); found && !found->isHidden())
            window = found;
    return window;
}
