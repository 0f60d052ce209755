// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/services/TimeProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QAbstractSocket;

namespace velmora {

class Clock;

// The outcome of one query.
struct TimeQueryResult {
    bool ok = false;
    NetworkTime time;     // when ok
    QElapsedTimer answer; // started when the answer arrived (monotonic), when ok
    QString error;        // what went wrong, for the user, when not ok
};

// Asks a time server for the time without ever waiting on the network: query() returns at once
// and finished() follows, always from the event loop, with the time or the reason there is
// none. A server text is read by parseTimeServer(): the Time Protocol over TCP, or SNTP over
// UDP for "ntp:HOST".
class TimeClient : public QObject {
    Q_OBJECT

public:
    // Host lookup and connection together.
    static constexpr int ConnectTimeoutMs = 5000;
    // From the connection (or the SNTP request) to the whole answer.
    static constexpr int ReadTimeoutMs = 2500;

    explicit TimeClient(const Clock& clock, QObject* parent = nullptr);
    ~TimeClient() override;

    // Starts a query; one under way is abandoned without a report.
    void query(const QString& server);
    // Abandons the query under way, if any, without a report.
    void abort();
    bool busy() const { return running_; }

signals:
    void finished(const TimeQueryResult& result);

private:
    void connected();
    void readyRead();
    void socketError();
    void timedOut();
    void fail(const QString& error);
    void succeed(const NetworkTime& time);
    QString errorText(int socketError) const;

    const Clock& clock_;
    QString text_; // the server as typed
    TimeServer server_;
    QPointer<QAbstractSocket> socket_;
    QTimer timeout_;
    QElapsedTimer trip_; // from the request to the answer
    QByteArray answer_;
    quint64 transmit_ = 0; // the SNTP request's transmit timestamp
    bool connected_ = false;
    bool running_ = false;
    quint64 generation_ = 0; // abandons reports of earlier queries
};

} // namespace velmora
