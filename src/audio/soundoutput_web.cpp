// The output in a browser: the page's Web Audio. A browser lets a page sound only after a
// gesture; the page resumes its audio at the first press or key (page.js), and a cue started
// before that waits for it rather than being lost.
//
// A cue has been heard when the sound system has taken its last sample from the browser, as on
// the desktop, where the sound server says so once it has played the last sample into its sink
// (soundoutput.cpp). The browser tells where the device is (getOutputTimestamp) and how far its
// output runs behind what it renders (outputLatency), of which the first part is its own, the
// time a rendered sample takes to reach the sound system (baseLatency): the rest is held by the
// sound system ahead of the device. The sound system takes what it is given in blocks of its own,
// so the last sample is taken up to some 6 ms after that reckoning, and the turn waits 4 ms more.
// Taken at the device alone, the turn went on some 20 ms after the sound server had played the
// last sample into its sink (docs/performance.md).
#include "soundoutput.h"

#include "core/errors.h"
#include "core/pause.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace {

// The page's one audio context, made at the first cue, and the cue playing on it.
EM_JS(int, gradolaAudioPrepare, (), {
    const AudioContextClass = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!AudioContextClass)
        return 0;
    const audio = globalThis.gradolaAudio = globalThis.gradolaAudio || {};
    if (!audio.context || audio.context.state === "closed") {
        try {
            audio.context = new AudioContextClass({latencyHint: "interactive"});
        } catch (error) {
            return 0;
        }
    }
    if (audio.context.state !== "running")
        audio.context.resume().catch(() => {});
    return 1;
});

// Starts `count` 16-bit samples at `rate` a second; returns 0 when the cue cannot start.
EM_JS(int, gradolaAudioPlay, (const short *samples, int count, int rate), {
    const audio = globalThis.gradolaAudio;
    if (!audio || !audio.context || audio.context.state === "closed" || count <= 0)
        return 0;
    try {
        const context = audio.context;
        const buffer = context.createBuffer(1, count, rate);
        const channel = buffer.getChannelData(0);
        const source = HEAP16.subarray(samples >> 1, (samples >> 1) + count);
        for (let i = 0; i < count; ++i)
            channel[i] = source[i] / 32768;
        if (audio.source)
            audio.source.stop();
        const node = context.createBufferSource();
        node.buffer = buffer;
        node.connect(context.destination);
        const start = context.currentTime;
        node.start(start);
        audio.source = node;
        audio.end = start + count / rate;
        return 1;
    } catch (error) {
        return 0;
    }
});

// The seconds until the sound system has taken the cue's last sample: 0 once it has, -1 when the
// output is gone, and Infinity while the output is held (a browser that has not let it start).
EM_JS(double, gradolaAudioLeft, (), {
    const audio = globalThis.gradolaAudio;
    if (!audio || !audio.context || !audio.source || audio.context.state === "closed")
        return -1;
    const context = audio.context;
    if (context.state !== "running")
        return Infinity;
    const own = context.baseLatency || 0;
    const held = Math.max(0, (context.outputLatency || own) - own);
    const taken = audio.end + 0.004; // the sound system's blocks
    if (context.getOutputTimestamp) {
        const stamp = context.getOutputTimestamp();
        if (stamp.contextTime !== undefined && stamp.performanceTime !== undefined
            && stamp.performanceTime > 0) {
            const device = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
            return Math.max(0, taken - (device + held));
        }
    }
    // Without the device's place: the end of the rendering, and the browser's own latency.
    return Math.max(0, taken + own - context.currentTime);
});

EM_JS(void, gradolaAudioStop, (), {
    const audio = globalThis.gradolaAudio;
    if (audio && audio.source) {
        try { audio.source.stop(); } catch (error) {}
        audio.source = null;
    }
});

class WebOutput final : public gradola::SoundOutput {
public:
    void prepare(const QString &) override
    {
        if (!gradolaAudioPrepare())
            throw gradola::DeviceError(
                QStringLiteral("No sound output: the sound system cannot start"));
    }

    void play(std::shared_ptr<const gradola::Sound> sound, std::size_t from) override
    {
        m_sound.reset();
        if (from >= sound->samples.size())
            return;
        if (gradolaAudioPlay(sound->samples.data() + from, int(sound->samples.size() - from),
                             gradola::Sound::rate))
            m_sound = std::move(sound);
    }

    bool waitUntilHeard(Clock::time_point giveUp) override
    {
        if (!m_sound)
            return false;
        for (;;) {
            const double left = gradolaAudioLeft();
            if (left == 0)
                return true;
            if (left < 0)
                return false;
            const auto now = Clock::now();
            if (now >= giveUp)
                return false;
            // Until the clock says the cue is taken, and then asked again: the clock may have
            // been corrected meanwhile. An output that is held is asked again after 10 ms.
            using Seconds = std::chrono::duration<double>;
            const auto wait = std::chrono::duration_cast<Clock::duration>(
                std::isfinite(left) ? Seconds(left) : Seconds(0.010));
            gradola::pauseUntil(std::min(giveUp, now + wait));
        }
    }

    void stop(const gradola::Sound *sound) noexcept override
    {
        if (m_sound && m_sound.get() == sound) {
            gradolaAudioStop();
            m_sound.reset();
        }
    }

private:
    std::shared_ptr<const gradola::Sound> m_sound;
};

} // namespace

namespace gradola {

SoundOutput &SoundOutput::system()
{
    static WebOutput output;
    return output;
}

} // namespace gradola
