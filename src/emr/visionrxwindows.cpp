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

void OpenVisionRxWindow(QWidget *owner, const TVisionRxRequest &request)
{
    if (Opener())
        Opener()(owner, request);
}
