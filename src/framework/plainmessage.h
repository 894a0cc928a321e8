#pragma once

#include "framework/messagedlg.h"

#include <QString>

// Shows a message as written, whatever the interface language, through the same seam as
// every other message: for what must be said before the translation table is open, or
// when the table itself failed.
int ShowPlainMessage(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);
