#pragma once

#include <QString>

#include <functional>

// Dials a phone number on the practice's modem line. Every window that dials calls this
// one entry; the dialer installs itself with SetDialPhone when the exchange library is
// registered at start-up. Until then nothing is dialled.
using TDialPhone = std::function<void(const QString &phone)>;
void SetDialPhone(TDialPhone dialer);
void DialPhone(const QString &phone);
