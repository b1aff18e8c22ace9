#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The program's failures. Each carries the message that the standard error box shows;
// handlers catch them at their boundary (see showErrorBox in Unit1).
namespace gradola {

class Error : public std::exception {
public:
    explicit Error(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that is not an integer: "'<text>' is not a valid integer value".
class ConversionError : public Error {
public:
    explicit ConversionError(const QString &text);
};

// A failed change of the current directory, carrying the design's code for the fault (2 file
// not found, 3 invalid filename, 5 access denied...), to which the platform's file maps the
// system's own error number.
class InOutError : public Error {
public:
    explicit InOutError(int code);
    // A fault the design has no code for: "I/O error <number>", the system's own number.
    static InOutError unnamed(int number);
    int code() const noexcept { return m_code; }
    static QString messageFor(int code);

private:
    InOutError(int code, const QString &message);

    int m_code;
};

// The sound device could not be opened for a cue.
class DeviceError : public Error {
public:
    using Error::Error;
};

// The message as the error box shows it: a full stop is appended when the last character
// sorts after ".", so "x" becomes "x." while "x!" and "x." stay as they are.
QString withFullStop(const QString &message);

} // namespace gradola
