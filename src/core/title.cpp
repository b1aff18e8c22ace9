/*
 * Derives a title purely from the path's text.
 */
#include "title.h"

namespace gradola {

QString applicationTitle(const QString &programFilePath)
{
    QString name = programFilePath.mid(programFilePath.lastIndexOf(u'/') + 1);
    // ".game" has its full stop at 0, so nothing remains.
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

} // namespace gradola
