#pragma once

#include "core/launchoptions.h"

class QWidget;

// Sets how large the window is drawn, from the launch options and the screen the window opens
// on, before any window exists: the window is never shown at one size and then at another.
// "--scale fit" takes the largest factor at which the framed window fits the screen's work area,
// "--fullscreen" the largest at which the game fits the whole screen (unless a factor is given).
// Call it once the application object exists and before the main window is made.
void applyLaunchScale(const gradola::LaunchOptions &options);

// The factor applyLaunchScale chose: 1 where it chose none.
double launchScale();

// Keeps the full-screen game (--fullscreen without a factor given) as large as fits when its
// screen changes size: a browser's window resized, a tablet turned, a projector plugged in. Call
// it once the main window is shown.
void followScreenSize(const gradola::LaunchOptions &options, QWidget *window);
