#include "emr/visionrxwindows.h"

#include "shell/standingforms.h"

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
    if (Opener()) {
        Opener()(owner, request);
        return;
    }
    ShowUnavailable(request.Window == TVisionRxWindow::ContactLens
                        ? QStringLiteral("Contact Lens Prescription")
                        : QStringLiteral("Spectacle Prescription"));
}
