// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The windows as a screen reader meets them: the desktop's own accessibility bus
// (at-spi-bus-launcher, which starts the accessibility bus, and the registry it activates there)
// on the test's session bus, the manager and the monitor with Qt's accessibility bridge on, and
// their whole trees walked over D-Bus the way an assistive program walks them.

#include "Harness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QSet>

namespace velmora::e2e {
namespace {

const QString Launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString RegistryName = QStringLiteral("org.a11y.atspi.Registry");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// AT-SPI's state numbers (AtspiStateType).
constexpr int StateFocusable = 11;
constexpr int StateShowing = 25;

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

struct Node {
    QString service;
    QString path;
};

// One accessible object's answers over the accessibility bus.
class AtSpi {
public:
    explicit AtSpi(const QDBusConnection& bus) : bus_(bus) {}

    QDBusMessage call(const Node& node, const QString& method, const QVariantList& args = {},
                      const QString& interface = {}) const {
        QDBusMessage message = QDBusMessage::createMethodCall(
            node.service, node.path, interface.isEmpty() ? AccessibleInterface : interface, method);
        message.setArguments(args);
        return bus_.call(message, QDBus::Block, 5000);
    }

    QList<Node> children(const Node& node) const {
        QList<Node> out;
        const QDBusMessage reply = call(node, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return out;
        const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            out << Node{service, path.path()};
        }
        list.endArray();
        return out;
    }

    QString name(const Node& node) const {
        const QDBusMessage reply =
            call(node, QStringLiteral("Get"), {AccessibleInterface, QStringLiteral("Name")},
                 QStringLiteral("org.freedesktop.DBus.Properties"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant().toString();
    }

    QString roleName(const Node& node) const {
        const QDBusMessage reply = call(node, QStringLiteral("GetRoleName"));
        return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
    }

    QSet<int> states(const Node& node) const {
        QSet<int> out;
        const QDBusMessage reply = call(node, QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return out;
        QList<uint> words;
        reply.arguments().front().value<QDBusArgument>() >> words;
        for (int word = 0; word < words.size(); ++word)
            for (int bit = 0; bit < 32; ++bit)
                if (words[word] & (1u << bit))
                    out << word * 32 + bit;
        return out;
    }

    // The application the registry lists under this name, if it has registered.
    std::optional<Node> application(const QString& appName) const {
        for (const Node& app : children(Node{RegistryName, RootPath}))
            if (name(app) == appName)
                return app;
        return std::nullopt;
    }

    // Every showing, focusable object under the node without a name, with its role and the
    // names on its way from the window. The rows and cells of lists and tables, and the entries
    // of drop-downs and tab bars, are named by their own texts and are not walked.
    void collectUnnamed(const Node& node, const QString& trail, int depth,
                        QStringList* unnamed) const {
        if (depth > 40)
            return;
        const QSet<int> state = states(node);
        if (depth > 0 && !state.contains(StateShowing))
            return;
        const QString role = roleName(node);
        const QString own = name(node);
        if (state.contains(StateFocusable) && own.trimmed().isEmpty())
            *unnamed << QStringLiteral("%1 [%2] %3").arg(role, trail, node.path);
        static const QSet<QString> ownTexts = {
            QStringLiteral("table"),     QStringLiteral("tree table"),
            QStringLiteral("list"),      QStringLiteral("tree"),
            QStringLiteral("combo box"), QStringLiteral("page tab list"),
            QStringLiteral("list box")};
        if (ownTexts.contains(role))
            return;
        const QString next = own.isEmpty() ? trail : trail + QStringLiteral(" › ") + own;
        for (const Node& child : children(node))
            collectUnnamed(child, next, depth + 1, unnamed);
    }

    // The first showing object under the node with this role (and this name, when given).
    std::optional<Node> find(const Node& node, const QString& role, const QString& wanted = {},
                             int depth = 0) const {
        if (depth > 40 || (depth > 0 && !states(node).contains(StateShowing)))
            return std::nullopt;
        if (roleName(node) == role && (wanted.isEmpty() || name(node) == wanted))
            return node;
        for (const Node& child : children(node))
            if (std::optional<Node> found = find(child, role, wanted, depth + 1))
                return found;
        return std::nullopt;
    }

    // How many showing objects the walk meets: a tree of one window and nothing in it means the
    // bridge gave nothing, which no test should pass.
    int countShowing(const Node& node, int depth = 0) const {
        if (depth > 40 || (depth > 0 && !states(node).contains(StateShowing)))
            return 0;
        int count = 1;
        for (const Node& child : children(node))
            count += countShowing(child, depth + 1);
        return count;
    }

private:
    QDBusConnection bus_;
};

class AccessibilityE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(Launcher).isExecutable())
            GTEST_SKIP() << Launcher.toStdString() << " is missing (at-spi2-core)";
        session_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(testBusAddress(), QStringLiteral("test-session")));
        ASSERT_TRUE(session_->isConnected());

        // The desktop's own launcher on the test's session bus, with a home and runtime folder
        // of its own so that nothing of the machine's settings or sockets is shared.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        launcher_.setProcessEnvironment(env);
        launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher_.setStandardOutputFile(QProcess::nullDevice());
        dieWithParent(launcher_);
        launcher_.start(Launcher,
                        {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
        ASSERT_TRUE(launcher_.waitForStarted(5000));

        QString address;
        ASSERT_TRUE(waitFor(
            [&] {
                const QDBusMessage reply =
                    session_->call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                                  QStringLiteral("/org/a11y/bus"),
                                                                  QStringLiteral("org.a11y.Bus"),
                                                                  QStringLiteral("GetAddress")),
                                   QDBus::Block, 2000);
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    return false;
                address = reply.arguments().front().toString();
                return !address.isEmpty();
            },
            10s))
            << "at-spi-bus-launcher gave no accessibility bus";
        a11y_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("test-a11y")));
        ASSERT_TRUE(a11y_->isConnected()) << address.toStdString();
        atspi_ = std::make_unique<AtSpi>(*a11y_);
        // The registry starts on the accessibility bus at the first call.
        ASSERT_TRUE(waitFor(
            [&] {
                return atspi_->call(Node{RegistryName, RootPath}, QStringLiteral("GetRoleName"))
                           .type() == QDBusMessage::ReplyMessage;
            },
            10s))
            << "at-spi2-registryd did not answer";
    }

    void TearDown() override {
        atspi_.reset();
        if (a11y_)
            QDBusConnection::disconnectFromBus(QStringLiteral("test-a11y"));
        if (session_)
            QDBusConnection::disconnectFromBus(QStringLiteral("test-session"));
        // The launcher ends its accessibility bus and the registry when it ends.
        stopByPid(launcher_, 3s);
    }

    static MonitorOptions accessible(MonitorOptions options = {}) {
        options.extraEnv.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                                QStringLiteral("1"));
        options.extraEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return options;
    }

    // Walks the application's tree once it has a window that shows at least `least` objects,
    // and fails with every unnamed focusable control.
    void expectEveryControlNamed(const QString& appName, const QString& what, int least) {
        SCOPED_TRACE(what.toStdString());
        std::optional<Node> app;
        ASSERT_TRUE(waitFor(
            [&] {
                app = atspi_->application(appName);
                return app && atspi_->countShowing(*app) >= least;
            },
            10s))
            << appName.toStdString() << " shows no accessible tree on the accessibility bus";
        QStringList unnamed;
        atspi_->collectUnnamed(*app, QString(), 0, &unnamed);
        EXPECT_TRUE(unnamed.isEmpty())
            << "focusable controls without a name in " << what.toStdString() << ":\n  "
            << unnamed.join(QStringLiteral("\n  ")).toStdString();
    }

    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QProcess launcher_;
    std::unique_ptr<QDBusConnection> session_;
    std::unique_ptr<QDBusConnection> a11y_;
    std::unique_ptr<AtSpi> atspi_;
};

TEST_F(AccessibilityE2E, EveryFocusableControlOfTheManagerAndTheAlarmWindowHasAName) {
    auto desktop = DesktopHelper::startWindowManager();
    ProgramFolder folder;
    folder.copyFromDist(QStringLiteral("Tikora"));
    folder.writeDateXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
        "<Alarm><GUID>F1</GUID><Title>起床</Title><Date>46371</Date>"
        "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State><Music>1</Music>"
        "<AlarmBetween>-3</AlarmBetween><SpeakTime>0</SpeakTime><Memo>该起床了</Memo></Alarm>\n"
        "</Data>\n"));
    folder.writeConfigIni("[Convention]\nDouDong=0\n");
    MonitorOptions monitorOptions = accessible();
    monitorOptions.fakeStart = "2026-12-15 07:59:57";
    MonitorProcess monitor(folder, monitorOptions);

    // The alarm window, ringing.
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("起床"), true); }, 15s))
        << monitor.output().toStdString();
    expectEveryControlNamed(QStringLiteral("TikoraJk"), QStringLiteral("the alarm window"), 10);

    // The manager's window, then its task dialog.
    MonitorOptions managerOptions = accessible();
    managerOptions.program = folder.filePath(QStringLiteral("Tikora"));
    managerOptions.fakeStart = monitorOptions.fakeStart;
    MonitorProcess manager(folder, managerOptions);
    const QString title = QStringLiteral("Velmora电脑闹钟");
    ASSERT_TRUE(waitFor([&] { return windowTitleExists(title, true); }, 10s))
        << manager.output().toStdString();
    expectEveryControlNamed(QStringLiteral("Tikora"), QStringLiteral("the manager's window"), 20);

    ASSERT_TRUE(
        xdotool({"windowactivate", "--sync", QString::number(findWindows(title, true).front())}));
    ASSERT_TRUE(xdotool({"key", "ctrl+n"}));
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("新建任务"), true); }, 5s))
        << manager.output().toStdString();
    expectEveryControlNamed(QStringLiteral("Tikora"), QStringLiteral("the task dialog"), 40);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([] { return !windowTitleExists(QStringLiteral("新建任务"), true); }, 5s));

    // The settings dialog, each of its four pages in turn, chosen through the page's own
    // action on the accessibility bus as a screen reader's user chooses it.
    ASSERT_TRUE(xdotool({"key", "alt+s"}));
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("设置"), true); }, 5s))
        << manager.output().toStdString();
    std::optional<Node> dialog;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<Node> app = atspi_->application(QStringLiteral("Tikora"));
            dialog = app ? atspi_->find(*app, QStringLiteral("dialog"), QStringLiteral("设置"))
                         : std::nullopt;
            return dialog.has_value();
        },
        5s));
    const std::optional<Node> tabs = atspi_->find(*dialog, QStringLiteral("page tab list"));
    ASSERT_TRUE(tabs);
    QList<Node> pages; // beside them, the tab bar's scroll buttons
    for (const Node& child : atspi_->children(*tabs))
        if (atspi_->roleName(child) == u"page tab")
            pages << child;
    ASSERT_EQ(pages.size(), 4);
    for (const Node& page : pages) {
        const QString pageName = atspi_->name(page);
        atspi_->call(page, QStringLiteral("DoAction"), {0},
                     QStringLiteral("org.a11y.atspi.Action"));
        // The tab list is named by the page it shows.
        ASSERT_TRUE(waitFor([&] { return atspi_->name(*tabs) == pageName; }, 5s))
            << pageName.toStdString();
        expectEveryControlNamed(QStringLiteral("Tikora"),
                                QStringLiteral("the settings page ") + pageName, 30);
    }
}

} // namespace
} // namespace velmora::e2e
