#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace gradola {
struct Sound;
class SoundOutput;
} // namespace gradola
class TurnClock;

// The media player component: plays one sound file by name, through the system's audio.
//
// Between calls it keeps only its last file name; a sound is open only between Open and Close.
// Open reads and checks the whole file at every call and makes sure the sound output can play;
// it throws gradola::DeviceError with a clear message when the file cannot be played or no sound
// output answers, and never waits long for one. Play with Wait set returns when the sound has
// been heard to its end; an output that fails or stalls meanwhile ends the play early,
// silently. Play without an open sound throws DeviceError. Close never throws.
//
// The sound goes to the sound server through gradola::SoundOutput, which keeps one connection to
// it for the whole process; each play is a stream of its own on that connection. On Windows it
// goes to the system's wave output, which each play opens and closes. A player made with the
// muted output plays nothing and opens no device, yet Open still reads and checks the file, and
// a waiting Play still lasts the sound's length. A waiting Play waits for that length through the
// turn's clock (TurnClock), in real time unless another is given.
class TMediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit TMediaPlayer(QObject *parent = nullptr);
    // A player that plays through `output` (the system's when nullptr) from the start. The
    // system's output is never made for a player given another, so the muted output
    // (SoundOutput::muted) leaves the sound system untouched.
    TMediaPlayer(gradola::SoundOutput *output, QObject *parent);
    ~TMediaPlayer() override;

    // A relative name is resolved against the process's current directory.
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // A play that starts at the end first seeks to the start.
    void setAutoRewind(bool on) { m_autoRewind = on; }

    // Makes the next Play synchronous; it applies to that one play only.
    bool Wait() const { return m_wait; }
    void setWait(bool on) { m_wait = on; }

    void Open();
    void Play();
    void Close() noexcept;

    bool isOpen() const { return m_sound != nullptr; }
    // The open sound's length in milliseconds; 0 when none is open.
    int Length() const;

    // Where the sound is heard from now on; the system's output when nullptr.
    void setOutput(gradola::SoundOutput *output);

    // The clock a waiting Play keeps the caller by; real time when nullptr.
    void setClock(TurnClock *clock);

private:
    QString m_fileName;
    bool m_autoRewind = false;
    bool m_wait = false;
    gradola::SoundOutput *m_output;
    TurnClock *m_clock;
    std::shared_ptr<const gradola::Sound> m_sound;
    bool m_atEnd = false; // the open sound was played to its end
};
