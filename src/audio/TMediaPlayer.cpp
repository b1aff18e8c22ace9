#include "TMediaPlayer.h"

#include "core/errors.h"

struct TMediaPlayer::Device {
};

TMediaPlayer::TMediaPlayer(QObject *parent)
    : QObject(parent)
{
}

TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::Open()
{
    throw gradola::DeviceError(QStringLiteral("No sound device"));
}

void TMediaPlayer::Play() {}

void TMediaPlayer::Close() noexcept { m_device.reset(); }

bool TMediaPlayer::isOpen() const { return m_device != nullptr; }
