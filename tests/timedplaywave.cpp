// PlayWave itself, in a window of its own, for tests that listen to its cues from outside the
// program (tst_windowscue.py) or make faults of the sound system (tst_windowsfaults.py). It
// prints "ready" once the window is up, then reads cue names from its standard input, one a
// line, until "quit" or the input's end. For each it calls PlayWave, as a click does, and prints
// one line: the name, how long the call held the window in milliseconds (timed from the call, so
// the program's start is not in it), and "played", or "error: " and the device error's message,
// which the error box shows. Started with --mute, its window is made as --mute makes the game's.

#include "Unit1.h"

#include "core/errors.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    gradola::LaunchOptions options;
    for (int i = 1; i < argc; ++i)
        options.mute = options.mute || std::strcmp(argv[i], "--mute") == 0;
    QApplication application(argc, argv);
    TForm1 form(options);
    form.show();
    std::printf("ready\n");
    std::fflush(stdout);

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        const QString name = QString::fromLocal8Bit(line).trimmed();
        if (name == u"quit")
            break;
        if (name.isEmpty())
            continue;
        QString outcome = QStringLiteral("played");
        QElapsedTimer timer;
        timer.start();
        try {
            PlayWave(name);
        } catch (const gradola::Error &error) {
            outcome = QStringLiteral("error: ") + error.message();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%s %.1f %s\n", qPrintable(name), ms, qPrintable(outcome));
        std::fflush(stdout);
    }
    return 0;
}
