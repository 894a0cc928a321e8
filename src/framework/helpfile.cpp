/*
 * Keeps the program's one help action in a function-local static; an empty action stands for the
 * fixed notice.
 */
#include "framework/helpfile.h"

#include "framework/messagedlg.h"

#include <QAbstractButton>

#include <utility>

namespace {

std::function<void()> &HelpAction()
{
    static std::function<void()> action;
    return action;
}

} // namespace

void ShowNoHelpFile()
{
    TranslatedMessageDlg(QStringLiteral("Quillomar has no help file."), mtInformation, mbOK);
}

void RunHelp()
{
    // Works on a copy, so an action that calls SetHelpAction does not destroy the function it is
    // running in.
    if (const std::function<void()> action = HelpAction())
        action();
    else
        ShowNoHelpFile();
}

std::function<void()> SetHelpAction(std::function<void()> action)
{
    return std::exchange(HelpAction(), std::move(action));
}

void ConnectHelpButton(QAbstractButton *button)
{
    if (button)
        QObject::connect(button, &QAbstractButton::clicked, button, [] { RunHelp(); });
}
