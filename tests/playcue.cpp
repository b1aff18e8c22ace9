// Plays cues exactly as PlayWave does, one after another with a pause between them, for a test
// that listens from outside the program (tst_windowscue.py). For each cue it prints its name
// and how long the call took in milliseconds, or the device error.

#include "audio/TMediaPlayer.h"
#include "audio/programfolder.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    TMediaPlayer player;
    int status = 0;
    for (const QString &name : QCoreApplication::arguments().mid(1)) {
        QElapsedTimer timer;
        timer.start();
        try {
            gradola::makeProgramFolderCurrent();
            player.setFileName(name);
            player.setAutoRewind(true);
            player.Open();
            player.setWait(true);
            player.Play();
            player.Close();
            std::printf("%s %.1f\n", qPrintable(name), double(timer.nsecsElapsed()) / 1e6);
        } catch (const gradola::Error &error) {
            std::printf("%s error: %s\n", qPrintable(name), error.what());
            status = 1;
        }
        std::fflush(stdout);
        QThread::msleep(600);
    }
    return status;
}
