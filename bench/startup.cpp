// Time from launch to the first painted window, and peak memory, for Gradola's window, for the
// least Qt window of the same size that draws text (one label and one button), or for Gradola's
// layout file alone: its controls and pictures as the file makes them, in the system's face,
// without what the form adds (the design's font sizes, colours, glyphs, the exercise).
//
// Usage: startup gradola|bare|layout LAUNCH_NS
//   LAUNCH_NS: CLOCK_REALTIME in nanoseconds just before the process was started.
// Prints: "<milliseconds to first paint> <peak resident KiB>".
#include "Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Stops the clock when the first paint pass has finished and its frame has been flushed.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::int64_t launch)
        : m_launch(launch)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] {
                const double ms = (nowNs() - m_launch) / 1e6;
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("%.1f %ld\n", ms, usage.ru_maxrss);
                std::fflush(stdout);
                m_done = true;
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

public:
    // Whether the figure is printed: the window may be painted, and this told of it, while the
    // window is being made (it processes its pending messages before the message loop runs), and
    // an exit asked for then would not end the loop that follows.
    bool done() const { return m_done; }

private:
    std::int64_t m_launch;
    bool m_seen = false;
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "gradola" && kind != "bare" && kind != "layout") {
        std::fprintf(stderr, "usage: startup gradola|bare|layout LAUNCH_NS\n");
        return 2;
    }
    const std::int64_t launch = std::strtoll(argv[2], nullptr, 10);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    FirstPaint firstPaint(launch);
    application.installEventFilter(&firstPaint);

    if (kind == "gradola") {
        TForm1 form;
        form.show();
        return firstPaint.done() ? 0 : application.exec();
    }
    if (kind == "layout") {
        QScrollArea area;
        Ui::TForm1 layout;
        layout.setupUi(&area);
        area.resize(740, 347);
        area.show();
        return application.exec();
    }
    QWidget window;
    window.resize(740, 347);
    QLabel label(QStringLiteral("PARTENZA"), &window);
    QPushButton button(QStringLiteral("Chiudi"), &window);
    button.move(0, 40);
    window.show();
    return application.exec();
}
