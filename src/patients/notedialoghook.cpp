/*
 * Keeps one process-wide callback in a function-local static, built on first use, so even early
 * callers find it constructed.
 */
#include "patients/notedialoghook.h"

namespace {

TNoteDialogHook &Hook()
{
    static TNoteDialogHook hook;
    return hook;
}

} // namespace

void SetNoteDialogHook(TNoteDialogHook hook)
{
    Hook() = std::move(hook);
}

TNoteDialogAnswer ShowNoteDialog(QWidget *parent, const TNoteDialogRequest &request)
{
    if (!Hook())
        return {};
    return Hook()(parent, request);
}
