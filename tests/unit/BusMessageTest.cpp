// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the desktop portal, logind and the time service send, of the wrong type: each message is
// crafted here and sent over a private bus (the messages go through the real marshalling), and
// our side reads nothing of a type it does not expect. A message of the right type is then still
// understood.

#include "PrivateSystemBus.h"
#include "platform/ShortcutPortal.h"
#include "platform/SleepWatch.h"
#include "platform/SystemErrorText.h"
#include "platform/SystemTime.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;

// Two strings in a structure: the (ss) of a wrong-typed shortcut list.
struct TwoStrings {
    QString first;
    QString second;
};
Q_DECLARE_METATYPE(TwoStrings)

QDBusArgument& operator<<(QDBusArgument& argument, const TwoStrings& pair) {
    argument.beginStructure();
    argument << pair.first << pair.second;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TwoStrings& pair) {
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return argument;
}

// A shortcut as the portal lists it: (sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap options;
};
Q_DECLARE_METATYPE(Shortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

namespace {

const QString PortalService = QString::fromLatin1(ShortcutPortal::Service);
const QString PortalPath = QString::fromLatin1(ShortcutPortal::ObjectPath);
const QString PortalInterface = QString::fromLatin1(ShortcutPortal::Interface);

// A service on the private bus whose answers the test writes: every call goes to `answer`.
class ScriptedService : public QDBusVirtualObject {
public:
    using Answer = std::function<void(const QDBusMessage&, const QDBusConnection&)>;
    explicit ScriptedService(Answer answer) : answer_(std::move(answer)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        answer_(message, connection);
        return true;
    }

private:
    Answer answer_;
};

QVariant variantOf(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

QVariant shortcutList(const QString& id, const QVariant& description) {
    return QVariant::fromValue(
        QList<Shortcut>{{id, QVariantMap{{QStringLiteral("trigger_description"), description}}}});
}

QVariant wrongShortcutList() {
    return QVariant::fromValue(
        QList<TwoStrings>{{QStringLiteral("speak-time"), QStringLiteral("Ctrl+F3")}});
}

// The one private bus of this process, which is also its system bus.
test::PrivateBus* privateBus = nullptr;

class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(privateBus && privateBus->running());
        service_ = privateBus->connect(QStringLiteral("service"));
        client_ = privateBus->connect(QStringLiteral("client"));
        ASSERT_TRUE(service_.isConnected() && client_.isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    // Serves `name` at `path` (and below it) with the answers given.
    void serve(const QString& name, const QString& path, ScriptedService::Answer answer) {
        services_.push_back(std::make_unique<ScriptedService>(std::move(answer)));
        ASSERT_TRUE(service_.registerService(name));
        ASSERT_TRUE(
            service_.registerVirtualObject(path, services_.back().get(), QDBusConnection::SubPath));
    }
    void signal(const QString& path, const QString& interface, const QString& name,
                const QList<QVariant>& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        ASSERT_TRUE(service_.send(message));
    }
    // A round trip through the bus daemon: whatever was sent before has been delivered.
    void settle() {
        QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        service_.call(ping);
        client_.call(ping);
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }

    QDBusConnection service_{QString()};
    QDBusConnection client_{QString()};
    std::vector<std::unique_ptr<ScriptedService>> services_;
};

// ---- the GlobalShortcuts portal ----

// How the stand-in portal answers a session and its shortcuts, right or wrong.
struct PortalAnswers {
    const char* name;
    QList<QVariant> bindResponse; // the Response to BindShortcuts
    QVariant requestReply = {};   // the method's reply; the request handle when empty
    QVariant sessionHandle = {};  // in the Response to CreateSession; a right one when empty
    bool bound = true;            // whether bound() or failed() comes
    QString trigger = {};         // the trigger then read for "speak-time"
};

void PrintTo(const PortalAnswers& answers, std::ostream* out) {
    *out << answers.name;
}

class PortalAnswerTest : public BusTest, public ::testing::WithParamInterface<PortalAnswers> {
protected:
    // The portal's handle for a request of the caller's: its documented form.
    static QString requestHandle(const QDBusMessage& call, const QVariantMap& options) {
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        return PortalPath +
               QStringLiteral("/request/%1/%2")
                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    }

    void servePortal(const PortalAnswers& answers) {
        serve(
            PortalService, PortalPath,
            [this, answers](const QDBusMessage& call, const QDBusConnection& connection) {
                if (call.member() == u"Get") {
                    connection.send(call.createReply(variantOf(uint(1))));
                    return;
                }
                if (call.member() == u"Close") // a session's
                    return;
                const QVariantMap options = qdbus_cast<QVariantMap>(call.arguments().last());
                const QString handle = requestHandle(call, options);
                connection.send(call.createReply(
                    answers.requestReply.isValid() ? answers.requestReply
                                                   : QVariant::fromValue(QDBusObjectPath(handle))));
                QList<QVariant> response;
                if (call.member() == u"CreateSession") {
                    session_ = PortalPath + QStringLiteral("/session/s1");
                    const QVariant session = answers.sessionHandle.isValid()
                                                 ? answers.sessionHandle
                                                 : QVariant::fromValue(QDBusObjectPath(session_));
                    response = {uint(0), QVariantMap{{QStringLiteral("session_handle"), session}}};
                } else if (call.member() == u"BindShortcuts") {
                    response = answers.bindResponse;
                }
                QDBusMessage message = QDBusMessage::createSignal(
                    handle, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"));
                message.setArguments(response);
                connection.send(message);
            });
    }

    QString session_;
};

TEST_P(PortalAnswerTest, AnAnswerOfTheWrongTypeIsRefusedNotRead) {
    const PortalAnswers& answers = GetParam();
    servePortal(answers);
    ShortcutPortal portal(client_);
    QSignalSpy bound(&portal, &ShortcutPortal::bound);
    QSignalSpy failed(&portal, &ShortcutPortal::failed);
    portal.bind(
        {{QStringLiteral("speak-time"), QStringLiteral("报时"), QStringLiteral("CTRL+F3")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.size() + failed.size() > 0; }, 5000));
    settle();
    EXPECT_EQ(bound.size(), answers.bound ? 1 : 0);
    EXPECT_EQ(failed.size(), answers.bound ? 0 : 1);
    if (answers.bound && !bound.isEmpty()) {
        const auto triggers = bound.at(0).at(0).value<PortalTriggers>();
        EXPECT_EQ(triggers.value(QStringLiteral("speak-time")), answers.trigger);
    }
}

const QVariantMap rightShortcuts{
    {QStringLiteral("shortcuts"),
     shortcutList(QStringLiteral("speak-time"), QStringLiteral("Ctrl+F3"))}};

INSTANTIATE_TEST_SUITE_P(
    Portal, PortalAnswerTest,
    ::testing::Values(
        PortalAnswers{"RightTypes", {uint(0), rightShortcuts}, {}, {}, true, "Ctrl+F3"},
        // Shortcuts as a(ss): none are read.
        PortalAnswers{"ShortcutsAsPairs",
                      {uint(0), QVariantMap{{QStringLiteral("shortcuts"), wrongShortcutList()}}}},
        PortalAnswers{"ShortcutsAsAString",
                      {uint(0), QVariantMap{{QStringLiteral("shortcuts"), QStringLiteral("x")}}}},
        // A trigger description that is no text.
        PortalAnswers{"TriggerAsANumber",
                      {uint(0), QVariantMap{{QStringLiteral("shortcuts"),
                                             shortcutList(QStringLiteral("speak-time"), int(7))}}}},
        // The Response itself of another type: the request failed.
        PortalAnswers{"ResponseWithoutResults", {uint(0)}, {}, {}, false},
        PortalAnswers{
            "ResponseResultsAsText", {uint(0), QStringLiteral("shortcuts")}, {}, {}, false},
        PortalAnswers{"ResponseCodeAsText", {QStringLiteral("0"), rightShortcuts}, {}, {}, false},
        // The method's reply not a handle: the documented handle is still watched.
        PortalAnswers{
            "RequestReplyAsANumber", {uint(0), rightShortcuts}, uint(5), {}, true, "Ctrl+F3"},
        // A session handle that is no path.
        PortalAnswers{"SessionHandleAsANumber", {uint(0), rightShortcuts}, {}, uint(5), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Signals of the wrong type after the shortcuts are bound change nothing; the right ones still
// come through.
TEST_F(PortalAnswerTest, WrongTypedSignalsAreIgnoredAndTheRightOnesStillCount) {
    servePortal({"RightTypes", {uint(0), rightShortcuts}});
    ShortcutPortal portal(client_);
    QSignalSpy bound(&portal, &ShortcutPortal::bound);
    QSignalSpy changed(&portal, &ShortcutPortal::changed);
    QSignalSpy activated(&portal, &ShortcutPortal::activated);
    portal.bind(
        {{QStringLiteral("speak-time"), QStringLiteral("报时"), QStringLiteral("CTRL+F3")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.size() == 1; }, 5000));
    const QVariant session = QVariant::fromValue(QDBusObjectPath(session_));
    const QVariant id = QStringLiteral("speak-time");
    const struct {
        const char* member;
        QList<QVariant> arguments;
    } wrong[] = {
        {"ShortcutsChanged", {session, wrongShortcutList()}},
        {"ShortcutsChanged", {session}},
        {"ShortcutsChanged", {session, QStringLiteral("speak-time")}},
        {"ShortcutsChanged", {session_, shortcutList(id.toString(), QStringLiteral("F4"))}},
        {"Activated", {session, uint(5)}},
        {"Activated", {session}},
        {"Activated", {session_, id, qulonglong(1), QVariantMap()}},
        {"Activated", {session, id, QStringLiteral("now"), QVariantMap()}},
    };
    for (const auto& message : wrong)
        signal(PortalPath, PortalInterface, QString::fromLatin1(message.member), message.arguments);
    settle();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(activated.size(), 0);

    signal(PortalPath, PortalInterface, QStringLiteral("ShortcutsChanged"),
           {session, shortcutList(id.toString(), QStringLiteral("F4"))});
    signal(PortalPath, PortalInterface, QStringLiteral("Activated"),
           {session, id, qulonglong(1), QVariantMap()});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return changed.size() == 1 && activated.size() == 1; }, 5000));
    EXPECT_EQ(changed.at(0).at(0).value<PortalTriggers>().value(id.toString()), u"F4");
    EXPECT_EQ(activated.at(0).at(0).toString(), id.toString());
}

// ---- logind ----

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The monitor's SleepWatch on the system bus, which is this test's private bus.
TEST_F(BusTest, LogindSignalsAndAnswersOfTheWrongTypeAreIgnored) {
    QList<QVariant> inhibitReply;
    serve(LogindService, LogindPath,
          [&inhibitReply](const QDBusMessage& call, const QDBusConnection& connection) {
              connection.send(call.createReply(inhibitReply));
          });
    SleepWatch watch(QStringLiteral("test"), QStringLiteral("test"));
    QSignalSpy sleeping(&watch, &SleepWatch::aboutToSleep);
    QSignalSpy resumed(&watch, &SleepWatch::resumed);

    for (const QList<QVariant>& wrong :
         {QList<QVariant>{QStringLiteral("true")}, QList<QVariant>{}, QList<QVariant>{uint(1)}})
        signal(LogindPath, LogindManager, QStringLiteral("PrepareForSleep"), wrong);
    settle();
    EXPECT_EQ(sleeping.size() + resumed.size(), 0);
    signal(LogindPath, LogindManager, QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeping.size() == 1; }, 5000));

    // A lock answered with no descriptor is no lock.
    for (const QList<QVariant>& wrong :
         {QList<QVariant>{QStringLiteral("7")}, QList<QVariant>{uint(7)}, QList<QVariant>{}}) {
        inhibitReply = wrong;
        watch.inhibit();
        settle();
        QTest::qWait(100);
        EXPECT_FALSE(watch.holding()) << wrong.size();
    }
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    inhibitReply = {QVariant::fromValue(QDBusUnixFileDescriptor(fd))};
    ::close(fd);
    watch.inhibit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.holding(); }, 5000));
    watch.release();
}

// ---- the time service ----

TEST_F(BusTest, ATimeServiceAnswerOfTheWrongTypeIsNoSetClock) {
    const QString service = QStringLiteral("org.freedesktop.timedate1");
    QList<QVariant> reply;
    serve(service, QStringLiteral("/org/freedesktop/timedate1"),
          [&reply](const QDBusMessage& call, const QDBusConnection& connection) {
              connection.send(call.createReply(reply));
          });
    // No direct way: nothing here can reach the machine's clock.
    SystemClockSetter setter(client_, SystemClockSetter::DirectSetter());
    const struct {
        QList<QVariant> reply;
        SetClockOutcome outcome;
    } cases[] = {
        {{}, SetClockOutcome::Set},
        {{QStringLiteral("ok")}, SetClockOutcome::Failed},
        {{uint(0), true}, SetClockOutcome::Failed},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.reply.size());
        reply = one.reply;
        QSignalSpy finished(&setter, &SystemClockSetter::finished);
        setter.setTime([] { return qint64(1'800'000'000) * 1'000'000; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 5000));
        EXPECT_EQ(finished.at(0).at(0).value<SetClockResult>().outcome, one.outcome);
    }
}

// The bus daemon's and the services' own texts are English: each error is told in Chinese, with
// its name. The first three come from the real bus daemon, the last two as the time service
// sends them (systemd names an errno by its symbol).
TEST_F(BusTest, BusErrorsAreToldInChineseWithTheirName) {
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    const auto daemonCall = [&](const QString& method, const QList<QVariant>& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus, QStringLiteral("/org/freedesktop/DBus"), bus, method);
        call.setArguments(arguments);
        return call;
    };
    const struct {
        const char* what;
        QDBusMessage call;
        const char16_t* says;
    } daemonCases[] = {
        {"nobody owns the name",
         QDBusMessage::createMethodCall(QStringLiteral("com.velmora.NoSuchService"),
                                        QStringLiteral("/"), QStringLiteral("com.velmora.X"),
                                        QStringLiteral("Y")),
         u"服务不存在或没有运行（org.freedesktop.DBus.Error.ServiceUnknown）"},
        {"arguments of the wrong type", daemonCall(QStringLiteral("GetNameOwner"), {42}),
         u"参数无效（org.freedesktop.DBus.Error.InvalidArgs）"},
        {"no such method", daemonCall(QStringLiteral("Frobnicate"), {}),
         u"服务不提供这个功能（org.freedesktop.DBus.Error.UnknownMethod）"},
    };
    for (const auto& c : daemonCases) {
        SCOPED_TRACE(c.what);
        const QDBusMessage reply = client_.call(c.call, QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        const QDBusError error(reply);
        EXPECT_EQ(busErrorText(error), QString::fromUtf16(c.says));
        EXPECT_FALSE(busErrorText(error).contains(error.message()))
            << error.message().toStdString();
    }

    QString errorName;
    serve(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
          [&errorName](const QDBusMessage& call, const QDBusConnection& connection) {
              connection.send(
                  call.createErrorReply(errorName, QStringLiteral("Failed to set time")));
          });
    SystemClockSetter setter(client_, SystemClockSetter::DirectSetter());
    const struct {
        const char* name;
        const char16_t* detail;
    } serviceCases[] = {
        {"System.Error.EBUSY", u"文件或设备正忙（System.Error.EBUSY）"},
        {"org.freedesktop.DBus.Error.Failed",
         u"服务报告操作失败（org.freedesktop.DBus.Error.Failed）"},
    };
    for (const auto& c : serviceCases) {
        SCOPED_TRACE(c.name);
        errorName = QString::fromLatin1(c.name);
        QSignalSpy finished(&setter, &SystemClockSetter::finished);
        setter.setTime([] { return qint64(1'800'000'000) * 1'000'000; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 5000));
        const auto result = finished.at(0).at(0).value<SetClockResult>();
        EXPECT_EQ(result.outcome, SetClockOutcome::Failed);
        EXPECT_EQ(result.detail, QString::fromUtf16(c.detail));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The system bus of this process is a private one, started before anything asks for it.
    QCoreApplication app(argc, argv);
    test::PrivateBus bus;
    privateBus = &bus;
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    qDBusRegisterMetaType<TwoStrings>();
    qDBusRegisterMetaType<QList<TwoStrings>>();
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
