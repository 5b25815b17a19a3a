/*
 * Answers HTTP requests on the loopback address from a table of prepared answers, one request for
 * each connection. Incoming bytes collect in a property of the socket until the blank line that
 * ends the request head; serve() then records the path and picks its answer, or a 404 when the
 * path has none. The mode decides whether the body goes out at once, in drips, by half or not at
 * all. Everything runs from Qt signals, so a test must let the event loop turn while it waits.
 */
#include "UpdateServer.h"

#include <QTimer>

namespace tarn::update::testing {

UpdateServer::UpdateServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QString UpdateServer::host() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void UpdateServer::serve(QTcpSocket* socket)
{
    // The whole head first; the client sends no body.
    const QByteArray buffered = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", buffered);
    if (!buffered.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    // Set before the path is recorded, so later bytes on this socket add no second entry to
    // `requests` and get no second answer.
    socket->setProperty("answered", true);
    const QList<QByteArray> words = buffered.left(buffered.indexOf("\r\n")).split(' ');
    if (words.size() < 2)
        return;
    const QString path = QString::fromLatin1(words[1]);
    requests << path;
    const Answer a = m_answers.value(path, Answer{404, "Not Found", "no such file", Mode::Whole});
    if (a.mode == Mode::Silent)
        return;
    // The length is that of the full body in each mode that answers, so a client can tell that
    // half a body is short.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n"
        + "Content-Type: application/octet-stream\r\n"
        + "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n"
        + "Connection: close\r\n\r\n";
    if (a.mode == Mode::Trickle) {
        socket->write(head);
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body = a.body, sent = qsizetype(0)]() mutable {
            if (sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(sent++, 1));
        });
        timer->start(trickleMs);
        return;
    }
    const QByteArray body = a.mode == Mode::Whole ? a.body : a.body.left(a.body.size() / 2);
    socket->write(head + body);
    socket->flush();
    if (a.mode == Mode::Stalled)
        m_stalled << socket; // kept open and silent
    else
        socket->disconnectFromHost();
}

quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one; closing the probe leaves
    // that port without a listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace tarn::update::testing
