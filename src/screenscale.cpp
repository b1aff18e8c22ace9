#include "screenscale.h"

#include "core/screenfit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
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

// The program's factor for `screen`, in the screen's own pixels (its platform screen's, which Qt
// scales from) and over `systemFactor`, the factor the system draws at there before ours.
double factorFor(bool fillsScreen, const QScreen &screen, double systemFactor)
{
    const QPlatformScreen &pixels = *screen.handle();
    if (fillsScreen)
        return fullScreenFactor(pixels.geometry().size(), designedGameSize, systemFactor);
    return fittingFactor(pixels.availableGeometry().size(), frameAllowance * systemFactor,
                         designedWindowSize, systemFactor);
}

} // namespace

void applyLaunchScale(const LaunchOptions &options)
{
    const bool fillsScreen = fitsScreen(options);
    if (!fillsScreen && options.scale != LaunchOptions::Scale::Fit)
        return; // the system's factor, or the one given, set before Qt started
    // Measured at factor 1, whatever QT_SCALE_FACTOR said: the chosen factor replaces it. Qt's
    // own factor for a high-density screen stays, under both.
    QHighDpiScaling::setGlobalFactor(1);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->handle())
        return;
    // At factor 1 Qt's factor for the screen is the system's own.
    chosen = factorFor(fillsScreen, *screen, QHighDpiScaling::factor(screen));
    QHighDpiScaling::setGlobalFactor(chosen);
}

double launchScale() { return chosen; }

void followScreenSize(const LaunchOptions &options, QWidget *window)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!fitsScreen(options) || !screen || !window)
        return;
    const auto follow = [screen, window] {
        if (!screen->handle())
            return;
        // Qt's factor for the screen is ours times the system's, which may have changed with
        // the screen: the game is fitted in the same units as at the start.
        const double factor = factorFor(true, *screen, QHighDpiScaling::factor(screen) / chosen);
        if (qFuzzyCompare(factor, chosen))
            return;
        chosen = factor;
        QHighDpiScaling::setGlobalFactor(factor);
        // The window covers the screen again, at the new factor: its full screen is left and
        // made anew, as each system makes one (Windows sizes it from the screen at the window's
        // factor). Where no window manager does (an X server without one), it is given the
        // screen's geometry; at the new factor that is about as large as before (the factor
        // makes it so), and the widget may keep its size: the native window is given it too,
        // which Qt sets in the screen's pixels.
        const Qt::WindowStates state = window->windowState();
        window->setWindowState(state & ~Qt::WindowFullScreen);
        window->setWindowState(state);
        window->setGeometry(screen->geometry());
        if (QWindow *native = window->windowHandle())
            native->setGeometry(screen->geometry());
        // Every control is drawn anew at the new factor, as when a window moves to a screen of
        // another factor: told of the change (its fonts follow), and all of it repainted, since
        // the window's buffer is made anew at the new factor.
        QEvent change(QEvent::ScreenChangeInternal);
        QCoreApplication::sendEvent(window, &change);
        window->update();
        const auto controls = window->findChildren<QWidget *>();
        for (QWidget *control : controls) {
            QCoreApplication::sendEvent(control, &change);
            control->update();
        }
    };
    // The window is the connections' context: they go with it.
    QObject::connect(screen, &QScreen::geometryChanged, window, follow);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, window, follow);
}
