#include "screenscale.h"

#include "core/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/private/qhighdpiscaling_p.h>

using namespace gradola;

namespace {
double chosen = 1;
}

void ApplyLaunchScale(const LaunchOptions &options)
{
    const bool fitsScreen = options.fullscreen && options.scale != LaunchOptions::Scale::Factor;
    if (!fitsScreen && options.scale != LaunchOptions::Scale::Fit)
        return; // the system's factor, or the one given, set before Qt started
    // Measured at factor 1, whatever QT_SCALE_FACTOR said: the chosen factor replaces it. Qt's
    // own factor for a high-density screen stays, under both.
    QHighDpiScaling::setGlobalFactor(1);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    chosen = fitsScreen ? fullScreenFactor(screen->geometry().size(), designedGameSize)
                        : fittingFactor(screen->availableGeometry().size(), frameAllowance,
                                        designedWindowSize);
    QHighDpiScaling::setGlobalFactor(chosen);
}

double LaunchScale() { return chosen; }
