// Gradola: a number-line game for primary-school children.
#include "Unit1.h"
#include "core/commandline.h"
#include "core/terminal.h"
#include "x11display.h"

#include <QApplication>

#include <vector>

int main(int argc, char *argv[])
{
    using namespace gradola;

    // --help, --version, a bad --scale, the lack of a display and an X display that cannot be
    // opened are answered before Qt opens anything; Qt would end in an abort for the last two.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const StartEnvironment environment = StartEnvironment::current();
    const bool italian = prefersItalian(environment);
    switch (startRequest(arguments)) {
    case StartRequest::Help:
        tell(helpText(italian), Telling::Answer);
        return 0;
    case StartRequest::Version:
        tell(versionText(QStringLiteral(GRADOLA_VERSION), italian), Telling::Answer);
        return 0;
    case StartRequest::Play:
        break;
    }
    // Qt reads the scale factor when it starts; it never sees the option itself.
    const ScaleRequest scale = scaleRequest(arguments);
    switch (scale.outcome) {
    case ScaleRequest::Outcome::Bad:
        tell(badScaleText(scale.factor, italian), Telling::Error);
        return 2;
    case ScaleRequest::Outcome::Scale:
        qputenv("QT_SCALE_FACTOR", scale.factor.toLatin1());
        break;
    case ScaleRequest::Outcome::None:
        break;
    }
    QStringList qtArguments;
    std::vector<char *> qtArgv{argv[0]};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (!scale.arguments.contains(i)) {
            qtArguments.append(arguments.at(i));
            qtArgv.push_back(argv[i + 1]);
        }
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
    QApplication application(qtArgc, qtArgv.data()); // takes Qt's own options; the rest is unused
    QGuiApplication::setDesktopFileName(QStringLiteral("it.gradola.Gradola"));

    TForm1 form;
    form.show();
    return application.exec();
}
