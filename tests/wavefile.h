#pragma once

#include <QByteArray>

// A WAV file of silence: `frames` frames of PCM (format 1) or IEEE float (format 3). The data
// chunk claims `claimedBytes` when that is given, whatever follows it.
inline QByteArray waveFile(int rate, int channels, int bits, qint64 frames, int format = 1,
                           qint64 claimedBytes = -1)
{
    const qint64 dataBytes = frames * channels * bits / 8;
    QByteArray header;
    const auto add16 = [&header](quint16 v) {
        header.append(reinterpret_cast<const char *>(&v), 2);
    };
    const auto add32 = [&header](quint32 v) {
        header.append(reinterpret_cast<const char *>(&v), 4);
    };
    header.append("RIFF");
    add32(quint32(36 + dataBytes));
    header.append("WAVEfmt ");
    add32(16);
    add16(quint16(format));
    add16(quint16(channels));
    add32(quint32(rate));
    add32(quint32(rate * channels * bits / 8));
    add16(quint16(channels * bits / 8));
    add16(quint16(bits));
    header.append("data");
    add32(quint32(claimedBytes >= 0 ? claimedBytes : dataBytes));
    return header + QByteArray(dataBytes, bits == 8 ? char(0x80) : char(0));
}
