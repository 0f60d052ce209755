// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace velmora {
namespace {

// Every notification of ours carries the same application name (given by the callers), the
// program's icon (beside the program in a folder of its own, else from the icon theme, where the
// package puts it) and the desktop entry it belongs to, so the desktop groups and shows them as
// one program's.
QDBusMessage notifyCall(const QString& appName, const QString& summary, const QString& body,
                        int expireMs = -1, const QStringList& actions = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/TikoraJk.png");
    const QString icon = QFileInfo(beside).isFile() ? QUrl::fromLocalFile(beside).toString()
                                                    : QStringLiteral("com.velmora.TikoraJk");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.velmora.TikoraJk"));
    call << appName << uint(0) << icon << summary << body << actions << hints << expireMs;
    return call;
}

constexpr char Service[] = "org.freedesktop.Notifications";
constexpr char Path[] = "/org/freedesktop/Notifications";
constexpr char ActionKey[] = "open";

} // namespace

// Hears the service's ActionInvoked and NotificationClosed for one notification, from the one
// connection that showed it.
class NotificationActionWatch : public QObject {
    Q_OBJECT
public:
    NotificationActionWatch(QDBusConnection bus, QString sender, uint id)
        : bus_(std::move(bus)), sender_(std::move(sender)), id_(id) {
        const QString interface = QString::fromLatin1(Service);
        // Subscribed by the sender's unique name: another client's signals of the same name do
        // not match.
        bus_.connect(sender_, QString::fromLatin1(Path), interface, QStringLiteral("ActionInvoked"),
                     this, SLOT(actionInvoked(QDBusMessage)));
        bus_.connect(sender_, QString::fromLatin1(Path), interface,
                     QStringLiteral("NotificationClosed"), this,
                     SLOT(notificationClosed(QDBusMessage)));
    }

    bool picked = false;

signals:
    void done();

private slots:
    void actionInvoked(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        if (!fromOurService(message, QStringLiteral("us")) ||
            args.at(1).toString() != QLatin1String(ActionKey))
            return;
        picked = true;
        emit done();
    }
    void notificationClosed(const QDBusMessage& message) {
        if (fromOurService(message, QStringLiteral("uu")))
            emit done();
    }

private:
    bool fromOurService(const QDBusMessage& message, const QString& signature) const {
        return message.service() == sender_ && message.signature() == signature &&
               message.arguments().at(0).toUInt() == id_;
    }

    QDBusConnection bus_;
    QString sender_;
    uint id_;
};

bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body,
                             int expireMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = notifyCall(appName, summary, body, expireMs);
    // Nobody may answer (no notification daemon): the call is not waited for.
    return bus.send(call);
}

bool showDesktopNotificationBeforeExit(const QString& appName, const QString& summary,
                                       const QString& body, int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = notifyCall(appName, summary, body);
    return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool showDesktopNotificationWithAction(const QString& appName, const QString& summary,
                                       const QString& body, const QString& actionLabel,
                                       const std::function<void()>& picked, int waitMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    constexpr int AnswerMs = 2000;
    // A service that shows no actions gets the plain notification.
    const QDBusMessage capabilities =
        bus.call(QDBusMessage::createMethodCall(
                     QString::fromLatin1(Service), QString::fromLatin1(Path),
                     QString::fromLatin1(Service), QStringLiteral("GetCapabilities")),
                 QDBus::Block, AnswerMs);
    const bool actions =
        capabilities.type() == QDBusMessage::ReplyMessage &&
        capabilities.signature() == QLatin1String("as") &&
        capabilities.arguments().at(0).toStringList().contains(QStringLiteral("actions"));
    if (!actions)
        return showDesktopNotificationBeforeExit(appName, summary, body, AnswerMs);
    const QDBusMessage reply = bus.call(
        notifyCall(appName, summary, body, -1, {QString::fromLatin1(ActionKey), actionLabel}),
        QDBus::Block, AnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u"))
        return false;
    NotificationActionWatch watch(bus, reply.service(), reply.arguments().at(0).toUInt());
    QEventLoop loop;
    QObject::connect(&watch, &NotificationActionWatch::done, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (watch.picked && picked)
        picked();
    return true;
}

} // namespace velmora

#include "DesktopNotification.moc"
