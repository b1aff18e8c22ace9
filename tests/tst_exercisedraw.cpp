/*
 * Tests the random drawing of exercises: the range of randomBelow(), the limits on start and
 * steps, and the evenness of the draws. admissible() states the limits independently of the code
 * under test, and admissiblePairs() lists by it the pairs that the uniformity test expects. Tests
 * that judge how often something comes up use fixed seeds and so repeat exactly; the one that
 * checks only the limits takes its seed from the clock, since they must hold for any seed.
 */
#include "core/exercise.h"

#include <QTest>

#include <cmath>
#include <map>
#include <utility>

using namespace gradola;

// Lets QTest::addColumn and QFETCH carry a Direction. It must stand outside any namespace and
// before the first use.
Q_DECLARE_METATYPE(gradola::Direction)

namespace {

// Steps are negative when going backward, so the last condition keeps the arrival from falling
// below 0. With max 20 forward, 1 + 19 is admissible, but 5 + 19 is not, as it passes 20. For max
// 0 only the pair (0, 0) is left.
bool admissible(const Exercise &e, int max, Direction direction)
{
    if (max == 0)
        return e.start == 0 && e.steps == 0;
    if (direction == Direction::Forward)
        return e.start >= 0 && e.start <= max - 1 && e.steps >= 0 && e.steps <= max - 1
               && e.arrival() <= max;
    return e.start >= 0 && e.start <= max - 1 && e.steps <= 0 && -e.steps <= e.start;
}

// Every admissible (start, steps) pair for max >= 1.
std::vector<Exercise> admissiblePairs(int max, Direction direction)
{
    std::vector<Exercise> pairs;
    // Tries the whole square of starts and distances and keeps what admissible() accepts. For max
    // 5 that is 19 pairs forward (5 + 5 + 4 + 3 + 2) and 15 backward (1 + 2 + 3 + 4 + 5).
    for (int start = 0; start < max; ++start)
        for (int distance = 0; distance < max; ++distance) {
            const Exercise e{start, direction == Direction::Forward ? distance : -distance};
            if (admissible(e, max, direction))
                pairs.push_back(e);
        }
    return pairs;
}

// Upper critical value of the chi-square distribution (Wilson-Hilferty), z = 3.72 for p = 1e-4.
double chiSquareCritical(int degrees)
{
    // Needs at least one degree, since it divides by k. For 18 degrees the result is about 49.5.
    const double k = degrees;
    const double z = 3.72;
    return k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
}

} // namespace

class ExerciseDraw : public QObject {
    Q_OBJECT

private slots:
    void randomBelowStaysInRange_data();
    void randomBelowStaysInRange();
    void everyDrawIsAdmissible_data();
    void everyDrawIsAdmissible();
    void drawsAreUniform_data();
    void drawsAreUniform();
    void forwardAtTwentyNeverStartsOrStepsTwenty();
    void clockSeededGeneratorsDiffer();
};

void ExerciseDraw::randomBelowStaysInRange_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("0 gives 0") << 0;
    QTest::newRow("1 gives 0") << 1;
    QTest::newRow("2") << 2;
    QTest::newRow("20") << 20;
}

void ExerciseDraw::randomBelowStaysInRange()
{
    QFETCH(int, n);
    std::mt19937 generator(7);
    // For n = 0 the answer 0 is still counted, so there is at least one slot.
    std::vector<int> seen(std::max(n, 1), 0);
    for (int i = 0; i < 2000; ++i) {
        const int r = randomBelow(generator, n);
        QVERIFY2(r >= 0 && r < std::max(n, 1), qPrintable(QString::number(r)));
        // The check above has already left the method if r is outside the vector.
        ++seen[r];
    }
    for (int count : seen)
        QVERIFY(count > 0); // every value comes up
}

void ExerciseDraw::everyDrawIsAdmissible_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<Direction>("direction");
    for (int max : {20, 5, 1, 0}) {
        QTest::addRow("forward, max %d", max) << max << Direction::Forward;
        QTest::addRow("backward, max %d", max) << max << Direction::Backward;
    }
}

void ExerciseDraw::everyDrawIsAdmissible()
{
    QFETCH(int, max);
    QFETCH(Direction, direction);
    std::mt19937 generator = clockSeededGenerator();
    for (int i = 0; i < 5000; ++i) {
        const Exercise e = drawExercise(max, direction, generator);
        QVERIFY2(admissible(e, max, direction),
                 qPrintable(QStringLiteral("start %1, steps %2").arg(e.start).arg(e.steps)));
    }
}

void ExerciseDraw::drawsAreUniform_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<Direction>("direction");
    // With max 1 a single pair exists, which leaves no degree of freedom to test, so the smallest
    // max here is 2.
    for (int max : {20, 5, 2}) {
        QTest::addRow("forward, max %d", max) << max << Direction::Forward;
        QTest::addRow("backward, max %d", max) << max << Direction::Backward;
    }
}

// Each admissible pair is equally likely: a chi-square test of the counts, with a fixed seed
// so that the test is repeatable.
void ExerciseDraw::drawsAreUniform()
{
    QFETCH(int, max);
    QFETCH(Direction, direction);
    const std::vector<Exercise> pairs = admissiblePairs(max, direction);
    const int perPair = 200;
    // Gives each pair an expected count of 200: 19 pairs make 3800 draws.
    const int draws = int(pairs.size()) * perPair;

    std::map<std::pair<int, int>, int> counts;
    std::mt19937 generator(20261215);
    for (int i = 0; i < draws; ++i) {
        const Exercise e = drawExercise(max, direction, generator);
        ++counts[{e.start, e.steps}];
    }
    QCOMPARE(counts.size(), pairs.size()); // every admissible pair comes up, and nothing else

    // The sum visits only pairs that were drawn, so the size check has to come first: a pair that
    // never came up would leave out its term of 200. A count of 220 adds 20 * 20 / 200 = 2.
    double chiSquare = 0;
    for (const auto &[pair, count] : counts)
        chiSquare += (count - perPair) * double(count - perPair) / perPair;
    // One less than the pairs, because the total number of draws is fixed and the last count
    // follows from the others.
    const int degrees = int(pairs.size()) - 1;
    QVERIFY2(chiSquare < chiSquareCritical(degrees),
             qPrintable(QStringLiteral("chi-square %1 with %2 degrees of freedom")
                            .arg(chiSquare)
                            .arg(degrees)));
}

void ExerciseDraw::forwardAtTwentyNeverStartsOrStepsTwenty()
{
    std::mt19937 generator(1);
    // Begins above every admissible start, so the final comparison also fails if no draw arrives
    // at 20.
    int minStartReachingTwenty = 20;
    for (int i = 0; i < 20000; ++i) {
        const Exercise e = drawExercise(20, Direction::Forward, generator);
        QVERIFY(e.start != 20);
        QVERIFY(e.steps != 20);
        if (e.arrival() == 20)
            minStartReachingTwenty = std::min(minStartReachingTwenty, int(e.start));
    }
    QCOMPARE(minStartReachingTwenty, 1); // the arrival 20 comes at the least from 1 + 19
}

void ExerciseDraw::clockSeededGeneratorsDiffer()
{
    // Made one right after the other, so the seed has to differ even between two calls in quick
    // succession.
    std::mt19937 first = clockSeededGenerator();
    std::mt19937 second = clockSeededGenerator();
    QVERIFY(first() != second());
}

QTEST_GUILESS_MAIN(ExerciseDraw)
#include "tst_exercisedraw.moc"
