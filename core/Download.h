// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QSaveFile;
class QTimer;

namespace velmora {

// Whether a download may come from this address: https from anywhere, plain http only from this
// machine (127.0.0.1, ::1; not a name such as localhost, which the resolver decides), where nobody
// between can change what arrives. The address of a configured server follows the same rule
// (serverAddress()).
bool transportAllowed(const QUrl& url);

// Why a download failed, in the user's words: Qt's own text of it is English, and for a
// refused or broken connection it is the C library's sentence.
QString networkErrorText(QNetworkReply::NetworkError error);

// Why a connection (a time server's) failed, in the user's words.
QString socketErrorText(QAbstractSocket::SocketError error);

// Trusts, besides the system's certificate authorities, those of the file that SSL_CERT_FILE
// names, as OpenSSL's own programs do (a private authority of a self-hosted update server).
void trustOpenSslCertificateFile();

// A request as both programs make it: their user agent and accepted types, redirects followed
// only where transportAllowed() agrees (see guardRedirects()), and a time-out for a server that
// stops sending.
QNetworkRequest downloadRequest(const QUrl& url);
// How long a download may go without receiving anything before it fails.
inline constexpr int StallTimeoutMs = 15000;

// The most a download may bring when nothing announces less.
inline constexpr qint64 DefaultMaxDownloadBytes = 256LL * 1024 * 1024;

// What one download may take: a server that sends too much, drips a byte now and then (never
// long enough silent for the stall time-out) or never ends is cut off.
struct DownloadLimits {
    qint64 maxBytes = DefaultMaxDownloadBytes; // a byte more ends the download at once
    qint64 stallMs = StallTimeoutMs;           // nothing at all received for this long
    qint64 deadlineMs = 30 * 60 * 1000;        // the whole download
    qint64 minBytesPerSecond = 1024;           // on average over each rate window
    qint64 rateWindowMs = 60 * 1000;

    // The same limits with no time-out longer than `ms` (a test's shorter waits); never longer
    // than they were.
    DownloadLimits shortenedTo(qint64 ms) const;
};

// Watches one download against its limits, on a monotonic clock in milliseconds that the caller
// reads: told of the bytes as they arrive and asked now and then, it says why the download
// must stop (empty while it may go on).
class DownloadWatch {
public:
    explicit DownloadWatch(const DownloadLimits& limits = {}, qint64 startMs = 0);

    // `total` bytes have arrived in all by `nowMs`. Called before they are kept, so that
    // nothing beyond the limit is written.
    QString received(qint64 total, qint64 nowMs);
    // The size the server announces for the body (its Content-Length).
    QString announced(qint64 size) const;
    // Whether the download may go on at `nowMs`; asked at least once a second.
    QString check(qint64 nowMs);

    const DownloadLimits& limits() const { return limits_; }

private:
    DownloadLimits limits_;
    qint64 startMs_;
    qint64 lastDataMs_;
    qint64 total_ = 0;
    qint64 windowStartMs_;
    qint64 windowStartTotal_ = 0;
};
// Lets the reply follow a redirect only to an address that transportAllowed() accepts; any
// other redirect ends it with an error.
void guardRedirects(QNetworkReply* reply);

// How far the network layer reads ahead of the program: a body longer than it may be is then
// not read on in the background (into memory) before the program stops it.
inline constexpr qint64 ReadAheadBytes = 256 * 1024;
// A GET for a download: downloadRequest(url), read ahead no further than ReadAheadBytes,
// redirects guarded.
QNetworkReply* getDownload(QNetworkAccessManager& network, const QUrl& url);

// One download to a file, without blocking: the data goes to a temporary file beside the target,
// which replaces the target only when everything has arrived. A failed download leaves an
// existing file as it was.
class FileDownload : public QObject {
    Q_OBJECT

public:
    FileDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~FileDownload() override;

    // Starts fetching `url` into `path` within `limits`; finished() follows, also at once for an
    // address that may not be used.
    void start(const QUrl& url, const QString& path, const DownloadLimits& limits = {});
    bool running() const { return !reply_.isNull(); }

signals:
    void finished(bool ok);

private:
    void done(bool ok);

    void stop(const QString& reason);

    QNetworkAccessManager& network_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QSaveFile> file_;
    DownloadWatch watch_;
    qint64 received_ = 0;
    QTimer* watchTimer_;
};

} // namespace velmora
