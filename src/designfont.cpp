#include "designfont.h"

#include <QStringList>

namespace gradola {

// Linux: the design's face is a Windows font; a sans-serif of the same pixel size stands in,
// preferably one with the same metrics as its TrueType successors.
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

} // namespace gradola
