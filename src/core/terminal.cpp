/*
 * Encodes the text for the locale and writes it, adding no line feed.
 */
#include "terminal.h"

#include <cstdio>

namespace gradola {

void tell(const QString &text, Telling telling)
{
    std::fputs(text.toLocal8Bit().constData(), telling == Telling::Answer ? stdout : stderr);
}

} // namespace gradola
