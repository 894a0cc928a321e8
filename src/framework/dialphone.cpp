/*
 * Passes dial requests to one stored function, which is created empty on first use.
 */
#include "framework/dialphone.h"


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
    if (Dialer())
        Dialer()(phone);
}
