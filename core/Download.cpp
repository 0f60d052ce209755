#include "core/Download.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTimer>

namespace velmora {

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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(StallTimeoutMs);
    return request;
}

void guardRedirects(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (transportAllowed(reply->url().resolved(target)))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
}

FileDownload::FileDownload(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), network_(network) {}

FileDownload::~FileDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void FileDownload::start(const QUrl& url, const QString& path) {
    if (reply_)
        return;
    if (!transportAllowed(url)) {
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    file_ = std::make_unique<QSaveFile>(path);
    if (!file_->open(QIODevice::WriteOnly)) {
        file_.reset();
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    reply_ = network_.get(downloadRequest(url));
    guardRedirects(reply_);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        if (file_ && file_->write(reply_->readAll()) < 0)
            reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        const bool ok = reply_->error() == QNetworkReply::NoError;
        if (ok && file_)
            file_->write(reply_->readAll());
        done(ok);
    });
}

void FileDownload::done(bool ok) {
    if (reply_) {
        reply_->deleteLater();
        reply_ = nullptr;
    }
    if (file_) {
        if (ok)
            ok = file_->commit(); // the rename that puts the new file in place
        else
            file_->cancelWriting();
        file_.reset();
    }
    emit finished(ok);
}

} // namespace velmora
