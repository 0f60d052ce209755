#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QSaveFile;

namespace velmora {

// Whether a download may come from this address: https from anywhere, plain http only from this
// machine (127.0.0.1, ::1; not a name such as localhost, which the resolver decides), where nobody
// between can change what arrives. The address of a configured server follows the same rule
// (serverAddress()).
bool transportAllowed(const QUrl& url);

// Trusts, besides the system's certificate authorities, those of the file that SSL_CERT_FILE
// names, as OpenSSL's own programs do (a private authority of a self-hosted update server).
void trustOpenSslCertificateFile();

// A request as both programs make it: their user agent and accepted types, redirects followed
// only where transportAllowed() agrees (see guardRedirects()), and a time-out for a server that
// stops sending.
QNetworkRequest downloadRequest(const QUrl& url);
// How long a download may go without receiving anything before it fails.
inline constexpr int StallTimeoutMs = 15000;
// Lets the reply follow a redirect only to an address that transportAllowed() accepts; any
// other redirect ends it with an error.
void guardRedirects(QNetworkReply* reply);

// One download to a file, without blocking: the data goes to a temporary file beside the target,
// which replaces the target only when everything has arrived. A failed download leaves an
// existing file as it was.
class FileDownload : public QObject {
    Q_OBJECT

public:
    FileDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~FileDownload() override;

    // Starts fetching `url` into `path`; finished() follows, also at once for an address that
    // may not be used.
    void start(const QUrl& url, const QString& path);
    bool running() const { return !reply_.isNull(); }

signals:
    void finished(bool ok);

private:
    void done(bool ok);

    QNetworkAccessManager& network_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QSaveFile> file_;
};

} // namespace velmora
