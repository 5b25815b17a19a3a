#pragma once
// Where the station workers' answers reach the window thread: each is
// queued to a receiver that lives there; once the receiver is closed,
// nothing more is delivered.
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <mutex>
#include <shared_mutex>

namespace tarn {

class StationInbox {
public:
    explicit StationInbox(QObject* receiver) : m_receiver(receiver) {}

    // Queues `call` to run on the receiver's thread (any thread may call this).
    // The workers of a tick answer at about the same moment: they share the
    // lock and meet only in the event queue's own.
    void deliver(std::function<void()> call)
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
    }
    // Nothing is delivered from now on (the receiver is about to go).
    void close()
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_receiver = nullptr;
    }

private:
    std::shared_mutex m_mutex;
    QObject* m_receiver;
};

} // namespace tarn
