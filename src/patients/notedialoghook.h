#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// The patient file opens the EMR's note dialog through this hook, which the EMR subsystem
// sets (the patient records cannot link the EMR).

struct TNoteDialogRequest
{
    QString NoteText;
    QString PatientCode;
    QString ProviderCode;
    QDateTime NoteDate;
    QString Category;
    bool ReadOnly = false;    // shows a note without editing it
    bool ShowDXPanel = true;  // false: plain text, the memo taking the diagnosis panel's room
};

struct TNoteDialogAnswer
{
    int ResultCode = 0;     // 13 when accepted
    int MedsRequested = 0;  // 13 when left with "Patient Medications..."
    QString NoteText;       // the memo's lines, each ended by CR LF
    QString Category;
};

using TNoteDialogHook =
    std::function<TNoteDialogAnswer(QWidget *parent, const TNoteDialogRequest &request)>;
void SetNoteDialogHook(TNoteDialogHook hook);

// Shows the note dialog modally; answers ResultCode 0 while the EMR has not set the hook.
TNoteDialogAnswer ShowNoteDialog(QWidget *parent, const TNoteDialogRequest &request);
