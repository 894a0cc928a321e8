#pragma once

#include <functional>

// Runs a list window's closing work from its done(). The work may end in done() again (a
// message it shows, a window it closes), so it runs once at a time, tracked by closing; a
// database error it throws is shown and the list closes anyway.
void CloseListOnce(bool &closing, const std::function<void()> &formClose);
