// Gradola: a number-line game for primary-school children.
#include "Unit1.h"
#include "core/commandline.h"
#include "x11display.h"

#include <QApplication>

#include <cstdio>

namespace {

void print(const QString &text, std::FILE *stream)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace gradola;

    // --help, --version, the lack of a display and an X display that cannot be opened are
    // answered before Qt opens anything; Qt would end in an abort for the last two.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const StartEnvironment environment = StartEnvironment::current();
    const bool italian = prefersItalian(environment);
    switch (startRequest(arguments)) {
    case StartRequest::Help:
        print(helpText(italian), stdout);
        return 0;
    case StartRequest::Version:
        print(versionText(QStringLiteral(GRADOLA_VERSION), italian), stdout);
        return 0;
    case StartRequest::Play:
        break;
    }
    if (!hasDisplay(arguments, environment)) {
        print(noDisplayText(italian), stderr);
        return 1;
    }
    const QString x11Display = x11DisplayToOpen(arguments, environment);
    if (!x11Display.isEmpty() && !x11DisplayOpens(x11Display)) {
        print(unreachableDisplayText(x11Display, italian), stderr);
        return 1;
    }

    // The application name is the class of the window (WM_CLASS on X11) that docks match with
    // the desktop entry's StartupWMClass; the desktop file name is its app_id on Wayland.
    QCoreApplication::setApplicationName(QStringLiteral("it.gradola.Gradola"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GRADOLA_VERSION));
    QApplication application(argc, argv); // takes Qt's own options; the rest is unused
    QGuiApplication::setDesktopFileName(QStringLiteral("it.gradola.Gradola"));

    TForm1 form;
    form.show();
    return application.exec();
}
