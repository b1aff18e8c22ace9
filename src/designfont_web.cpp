#include "designfont.h"

namespace gradola {

// In a browser Qt draws with the faces it brings (DejaVu Sans, Bitstream Vera): the system's own
// are out of its reach. DejaVu Sans stands in for the design's "MS Sans Serif" at its 11 pixels.
QFont designFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

} // namespace gradola
