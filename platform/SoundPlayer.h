#pragma once
#include <QString>

namespace tarn {

// Plays wave files asynchronously; a new sound replaces one still playing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString& waveFile) = 0;
    virtual void stop() = 0;
};

} // namespace tarn
