// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A notification's choices, over a private session bus with a stand-in notification service that
// answers Notify with an id and sends ActionInvoked and NotificationClosed as the freedesktop
// Desktop Notifications protocol has them (to every client, so the id tells whose notification it
// is). The real daemon's path is FirstStartE2E's, on dunst.

#include "PrivateSystemBus.h"
#include "platform/DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace velmora;

namespace {

// Shows notifications through showDesktopNotification and checks which choices reach the caller's
// callback. One private bus serves the whole suite, its address placed in the environment before
// anything asks for the session bus; each test claims the service name on it anew. A test waits
// until its request has been recorded, then sends the service's signals by hand and watches the
// picked keys. Caller and service share this process, so the waits must run the event loop for
// either to get on.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// Answers every Notify with the next id and keeps what it was asked.
class StandInNotifications : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != u"Notify")
            return false;
        // Recorded before the reply goes out, so a test can see the request while the caller does
        // not yet know its id.
        asked.push_back(message.arguments());
        connection.send(message.createReply(QVariantList{uint(nextId++)}));
        return true;
    }
    uint nextId = 7;
    std::vector<QVariantList> asked;
};

class NotificationActionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bus_ = std::make_unique<test::PrivateBus>();
        // The programs' own session bus is this one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
        // QCoreApplication keeps references to argc and argv, so they are static like the
        // application itself, which has to outlive this function.
        static int argc = 1;
        static char name[] = "NotificationActionTest";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    static void TearDownTestSuite() { bus_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(bus_->running());
        service_ = bus_->connect(QStringLiteral("service"));
        // The object comes before the name, so a call that reaches the name finds something at the
        // path.
        ASSERT_TRUE(service_.registerVirtualObject(Path, &standIn_));
        ASSERT_TRUE(service_.registerService(Service));
    }
    // The object must be off the connection before standIn_ is destroyed with the fixture.
    void TearDown() override {
        service_.unregisterService(Service);
        service_.unregisterObject(Path);
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    }

    // Broadcasts to the whole bus; Service doubles as the interface name. Ids must be passed as
    // uint, since the QVariant's type becomes the D-Bus type.
    void signal(const char* member, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createSignal(Path, Service, QString::fromLatin1(member));
        message.setArguments(arguments);
        ASSERT_TRUE(service_.send(message));
    }
    bool shown(std::size_t count) {
        return QTest::qWaitFor([&] { return standIn_.asked.size() == count; }, 5000);
    }

    static inline std::unique_ptr<test::PrivateBus> bus_;
    // QDBusConnection has no default constructor; this unconnected placeholder stands until SetUp
    // assigns the real one.
    QDBusConnection service_{QStringLiteral("none")};
    StandInNotifications standIn_;
};

TEST_F(NotificationActionTest, OnlyTheChoiceOnThisNotificationCountsAndOnlyOnce) {
    QObject context;
    QStringList picked;
    ASSERT_TRUE(showDesktopNotification(
        QStringLiteral("Velmora电脑闹钟"), QStringLiteral("标题"), QStringLiteral("正文"),
        {{QStringLiteral("default"), QStringLiteral("打开")},
         {QStringLiteral("open-manager"), QStringLiteral("打开任务管理")}},
        &context, [&](const QString& key) { picked << key; }, 0));
    ASSERT_TRUE(shown(1));
    const QVariantList& asked = standIn_.asked[0];
    // The title is at index 3 and the timeout at 7. The choices at 5 are one flat list of key and
    // label in turn, so two choices make four strings.
    ASSERT_EQ(asked.size(), 8);
    EXPECT_EQ(asked[3].toString(), QStringLiteral("标题"));
    EXPECT_EQ(asked[5].toStringList(),
              (QStringList{"default", "打开", "open-manager", "打开任务管理"}));
    EXPECT_EQ(asked[7].toInt(), 0);
    QTest::qWait(100); // the id has arrived

    signal("ActionInvoked", {uint(99), QStringLiteral("default")}); // another program's
    signal("ActionInvoked", {uint(7), QStringLiteral("open-manager")});
    signal("ActionInvoked", {uint(7), QStringLiteral("default")}); // once only
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty(); }, 5000));
    // A second callback would come after the first, and its absence can only be shown by waiting.
    QTest::qWait(200);
    EXPECT_EQ(picked, QStringList{"open-manager"});
}

TEST_F(NotificationActionTest, NothingIsPickedAfterTheNotificationClosedOrItsOwnerWent) {
    QStringList picked;
    QObject closedContext;
    showDesktopNotification(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("B"),
                            {{QStringLiteral("default"), QStringLiteral("打开")}}, &closedContext,
                            [&](const QString& key) { picked << "closed " + key; });
    auto gone = std::make_unique<QObject>();
    showDesktopNotification(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("B"),
                            {{QStringLiteral("default"), QStringLiteral("打开")}}, gone.get(),
                            [&](const QString& key) { picked << "gone " + key; });
    ASSERT_TRUE(shown(2));
    QTest::qWait(100);
    // Two requests move nextId from 7 to 9, so the first notification has id 7 and the second 8.
    const uint closedId = standIn_.nextId - 2;
    const uint goneId = standIn_.nextId - 1;
    signal("NotificationClosed", {closedId, uint(2)});
    // This notification is never closed on the bus; only the loss of its context can silence it.
    gone.reset();
    QTest::qWait(100);
    signal("ActionInvoked", {closedId, QStringLiteral("default")});
    signal("ActionInvoked", {goneId, QStringLiteral("default")});
    QTest::qWait(300);
    EXPECT_TRUE(picked.isEmpty()) << picked.join('|').toStdString();
}

TEST_F(NotificationActionTest, WithoutANotificationServiceNothingHappens) {
    service_.unregisterService(Service);
    QObject context;
    bool picked = false;
    // True although no service is there: the result does not say that anything was displayed.
    EXPECT_TRUE(showDesktopNotification(QStringLiteral("A"), QStringLiteral("S"),
                                        QStringLiteral("B"), {}, &context,
                                        [&](const QString&) { picked = true; }));
    QTest::qWait(300); // the bus's "no such service" comes back
    EXPECT_TRUE(context.children().isEmpty()) << "the wait for a choice is given up";
    EXPECT_FALSE(picked);
}

} // namespace
