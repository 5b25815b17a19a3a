#pragma once
#include "platform/SoundPlayer.h"

#include <QString>

#include <map>
#include <memory>

class QSoundEffect;

namespace tarn {

// Wave files through QSoundEffect. Each file is loaded once and played
// again from memory; a new sound stops the one playing, and the sound that
// is playing is not started over when it is asked for again (a burst of
// alarms sounds one alarm, not a stutter of restarts).
class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void play(const QString& waveFile) override;
    void stop() override;

private:
    QSoundEffect& effectFor(const QString& waveFile);

    std::map<QString, std::unique_ptr<QSoundEffect>> m_effects;
    QSoundEffect* m_current = nullptr;
};

} // namespace tarn
