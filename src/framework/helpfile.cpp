#include "framework/helpfile.h"

#include "framework/messagedlg.h"

#include <QAbstractButton>

void ShowNoHelpFile()
{
    TranslatedMessageDlg(QStringLiteral("Quillomar has no help file."), mtInformation, mbOK);
}

void ConnectHelpButton(QAbstractButton *button)
{
    if (button)
        QObject::connect(button, &QAbstractButton::clicked, button, [] { ShowNoHelpFile(); });
}
