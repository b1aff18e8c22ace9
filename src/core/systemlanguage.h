#pragma once

#include <QString>

namespace gradola {

// The language of the user's interface as the system names it, when the system has such a
// setting apart from the environment's locale variables: on Windows, the user's display language
// as a locale name ("it-IT", "en-US"); empty on Linux, whose locale is the environment's.
QString systemLanguage();

} // namespace gradola
