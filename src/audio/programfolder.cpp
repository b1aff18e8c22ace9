#include "programfolder.h"

#include "core/errors.h"

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace gradola {

QString programFolder()
{
    // /proc/self/exe names the running file itself, whatever argv[0] or the current
    // directory say; it names nothing once the file has been removed.
    const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

void makeProgramFolderCurrent()
{
    const QByteArray folder = QFile::encodeName(programFolder());
    if (folder.isEmpty())
        throw InOutError(ENOENT);
    if (::chdir(folder.constData()) != 0)
        throw InOutError(errno);
}

} // namespace gradola
