// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFileInfo>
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
                        const QStringList& actions = {}, int timeoutMs = -1) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/TikoraJk.png");
    const QString icon = QFileInfo(beside).isFile() ? QUrl::fromLocalFile(beside).toString()
                                                    : QStringLiteral("com.velmora.TikoraJk");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.velmora.TikoraJk"));
    call << appName << uint(0) << icon << summary << body << actions << hints << timeoutMs;
    return call;
}

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// Waits for the user's choice on one notification: the service says which notification by the
// id it answered Notify with, and sends its signals to every client, so the id is checked.
class NotificationChoice : public QObject {
    Q_OBJECT

public:
    NotificationChoice(QObject* context, std::function<void(const QString&)> picked)
        : QObject(context), picked_(std::move(picked)) {}

    void shown(uint id) {
        id_ = id;
        if (!early_.isEmpty())
            actionInvoked(id, early_);
    }

public slots:
    void actionInvoked(uint id, const QString& key) {
        if (id_ == 0) {
            early_ = key; // before Notify's answer: kept until the id is known
            return;
        }
        if (id != id_ || done_)
            return;
        done_ = true;
        const auto picked = picked_;
        deleteLater();
        if (picked)
            picked(key);
    }
    void closed(uint id, uint /*reason*/) {
        if (id_ != 0 && id == id_)
            deleteLater();
    }

private:
    std::function<void(const QString&)> picked_;
    uint id_ = 0;
    QString early_;
    bool done_ = false;
};

bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body,
                             const QList<NotificationAction>& actions, QObject* context,
                             std::function<void(const QString& key)> picked, int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QStringList pairs;
    for (const NotificationAction& action : actions)
        pairs << action.key << action.label;
    auto* choice = new NotificationChoice(context, std::move(picked));
    // Listening before asking: the answer may come at once.
    bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), choice,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Service, QStringLiteral("NotificationClosed"), choice,
                SLOT(closed(uint, uint)));
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(notifyCall(appName, summary, body, pairs, timeoutMs)), choice);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, choice, [choice, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"u") {
            choice->deleteLater(); // nobody shows notifications
            return;
        }
        choice->shown(reply.arguments().value(0).toUInt());
    });
    return true;
}

bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body,
                             int expireMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = notifyCall(appName, summary, body, {}, expireMs);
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
    // A service that offers no choices gets the text alone.
    const QDBusMessage capabilities = bus.call(
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("GetCapabilities")),
        QDBus::Block, AnswerMs);
    const bool offersChoices =
        capabilities.type() == QDBusMessage::ReplyMessage && capabilities.signature() == u"as" &&
        capabilities.arguments().value(0).toStringList().contains(QStringLiteral("actions"));
    if (!offersChoices)
        return showDesktopNotificationBeforeExit(appName, summary, body, AnswerMs);
    QObject context;
    bool chosen = false;
    QEventLoop loop;
    showDesktopNotification(appName, summary, body,
                            // A click on the notification itself means the same.
                            {NotificationAction{QStringLiteral("default"), actionLabel},
                             NotificationAction{QStringLiteral("open"), actionLabel}},
                            &context, [&](const QString& key) {
                                chosen = key == u"open" || key == u"default";
                                loop.quit();
                            });
    // The wait for the choice ends with it: the user's choice, the notification's end, or no
    // answer to Notify at all.
    for (QObject* choice : context.children())
        QObject::connect(choice, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (chosen && picked)
        picked();
    return true;
}

} // namespace velmora

#include "DesktopNotification.moc"
