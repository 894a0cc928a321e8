#pragma once

#include "framework/messagedlg.h"

#include <QList>
#include <QString>

struct TRecordedMessage
{
    QString text; // after TranslateText
    TMsgDlgType type = mtCustom;
    TMsgDlgButtons buttons;
    int helpContext = 0;
    int result = mrNone;    // what the recorder answered
    bool scripted = false;  // false when the answer was the dialog's default
};

// The message seam for tests. While an instance lives, every TranslatedMessageDlg call is
// recorded here instead of being shown, and answered from the answers queued with Answer();
// with the queue empty it answers MessageDlgDefaultResult() and counts the message as
// unanswered. Recorders nest: the one created last answers until it is destroyed.
// GUI thread only, like the dialogs it replaces.
class TMessageRecorder
{
public:
    TMessageRecorder();
    ~TMessageRecorder();
    TMessageRecorder(const TMessageRecorder &) = delete;
    TMessageRecorder &operator=(const TMessageRecorder &) = delete;

    // Queues the answer to the next message that has no answer yet.
    void Answer(int result);

    const QList<TRecordedMessage> &Messages() const { return m_messages; }
    // The latest message; an empty record (text empty, result mrNone) when there is none.
    TRecordedMessage Last() const;
    int Count() const { return int(m_messages.size()); }
    // Messages answered by default because no answer was queued.
    int Unanswered() const { return m_unanswered; }
    // Queued answers no message has used yet.
    int Pending() const { return int(m_answers.size()); }
    // Forgets the recorded messages and the unanswered count; queued answers stay.
    void Clear();

private:
    friend int TranslatedMessageDlg(const QString &, TMsgDlgType, TMsgDlgButtons, int);
    friend int UntranslatedMessageDlg(const QString &, TMsgDlgType, TMsgDlgButtons, int);

    static TMessageRecorder *Active();
    int Record(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

    TMessageRecorder *m_outer; // not owned: the recorder that answers again once this one dies
    QList<TRecordedMessage> m_messages;
    QList<int> m_answers;
    int m_unanswered = 0;
};
