#pragma once

// Servers for the SOAP call tests: the spyne server of interop/ (a toolkit we
// did not write) in a child process, and a one-shot HTTP server in this
// process that answers with whatever bytes a test gives it.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>

class SpyneServer
{
public:
    ~SpyneServer() { stop(); }

    // Starts the server on a free port of 127.0.0.1; empty on success, else why not.
    QString start()
    {
        const QString python
            = qEnvironmentVariable("KORVA_PYTHON", QStringLiteral("/usr/bin/python3"));
        const QString script = QDir(qEnvironmentVariable("KORVA_SOURCE_DIR"))
                                   .filePath(QStringLiteral("tests/soap/interop/spyne_server.py"));
        // Standard output carries the line with the port, and standard error is kept apart for the
        // message when the start fails.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(python, { script, QStringLiteral("0") });
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("cannot start %1: %2").arg(python, m_process.errorString());
        QByteArray line;
        // The line may arrive in pieces, so output is gathered until a newline shows up. The 30
        // seconds apply to each wait, and a child that exits early ends the wait with its error
        // text.
        while (!line.contains('\n')) {
            if (!m_process.waitForReadyRead(30000))
                return QStringLiteral("spyne server did not start: %1")
                    .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            line += m_process.readAllStandardOutput();
        }
        // Skips a five-character prefix and reads the rest as the port. Text that is no number
        // gives 0, which is reported as an error together with the line.
        m_port = line.trimmed().mid(5).toInt();
        return m_port > 0 ? QString() : QStringLiteral("no port in \"%1\"").arg(line);
    }

    void stop()
    {
        // A second call finds the process not running and does nothing, so an explicit stop()
        // followed by the destructor is fine.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path));
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// Accepts connections on 127.0.0.1, reads each whole request and answers
// with `answer` (raw HTTP bytes; empty: close without a word; "hang": keep
// the connection open and silent).
class CannedHttpServer
{
public:
    CannedHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                // Each connection has its own buffer, shared by the two lambdas below and freed on
                // disconnect. The socket is deleted later because its own signal is still being
                // delivered at that point.
                auto *buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray &line : head.split('\n')) {
                        // The 15 is the length of "content-length:". Splitting at the newline
                        // leaves a carriage return, which trimmed() removes: "Content-Length:
                        // 12\r" gives 12. Without the header the length stays 0.
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    // The 4 covers the blank line's "\r\n\r\n". With the head ending at 100 and a
                    // body of 20, the request is whole at 124 bytes; until then the next readyRead
                    // continues.
                    if (buffer->size() < end + 4 + length)
                        return;
                    m_lastRequest = *buffer;
                    if (answer == "hang")
                        return;
                    if (!answer.isEmpty())
                        socket->write(answer);
                    // Closes only after the pending answer has been written out.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url(const QString &userInfo = {}, const QString &query = {}) const
    {
        QUrl u(QStringLiteral("http://127.0.0.1:%1/svc").arg(m_server.serverPort()));
        if (!userInfo.isEmpty())
            u.setUserInfo(userInfo);
        if (!query.isEmpty())
            u.setQuery(query);
        return u;
    }

    static QByteArray http(const QByteArray &status, const QByteArray &contentType,
                           const QByteArray &body)
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType
            + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
    }

    QByteArray answer;
    QByteArray lastRequest() const { return m_lastRequest; }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    QByteArray m_lastRequest;
    // Counted on accept, so a client that connects and sends nothing is counted too.
    int m_connections = 0;
};
