#pragma once
#include "platform/Prompt.h"
#include "platform/SoundPlayer.h"

#include <QPointer>
#include <memory>

class QWidget;
class QSoundEffect;

namespace tarn {

// Message boxes on QMessageBox, owned by `parent` (the main window once it exists).
class QtPrompt final : public Prompt {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    MsgResult message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    void notify(const QString& text, MsgIcon icon, const QString& title) override;

private:
    QPointer<QWidget> m_parent;
};

// Wave files through QSoundEffect; a new sound stops the one playing.
class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void play(const QString& waveFile) override;
    void stop() override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

} // namespace tarn
