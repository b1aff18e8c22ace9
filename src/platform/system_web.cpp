// The system in a browser: the page is the desktop, the program's folder is the page's own, and a
// file is fetched from it; a wait hands the page back to the browser until it is over.
#include "system.h"

#include "core/soundfile.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// clang-format off
EM_JS(char *, gradolaPageFolder, (), {
    const folder = new URL(".", document.baseURI).href;
    const length = lengthBytesUTF8(folder) + 1;
    const text = _malloc(length);
    stringToUTF8(folder, text, length);
    return text;
});
// clang-format on

enum FetchResult { Fetched = 0, Missing = 1, TooLarge = 2, Refused = 3 };

// Fetches `name` whole while the caller is suspended (asyncify). On Fetched, `*bytes` is a
// malloc'd block of `*size` bytes; on Refused, `*reason` a malloc'd UTF-8 text. A file over
// `limit` bytes is refused from its Content-Length, or as soon as more arrives, without being
// read whole. The fetch goes through the page's service worker, so a cue once fetched plays
// offline too.
// clang-format off
EM_ASYNC_JS(int, gradolaFetchCue, (const char *name, double limit, void **bytes, int *size,
                                   char **reason), {
    const text = (message) => {
        const length = lengthBytesUTF8(message) + 1;
        const block = _malloc(length);
        stringToUTF8(message, block, length);
        HEAPU32[reason >> 2] = block;
        return 3;
    };
    let response;
    try {
        response = await fetch(new URL(UTF8ToString(name), document.baseURI), {cache: "no-cache"});
    } catch (error) {
        return text("the page's server cannot be reached");
    }
    if (response.status === 404 || response.status === 410)
        return 1;
    if (!response.ok)
        return text("the page's server answered " + response.status
                    + (response.statusText ? " " + response.statusText : ""));
    const declared = Number(response.headers.get("Content-Length"));
    if (declared > limit) {
        response.body && response.body.cancel();
        return 2;
    }
    const parts = [];
    let total = 0;
    try {
        const reader = response.body.getReader();
        for (;;) {
            const {done, value} = await reader.read();
            if (done)
                break;
            total += value.length;
            if (total > limit) {
                reader.cancel();
                return 2;
            }
            parts.push(value);
        }
    } catch (error) {
        return text("the file could not be read whole from the page's server");
    }
    const block = _malloc(Math.max(total, 1));
    let at = block;
    for (const part of parts) {
        HEAPU8.set(part, at);
        at += part.length;
    }
    HEAPU32[bytes >> 2] = block;
    HEAP32[size >> 2] = total;
    return 0;
});
// clang-format on

} // namespace

namespace gradola {

// The window is drawn into the page's canvas.
bool systemHasDesktop() { return true; }

// The page knows the language of the browser only; the locale is the environment's, as on Linux.
QString systemLanguage() { return {}; }

void tell(const QString &text, Telling telling)
{
    std::fputs(text.toLocal8Bit().constData(), telling == Telling::Answer ? stdout : stderr);
}

QString programFolder()
{
    char *folder = gradolaPageFolder();
    const QString text = QString::fromUtf8(folder);
    std::free(folder);
    return text;
}

// A relative name is fetched from the page's folder already (readCueFile): there is nothing to
// change, and nothing that can fail.
void makeProgramFolderCurrent() {}

// A relative name is taken against the page's address.
QByteArray readCueFile(const QString &fileName)
{
    void *block = nullptr;
    int size = 0;
    char *reasonText = nullptr;
    const QByteArray name = fileName.toUtf8();
    const int result = gradolaFetchCue(name.constData(), double(maximumSoundFileBytes), &block,
                                       &size, &reasonText);
    switch (result) {
    case Fetched:
        break;
    case Missing:
        throw SoundFileError(fileName, fileRefusal(FileKind::Missing));
    case TooLarge:
        throw SoundFileError(fileName, fileRefusal(FileKind::Regular, maximumSoundFileBytes + 1));
    default: {
        const QString reason = QString::fromUtf8(reasonText);
        std::free(reasonText);
        throw SoundFileError(fileName, reason);
    }
    }
    const QByteArray bytes(static_cast<const char *>(block), size);
    std::free(block);
    if (const QString reason = fileRefusal(FileKind::Regular, bytes.size()); !reason.isEmpty())
        throw SoundFileError(fileName, reason);
    return bytes;
}

// The page's one thread must go back to the browser to let it draw and play: the call is
// suspended (asyncify) until `until`, in one timer of the browser's for the time that is left,
// and again should the timer come early. A browser holds timers set one inside another to 4 ms at
// least, so steps of a few ms would end the wait up to that much late.
void pauseUntil(std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono;
    for (auto now = steady_clock::now(); now < until; now = steady_clock::now()) {
        const auto left = ceil<milliseconds>(until - now).count();
        emscripten_sleep(unsigned(std::clamp<long long>(left, 1, 60'000)));
    }
}

} // namespace gradola
