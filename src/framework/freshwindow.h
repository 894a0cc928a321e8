#pragma once

#include "framework/localisedform.h"

#include <utility>

// A window made for one use: made where it is needed, shown (usually modally), read and
// freed there. TFreshWindow owns it and frees it, with its MDI frame when it has one, when
// the owner goes out of scope, also when an error unwinds past it; Reset frees it earlier,
// where the caller needs it gone before going on (a list freed before the record it chose
// is edited). A window that outlives the call that made it (shown modeless, freed on
// closing) is handed over with Release.
template <class T>
class TFreshWindow
{
public:
    TFreshWindow() = default;
    explicit TFreshWindow(T *window)
        : m_window(window)
    {
    }
    ~TFreshWindow() { Reset(); }

    TFreshWindow(TFreshWindow &&other) noexcept
        : m_window(std::exchange(other.m_window, nullptr))
    {
    }
    TFreshWindow &operator=(TFreshWindow &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_window = std::exchange(other.m_window, nullptr);
        }
        return *this;
    }
    TFreshWindow(const TFreshWindow &) = delete;
    TFreshWindow &operator=(const TFreshWindow &) = delete;

    T *get() const { return m_window; }
    T *operator->() const { return m_window; }
    T &operator*() const { return *m_window; }
    explicit operator bool() const { return m_window != nullptr; }

    void Reset()
    {
        if (T *window = std::exchange(m_window, nullptr))
            DiscardWindow(window);
    }

    T *Release() { return std::exchange(m_window, nullptr); }

private:
    T *m_window = nullptr; // owned
};

// Makes a window of class T from the arguments given (a parent, say), as `new` would.
template <class T, class... Args>
TFreshWindow<T> FreshWindow(Args &&...args)
{
    return TFreshWindow<T>(new T(std::forward<Args>(args)...));
}

// Makes a window of class T as CreateLocalisedForm does: the conventions applied and its
// FormCreate run (a FormCreate that throws leaves nothing behind).
template <class T, class... Args>
TFreshWindow<T> FreshLocalisedWindow(Args &&...args)
{
    T *window = nullptr;
    CreateLocalisedForm(window, std::forward<Args>(args)...);
    return TFreshWindow<T>(window);
}
