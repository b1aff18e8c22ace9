#include "systemlanguage.h"

#include <windows.h>

namespace gradola {

// Windows: the language the user chose for Windows' own menus and messages; where it has no
// name, the user's locale (formats and the like).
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

} // namespace gradola
