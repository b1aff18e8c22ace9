/*
 * Draws exercises by rejection from a generator the caller passes in, so the same generator state
 * gives the same exercise.
 */
#include "exercise.h"

#include <chrono>

namespace gradola {

int randomBelow(std::mt19937 &generator, int n)
{
    // The distribution needs its lower bound no higher than its upper; n = 0 would ask for 0..-1.
    if (n <= 0)
        return 0;
    // libstdc++'s distribution rejects the biased tail of the generator's range.
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

std::mt19937 clockSeededGenerator()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq seed{std::uint32_t(ticks), std::uint32_t(std::uint64_t(ticks) >> 32)};
    return std::mt19937(seed);
}

Exercise drawExercise(int max, Direction direction, std::mt19937 &generator)
{
    Exercise exercise;
    if (direction == Direction::Forward) {
        // Both numbers are redrawn together, which keeps admissible pairs equally likely: with max
        // 20, 15 + 8 is dropped whole. Max 0 yields 0 + 0 and ends at once.
        do {
            exercise.start = randomBelow(generator, max);
            exercise.steps = randomBelow(generator, max);
        } while (exercise.start + exercise.steps > max);
    } else {
        int back = 0;
        do {
            exercise.start = randomBelow(generator, max);
            back = randomBelow(generator, max);
        } while (exercise.start - back < 0);
        exercise.steps = -back;
    }
    return exercise;
}

} // namespace gradola
