#pragma once

#include <cstdint>
#include <random>

namespace gradola {

enum class Direction { Forward, Backward };

// A start on the number line and a signed number of steps: >= 0 forward, <= 0 backward.
struct Exercise {
    std::int32_t start = 0;
    std::int32_t steps = 0;
    std::int32_t arrival() const { return start + steps; }
    friend bool operator==(const Exercise &, const Exercise &) = default;
};

// The highest number the line can show.
inline constexpr int highestNumberLimit = 20;

// A highest number brought into 0..highestNumberLimit.
constexpr int clampHighestNumber(std::int32_t max)
{
    return max < 0 ? 0 : max > highestNumberLimit ? highestNumberLimit : int(max);
}

// A uniformly distributed integer r with 0 <= r < n, without modulo bias; 0 when n <= 0.
int randomBelow(std::mt19937 &generator, int n);

// A generator seeded from the steady clock; every draw of the game takes a fresh one.
std::mt19937 clockSeededGenerator();

// Draws an exercise whose arrival stays on the line 0..max, for 0 <= max <= highestNumberLimit.
// Candidates (start, distance) are drawn uniformly from [0, max-1]^2 and the first admissible
// one is taken, so the result is uniform over the admissible pairs:
//   forward:  0 <= start <= max-1, 0 <= steps <= max-1, start + steps <= max;
//   backward: 0 <= -steps <= start <= max-1.
// For max 0 every value is 0.
Exercise drawExercise(int max, Direction direction, std::mt19937 &generator);

} // namespace gradola
