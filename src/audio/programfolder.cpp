#include "programfolder.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace gradola {

QString programFolder()
{
    // /proc/self/exe names the running file itself, whatever argv[0] or the current
    // directory say.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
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
