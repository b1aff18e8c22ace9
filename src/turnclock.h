#pragma once

#include <chrono>

// The waits of a turn: the 250 ms after each hop of the walk and the 1000 ms pause after a
// right answer. A wait blocks the GUI thread and processes no messages. The program uses real
// time; tests may put a faster clock in place (SetTurnClock in Unit1.h).
class TurnClock {
public:
    virtual ~TurnClock() = default;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};
