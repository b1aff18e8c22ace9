#include "pause.h"

#include <emscripten.h>

#include <algorithm>

namespace gradola {

// The page's one thread must go back to the browser to let it draw and play: the call is
// suspended (asyncify) in steps of at most 4 ms, so it ends within a few ms of `until` even when
// the browser's timers are coarse.
void pauseUntil(std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono;
    for (auto now = steady_clock::now(); now < until; now = steady_clock::now()) {
        const auto left = duration_cast<milliseconds>(until - now).count();
        emscripten_sleep(unsigned(std::clamp<long long>(left, 0, 4)));
    }
}

} // namespace gradola
