#include "designfont.h"

namespace gradola {

// In a browser Qt draws with the faces it brings (DejaVu Sans, Bitstream Vera): the system's own
// are out of its reach. DejaVu Sans stands in for the design's "MS Sans Serif" at its 11 pixels.
QFont designFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    // Latin text laid out without HarfBuzz (the font's kerning pairs left out): the page's
    // start paints some forty captions in code the browser has only compiled quickly, and this
    // makes it about 0.1 s sooner. A text in a script that needs shaping is still shaped.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace gradola
