#pragma once

#include <QString>

#include <cstdint>

namespace gradola {

// Reads a signed 32-bit integer the way the program reads every number it shows.
//
// Accepted: any number of leading spaces (not tabs), an optional "+" or "-", then either
// decimal digits within -2147483648..2147483647, or a hexadecimal prefix ("$", "x", "X",
// "0x", "0X") and at most eight significant hexadecimal digits, taken as a 32-bit pattern
// ("$FFFFFFFF" is -1; a minus sign negates the pattern). Nothing may follow the digits.
// Anything else throws ConversionError with the text in its message.
std::int32_t parseInteger(const QString &text);

} // namespace gradola
