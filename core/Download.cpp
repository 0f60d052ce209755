// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Download.h"

#include "core/IniFile.h"
#include "platform/Clock.h"
#include "platform/SystemErrorText.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace velmora {

// Fetches a URL into a file under limits on size, time and speed, and turns Qt's network errors
// into Chinese text. FileDownload::start() checks the address, opens a QSaveFile and gets a
// guarded reply from getDownload(); arriving data then passes through DownloadWatch before it is
// written. DownloadWatch does no timing of its own: it is told the time and answers with a reason
// to stop, or an empty string to go on. Once a reply is running, success, error and limit all end
// in done(), which commits or drops the file and emits finished(). Everything runs on the event
// loop of the object's thread.
QString networkErrorText(QNetworkReply::NetworkError error) {
    using E = QNetworkReply;
    // There is no default label, so a compiler that warns about switches can point out an error
    // code added to the enum; the codes without a text of their own break out to the numbered
    // message.
    switch (error) {
    case E::NoError:
        return QStringLiteral("没有错误");
    case E::ConnectionRefusedError:
        return QStringLiteral("服务器拒绝了连接");
    case E::RemoteHostClosedError:
        return QStringLiteral("服务器提前关闭了连接");
    case E::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case E::TimeoutError:
        return QStringLiteral("连接服务器超时");
    case E::OperationCanceledError:
        return QStringLiteral("下载被中止");
    case E::SslHandshakeFailedError:
        return QStringLiteral("无法建立安全连接（证书或加密协商失败）");
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return QStringLiteral("网络暂时不可用");
    case E::BackgroundRequestNotAllowedError:
        return QStringLiteral("系统不允许在后台联网");
    case E::TooManyRedirectsError:
        return QStringLiteral("重定向次数太多");
    case E::InsecureRedirectError:
        return QStringLiteral("服务器把下载重定向到了不安全的地址");
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
    case E::UnknownProxyError:
        return QStringLiteral("无法通过代理服务器连接");
    case E::ContentAccessDenied:
        return QStringLiteral("服务器拒绝访问这个文件");
    case E::ContentOperationNotPermittedError:
        return QStringLiteral("服务器不允许这个操作");
    case E::ContentNotFoundError:
        return QStringLiteral("服务器上没有这个文件");
    case E::AuthenticationRequiredError:
        return QStringLiteral("服务器要求登录");
    case E::ContentReSendError:
        return QStringLiteral("请求无法重新发送");
    case E::ContentConflictError:
        return QStringLiteral("服务器上的文件有冲突");
    case E::ContentGoneError:
        return QStringLiteral("服务器上的文件已被删除");
    case E::InternalServerError:
    case E::UnknownServerError:
        return QStringLiteral("服务器内部出错");
    case E::OperationNotImplementedError:
        return QStringLiteral("服务器不支持这个请求");
    case E::ServiceUnavailableError:
        return QStringLiteral("服务器暂时不可用");
    case E::ProtocolUnknownError:
        return QStringLiteral("不支持这种网址");
    case E::ProtocolInvalidOperationError:
        return QStringLiteral("这种网址不支持这个操作");
    case E::UnknownNetworkError:
    case E::UnknownContentError:
    case E::ProtocolFailure:
        break;
    }
    return QStringLiteral("网络错误（错误码 %1）").arg(int(error));
}

QString socketErrorText(QAbstractSocket::SocketError error) {
    using E = QAbstractSocket;
    switch (error) {
    case E::ConnectionRefusedError:
        return QStringLiteral("对方拒绝了连接");
    case E::RemoteHostClosedError:
        return QStringLiteral("对方关闭了连接");
    case E::HostNotFoundError:
        return QStringLiteral("找不到这个地址");
    case E::SocketAccessError:
        return QStringLiteral("没有权限");
    case E::SocketResourceError:
        return QStringLiteral("系统资源不足");
    case E::SocketTimeoutError:
        return QStringLiteral("操作超时");
    case E::DatagramTooLargeError:
        return QStringLiteral("数据报太大");
    case E::NetworkError:
        return QStringLiteral("网络出错（网线断开或网络不可达）");
    case E::AddressInUseError:
        return QStringLiteral("地址已被占用");
    case E::SocketAddressNotAvailableError:
        return QStringLiteral("这台计算机没有这个地址");
    case E::UnsupportedSocketOperationError:
        return QStringLiteral("系统不支持这个操作");
    case E::TemporaryError:
        return QStringLiteral("暂时出错，请稍后再试");
    case E::SslHandshakeFailedError:
        return QStringLiteral("无法建立安全连接");
    case E::ProxyAuthenticationRequiredError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyConnectionTimeoutError:
    case E::ProxyNotFoundError:
    case E::ProxyProtocolError:
        return QStringLiteral("无法通过代理服务器连接");
    default:
        break;
    }
    return QStringLiteral("网络错误（错误码 %1）").arg(int(error));
}

bool transportAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QHostAddress host(url.host());
    return host == QHostAddress(QHostAddress::LocalHost) ||
           host == QHostAddress(QHostAddress::LocalHostIPv6);
}

void trustOpenSslCertificateFile() {
    static const bool done = [] {
        const QByteArray file = qgetenv("SSL_CERT_FILE");
        if (file.isEmpty())
            return true;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // The certificates are added to those the default configuration already has. If none can
        // be loaded, the default stays as it was. This runs once per process, before the first
        // request is built.
        if (config.addCaCertificates(QString::fromLocal8Bit(file)))
            QSslConfiguration::setDefaultConfiguration(config);
        return true;
    }();
    Q_UNUSED(done);
}

QNetworkRequest downloadRequest(const QUrl& url) {
    trustOpenSslCertificateFile();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setRawHeader("Accept", "text/html, */*");
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, so a request
    // made here needs guardRedirects() on its reply, or a redirect would wait for an answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(StallTimeoutMs);
    return request;
}

void guardRedirects(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        // A relative target is resolved against the current address first, because
        // transportAllowed() needs a scheme and a host. A refused target aborts the reply, which
        // then finishes with an error.
        if (transportAllowed(reply->url().resolved(target)))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
}

QNetworkReply* getDownload(QNetworkAccessManager& network, const QUrl& url) {
    QNetworkReply* reply = network.get(downloadRequest(url));
    // With a bounded buffer the reply stops taking data from the network until someone reads, so a
    // fast server cannot fill memory ahead of the size check. The caller must read the reply and
    // delete it.
    reply->setReadBufferSize(ReadAheadBytes);
    guardRedirects(reply);
    return reply;
}

// Caps the three time limits at `ms` and leaves the byte and speed limits alone. A limit already
// shorter is kept: with `ms` 5000, a stall limit of 30000 becomes 5000 and one of 2000 stays.
DownloadLimits DownloadLimits::shortenedTo(qint64 ms) const {
    DownloadLimits limits = *this;
    limits.stallMs = std::min(stallMs, ms);
    limits.deadlineMs = std::min(deadlineMs, ms);
    limits.rateWindowMs = std::min(rateWindowMs, ms);
    return limits;
}

// The stall clock starts with the download, so a server that never sends a byte is caught after
// stallMs as well.
DownloadWatch::DownloadWatch(const DownloadLimits& limits, qint64 startMs)
    : limits_(limits), startMs_(startMs), lastDataMs_(startMs), windowStartMs_(startMs) {}

// `total` is the sum of bytes so far, not the size of the last piece. Exactly maxBytes is still
// allowed. Only growth counts as data, so a call with an unchanged total does not reset the stall
// clock.
QString DownloadWatch::received(qint64 total, qint64 nowMs) {
    if (total > limits_.maxBytes)
        return QStringLiteral("收到的数据超过 %1 字节，已停止下载").arg(limits_.maxBytes);
    if (total > total_)
        lastDataMs_ = nowMs;
    total_ = total;
    return check(nowMs);
}

QString DownloadWatch::announced(qint64 size) const {
    if (size > limits_.maxBytes)
        return QStringLiteral("服务器宣布的大小 %1 字节超过上限 %2 字节")
            .arg(size)
            .arg(limits_.maxBytes);
    return {};
}

// Tests the deadline, then the stall, then the speed, and returns the first reason found. It also
// moves the speed window on, so it is not a pure query.
QString DownloadWatch::check(qint64 nowMs) {
    if (nowMs - startMs_ >= limits_.deadlineMs)
        return QStringLiteral("下载用时超过 %1 秒，仍未完成").arg(limits_.deadlineMs / 1000.0);
    if (nowMs - lastDataMs_ >= limits_.stallMs)
        return QStringLiteral("%1 秒内没有收到数据").arg(limits_.stallMs / 1000.0);
    const qint64 window = nowMs - windowStartMs_;
    if (window >= limits_.rateWindowMs) {
        const qint64 bytes = total_ - windowStartTotal_;
        // Cross-multiplying avoids the loss of an integer division. With a minimum of 1000 bytes
        // per second and a window of 10000 ms, 9999 bytes are too slow and 10000 pass. The real
        // window length is used, since a check may come later than rateWindowMs.
        if (bytes * 1000 < limits_.minBytesPerSecond * window)
            return QStringLiteral("下载太慢：%1 秒内只收到 %2 字节")
                .arg(window / 1000.0)
                .arg(bytes);
        // Each window is judged by its own bytes, so a fast start cannot make up for a later
        // crawl.
        windowStartMs_ = nowMs;
        windowStartTotal_ = total_;
    }
    return {};
}

FileDownload::FileDownload(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), network_(network), watchTimer_(new QTimer(this)) {
    // A silent server triggers no readyRead, so stalls and the deadline are found by this poll, up
    // to about a quarter of a second late.
    watchTimer_->setInterval(250);
    connect(watchTimer_, &QTimer::timeout, this, [this] {
        const QString reason = watch_.check(SystemClock::instance().monotonicMs());
        if (!reason.isEmpty())
            stop(reason);
    });
}

FileDownload::~FileDownload() {
    if (reply_) {
        // abort() emits finished() at once, so the object disconnects first; otherwise the handler
        // would run done() during destruction. An uncommitted QSaveFile discards its data when
        // destroyed, so the target file is left as it was.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void FileDownload::start(const QUrl& url, const QString& path, const DownloadLimits& limits) {
    // A call during a running download is ignored and gets no finished() of its own.
    if (reply_)
        return;
    if (!transportAllowed(url)) {
        // Emitted from the event loop, so finished() never arrives before start() has returned;
        // with `this` as context it is dropped if the object is gone by then.
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    // QSaveFile writes to a temporary file, so an existing file at `path` keeps its content until
    // commit().
    file_ = std::make_unique<QSaveFile>(path);
    if (!file_->open(QIODevice::WriteOnly)) {
        file_.reset();
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    watch_ = DownloadWatch(limits, SystemClock::instance().monotonicMs());
    received_ = 0;
    reply_ = getDownload(network_, url);
    // Only what the limits allow is kept; the rest is never written.
    auto take = [this] {
        const QByteArray data = reply_->readAll();
        received_ += data.size();
        const QString reason = watch_.received(received_, SystemClock::instance().monotonicMs());
        // stop() has cleared reply_ and file_ by the time it returns, so nothing may touch them
        // after this point.
        if (!reason.isEmpty()) {
            stop(reason);
            return false;
        }
        if (file_ && file_->write(data) < 0) {
            // The system's reason in the user's words (Qt's own text is the C library's).
            stop(QStringLiteral("无法写入 %1：%2").arg(file_->fileName(), lastSystemErrorText()));
            return false;
        }
        return true;
    };
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        // Lets an oversized file be refused before its body is read. A reply without a length is
        // held to the limit by take() alone.
        if (length.isValid()) {
            const QString reason = watch_.announced(length.toLongLong());
            if (!reason.isEmpty())
                stop(reason);
        }
    });
    connect(reply_, &QNetworkReply::readyRead, this, take);
    connect(reply_, &QNetworkReply::finished, this, [this, take] {
        if (reply_->error() != QNetworkReply::NoError)
            done(false);
        else if (take()) // on failure, take() has ended it
            done(true);
    });
    watchTimer_->start();
}

void FileDownload::stop(const QString& reason) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(reply_ ? reply_->url().toString() : QString()),
                 qPrintable(reason));
    if (reply_) {
        // Without the disconnect, abort() would enter the finished handler and run done() there,
        // and finished() would be emitted twice.
        reply_->disconnect(this);
        reply_->abort();
    }
    done(false);
}

void FileDownload::done(bool ok) {
    watchTimer_->stop();
    if (reply_) {
        // done() can run inside one of the reply's own signals, so the reply is deleted later
        // rather than at once.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    if (file_) {
        // A failed commit turns a complete transfer into a failure, so finished(true) means that
        // the file is in place.
        if (ok)
            ok = file_->commit(); // the rename that puts the new file in place
        else
            file_->cancelWriting();
        file_.reset();
    }
    // Comes last, with reply_ and file_ already cleared, so a slot may call start() again straight
    // away.
    emit finished(ok);
}

} // namespace velmora
