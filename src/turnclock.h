#pragma once

#include "platform/system.h"

#include <chrono>

// The one clock of a turn: the 250 ms after each hop of the walk and the 1000 ms pause after a
// right answer (sleep), and a cue's wait for its length (sleepUntil, in MediaPlayer1). A wait
// blocks the GUI thread and processes no messages. The program uses real time; tests may put a
// faster clock in place (setTurnClock in Unit1.h).
class TurnClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~TurnClock() = default;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Until `until` on the steady clock, which the sound outputs keep too; in real time unless
    // the clock says otherwise.
    virtual void sleepUntil(TimePoint until) { gradola::pauseUntil(until); }

    // Real time, the program's.
    static TurnClock &real();
};

inline TurnClock &TurnClock::real()
{
    class Real final : public TurnClock {
    public:
        void sleep(std::chrono::milliseconds duration) override
        {
            gradola::pauseUntil(std::chrono::steady_clock::now() + duration);
        }
    };
    static Real clock;
    return clock;
}
