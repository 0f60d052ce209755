#include "platform/DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace velmora {
namespace {

// Every notification of ours carries the same application name (given by the callers), the
// program's icon (beside the program in a folder of its own, else from the icon theme, where the
// package puts it) and the desktop entry it belongs to, so the desktop groups and shows them as
// one program's.
QDBusMessage notifyCall(const QString& appName, const QString& summary, const QString& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/TikoraJk.png");
    const QString icon = QFileInfo(beside).isFile() ? QUrl::fromLocalFile(beside).toString()
                                                    : QStringLiteral("com.velmora.TikoraJk");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.velmora.TikoraJk"));
    call << appName << uint(0) << icon << summary << body << QStringList() << hints << int(-1);
    return call;
}

} // namespace

bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = notifyCall(appName, summary, body);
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

} // namespace velmora
