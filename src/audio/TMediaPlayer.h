#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The media player component: plays one sound file by name, through the system's audio.
//
// Between calls it keeps only its last file name; a device is open only between Open and Close.
// Open throws gradola::DeviceError with a clear message when the file cannot be played;
// Play with Wait set returns when the sound has been heard to its end; Close never throws.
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

private:
    struct Device;

    QString m_fileName;
    bool m_autoRewind = false;
    bool m_wait = false;
    std::unique_ptr<Device> m_device;
};
