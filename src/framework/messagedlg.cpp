/*
 * Shows modal messages and turns the chosen button into an mr result. TranslatedMessageDlg
 * translates the text and hands it to UntranslatedMessageDlg, which lets an active recorder answer
 * or else opens a real box through ShowMessageBox. One button table drives both the buttons added
 * to the box and the default result, so the box and the recorder's default answer agree.
 */
#include "framework/messagedlg.h"
#include "framework/untranslatedmessage.h"

#include "framework/messagerecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Ties one button flag to the result callers receive and to its Qt button; NoButton in the last
// field makes ShowMessageBox add the button by hand.
struct TButtonInfo
{
    TMsgDlgBtn button;
    int result;
    QMessageBox::StandardButton standard;
};

// In the order the buttons are taken as "first" for the default answer.
constexpr TButtonInfo buttonTable[] = {
    {mbYes, mrYes, QMessageBox::Yes},
    {mbNo, mrNo, QMessageBox::No},
    {mbOK, mrOk, QMessageBox::Ok},
    {mbCancel, mrCancel, QMessageBox::Cancel},
    {mbAbort, mrAbort, QMessageBox::Abort},
    {mbRetry, mrRetry, QMessageBox::Retry},
    {mbIgnore, mrIgnore, QMessageBox::Ignore},
    {mbAll, mrAll, QMessageBox::NoButton}, // QMessageBox has no "All"; added by hand
    {mbNoToAll, mrNoToAll, QMessageBox::NoToAll},
    {mbYesToAll, mrYesToAll, QMessageBox::YesToAll},
};

QMessageBox::Icon IconFor(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QString TitleFor(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    // A custom message has no title of its own and shows the application's name.
    return QCoreApplication::applicationName();
}

int ShowMessageBox(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QMessageBox box(IconFor(type), TitleFor(type), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Results are looked up by button pointer, because the value exec() returns is Qt's own and
    // not one of the mr numbers.
    QHash<QAbstractButton *, int> results;
    const int defaultResult = MessageDlgDefaultResult(buttons);
    for (const TButtonInfo &info : buttonTable) {
        if (!buttons.testFlag(info.button))
            continue;
        QAbstractButton *button = info.standard == QMessageBox::NoButton
            ? box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole)
            : box.addButton(info.standard);
        results.insert(button, info.result);
        // Makes Enter choose what MessageDlgDefaultResult promises: for Yes, No and Cancel that is
        // the Yes button.
        if (info.result == defaultResult)
            box.setDefaultButton(qobject_cast<QPushButton *>(button));
    }
    // Help is kept out of the results, as it has no mr value; the pointer is only used to
    // recognise it in the loop below.
    QAbstractButton *help = buttons.testFlag(mbHelp) ? box.addButton(QMessageBox::Help)
                                                     : nullptr;

    // There is no help viewer yet, and Help must not answer the question: show the box
    // again until another button is chosen.
    do {
        box.exec();
    } while (help && box.clickedButton() == help);

    // No clicked button, or one without an entry, counts as mrCancel.
    return results.value(box.clickedButton(), mrCancel);
}

} // namespace

int MessageDlgDefaultResult(TMsgDlgButtons buttons)
{
    // OK needs its own test because the table lists Yes and No before it: No with OK gives mrOk,
    // whereas the table order alone would give mrNo.
    if (buttons.testFlag(mbOK))
        return mrOk;
    if (buttons.testFlag(mbYes))
        return mrYes;
    // No with Cancel gives mrNo, the earlier entry. Help alone matches nothing and falls through
    // to mrNone.
    for (const TButtonInfo &info : buttonTable) {
        if (buttons.testFlag(info.button))
            return info.result;
    }
    return mrNone;
}

int TranslatedMessageDlg(const QString &message, TMsgDlgType type, TMsgDlgButtons buttons,
                         int helpContext)
{
    return UntranslatedMessageDlg(TranslateText(message), type, buttons, helpContext);
}

int UntranslatedMessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                           int helpContext)
{
    // The recorder is asked after translation, so it records the text a user would have seen. It
    // also receives helpContext, which the real box does not use.
    if (TMessageRecorder *recorder = TMessageRecorder::Active())
        return recorder->Record(text, type, buttons, helpContext);
    return ShowMessageBox(text, type, buttons);
}
