#include "framework/dialphone.h"

#include "framework/messagedlg.h"
#include "framework/standinform.h"

namespace {

TDialPhone &Dialer()
{
    static TDialPhone dialer;
    return dialer;
}

} // namespace

void SetDialPhone(TDialPhone dialer)
{
    Dialer() = std::move(dialer);
}

void DialPhone(const QString &phone)
{
    if (Dialer()) {
        Dialer()(phone);
        return;
    }
    auto *window = new TStandInForm(0, TranslateText(QStringLiteral("Dial Phone")), false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->FormCreate();
    window->FormSetup();
}
