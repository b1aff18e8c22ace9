// The turn's timing at real time, on the X server in DISPLAY and the sound server in
// PULSE_SERVER: the time from a phase-1 click to the repainted window, the spread of the hop
// intervals over a 20-step walk, and a right turn's total time against its ideal
// (hops x 250 ms + the cue + the 1000 ms pause). Prints figures; asserts nothing.
//
// Usage: turn [RUNS]
#include "Unit1.h"

#include "audio/TMediaPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Notes when the window has finished painting, and when the walker was painted.
class PaintClock : public QObject {
public:
    QElapsedTimer clock;
    std::vector<double> walkerPaints;
    double lastPaintDone = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == Form1->Image7)
            walkerPaints.push_back(clock.nsecsElapsed() / 1e6);
        if (event->type() == QEvent::UpdateRequest && watched == Form1) {
            // The paint pass runs when this event is handled; stamp right after it.
            Form1->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, event);
            lastPaintDone = clock.nsecsElapsed() / 1e6;
            Form1->installEventFilter(this);
            return true;
        }
        return false;
    }
};

QPushButton *numberButton(int n)
{
    return Form1->findChild<QPushButton *>(QStringLiteral("Button%1").arg(n + 1));
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QTest::qWait(300);

    PaintClock paints;
    form.installEventFilter(&paints);
    form.Image7->installEventFilter(&paints);
    paints.clock.start();

    TMediaPlayer probe;
    probe.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/bene.wav"));
    probe.Open();
    const double cue = probe.Length();
    probe.Close();
    std::vector<double> clickToPaint, hopIntervals, turnOverrun;
    for (int run = 0; run < runs; ++run) {
        // A 20-step walk, 0 to 20 forward.
        showExercise(0, 20);
        paints.lastPaintDone = -1;
        const double clicked = paints.clock.nsecsElapsed() / 1e6;
        QTest::mouseClick(numberButton(0), Qt::LeftButton);
        while (paints.lastPaintDone < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        clickToPaint.push_back(paints.lastPaintDone - clicked);

        paints.walkerPaints.clear();
        QElapsedTimer turn;
        turn.start();
        QTest::mouseClick(numberButton(20), Qt::LeftButton);
        const double total = turn.nsecsElapsed() / 1e6;
        turnOverrun.push_back(total - (21 * 250 + cue + 1000));
        for (size_t i = 1; i < paints.walkerPaints.size(); ++i)
            hopIntervals.push_back(paints.walkerPaints[i] - paints.walkerPaints[i - 1]);
        QTest::qWait(200);
    }

    const auto [lo, hi] = std::minmax_element(hopIntervals.begin(), hopIntervals.end());
    const double mean =
        std::accumulate(hopIntervals.begin(), hopIntervals.end(), 0.0) / hopIntervals.size();
    double variance = 0;
    for (double v : hopIntervals)
        variance += (v - mean) * (v - mean);
    std::printf("turn timing over %d runs (a 20-step walk, cue bene.wav %.0f ms)\n", runs, cue);
    std::printf("phase-1 click to repainted window: median %.1f ms, max %.1f ms (target: 16 ms)\n",
                median(clickToPaint), *std::max_element(clickToPaint.begin(), clickToPaint.end()));
    std::printf("hop interval: median %.1f ms, min %.1f, max %.1f, sd %.1f over %zu hops (target: "
                "250 +- 15 ms)\n",
                median(hopIntervals), *lo, *hi, std::sqrt(variance / hopIntervals.size()),
                hopIntervals.size());
    std::printf(
        "right turn beyond its ideal (21 x 250 + cue + 1000 ms): median %.1f ms, max %.1f ms\n",
        median(turnOverrun), *std::max_element(turnOverrun.begin(), turnOverrun.end()));
    return 0;
}
