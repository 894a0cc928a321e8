/*
 * Keeps one process-wide opener and forwards window requests to it, answering null while no opener
 * is set.
 */
#include "emr/visionrxwindows.h"

namespace {

TVisionRxOpener &Opener()
{
    static TVisionRxOpener opener;
    return opener;
}

} // namespace

void SetVisionRxWindows(TVisionRxOpener opener)
{
    Opener() = std::move(opener);
}

QWidget *OpenVisionRxWindow(QWidget *owner, const TVisionRxRequest &request)
{
    return Opener() ? Opener()(owner, request) : nullptr;
}
