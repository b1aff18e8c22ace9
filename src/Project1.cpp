// Gradola: a number-line game for primary-school children.
#include "Unit1.h"
#include "core/commandline.h"
#include "platform/system.h"
#include "platform/window.h"
#include "startup.h"

#include <QApplication>

#include <vector>

int main(int argc, char *argv[])
{
    using namespace gradola;

    // --help, --version, a command line that is refused, the lack of a display and an X display
    // that cannot be opened are answered before Qt opens anything; Qt would end in an abort for
    // the last two.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const StartEnvironment environment = StartEnvironment::current();
    const bool italian = prefersItalian(environment);
    const CommandLine commandLine = parseCommandLine(arguments, italian);
    switch (commandLine.request) {
    case CommandLine::Request::Help:
        tell(helpText(italian), Telling::Answer);
        return 0;
    case CommandLine::Request::Version:
        tell(versionText(QStringLiteral(GRADOLA_VERSION), italian), Telling::Answer);
        return 0;
    case CommandLine::Request::Refused:
        tell(commandLine.refusal, Telling::Error);
        return 2;
    case CommandLine::Request::Play:
        break;
    }
    const LaunchOptions &options = commandLine.options;
    // Qt reads the scale factor when it starts; it never sees the option itself.
    if (options.scale == LaunchOptions::Scale::Factor)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(options.factor));
    // Qt gets its own options, each as the bytes it was given.
    QStringList qtArguments;
    std::vector<char *> qtArgv{argv[0]};
    for (const qsizetype i : commandLine.qtArguments) {
        qtArguments.append(arguments.at(i));
        qtArgv.push_back(argv[i + 1]);
    }
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);
    if (!hasDisplay(qtArguments, environment)) {
        tell(noDisplayText(italian), Telling::Error);
        return 1;
    }
    const QString x11Display = x11DisplayToOpen(qtArguments, environment);
    if (!x11Display.isEmpty() && !x11DisplayOpens(x11Display)) {
        tell(unreachableDisplayText(x11Display, italian), Telling::Error);
        return 1;
    }

    // The application name is the class of the window (WM_CLASS on X11) that docks match with
    // the desktop entry's StartupWMClass; the desktop file name is its app_id on Wayland.
    QCoreApplication::setApplicationName(QStringLiteral("it.gradola.Gradola"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GRADOLA_VERSION));
    QApplication application(qtArgc, qtArgv.data());
    QGuiApplication::setDesktopFileName(QStringLiteral("it.gradola.Gradola"));

    return runGame(options);
}
