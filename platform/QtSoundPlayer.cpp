#include "platform/QtSoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

namespace tarn {

namespace {
// The alarm, the trouble sound and the ones tried in the sound setup: a
// few files. Past this, files not playing are let go.
constexpr std::size_t KeptFiles = 8;
} // namespace

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

QSoundEffect& QtSoundPlayer::effectFor(const QString& waveFile)
{
    auto found = m_effects.find(waveFile);
    if (found != m_effects.end())
        return *found->second;
    if (m_effects.size() >= KeptFiles) {
        for (auto it = m_effects.begin(); it != m_effects.end();) {
            if (it->second.get() == m_current)
                ++it;
            else
                it = m_effects.erase(it);
        }
    }
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(waveFile));
    return *m_effects.emplace(waveFile, std::move(effect)).first->second;
}

void QtSoundPlayer::play(const QString& waveFile)
{
    QSoundEffect& effect = effectFor(waveFile);
    if (&effect == m_current && effect.isPlaying())
        return;
    if (m_current && m_current != &effect)
        m_current->stop();
    m_current = &effect;
    effect.play();
}

void QtSoundPlayer::stop()
{
    if (m_current)
        m_current->stop();
}

} // namespace tarn
