// The system on Linux: the environment names the display and the locale, the program's folder is
// where /proc/self/exe leads, and files are read through POSIX calls.
#include "system.h"

#include "core/errors.h"
#include "core/soundfile.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gradola {

// X11 and Wayland: a display is there only when the environment names one.
bool systemHasDesktop() { return false; }

// LC_ALL, LC_MESSAGES and LANG are the locale; nothing else names a language.
QString systemLanguage() { return {}; }

void tell(const QString &text, Telling telling)
{
    std::fputs(text.toLocal8Bit().constData(), telling == Telling::Answer ? stdout : stderr);
}

QString programFolder()
{
    // /proc/self/exe names the running file itself, whatever argv[0] or the current directory
    // say, by its own path, which the kernel marks once the file has been removed. Nothing on
    // the way is looked at: a folder the program may not enter is still named.
    const QString file = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (file.isEmpty() || file.endsWith(QLatin1String(" (deleted)")))
        return {};
    return QFileInfo(file).absolutePath();
}

namespace {

// The design's fault for the system's error number.
InOutError inOutError(int number)
{
    switch (number) {
    case ENOENT:
        return InOutError(2); // file not found
    case ENAMETOOLONG:
    case ENOTDIR:
        return InOutError(3); // invalid filename
    case EMFILE:
        return InOutError(4); // too many open files
    case EACCES:
    case EPERM:
        return InOutError(5); // access denied
    case ENOSPC:
        return InOutError(101); // disk full
    default:
        return InOutError::unnamed(number);
    }
}

} // namespace

void makeProgramFolderCurrent()
{
    const QByteArray folder = QFile::encodeName(programFolder());
    if (folder.isEmpty())
        throw inOutError(ENOENT);
    if (::chdir(folder.constData()) != 0)
        throw inOutError(errno);
}

namespace {

QString systemReason(int code)
{
    if (code == ENOENT)
        return fileRefusal(FileKind::Missing);
    return QString::fromLocal8Bit(std::strerror(code));
}

// What is wrong with a file of this kind and size, or an empty text when nothing is.
QString refusal(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        return fileRefusal(FileKind::Folder);
    if (!S_ISREG(status.st_mode))
        return fileRefusal(FileKind::Special);
    return fileRefusal(FileKind::Regular, status.st_size);
}

} // namespace

// Read from a descriptor that is checked again once open, so a file swapped for a FIFO after the
// first check cannot block the read.
QByteArray readCueFile(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        throw SoundFileError(fileName, systemReason(errno));
    if (const QString reason = refusal(status); !reason.isEmpty())
        throw SoundFileError(fileName, reason);

    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw SoundFileError(fileName, systemReason(errno));
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &status) != 0)
        throw SoundFileError(fileName, systemReason(errno));
    if (const QString reason = refusal(status); !reason.isEmpty())
        throw SoundFileError(fileName, reason);

    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SoundFileError(fileName, systemReason(errno));
        if (n == 0)
            break; // shrunk since fstat: what is there is checked by the reader
        filled += n;
    }
    bytes.truncate(filled);
    return bytes;
}

void pauseUntil(std::chrono::steady_clock::time_point until)
{
    std::this_thread::sleep_until(until);
}

} // namespace gradola
