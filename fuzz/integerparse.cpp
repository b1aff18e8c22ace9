// libFuzzer target: gradola::parseInteger against a reference model of its rules.
//
// The fuzzer's bytes are read as UTF-8, so every code point can reach the parse (Arabic-Indic
// and full-width digits, signs from other scripts, surrogate pairs); bytes that are not UTF-8
// become U+FFFD. The model below is written from the contract in integerparse.h alone, in a
// different shape from the parse: it splits the text into its parts first, then reads the
// digits with 64-bit arithmetic and checks the range at the end. Any difference, any exception
// other than ConversionError, or a ConversionError with another message, prints the input and
// aborts, which libFuzzer reports as a crash with the input saved beside it.

#include "core/integerparse.h"
#include "core/errors.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The value the contract gives `text`, or nothing where it calls for a ConversionError.
std::optional<std::int32_t> modelParse(std::u16string_view text)
{
    // Leading spaces: U+0020 only.
    text.remove_prefix(std::min(text.find_first_not_of(u' '), text.size()));

    bool negative = false;
    if (text.starts_with(u'+') || text.starts_with(u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }

    int base = 10;
    for (std::u16string_view prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }

    // The digits run to the end of the text: at least one, and nothing else.
    const std::u16string_view digits = base == 16 ? u"0123456789abcdefABCDEF" : u"0123456789";
    if (text.empty() || text.find_first_not_of(digits) != std::u16string_view::npos)
        return std::nullopt;

    // Leading zeros are not significant, in either base.
    text.remove_prefix(std::min(text.find_first_not_of(u'0'), text.size() - 1));
    if (text.size() > (base == 16 ? 8u : 10u))
        return std::nullopt; // more than the widest value: 8 hex or 10 decimal digits

    std::uint64_t magnitude = 0;
    for (char16_t c : text) {
        const int digit = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
        magnitude = magnitude * base + digit;
    }

    if (base == 16) {
        // A 32-bit pattern; a minus sign negates the pattern modulo 2^32.
        std::uint32_t pattern = std::uint32_t(magnitude);
        if (negative)
            pattern = ~pattern + 1;
        return std::bit_cast<std::int32_t>(pattern);
    }
    const std::int64_t value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(value);
}

QString describe(const std::optional<std::int32_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("ConversionError");
}

// The text with every character outside printable ASCII written as \u{XXXX}.
QString escaped(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u{%1}").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return out;
}

[[noreturn]] void fail(const QString &text, const QString &what)
{
    std::fprintf(stderr, "\nintegerparse: %s\n  input (C++ u\"...\" with escapes): u\"%s\"\n",
                 qPrintable(what), qPrintable(escaped(text)));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::u16string_view units(reinterpret_cast<const char16_t *>(text.utf16()),
                                    std::size_t(text.size()));
    const std::optional<std::int32_t> expected = modelParse(units);

    std::optional<std::int32_t> actual;
    try {
        actual = gradola::parseInteger(text);
    } catch (const gradola::ConversionError &error) {
        const QString message = QStringLiteral("'%1' is not a valid integer value").arg(text);
        if (error.message() != message)
            fail(text, QStringLiteral("ConversionError with the message \"%1\"")
                           .arg(escaped(error.message())));
    } catch (const std::exception &error) {
        fail(text, QStringLiteral("unexpected exception: %1").arg(QString::fromUtf8(error.what())));
    }

    if (actual != expected)
        fail(text, QStringLiteral("parseInteger gives %1, the model %2")
                       .arg(describe(actual), describe(expected)));
    return 0;
}
