// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/TimeClient.h"

#include "core/Download.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

namespace velmora {

// Carries one network query at a time from parsing the server text to a single report. query()
// opens a UDP or TCP socket and arms the timeout, connected() arms it again for the answer, and
// readyRead() turns the received bytes into a time. Socket errors, an early close and the timeout
// lead to fail(), a usable answer to succeed(). Both call abort() before they emit finished(), so
// the socket, the timer and running_ are already reset when a receiver starts the next query.
TimeClient::TimeClient(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, &TimeClient::timedOut);
}

TimeClient::~TimeClient() {
    abort();
}

void TimeClient::abort() {
    timeout_.stop();
    // A report of a bad address may still be queued in the event loop; it compares its own
    // generation with this one and stays silent after the change.
    ++generation_;
    running_ = false;
    if (socket_) {
        // Disconnecting comes first because QAbstractSocket::abort() can emit disconnected() at
        // once, which would report a failure for an abandoned query. Deletion is deferred since
        // this often runs inside one of the socket's own signals.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

void TimeClient::query(const QString& server) {
    abort();
    running_ = true;
    text_ = server;
    answer_.clear();
    connected_ = false;
    const std::optional<TimeServer> parsed = parseTimeServer(server);
    if (!parsed) {
        // Reported from the event loop like every other outcome.
        const quint64 generation = generation_;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_)
                fail(QStringLiteral("服务器地址“%1”无效：端口须为 1 到 65535 之间的数字。")
                         .arg(text_));
        });
        return;
    }
    server_ = *parsed;
    if (server_.protocol == TimeProtocol::Sntp)
        socket_ = new QUdpSocket(this);
    else
        socket_ = new QTcpSocket(this);
    // Restarting the trip once the host is found keeps the name lookup out of the round trip that
    // later corrects the time.
    connect(socket_, &QAbstractSocket::hostFound, this, [this] { trip_.start(); });
    connect(socket_, &QAbstractSocket::connected, this, &TimeClient::connected);
    connect(socket_, &QIODevice::readyRead, this, &TimeClient::readyRead);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &TimeClient::socketError);
    connect(socket_, &QAbstractSocket::disconnected, this, [this] {
        // The server closed the connection before the whole count came.
        if (running_)
            fail(QStringLiteral("时间服务器“%1”的回答不完整。").arg(text_));
    });
    timeout_.start(ConnectTimeoutMs);
    trip_.start();
    socket_->connectToHost(server_.host, server_.port);
}

void TimeClient::connected() {
    // From here on timedOut() words its message as a missing answer instead of a failed
    // connection. For UDP this state needs no packet from the server.
    connected_ = true;
    timeout_.start(ReadTimeoutMs);
    if (server_.protocol == TimeProtocol::Sntp) {
        // The fraction's low bits are random, so that only the answer to this request matches.
        transmit_ = ntpTimestamp(clock_.now().toMSecsSinceEpoch()) ^
                    (QRandomGenerator::global()->generate() & 0xffffu);
        trip_.start();
        socket_->write(sntpRequest(transmit_));
    }
    // A Time Protocol server answers the connection itself: the round trip runs from the
    // connection request.
}

void TimeClient::readyRead() {
    if (server_.protocol == TimeProtocol::Sntp) {
        auto* udp = static_cast<QUdpSocket*>(socket_.data());
        // A datagram that does not match the request leaves the query and its timeout running; the
        // other outcomes return straight after abort() has cleared socket_.
        while (socket_ && udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = udp->receiveDatagram();
            const SntpReply reply = readSntpReply(datagram.data(), transmit_, trip_.elapsed());
            switch (reply.fault) {
            case SntpFault::None:
                succeed({false, reply.utcMs});
                return;
            case SntpFault::NotAnAnswer:
                continue; // not ours: wait for the answer
            case SntpFault::Short:
                fail(QStringLiteral("时间服务器“%1”的回答不完整。").arg(text_));
                return;
            case SntpFault::BadVersion:
                fail(QStringLiteral("时间服务器“%1”的回答无法识别。").arg(text_));
                return;
            case SntpFault::Refused:
                fail(QStringLiteral("时间服务器“%1”拒绝提供时间。").arg(text_));
                return;
            case SntpFault::Unsynchronised:
            case SntpFault::NoTime:
                fail(QStringLiteral("时间服务器“%1”自己的时钟尚未校准，没有给出时间。").arg(text_));
                return;
            }
        }
        return;
    }
    // TCP may split the four bytes of the count over several signals, so they are collected until
    // complete. Bytes after the fourth are ignored.
    answer_ += socket_->readAll();
    if (answer_.size() >= 4)
        succeed(rfc868Time(qFromBigEndian<quint32>(answer_.constData()), trip_.elapsed()));
}

void TimeClient::socketError() {
    if (!running_ || !socket_)
        return;
    const auto error = socket_->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // What came before the close counts; the disconnection reports a short answer.
        if (server_.protocol == TimeProtocol::Rfc868) {
            answer_ += socket_->readAll();
            // Four bytes that arrived together with the close still make a valid answer, so they
            // are read before the close is treated as a failure.
            if (answer_.size() >= 4) {
                succeed(rfc868Time(qFromBigEndian<quint32>(answer_.constData()), trip_.elapsed()));
                return;
            }
        }
        fail(QStringLiteral("时间服务器“%1”的回答不完整。").arg(text_));
        return;
    }
    fail(errorText(error));
}

// The parameter is an int because the header only forward-declares QAbstractSocket and so cannot
// name its error enum.
QString TimeClient::errorText(int socketError) const {
    switch (socketError) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到时间服务器“%1”。").arg(text_);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("时间服务器“%1”拒绝了连接。").arg(text_);
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("连接时间服务器“%1”超时。").arg(text_);
    default:
        return QStringLiteral("与时间服务器“%1”通信失败：%2")
            .arg(text_, socketErrorText(QAbstractSocket::SocketError(socketError)));
    }
}

void TimeClient::timedOut() {
    if (!running_)
        return;
    // The limits are turned into seconds for the text: 2500 ms reads "2.5" and 5000 ms reads "5".
    if (connected_)
        fail(QStringLiteral("时间服务器“%1”在 %2 秒内没有回答。")
                 .arg(text_, QLocale::c().toString(ReadTimeoutMs / 1000.0)));
    else
        fail(QStringLiteral("连接时间服务器“%1”超时（%2 秒）。")
                 .arg(text_)
                 .arg(ConnectTimeoutMs / 1000));
}

void TimeClient::fail(const QString& error) {
    abort();
    TimeQueryResult result;
    result.error = error;
    emit finished(result);
}

void TimeClient::succeed(const NetworkTime& time) {
    abort();
    TimeQueryResult result;
    result.ok = true;
    result.time = time;
    // A receiver that handles the result later can add the time elapsed here to result.time.
    result.answer.start();
    emit finished(result);
}

} // namespace velmora
