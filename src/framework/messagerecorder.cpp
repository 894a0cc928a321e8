/*
 * Answers messages in place of the dialogs and keeps a record of them. Living recorders form a
 * chain from activeRecorder through m_outer, and only the head of the chain answers.
 */
#include "framework/messagerecorder.h"

namespace {
TMessageRecorder *activeRecorder = nullptr;
}

TMessageRecorder::TMessageRecorder()
    : m_outer(activeRecorder)
{
    activeRecorder = this;
}

TMessageRecorder::~TMessageRecorder()
{
    // Recorders on the heap may die out of creation order; unlink this one wherever it sits.
    if (activeRecorder == this) {
        activeRecorder = m_outer;
        return;
    }
    // With A, B and C created in that order, destroying B links C straight to A, so C never falls
    // back to a dead recorder.
    for (TMessageRecorder *r = activeRecorder; r; r = r->m_outer) {
        if (r->m_outer == this) {
            r->m_outer = m_outer;
            return;
        }
    }
}

void TMessageRecorder::Answer(int result)
{
    m_answers.append(result);
}

TRecordedMessage TMessageRecorder::Last() const
{
    return m_messages.isEmpty() ? TRecordedMessage() : m_messages.last();
}

void TMessageRecorder::Clear()
{
    m_messages.clear();
    m_unanswered = 0;
}

TMessageRecorder *TMessageRecorder::Active()
{
    return activeRecorder;
}

int TMessageRecorder::Record(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                             int helpContext)
{
    TRecordedMessage message;
    message.text = text;
    message.type = type;
    message.buttons = buttons;
    message.helpContext = helpContext;
    // Must be read before takeFirst() below, which may empty the queue.
    message.scripted = !m_answers.isEmpty();
    if (message.scripted) {
        message.result = m_answers.takeFirst();
    } else {
        message.result = MessageDlgDefaultResult(buttons);
        ++m_unanswered;
    }
    m_messages.append(message);
    return message.result;
}
