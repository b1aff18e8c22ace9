#include "x11display.h"

// In a browser the page is the screen: start-up never asks for an X display there
// (x11DisplayToOpen names none), so there is none to refuse.
bool x11DisplayOpens(const QString &)
{
    return true;
}
