#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The media player component: plays one sound file by name, through the system's audio.
//
// Between calls it keeps only its last file name; a device is open only between Open and Close.
// Open loads the whole file and opens a device in the file's own format; it throws
// gradola::DeviceError with a clear message when the file cannot be played or no sound output
// can be opened, and never waits for one. Play with Wait set returns when the sound has been
// heard to its end, and never sooner than the sound's length; a device that fails or stalls
// meanwhile ends the play early, silently. Play without an open device throws DeviceError.
// Close never throws.
//
// The sound goes out through SDL's audio (PulseAudio, PipeWire or ALSA, as SDL finds them); SDL's
// audio starts with the first Open and stays up until the process ends.
class TMediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit TMediaPlayer(QObject *parent = nullptr);
    ~TMediaPlayer() override;

    // A relative name is resolved against the process's current directory.
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // A play that starts at the end first seeks to the start.
    bool AutoRewind() const { return m_autoRewind; }
    void setAutoRewind(bool on) { m_autoRewind = on; }

    // Makes the next Play synchronous; it applies to that one play only.
    bool Wait() const { return m_wait; }
    void setWait(bool on) { m_wait = on; }

    void Open();
    void Play();
    void Close() noexcept;

    bool isOpen() const;
    // The open sound's length in milliseconds; 0 when none is open.
    int Length() const;

private:
    struct Device;

    QString m_fileName;
    bool m_autoRewind = false;
    bool m_wait = false;
    std::unique_ptr<Device> m_device;
};
