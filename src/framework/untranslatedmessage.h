#pragma once

#include "framework/messagedlg.h"

// TranslatedMessageDlg for the few messages the system shows as they are in every language;
// answered by a TMessageRecorder the same way.
int UntranslatedMessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                           int helpContext = 0);
