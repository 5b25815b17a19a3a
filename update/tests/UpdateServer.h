#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests: each path
// answers as it is told, and can also cut its answer short or stay silent.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace tarn::update::testing {

class UpdateServer final : public QObject {
public:
    enum class Mode {
        Whole,     // the whole answer
        Truncated, // announces the whole length, sends half the body, closes
        Stalled,   // sends the head and half the body, then stays silent
        Silent,    // accepts the connection and never answers
        Trickle,   // the head, then one byte of the body every `trickleMs`
    };
    struct Answer {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        Mode mode = Mode::Whole;
    };

    UpdateServer();
    // "http://127.0.0.1:<port>"
    QString host() const;
    void answer(const QString& path, Answer a) { m_answers.insert(path, std::move(a)); }
    // Every path asked for, in order.
    QStringList requests;
    int trickleMs = 100;

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QMap<QString, Answer> m_answers;
    QList<QPointer<QTcpSocket>> m_stalled;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort();

} // namespace tarn::update::testing
