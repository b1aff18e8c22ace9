#include "terminal.h"

#include <QByteArray>

#include <algorithm>

#include <windows.h>

namespace gradola {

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

} // namespace gradola
