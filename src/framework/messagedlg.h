#pragma once

#include <QFlags>
#include <QString>

// Every message the system shows goes through TranslatedMessageDlg, so that its text is
// translated and so that tests can answer it through TMessageRecorder.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes = 0x0001,
    mbNo = 0x0002,
    mbOK = 0x0004,
    mbCancel = 0x0008,
    mbAbort = 0x0010,
    mbRetry = 0x0020,
    mbIgnore = 0x0040,
    mbAll = 0x0080,
    mbNoToAll = 0x0100,
    mbYesToAll = 0x0200,
    mbHelp = 0x0400,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// Modal results; callers compare against these numbers, so they must not change.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

// The text in the interface language: with English (LanguageName empty) the text itself;
// otherwise its translation from the translation table, or, for a text the table does not
// hold yet, the text itself, which is then added to the table (see translation.h). Errors
// of the translation table pass to the caller.
QString TranslateText(const QString &text);

// The result Enter gives: OK when offered, else Yes, else the first button offered
// (Help never answers). mrNone when no button is offered.
int MessageDlgDefaultResult(TMsgDlgButtons buttons);

// Shows TranslateText(message) in a modal message box and returns the mr value of the
// button chosen (mrCancel when the box is closed without one). While a TMessageRecorder
// lives, the recorder answers instead and nothing is shown.
int TranslatedMessageDlg(const QString &message, TMsgDlgType type, TMsgDlgButtons buttons,
                         int helpContext = 0);
