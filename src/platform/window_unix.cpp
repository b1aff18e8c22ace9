// The window on Linux, on X11 or Wayland.
#include "window.h"

#include <QStringList>

#include <xcb/xcb.h>

namespace gradola {

// The design's face is a Windows font; a sans-serif of the same pixel size stands in, preferably
// one with the same metrics as its TrueType successors.
QFont designFont()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// Qt's styles here (Fusion, or the desktop's) draw every control with Qt's own painter, which
// puts each line on the device's pixels at any scale.
void applyWindowStyle() {}

// The desktop's accessibility is Qt's own.
void mirrorWindowTexts(QWidget *) {}

bool x11DisplayOpens(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    // xcb_connect never returns null: a failed connection is an object in an error state.
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

} // namespace gradola
