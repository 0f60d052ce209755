// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Time servers of a test's own on 127.0.0.1: a Time Protocol server (TCP) and an SNTP server
// (UDP), each answering a set time or misbehaving as told. They run on the test's event loop.

#include "monitor/services/TimeProtocol.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

namespace velmora::test {

class LocalTimeProtocolServer {
public:
    enum class Mode {
        Answer, // the count, then the connection is closed
        Silent, // accepts and never answers
        Short,  // two bytes of the count, then the connection is closed
    };

    LocalTimeProtocolServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                QByteArray bytes(4, '\0');
                qToBigEndian<quint32>(count_, bytes.data());
                if (mode_ == Mode::Silent) {
                    held_ << socket;
                    continue;
                }
                socket->write(mode_ == Mode::Short ? bytes.left(2) : bytes);
                socket->disconnectFromHost();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // "127.0.0.1:PORT"
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    void setMode(Mode mode) { mode_ = mode; }
    void setCount(quint32 count) { count_ = count; }
    // The count for a moment (whole seconds), wrapping after 2036 as the protocol does.
    void setTime(const QDateTime& moment) {
        count_ = quint32(moment.toSecsSinceEpoch() + SecondsFrom1900To1970);
    }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> held_;
    Mode mode_ = Mode::Answer;
    quint32 count_ = 0;
    int connections_ = 0;
};

class LocalSntpServer {
public:
    enum class Mode {
        Answer,      // the set time as receive and transmit time
        Silent,      // reads the request, answers nothing
        KissOfDeath, // stratum 0
        Stranger,    // first a reply to another request, then the answer
    };

    LocalSntpServer() {
        socket_.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram request = socket_.receiveDatagram();
                ++requests_;
                if (mode_ == Mode::Silent || request.data().size() < SntpPacketSize)
                    continue;
                const quint64 origin = qFromBigEndian<quint64>(request.data().constData() + 40);
                if (mode_ == Mode::Stranger)
                    socket_.writeDatagram(reply(origin + 1, 1, timeMs_ - 3600000),
                                          request.senderAddress(), request.senderPort());
                socket_.writeDatagram(reply(origin, mode_ == Mode::KissOfDeath ? 0 : 1, timeMs_),
                                      request.senderAddress(), request.senderPort());
            }
        });
    }

    // "ntp:127.0.0.1:PORT"
    QString address() const { return QStringLiteral("ntp:127.0.0.1:%1").arg(socket_.localPort()); }
    void setMode(Mode mode) { mode_ = mode; }
    void setTime(const QDateTime& moment) { timeMs_ = moment.toMSecsSinceEpoch(); }
    int requests() const { return requests_; }

    // A server's reply packet.
    static QByteArray reply(quint64 origin, int stratum, qint64 timeMs, int leap = 0,
                            int mode = 4) {
        QByteArray packet(SntpPacketSize, '\0');
        packet[0] = char((leap << 6) | (4 << 3) | mode);
        packet[1] = char(stratum);
        qToBigEndian<quint64>(origin, packet.data() + 24);
        qToBigEndian<quint64>(ntpTimestamp(timeMs), packet.data() + 32);
        qToBigEndian<quint64>(ntpTimestamp(timeMs), packet.data() + 40);
        return packet;
    }

private:
    QUdpSocket socket_;
    Mode mode_ = Mode::Answer;
    qint64 timeMs_ = 0;
    int requests_ = 0;
};

} // namespace velmora::test
