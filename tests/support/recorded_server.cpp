#include "tests/support/recorded_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTcpSocket>
#include <QTimer>

RecordedServer::RecordedServer(std::function<RecordedReply(const QByteArray&)> answer, quint16 port)
    : answer_(std::move(answer))
{
    clock_.start();
    listen(QHostAddress::LocalHost, port);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || buffer->isEmpty())
                    return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                SeenRequest seen{first.value(1), {}, clock_.elapsed()};
                for (const QByteArray& line : lines)
                    if (line.toLower().startsWith("user-agent:"))
                        seen.user_agent = line.mid(11).trimmed();
                buffer->clear();
                requests << seen;
                const RecordedReply reply = answer_(seen.target);
                if (reply.stall)
                    return;
                QTimer::singleShot(reply.delay_ms, socket, [socket, reply] {
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Recorded\r\n";
                    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
                    for (const auto& [name, value] : reply.headers)
                        head += name + ": " + value + "\r\n";
                    socket->write(head + "\r\n" + reply.body);
                    socket->disconnectFromHost();
                });
            });
        }
    });
}

QString RecordedServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

QByteArray lookup_fixture(const QString& name)
{
    QFile file(QStringLiteral(LOOKUP_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray jpeg_picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(230, 200, 60));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}
