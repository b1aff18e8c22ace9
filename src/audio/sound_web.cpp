// The cue files in a browser: fetched from the page's own folder (a relative name is taken
// against the page's address), and decoded by our WAV reader (wave.h), since there is no SDL
// there. What is refused, and in which words, is what the desktop refuses (soundfile.h).
#include "sound.h"
#include "soundfile.h"
#include "wavesound.h"

#include <QByteArray>

#include <emscripten.h>

#include <cstdlib>

namespace {

enum FetchResult { Fetched = 0, Missing = 1, TooLarge = 2, Refused = 3 };

// Fetches `name` whole while the caller is suspended (asyncify). On Fetched, `*bytes` is a
// malloc'd block of `*size` bytes; on Refused, `*reason` a malloc'd UTF-8 text. A file over
// `limit` bytes is refused from its Content-Length, or as soon as more arrives, without being
// read whole. The fetch goes through the page's service worker, so a cue once fetched plays
// offline too.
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

} // namespace

namespace gradola {

std::shared_ptr<const Sound> loadSound(const QString &fileName)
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
    return soundFromWave(fileName, bytes);
}

} // namespace gradola
