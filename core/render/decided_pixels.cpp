/*
 * Answers whether the shortcuts are on from a process-wide override if one is set, otherwise from
 * an environment text that is read once and kept.
 */
#include "core/render/decided_pixels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool EnvironmentShortcuts()
{
    // Only the exact text "off" disables them: "OFF" compares unequal, so they stay on.
    static const bool on = [] {
        const char* text = std::getenv("PLANEPLOT_SHORTCUTS");
        return text == nullptr || std::strcmp(text, "off") != 0;
    }();
    return on;
}

// Set by SetDecidedPixelShortcuts; kUnset = follow the environment.
constexpr int kUnset = -1;
std::atomic<int> g_forced{kUnset};

} // namespace

bool DecidedPixelShortcuts()
{
    const int forced = g_forced.load(std::memory_order_relaxed);
    return forced == kUnset ? EnvironmentShortcuts() : forced != 0;
}

void SetDecidedPixelShortcuts(bool on)
{
    g_forced.store(on ? 1 : 0);
}

void ResetDecidedPixelShortcuts()
{
    g_forced.store(kUnset);
}
