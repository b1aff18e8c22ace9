// The output in a browser: the page's Web Audio. A browser lets a page sound only after a
// gesture; the page resumes its audio at the first press or key (index.html), and a cue started
// before that waits for it rather than being lost. A cue is heard when the output device plays
// past its last sample, as the audio clock says (getOutputTimestamp), not when the browser has
// merely handed it on.
#include "soundoutput.h"

#include "core/errors.h"
#include "core/pause.h"

#include <emscripten.h>

#include <algorithm>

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
        audio.ended = false;
        node.onended = () => { if (audio.source === node) audio.ended = true; };
        return 1;
    } catch (error) {
        return 0;
    }
});

// 1 once the device has played the cue's last sample, 0 before, -1 when the output is gone.
EM_JS(int, gradolaAudioHeard, (), {
    const audio = globalThis.gradolaAudio;
    if (!audio || !audio.context || !audio.source || audio.context.state === "closed")
        return -1;
    const context = audio.context;
    if (context.state !== "running")
        return 0;
    if (context.getOutputTimestamp) {
        const stamp = context.getOutputTimestamp();
        if (stamp.contextTime !== undefined && stamp.performanceTime !== undefined
            && stamp.performanceTime > 0) {
            const playing = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
            return playing >= audio.end ? 1 : 0;
        }
    }
    // Without a clock of the device: the end of the rendering, and the output's own latency.
    const latency = context.outputLatency || context.baseLatency || 0;
    return audio.ended && context.currentTime >= audio.end + latency ? 1 : 0;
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
            const int heard = gradolaAudioHeard();
            if (heard != 0)
                return heard > 0;
            const auto now = Clock::now();
            if (now >= giveUp)
                return false;
            // Looked at every 2 ms: the turn goes on within a few ms of the cue's end.
            gradola::pauseUntil(std::min(giveUp, now + std::chrono::milliseconds(2)));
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
