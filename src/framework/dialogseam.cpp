#include "framework/dialogseam.h"

#include <QDialog>
#include <QFileDialog>

namespace {
TDialogRecorder *activeRecorder = nullptr;
}

int ExecModalDialog(QDialog &dialog)
{
    if (activeRecorder)
        return activeRecorder->Record(dialog);
    return dialog.exec();
}

QString BrowseForFolder(const QString &title, const QString &startFolder)
{
    QFileDialog dialog(nullptr, title, startFolder);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

TDialogRecorder::TDialogRecorder()
    : m_outer(activeRecorder)
{
    activeRecorder = this;
}

TDialogRecorder::~TDialogRecorder()
{
    if (activeRecorder == this) {
        activeRecorder = m_outer;
        return;
    }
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

int TDialogRecorder::Record(QDialog &dialog)
{
    TRecordedDialog record;
    record.className = QString::fromLatin1(dialog.metaObject()->className());
    record.objectName = dialog.objectName();
    record.title = dialog.windowTitle();
    record.scripted = !m_answers.isEmpty();
    // Listed before its answer runs: a dialog the answer opens comes after it.
    const qsizetype index = m_dialogs.size();
    m_dialogs.append(record);
    const int result =
        record.scripted ? m_answers.takeFirst()(dialog) : int(QDialog::Rejected);
    m_dialogs[index].result = result;
    dialog.setResult(result);
    return result;
}
