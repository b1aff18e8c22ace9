#pragma once

class QWidget;

// Where the window's texts reach assistive tools besides Qt's own accessibility. On the desktop
// Qt serves them (AT-SPI on Linux, UI Automation on Windows), and this does nothing. In a browser,
// where Qt draws into a canvas and brings no accessibility of its own, the page holds a hidden
// copy of the window's texts (the start, the steps, the highest number, the counters and the
// message of each cue), kept up to date as live regions that screen readers speak
// (pagetexts_web.cpp). Call it once the window exists.
void MirrorWindowTexts(QWidget *window);
