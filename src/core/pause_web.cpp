#include "pause.h"

#include <emscripten.h>

#include <algorithm>

namespace gradola {

// The page's one thread must go back to the browser to let it draw and play: the call is
// suspended (asyncify) until `until`, in one timer of the browser's for the time that is left,
// and again should the timer come early. A browser holds timers set one inside another to 4 ms at
// least, so steps of a few ms would end the wait up to that much late.
void pauseUntil(std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono;
    for (auto now = steady_clock::now(); now < until; now = steady_clock::now()) {
        const auto left = ceil<milliseconds>(until - now).count();
        emscripten_sleep(unsigned(std::clamp<long long>(left, 1, 60'000)));
    }
}

} // namespace gradola
