/*
 * Builds the texts of the program's failures, which Error keeps both as a QString and as UTF-8.
 */
#include "errors.h"

namespace gradola {

// The UTF-8 copy is a member because what() returns a pointer into it; it is made from m_message,
// which must therefore stay declared first.
Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

ConversionError::ConversionError(const QString &text)
    : Error(QStringLiteral("'%1' is not a valid integer value").arg(text))
{
}

InOutError::InOutError(int code)
    : InOutError(code, messageFor(code))
{
}

InOutError::InOutError(int code, const QString &message)
    : Error(message)
    , m_code(code)
{
}

InOutError InOutError::unnamed(int number)
{
    // Skips messageFor, so a system number that equals one of its codes, such as 2, does not
    // borrow that code's text.
    return InOutError(number, QStringLiteral("I/O error %1").arg(number));
}

QString InOutError::messageFor(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral("File not found");
    case 3:
        return QStringLiteral("Invalid filename");
    case 4:
        return QStringLiteral("Too many open files");
    case 5:
        return QStringLiteral("File access denied");
    case 100:
        return QStringLiteral("Read beyond end of file");
    case 101:
        return QStringLiteral("Disk full");
    case 106:
        return QStringLiteral("Invalid numeric input");
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}

QString withFullStop(const QString &message)
{
    // The empty test must come first, as back() needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace gradola
