// The cue files on Windows: read through the system's own calls, and decoded by our WAV reader
// (wavesound.h), since there is no SDL there.
#include "sound.h"
#include "soundfile.h"
#include "wavesound.h"

#include <QDir>

#include <windows.h>

namespace gradola {

namespace {

QString systemReason(DWORD code)
{
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return fileRefusal(FileKind::Missing);
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                : QStringLiteral("system error %1").arg(code);
    LocalFree(text);
    return reason;
}

// The whole file. Only a file on a disk is read: a folder, a device (NUL, CON, COM1) or a pipe
// is refused before a byte is read, and so is a file over the size limit.
QByteArray readRegularFile(const QString &fileName)
{
    const std::wstring path = QDir::toNativeSeparators(fileName).toStdWString();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw SoundFileError(fileName, fileRefusal(FileKind::Folder));

    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw SoundFileError(fileName, systemReason(GetLastError()));
    const struct Closer {
        HANDLE file;
        ~Closer() { CloseHandle(file); }
    } closer{file};

    BY_HANDLE_FILE_INFORMATION information{};
    FileKind kind = FileKind::Special;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information))
        kind = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::Folder
                                                                        : FileKind::Regular;
    const std::int64_t size =
        std::int64_t(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    if (const QString reason = fileRefusal(kind, size); !reason.isEmpty())
        throw SoundFileError(fileName, reason);

    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + filled, DWORD(bytes.size() - filled), &read, nullptr))
            throw SoundFileError(fileName, systemReason(GetLastError()));
        if (read == 0)
            break; // shrunk since it was measured: what is there is checked by the reader
        filled += read;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace

std::shared_ptr<const Sound> loadSound(const QString &fileName)
{
    return soundFromWave(fileName, readRegularFile(fileName));
}

} // namespace gradola
