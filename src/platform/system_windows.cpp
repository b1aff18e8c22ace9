// The system on Windows: every session has its desktop, the user chooses the language of
// Windows' own menus, the windowed program has no console of its own, and files are read through
// the system's calls.
#include "system.h"

#include "core/errors.h"
#include "core/soundfile.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <thread>
#include <vector>

#include <windows.h>

namespace gradola {

// Every session has its desktop, named by no variable.
bool systemHasDesktop() { return true; }

// The language the user chose for Windows' own menus and messages; where it has no name, the
// user's locale (formats and the like).
QString systemLanguage()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                         LOCALE_NAME_MAX_LENGTH, 0)
        > 1)
        return QString::fromWCharArray(name);
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 1)
        return QString::fromWCharArray(name);
    return {};
}

namespace {

// A standard handle that leads somewhere: given to the program by whoever started it (a file, a
// pipe, the NUL device, a console's handle passed on), not left empty as a windowed program's
// are when it is started from a shortcut or Explorer.
bool leadsSomewhere(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Writes all `count` units from `data`, in pieces of at most `piece` units, through `write`
// (WriteConsoleW's or WriteFile's way: the units given, the units written); false once a write
// fails or writes nothing.
template <typename Unit, typename Write>
bool writeWhole(const Unit *data, qsizetype count, qsizetype piece, Write write)
{
    while (count > 0) {
        DWORD written = 0;
        if (!write(data, DWORD(std::min(count, piece)), &written) || written == 0)
            return false;
        data += written;
        count -= written;
    }
    return true;
}

// The whole of `text` on a console, as UTF-16: the console shows "più" whatever its code page.
bool writeConsole(HANDLE console, const QString &text)
{
    return writeWhole(reinterpret_cast<const wchar_t *>(text.utf16()), text.size(), 8192,
                      [console](const wchar_t *data, DWORD count, DWORD *written) {
                          return WriteConsoleW(console, data, count, written, nullptr);
                      });
}

// The whole of `bytes` into a file or a pipe.
bool writeFile(HANDLE handle, const QByteArray &bytes)
{
    return writeWhole(bytes.constData(), bytes.size(), 1 << 16,
                      [handle](const char *data, DWORD count, DWORD *written) {
                          return WriteFile(handle, data, count, written, nullptr);
                      });
}

// The console of the process that started this one (cmd.exe, PowerShell), when there is one.
bool tellParentConsole(const QString &text)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    bool told = false;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        // The shell does not wait for a windowed program: it has shown its prompt already, and
        // the text starts on a line of its own below it.
        told = writeConsole(console, QStringLiteral("\n") + text);
        CloseHandle(console);
    }
    FreeConsole();
    return told;
}

} // namespace

void tell(const QString &text, Telling telling)
{
    const HANDLE handle =
        GetStdHandle(telling == Telling::Answer ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // Where that fails (a console's handle passed on to a program not attached to that console),
    // the next way is tried.
    if (leadsSomewhere(handle)) {
        if (isConsole(handle) ? writeConsole(handle, text) : writeFile(handle, text.toUtf8()))
            return;
    }
    if (tellParentConsole(text))
        return;
    // Started from a shortcut or Explorer: nobody would see the text anywhere else.
    const QString shown = text.trimmed();
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(shown.utf16()), L"Gradola",
                MB_OK | MB_SETFOREGROUND
                    | (telling == Telling::Answer ? MB_ICONINFORMATION : MB_ICONERROR));
}

QString programFolder()
{
    // The running file itself, whatever argv[0] or the current directory say. A path longer
    // than the buffer is cut and the call says so: the buffer grows until the path fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            const QFileInfo file(
                QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(length))));
            return file.exists() ? file.absolutePath() : QString();
        }
        path.resize(path.size() * 2);
    }
}

void makeProgramFolderCurrent()
{
    const QString folder = programFolder();
    // Windows' error codes are the ones InOutError names: 2, file not found; 3, path not found;
    // 5, access denied.
    if (folder.isEmpty())
        throw InOutError(ERROR_FILE_NOT_FOUND);
    if (!SetCurrentDirectoryW(QDir::toNativeSeparators(folder).toStdWString().c_str()))
        throw InOutError(int(GetLastError()));
}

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

} // namespace

// A device (NUL, CON, COM1) or a pipe is refused by the file's type, once it is open.
QByteArray readCueFile(const QString &fileName)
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
    const auto closer = qScopeGuard([file] { CloseHandle(file); });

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

void pauseUntil(std::chrono::steady_clock::time_point until)
{
    std::this_thread::sleep_until(until);
}

} // namespace gradola
