// What the command tests share: the plane_render they run, the locale with a
// decimal comma, and repeated actions for long replays.
#pragma once

#include <string>

namespace render_runs {

inline const std::string kRenderer = std::string(PLANEPLOT_BINARY_DIR) + "/programs/plane_render";
inline const char* const kComma = "de_DE.UTF-8";

// `words` `times` times, each after a blank.
inline std::string Repeat(const std::string& words, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += " " + words;
    return all;
}

} // namespace render_runs
