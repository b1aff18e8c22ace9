#include "systemlanguage.h"

namespace gradola {

// Linux: LC_ALL, LC_MESSAGES and LANG are the locale; nothing else names a language.
QString systemLanguage() { return {}; }

} // namespace gradola
