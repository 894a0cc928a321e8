#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// A card server of our own for the tests. It runs on a thread of its own, since the program
// waits for the reply on the interface thread. Each connection's bytes are recorded up to
// the blank line that ends a request; then the next scripted reply is written and the
// connection closed, or, scripted so, held open.
class TFakeCardServer : public QThread
{
public:
    TFakeCardServer()
    {
        start();
        m_ready.acquire();
    }

    ~TFakeCardServer() override
    {
        quit();
        wait();
    }

    quint16 Port() const { return m_port; }

    // The reply document with the fields in order.
    static QByteArray Reply(const QList<QPair<QString, QString>> &fields)
    {
        QByteArray reply = "<XML_REQUEST>";
        for (const auto &[name, value] : fields)
            reply += "<" + name.toUtf8() + ">" + value.toUtf8() + "</" + name.toUtf8() + ">";
        return reply + "</XML_REQUEST>";
    }

    void Answer(const QByteArray &reply, bool close = true)
    {
        QMutexLocker lock(&m_mutex);
        m_script.append({reply, close});
    }

    QList<QByteArray> Requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    *received += socket->readAll();
                    if (!received->endsWith("\r\n\r\n"))
                        return;
                    QPair<QByteArray, bool> answer{{}, true};
                    {
                        QMutexLocker lock(&m_mutex);
                        m_requests.append(*received);
                        if (!m_script.isEmpty())
                            answer = m_script.takeFirst();
                    }
                    socket->write(answer.first);
                    if (answer.second)
                        socket->disconnectFromHost();
                });
            }
        });
        m_ready.release();
        exec();
    }

private:
    mutable QMutex m_mutex;
    QSemaphore m_ready;
    quint16 m_port = 0;
    QList<QPair<QByteArray, bool>> m_script;
    QList<QByteArray> m_requests;
};
