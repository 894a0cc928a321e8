/*
 * Decides whether a modal dialog runs on screen or is answered by a recorder. Living recorders
 * form a chain from activeRecorder outwards through m_outer; the constructor puts a recorder at
 * its head and the destructor takes it out. ExecModalDialog searches the chain, and Record notes
 * the dialog and runs the answer.
 */
#include "framework/dialogseam.h"

#include <QDialog>

namespace {

TDialogRecorder *activeRecorder = nullptr;

} // namespace

int ExecModalDialog(QDialog &dialog)
{
    // Class answers are sought along the whole chain first; otherwise an inner EveryDialog
    // recorder would take a window that an outer one handles.
    for (TDialogRecorder *r = activeRecorder; r; r = r->m_outer) {
        if (const TDialogRecorder::TEach *each = r->EachFor(dialog))
            return r->Record(dialog, &each->answer);
    }
    for (TDialogRecorder *r = activeRecorder; r; r = r->m_outer) {
        if (r->m_scope == TDialogRecorder::EveryDialog)
            return r->Record(dialog, nullptr);
    }
    return dialog.exec();
}

TDialogRecorder::TDialogRecorder(TScope scope)
    : m_outer(activeRecorder)
    , m_scope(scope)
{
    activeRecorder = this;
}

TDialogRecorder::~TDialogRecorder()
{
    if (activeRecorder == this) {
        activeRecorder = m_outer;
        return;
    }
    // A recorder that dies before a newer one is unlinked from the middle, so the chain never
    // points at a dead object.
    for (TDialogRecorder *r = activeRecorder; r; r = r->m_outer) {
        if (r->m_outer == this) {
            r->m_outer = m_outer;
            return;
        }
    }
}

void TDialogRecorder::Answer(int result)
{
    m_answers.append([result](QDialog &) { return result; });
}

void TDialogRecorder::Answer(TAnswer answer)
{
    m_answers.append(std::move(answer));
}

void TDialogRecorder::AnswerEvery(TAnswer answer)
{
    m_every = std::move(answer);
}

void TDialogRecorder::AddEach(const QMetaObject *windowClass, TAnswer answer)
{
    // A later answer for the same class takes over from the earlier one.
    for (TEach &each : m_each) {
        if (each.windowClass == windowClass) {
            each.answer = std::move(answer);
            return;
        }
    }
    m_each.append({windowClass, std::move(answer)});
}

const TDialogRecorder::TEach *TDialogRecorder::EachFor(const QDialog &dialog) const
{
    // The first match wins and subclasses match too, so an entry for a base class hides a later
    // one for its subclass.
    for (const TEach &each : m_each) {
        if (dialog.metaObject()->inherits(each.windowClass))
            return &each;
    }
    return nullptr;
}

int TDialogRecorder::Record(QDialog &dialog, const TAnswer *answer)
{
    TRecordedDialog record;
    record.className = QString::fromLatin1(dialog.metaObject()->className());
    record.objectName = dialog.objectName();
    record.title = dialog.windowTitle();
    if (!answer && m_answers.isEmpty() && m_every)
        answer = &m_every;
    record.scripted = answer || !m_answers.isEmpty();
    // Listed before its answer runs: a dialog the answer opens comes after it.
    const qsizetype index = m_dialogs.size();
    m_dialogs.append(record);
    // A standing answer is copied first: the function it calls may add answers of its own.
    int result = int(QDialog::Rejected);
    if (answer)
        result = TAnswer(*answer)(dialog);
    else if (record.scripted)
        result = m_answers.takeFirst()(dialog);
    // Reached by index because dialogs opened by the answer may have made the list reallocate.
    m_dialogs[index].result = result;
    dialog.setResult(result);
    return result;
}
