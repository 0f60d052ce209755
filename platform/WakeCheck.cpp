// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/WakeCheck.h"

#include "platform/FileIo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>
#include <QXmlStreamReader>

namespace velmora {
namespace {

// Finds out which parts of the wake-up chain are missing and puts them into words for the user.
// The checks look at files and ask the system bus, blocking while they wait, so checkWake() runs
// them on a pool thread and posts the finished text back to the application's thread. The places
// to look are handed down through each check, so the checks share no changing state. An empty text
// means that no obstacle was found.
const QString PolicyFile = QStringLiteral("com.velmora.wakealarm.policy");
const QString ActionId = QStringLiteral("com.velmora.wakealarm");
const QString ExecPathKey = QStringLiteral("org.freedesktop.policykit.exec.path");
const QString Logind = QStringLiteral("org.freedesktop.login1");
constexpr qint64 MaxPolicyBytes = 64 * 1024; // ours is under 2 kB
constexpr int BusTimeoutMs = 1000;

// Resolves symbolic links, so that two paths to the same file compare equal. canonicalFilePath()
// is empty for a file that does not exist; without the fallback, two different missing files would
// both give an empty text and look the same.
QString canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

// Whether polkit's action for the helper names this very helper: the action is written at
// install time with the installed helper's path, so a copy elsewhere (a portable folder, a
// build) is not covered by it.
bool policyCoversHelper(const WakeCheckPlaces& places) {
    const FileRead read = readRegularFile(places.policyFolder + u'/' + PolicyFile, MaxPolicyBytes);
    if (!read.bytes)
        return false;
    const QString helper = canonical(places.helper);
    QXmlStreamReader xml(*read.bytes);
    // Set between the start and end of the action with our id, so a path annotation in another
    // action of the same file does not count.
    bool inAction = false;
    // atEnd() is also true after a parse error, so a broken file ends the loop and counts as not
    // covering the helper, unless the match came before the error.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"action") {
                inAction = xml.attributes().value(QLatin1String("id")) == ActionId;
            } else if (inAction && xml.name() == u"annotate" &&
                       xml.attributes().value(QLatin1String("key")) == ExecPathKey) {
                // This moves the reader on to the end of the annotate element, and the loop
                // continues from there.
                const QString path = xml.readElementText().trimmed();
                if (!path.isEmpty() && canonical(path) == helper)
                    return true;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"action") {
            inAction = false;
        }
    }
    return false;
}

// Two questions to the bus: does the name have an owner now, and if not, could the bus start it. A
// failed or oddly typed answer counts as a no, and each question waits at most BusTimeoutMs.
bool hasName(QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected())
        return false;
    const auto ask = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        return bus.call(call, QDBus::Block, BusTimeoutMs);
    };
    const QDBusMessage owner = ask(QStringLiteral("NameHasOwner"), {name});
    // The signature is checked before the value is read, so an error reply, whose argument is a
    // text, is not taken for a boolean.
    if (owner.type() == QDBusMessage::ReplyMessage && owner.signature() == u"b" &&
        owner.arguments().value(0).toBool())
        return true;
    // Not running yet, but started by the bus when first asked (as systemd does for logind).
    const QDBusMessage activatable = ask(QStringLiteral("ListActivatableNames"), {});
    return activatable.type() == QDBusMessage::ReplyMessage && activatable.signature() == u"as" &&
           activatable.arguments().value(0).toStringList().contains(name);
}

bool logindThere(const WakeCheckPlaces& places) {
    if (places.systemBus.isEmpty()) {
        QDBusConnection bus = QDBusConnection::systemBus();
        return hasName(bus, Logind);
    }
    // Connection names are shared by the whole process; a fixed one would let two checks running
    // at once use, and close, the same connection.
    const QString name = QStringLiteral("velmora-wakecheck-") + QUuid::createUuid().toString();
    bool there = false;
    {
        // The inner block drops this handle before disconnectFromBus(), since the connection stays
        // open as long as a QDBusConnection still refers to it.
        QDBusConnection bus = QDBusConnection::connectToBus(places.systemBus, name);
        there = hasName(bus, Logind);
    }
    QDBusConnection::disconnectFromBus(name);
    return there;
}

} // namespace

std::vector<WakeObstacle> wakeObstacles(const WakeCheckPlaces& places) {
    std::vector<WakeObstacle> found;
    if (!QFileInfo::exists(places.wakeAlarm))
        found.push_back(WakeObstacle::NoWakeClock);
    if (!logindThere(places))
        found.push_back(WakeObstacle::NoLogind);
    // findExecutable() searches PATH when the list is empty. Empty parts are skipped, so
    // "/usr/bin::/bin" gives two folders.
    const QStringList folders = places.searchPath.isEmpty()
                                    ? QStringList()
                                    : places.searchPath.split(u':', Qt::SkipEmptyParts);
    if (QStandardPaths::findExecutable(QStringLiteral("pkexec"), folders).isEmpty())
        found.push_back(WakeObstacle::NoPkexec);
    // The policy is looked at only for a helper that is there, so NoHelper and NoPolicy exclude
    // each other and at most four obstacles are reported together.
    const QFileInfo helper(places.helper);
    if (!helper.isFile() || !helper.isExecutable())
        found.push_back(WakeObstacle::NoHelper);
    else if (!policyCoversHelper(places))
        found.push_back(WakeObstacle::NoPolicy);
    return found;
}

QString wakeObstacleText(WakeObstacle obstacle, const WakeCheckPlaces& places) {
    switch (obstacle) {
    case WakeObstacle::NoWakeClock:
        return QStringLiteral("硬件时钟不支持定时唤醒（没有 %1）").arg(places.wakeAlarm);
    case WakeObstacle::NoLogind:
        return QStringLiteral("系统没有运行 systemd-logind，监控程序无法在睡眠前设置唤醒时间");
    case WakeObstacle::NoPkexec:
        return QStringLiteral("找不到 pkexec（请安装 pkexec 软件包）");
    case WakeObstacle::NoHelper:
        return QStringLiteral("唤醒助手 %1 没有安装").arg(places.helper);
    case WakeObstacle::NoPolicy:
        return QStringLiteral("这份程序没有唤醒所需的 polkit 授权（只有安装到系统中的程序才能"
                              "唤醒电脑）");
    }
    // Reached only with a value outside the enumeration. With no default label, a compiler that
    // checks enum switches can point out a case left out.
    return {};
}

QString wakeObstaclesText(const std::vector<WakeObstacle>& obstacles,
                          const WakeCheckPlaces& places) {
    QStringList texts;
    for (const WakeObstacle obstacle : obstacles)
        texts << wakeObstacleText(obstacle, places);
    return texts.join(QStringLiteral("；"));
}

// The guard is tested in the posted call and not on the worker: a `context` living on the main
// thread cannot be deleted there between the test and `done`. The task keeps its own copies of
// `places` and `done`, because the caller's may be gone when it runs.
void checkWake(QObject* context, WakeCheckPlaces places, std::function<void(const QString&)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start(
        [guard, places = std::move(places), done = std::move(done)] {
            const QString text = wakeObstaclesText(wakeObstacles(places), places);
            // Posted to the application and not to `context`, which may be deleted while the
            // worker runs. Without an application object there is nowhere to deliver, and the
            // result is dropped.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [guard, text, done] {
                        if (guard && done)
                            done(text);
                    },
                    Qt::QueuedConnection);
        });
}

} // namespace velmora
