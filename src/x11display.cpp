#include "x11display.h"

#include <xcb/xcb.h>

bool x11DisplayOpens(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    // xcb_connect never returns null: a failed connection is an object in an error state.
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}
