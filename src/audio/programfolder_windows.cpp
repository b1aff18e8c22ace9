// The program's folder on Windows, from the module file name of the running program.
#include "programfolder.h"

#include "core/errors.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <vector>

namespace gradola {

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
            const QFileInfo file(QDir::fromNativeSeparators(
                QString::fromWCharArray(path.data(), int(length))));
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

} // namespace gradola
