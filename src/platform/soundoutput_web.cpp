// The output in a browser: the page's Web Audio. A browser lets a page sound only after a
// gesture; the page resumes its audio at the first press or key (page.js), and a cue started
// before that waits for it rather than being lost.
//
// A cue has been heard when the sound system has played its last sample, as on the desktop. No
// engine says so, and each says where its output is in ways of its own, measured against the
// test's sound server (docs/performance.md):
// - the context's time (currentTime) moves on a rendered block at a time: 11.6 ms in Chromium,
//   17 to 20 ms in Firefox, 3 to 6 ms in WebKit. Read every 4 ms while a cue plays, its highest
//   lead on performance.now() over the last tenth of a second gives the moment each block was
//   rendered;
// - the engine's own figure for the time from a block's rendering to its playing is
//   outputLatency. Chromium's says 32 and 40 ms by turns. Firefox's is taken once, and is right
//   to some 6 ms, one way or the other, from one cue to the next; but its first reading can hang
//   the page for good: Gecko takes its audio graph's lock and asks the sound server, which may
//   be waiting for that graph to render a block (seen at one load in seven on a busy two-core
//   machine). So in Gecko the page reads neither outputLatency nor getOutputTimestamp() (which
//   reads it), and counts the least latency Firefox has reported on a desktop's sound server,
//   36 ms (42 on another machine);
// - getOutputTimestamp() gives the device's place at a moment of performance.now(). Chromium's
//   puts a cue's end some 8 ms after the sound system has played it, and later than the above.
//   Firefox puts both figures back by its outputLatency, which says nothing more. WebKit's
//   moment is on another clock, ahead of performance.now() by about the context's own time. So
//   a stamp counts only when its moment is no later than now and no more than a second before,
//   and its place no later than what has been rendered;
// - WebKit says neither (an outputLatency of 0), and its time leaps some 60 ms ahead once a
//   sound begins, filling a buffer on the way. There the cue is reckoned from the moment it
//   began, on performance.now()'s clock (the lowest lead of the context's time): its last
//   sample is played 3 or 18 to 21 ms after the cue's length has passed, the one or the other
//   from one start of the browser to the next.
// The turn goes on at the later of the reckonings that hold, with 6 ms more after outputLatency,
// or the engine's own latency, a render quantum and 16 ms more without one: the page cannot see
// which of those times the sound system keeps to, and a turn goes on after its cue, not during
// it.
//
// WebKit's output (GStreamer's) sends nothing to the sound system while the context renders
// silence, and starts again at the next sound, placing its first samples by the clock: as often
// as not some are due already, and the sound system drops them (the first 5 to 12 ms of one cue
// in two on a busy two-core machine, of some idle too). Samples of 0 in a cue's own buffer are
// sent as sound. So where the engine says nothing of its latency, each cue begins with 50 ms of
// silence of its own, which that start eats instead of the cue; its end is reckoned with it, as
// above. Chromium and Firefox keep their output going between sounds and lose nothing: they
// start the cue at once, as the silence would make them answer a tap 50 ms later for nothing.
#include "soundoutput.h"

#include "core/errors.h"
#include "system.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace {

// The page's one audio context, which the page makes (page.js), asked for at a cue in case the
// page has not made it yet, and the cue playing on it.
// clang-format off
EM_JS(int, gradolaAudioPrepare, (), {
    const audio = globalThis.gradolaAudio;
    const context = audio && audio.make ? audio.make() : null;
    if (!context)
        return 0;
    if (context.state !== "running")
        context.resume().catch(() => {});
    return 1;
});
// clang-format on

// Starts `count` 16-bit samples at `rate` a second; returns 0 when the cue cannot start.
// clang-format off
EM_JS(int, gradolaAudioPlay, (const short *samples, int count, int rate), {
    const audio = globalThis.gradolaAudio;
    if (!audio || !audio.context || audio.context.state === "closed" || count <= 0)
        return 0;
    try {
        const context = audio.context;
        // The engine's latency, as the page counts it: in Gecko never read (see above).
        if (!audio.latency) {
            audio.gecko = navigator.userAgent.includes(" Gecko/");
            audio.latency = audio.gecko ? () => 0.036 : () => audio.context.outputLatency;
        }
        // Where the engine says nothing of its latency (WebKit), the cue begins with 50 ms of
        // silence of its own, which its output's restart may eat instead of the cue (see above).
        const lead = audio.latency() > 0 ? 0 : Math.round(0.05 * rate);
        const buffer = context.createBuffer(1, lead + count, rate);
        const channel = buffer.getChannelData(0);
        const source = HEAP16.subarray(samples >> 1, (samples >> 1) + count);
        for (let i = 0; i < count; ++i)
            channel[lead + i] = source[i] / 32768;
        if (audio.source)
            audio.source.stop();
        const node = context.createBufferSource();
        node.buffer = buffer;
        node.connect(context.destination);
        const start = context.currentTime;
        node.start(start);
        audio.source = node;
        audio.end = start + (lead + count) / rate;
        // The context's time against performance.now(), in seconds, read every few milliseconds
        // while the cue plays; the last tenth of a second's readings are kept.
        audio.readings = [];
        audio.read = () => {
            const now = performance.now() / 1000;
            audio.readings.push([now, context.currentTime - now]);
        };
        audio.recent = () => {
            const since = audio.readings[audio.readings.length - 1][0] - 0.1;
            return audio.readings.filter((reading) => reading[0] >= since);
        };
        clearInterval(audio.reader);
        audio.reader = setInterval(audio.read, 4);
        audio.read();
        return 1;
    } catch (error) {
        return 0;
    }
});
// clang-format on

// The seconds until the sound system has played the cue's last sample: 0 once it has, -1 when
// the output is gone, and Infinity while the output is held (a browser that has not let it
// start).
// clang-format off
EM_JS(double, gradolaAudioLeft, (), {
    const audio = globalThis.gradolaAudio;
    if (!audio || !audio.context || !audio.source || audio.context.state === "closed")
        return -1;
    const context = audio.context;
    if (context.state !== "running")
        return Infinity;
    audio.read();
    const now = performance.now() / 1000;
    const own = (context.baseLatency || 0) + 128 / context.sampleRate;
    const latency = audio.latency();
    let left;
    if (latency > 0) {
        const rendered = now + Math.max(...audio.recent().map((reading) => reading[1]));
        left = audio.end + Math.max(latency, own) + 0.006 - rendered;
        if (!audio.gecko && context.getOutputTimestamp) {
            const stamp = context.getOutputTimestamp();
            const at = stamp.performanceTime / 1000;
            if (at <= now && at >= now - 1 && stamp.contextTime > 0) {
                const device = stamp.contextTime + (now - at);
                if (device <= rendered)
                    left = Math.max(left, audio.end - device);
            }
        }
    } else {
        const started = now + Math.min(...audio.readings.map((reading) => reading[1]));
        left = audio.end + own + 0.016 - started;
    }
    return Math.max(0, left);
});
// clang-format on

// clang-format off
EM_JS(void, gradolaAudioStop, (), {
    const audio = globalThis.gradolaAudio;
    if (audio && audio.source) {
        try { audio.source.stop(); } catch (error) {}
        audio.source = null;
    }
    if (audio)
        clearInterval(audio.reader);
});
// clang-format on

class WebOutput final : public gradola::SoundOutput {
public:
    void prepare(const QString &) override
    {
        if (!gradolaAudioPrepare())
            throw gradola::DeviceError(
                QStringLiteral("No sound output: the sound system cannot start"));
    }

    void play(std::shared_ptr<const gradola::Sound> sound) override
    {
        m_sound.reset();
        if (sound->samples.empty())
            return;
        if (gradolaAudioPlay(sound->samples.data(), int(sound->samples.size()),
                             gradola::Sound::rate))
            m_sound = std::move(sound);
    }

    bool waitUntilHeard(Clock::time_point giveUp) override
    {
        if (!m_sound)
            return false;
        for (;;) {
            const double left = gradolaAudioLeft();
            if (left < 0)
                return false;
            // Within a millisecond: the browser's timer would wake the wait later than that.
            if (left <= 0.001)
                return true;
            const auto now = Clock::now();
            if (now >= giveUp)
                return false;
            // Until shortly before the reckoned moment, and then until the moment reckoned
            // again: a browser's timer fires a millisecond or so late, and a long wait is not
            // reckoned from the clocks of its end. An output that is held is asked again after
            // 10 ms.
            using Seconds = std::chrono::duration<double>;
            Seconds wait(0.010);
            if (std::isfinite(left))
                wait = Seconds(left > 0.012 ? left - 0.010 : left - 0.001);
            gradola::pauseUntil(
                std::min(giveUp, now + std::chrono::duration_cast<Clock::duration>(wait)));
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
