/*
 * Sleeps the calling thread; a deadline already past returns without waiting.
 */
#include "pause.h"

#include <thread>

namespace gradola {

void pauseUntil(std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }

} // namespace gradola
