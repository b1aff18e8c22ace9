/*
 * Parses an integer in one left-to-right pass: spaces, sign, prefix, then hexadecimal or decimal
 * digits. A single index moves through these stages, and a character that does not fit ends the
 * parse with ConversionError.
 */
#include "integerparse.h"

#include "errors.h"

#include <limits>

namespace gradola {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::int32_t parseInteger(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    // Past this check at least one character remains, so neither digit loop can end without having
    // read a digit.
    if (i == n)
        throw ConversionError(text); // empty, a lone sign or a prefix without digits

    if (hex) {
        std::uint32_t pattern = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0)
                throw ConversionError(text);
            // Leading zeros do not count towards the eight digits, so "$000000001" is 1; the limit
            // keeps the shift below from losing bits.
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 8)
                throw ConversionError(text);
            pattern = (pattern << 4) | std::uint32_t(digit);
        }
        // "-$1" turns 1 into 0xFFFFFFFF, which is returned as -1.
        if (negative)
            pattern = 0u - pattern; // two's complement negation, defined on unsigned values
        return std::int32_t(pattern);
    }

    // Decimal: accumulate the magnitude, which may reach 2^31 for a negative value.
    constexpr std::uint64_t limitPositive = std::numeric_limits<std::int32_t>::max();
    const std::uint64_t limit = negative ? limitPositive + 1 : limitPositive;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            throw ConversionError(text);
        // The magnitude is at most 2^31 before this step, so the 64-bit product cannot overflow
        // before the limit is checked.
        magnitude = magnitude * 10 + (u - u'0');
        if (magnitude > limit)
            throw ConversionError(text);
    }
    // Negated in 64 bits because 2147483648, the magnitude of the lowest value, does not fit in 32
    // signed bits.
    return negative ? std::int32_t(-std::int64_t(magnitude)) : std::int32_t(magnitude);
}

} // namespace gradola
