#pragma once

#include <chrono>

namespace gradola {

// Holds the caller until `until`, running none of its own handlers meanwhile: the waits of a turn
// and of a cue. On the desktop the thread sleeps. In a browser the page is never blocked: the
// call is suspended and the browser goes on drawing, playing and delivering events meanwhile
// (pause_web.cpp), so input made then reaches the program's filters as it arrives.
void pauseUntil(std::chrono::steady_clock::time_point until);

inline void pauseFor(std::chrono::steady_clock::duration duration)
{
    pauseUntil(std::chrono::steady_clock::now() + duration);
}

} // namespace gradola
