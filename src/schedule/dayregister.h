#pragma once

#include <QString>

#include <functional>

// The days held under the day lock inside this program. The engine's record lock keeps
// out other workstations only (the windows of one program share a connection), so the
// day book enters the day it holds here, and the other appointment views consult the
// register before they take a day's lock: the holder writes back what was typed and
// releases the day first, and takes it again at its next read.
class TScheduleDayRegister
{
public:
    using TRelease = std::function<void()>;

    // holder (not owned) now holds (employee, day); release writes back and lets go.
    static void Enter(const void *holder, const QString &employee, int day, TRelease release);
    // holder holds no day any more.
    static void Leave(const void *holder);
    // Frees the day inside this program: when a window holds it, that window writes back
    // and releases it first. True when the day was held.
    static bool Claim(const QString &employee, int day);
    static bool IsHeld(const QString &employee, int day);
};
