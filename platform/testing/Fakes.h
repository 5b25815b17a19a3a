#pragma once
// Recording fakes of the platform services, for tests.
#include "platform/Clock.h"
#include "platform/FolderDialogs.h"
#include "platform/NetworkProbe.h"
#include "platform/Prompt.h"
#include "platform/SoundPlayer.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <deque>

namespace tarn::testing {

struct ShownBox {
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
    QString title;
};

class FakePrompt final : public Prompt {
public:
    MsgResult message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override
    {
        shown.append({text, icon, buttons, title});
        if (!answers.empty()) {
            const MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgResult::Yes;
        case MsgButtons::RetryCancel: return MsgResult::Cancel;
        case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
        default: return MsgResult::Ok;
        }
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& b : shown)
            t << b.text;
        return t;
    }
    void clear() { shown.clear(); }

    QList<ShownBox> shown;
    std::deque<MsgResult> answers; // scripted answers, first in first out
};

class FakeSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& waveFile) override { played << waveFile; }
    void stop() override { ++stops; }
    QStringList played;
    int stops = 0;
};

class FakeClock final : public Clock {
public:
    QDateTime now() const override { return current; }
    QDateTime current = QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
};

// A network where every address answers unless told otherwise. Names map to
// addresses through `hosts`; folders map to their shares through `shares`.
class FakeNetworkProbe final : public NetworkProbe {
public:
    bool networkAlive() override { return alive; }
    int ping(const QString& address, int timeoutMs, const QByteArray& payload) override
    {
        pings << address;
        lastTimeout = timeoutMs;
        lastPayload = payload;
        if (address.isEmpty())
            return echo::InvalidAddress;
        return silent.contains(address) ? echo::TimedOut : echo::Success;
    }
    QString lookupHost(const QString& name) override
    {
        if (name.isEmpty())
            return ownAddress;
        return hosts.value(name.toLower());
    }
    ShareInfo shareFor(const QString& path) override
    {
        for (auto it = shares.cbegin(); it != shares.cend(); ++it)
            if (path.startsWith(it.key()))
                return it.value();
        return ShareInfo{};
    }
    QByteArray ethernetAddress() override { return mac; }

    bool alive = true;
    QStringList silent;          // addresses that never answer
    QStringList pings;           // every address pinged, in order
    int lastTimeout = 0;
    QByteArray lastPayload;
    QString ownAddress = QStringLiteral("127.0.0.1");
    QMap<QString, QString> hosts;
    QMap<QString, ShareInfo> shares;
    QByteArray mac = QByteArray::fromHex("0010A4C3B2F1");
};

// A folder chooser that records what it was asked and gives scripted
// answers, first in first out; nothing scripted means Cancel.
class FakeFolderChooser final : public FolderChooser {
public:
    struct Request {
        QString title;
        QStringList startPlaces;
    };
    std::optional<QString> chooseFolder(const QString& title, const QStringList& startPlaces) override
    {
        requests.append({title, startPlaces});
        if (answers.empty())
            return std::nullopt;
        const std::optional<QString> r = answers.front();
        answers.pop_front();
        return r;
    }

    QList<Request> requests;
    std::deque<std::optional<QString>> answers;
};

} // namespace tarn::testing
