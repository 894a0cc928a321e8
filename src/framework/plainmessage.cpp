#include "framework/plainmessage.h"

#include "data/globals.h"

#include <QScopedValueRollback>

int ShowPlainMessage(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // With no language, translation hands every text back unchanged and touches no table.
    const QScopedValueRollback<QString> english(LanguageName, QString());
    return TranslatedMessageDlg(text, type, buttons);
}
