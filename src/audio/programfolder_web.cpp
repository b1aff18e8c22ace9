// The program's folder in a browser: the page's own folder, from which the cues are fetched.
#include "programfolder.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

EM_JS(char *, gradolaPageFolder, (), {
    const folder = new URL(".", document.baseURI).href;
    const length = lengthBytesUTF8(folder) + 1;
    const text = _malloc(length);
    stringToUTF8(folder, text, length);
    return text;
});

} // namespace

namespace gradola {

QString programFolder()
{
    char *folder = gradolaPageFolder();
    const QString text = QString::fromUtf8(folder);
    std::free(folder);
    return text;
}

// A relative name is fetched from the page's folder already (sound_web.cpp): there is nothing to
// change, and nothing that can fail.
void makeProgramFolderCurrent() {}

} // namespace gradola
