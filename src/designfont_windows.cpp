#include "designfont.h"

#include <QStringList>

namespace gradola {

// Windows: "MS Sans Serif" is a bitmap font, drawn at a few fixed sizes only; at any other size
// (at 125 % or 150 %, or --scale 2) Windows gives some other face. So the window asks for the
// face's TrueType successor, Microsoft Sans Serif, which has its metrics, scales, and is on
// every Windows. Where it is missing, as under Wine, Tahoma stands in (Wine's own fonts have it),
// or else DejaVu Sans, condensed to about the design's widths where it can be. Not Liberation
// Sans: it asks to be drawn unsmoothed from 9 to 17 pixels, and so Wine's standard smoothing
// draws it, without the stem of its capital I ("AVANT" for "AVANTI"). Only outline faces are
// taken, never a bitmap.
QFont designFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::ForceOutline);
    font.setPixelSize(11);
    return font;
}

} // namespace gradola
