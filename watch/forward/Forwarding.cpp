#include "watch/forward/Forwarding.h"

#include "platform/Failure.h"

#include <QCoreApplication>

namespace tarn::forward {

Forwarding::Forwarding(const WatchConfig& config, const Log& log) : m_config(config)
{
    BrokerSettings& broker = m_config.broker;
    if (!broker.passwordFile.isEmpty()) {
        const QString problem = readPasswordFile(broker.passwordFile, &broker.password);
        if (!problem.isEmpty())
            throw Failure(err::InvalidProcedureCall, problem);
    }
    m_outbox = std::make_unique<Outbox>(m_config.outboxFolder.isEmpty() ? Outbox::defaultFolder() : m_config.outboxFolder,
                                        m_config.outboxBound, log);
    m_publisher = std::make_unique<Publisher>(broker, *m_outbox);
    m_forwarder = std::make_unique<Forwarder>(*m_outbox, *m_publisher, broker.prefix);
    if (log) {
        QObject::connect(m_publisher.get(), &Publisher::logMessage, m_publisher.get(), log);
        QObject::connect(m_forwarder.get(), &Forwarder::logMessage, m_forwarder.get(), log);
    }
}

Forwarding::~Forwarding()
{
    m_forwarder.reset();
    if (m_publisher)
        m_publisher->stop();
    m_publisher.reset();
    m_outbox.reset();
}

std::unique_ptr<Forwarding> Forwarding::fromFile(const QString& file, const Log& log)
{
    const WatchConfigResult read = readWatchConfig(file);
    if (!read.errors.isEmpty())
        throw Failure(err::InvalidProcedureCall, read.errors.join(QLatin1Char('\n')));
    return std::make_unique<Forwarding>(read.config, log);
}

} // namespace tarn::forward
