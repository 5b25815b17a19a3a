#pragma once
// The whole forwarding of one program, made from a watch.conf: the outbox,
// the publisher and the forwarder, in the order they are made and let go.
// The watch service owns one; the desktop program one when its settings ask
// for it (section "Forwarding", key "ConfigFile").
#include "watch/forward/Forwarder.h"
#include "watch/forward/Outbox.h"
#include "watch/forward/Publisher.h"
#include "watch/forward/WatchConfig.h"

#include <QString>

#include <functional>
#include <memory>

namespace tarn::forward {

class Forwarding {
public:
    using Log = std::function<void(const QString&)>;

    // Opens the outbox and makes the publisher (not yet connecting) from a
    // configuration read without errors; the password file is read here.
    // Throws a Failure whose description says what is wrong.
    Forwarding(const WatchConfig& config, const Log& log);
    // Stops the publisher ("offline") and closes the outbox.
    ~Forwarding();
    Forwarding(const Forwarding&) = delete;
    Forwarding& operator=(const Forwarding&) = delete;

    // Reads `file` and makes the forwarding; every problem of the file in
    // one text (a Failure).
    static std::unique_ptr<Forwarding> fromFile(const QString& file, const Log& log);

    const WatchConfig& config() const { return m_config; }
    Outbox& outbox() { return *m_outbox; }
    Publisher& publisher() { return *m_publisher; }
    Forwarder& forwarder() { return *m_forwarder; }

    // Connects to the broker (and keeps reconnecting).
    void start() { m_publisher->start(); }
    // Says "offline" and disconnects; the outbox keeps what is unsent.
    void stop() { m_publisher->stop(); }

private:
    WatchConfig m_config;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<Publisher> m_publisher;
    std::unique_ptr<Forwarder> m_forwarder;
};

} // namespace tarn::forward
