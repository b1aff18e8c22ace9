#include "screenscale.h"

#include "core/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QtGui/qpa/qplatformscreen.h>

using namespace gradola;

namespace {

double chosen = 1;

// Whether the game is drawn as large as the whole screen allows.
bool fitsScreen(const LaunchOptions &options)
{
    return options.fullscreen && options.scale != LaunchOptions::Scale::Factor;
}

} // namespace

void ApplyLaunchScale(const LaunchOptions &options)
{
    const bool fillsScreen = fitsScreen(options);
    if (!fillsScreen && options.scale != LaunchOptions::Scale::Fit)
        return; // the system's factor, or the one given, set before Qt started
    // Measured at factor 1, whatever QT_SCALE_FACTOR said: the chosen factor replaces it. Qt's
    // own factor for a high-density screen stays, under both.
    QHighDpiScaling::setGlobalFactor(1);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    chosen = fillsScreen ? fullScreenFactor(screen->geometry().size(), designedGameSize)
                         : fittingFactor(screen->availableGeometry().size(), frameAllowance,
                                         designedWindowSize);
    QHighDpiScaling::setGlobalFactor(chosen);
}

double LaunchScale() { return chosen; }

void FollowScreenSize(const LaunchOptions &options, QWidget *window)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!fitsScreen(options) || !screen || !window)
        return;
    // The window is the connection's context: the connection goes with it.
    QObject::connect(screen, &QScreen::geometryChanged, window, [screen, window] {
        if (!screen->handle())
            return;
        // The screen in its own pixels, whatever factor is set now.
        const double factor =
            fullScreenFactor(screen->handle()->geometry().size(), designedGameSize);
        if (qFuzzyCompare(factor, chosen))
            return;
        chosen = factor;
        QHighDpiScaling::setGlobalFactor(factor);
        // The window covers the screen again, in the new factor's units, and is drawn anew.
        window->setGeometry(screen->geometry());
        window->update();
    });
}
