// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ShortcutPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QVariantMap>

namespace velmora {
namespace {

constexpr char RequestInterface[] = "org.freedesktop.portal.Request";
constexpr char SessionInterface[] = "org.freedesktop.portal.Session";
constexpr char PropertiesInterface[] = "org.freedesktop.DBus.Properties";

// One element of the a(sa{sv}) array that BindShortcuts takes.
struct ShortcutArgument {
    QString id;
    QVariantMap options;
};

} // namespace
} // namespace velmora

Q_DECLARE_METATYPE(velmora::ShortcutArgument)

namespace velmora {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutArgument& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutArgument& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<ShortcutArgument>();
        qDBusRegisterMetaType<QList<ShortcutArgument>>();
        return true;
    }();
    (void)done;
}

// The D-Bus types of what the portal sends, checked before anything of it is read: reading a
// value as a type it does not have is not defined.
constexpr char ShortcutsSignature[] = "a(sa{sv})";
constexpr char ResponseSignature[] = "ua{sv}";
constexpr char ActivatedSignature[] = "osta{sv}";
constexpr char ShortcutsChangedSignature[] = "oa(sa{sv})";

// The shortcuts of a BindShortcuts answer or a ShortcutsChanged signal: a(sa{sv}). Anything of
// another type reads as none.
PortalTriggers readTriggers(const QVariant& value) {
    PortalTriggers triggers;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return triggers;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String(ShortcutsSignature))
        return triggers;
    argument.beginArray();
    while (!argument.atEnd()) {
        ShortcutArgument shortcut;
        argument >> shortcut;
        const QVariant description = shortcut.options.value(QStringLiteral("trigger_description"));
        triggers.insert(shortcut.id, description.userType() == QMetaType::QString
                                         ? description.toString().trimmed()
                                         : QString());
    }
    argument.endArray();
    return triggers;
}

// An object path given as a string or as an object path; empty for anything else.
QString pathOf(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() == QMetaType::QString)
        return value.toString();
    return QString();
}

// The a{sv} results of a Response whose type was checked; an entry whose value is of another
// type than a dictionary's is dropped by the demarshalling itself.
QVariantMap resultsOf(const QVariant& value) {
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value.toMap();
    return qdbus_cast<QVariantMap>(value);
}

QDBusMessage portalCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(ShortcutPortal::Service),
                                          QString::fromLatin1(ShortcutPortal::ObjectPath),
                                          interface, method);
}

} // namespace

ShortcutPortal::ShortcutPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    registerTypes();
    if (!bus_.isConnected())
        return;
    const QString service = QString::fromLatin1(Service);
    const QString path = QString::fromLatin1(ObjectPath);
    const QString interface = QString::fromLatin1(Interface);
    bus_.connect(service, path, interface, QStringLiteral("Activated"), this,
                 SLOT(onActivated(QDBusMessage)));
    bus_.connect(service, path, interface, QStringLiteral("ShortcutsChanged"), this,
                 SLOT(onShortcutsChanged(QDBusMessage)));
}

ShortcutPortal::~ShortcutPortal() {
    close();
}

QString ShortcutPortal::nextToken() {
    return QStringLiteral("velmora%1").arg(++tokens_);
}

void ShortcutPortal::bind(const QList<PortalShortcut>& shortcuts) {
    close();
    shortcuts_ = shortcuts;
    if (!bus_.isConnected()) {
        fail(Failure::NoBus, QStringLiteral("没有会话总线"));
        return;
    }
    // Whether there is a portal with global shortcuts at all: its interface's version. The
    // portal is usually started by the bus on this first call.
    step_ = Step::Version;
    QDBusMessage call = portalCall(QString::fromLatin1(PropertiesInterface), QStringLiteral("Get"));
    call << QString::fromLatin1(Interface) << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 25000), this);
    const quint64 generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != generation_ || step_ != Step::Version)
                    return;
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    fail(Failure::NoPortal,
                         reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
                    return;
                }
                const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
                version_ = value.userType() == QMetaType::UInt ? value.toUInt() : 1;
                createSession();
            });
}

QVariant ShortcutPortal::shortcutList() const {
    QList<ShortcutArgument> list;
    for (const PortalShortcut& shortcut : shortcuts_) {
        QVariantMap options;
        options.insert(QStringLiteral("description"), shortcut.description);
        if (!shortcut.trigger.isEmpty())
            options.insert(QStringLiteral("preferred_trigger"), shortcut.trigger);
        list.push_back({shortcut.id, options});
    }
    return QVariant::fromValue(list);
}

void ShortcutPortal::createSession() {
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), nextToken());
    // Some desktops register a session's shortcuts only from here (and answer with them), where
    // BindShortcuts would merely open their settings.
    options.insert(QStringLiteral("shortcuts"), shortcutList());
    request(Step::CreateSession, QStringLiteral("CreateSession"), {options}, token);
}

void ShortcutPortal::bindShortcuts() {
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    request(Step::BindShortcuts, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), shortcutList(), QString(), options},
            token);
}

bool ShortcutPortal::needsBindShortcuts(uint version, bool answerListsShortcuts, bool allListed) {
    if (allListed)
        return false; // the session holds them all already
    // A first-version portal that answers the session with its shortcuts registers them there
    // and nowhere else: asking it to bind only opens the desktop's settings, at every start.
    if (answerListsShortcuts && version < 2)
        return false;
    return true;
}

void ShortcutPortal::request(Step step, const QString& method, const QList<QVariant>& arguments,
                             const QString& token) {
    step_ = step;
    // The answer may come before the call returns: watch the handle the portal will use (its
    // documented form) before asking, and move the watch if the call names another.
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    expectResponseAt(
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));
    QDBusMessage call = portalCall(QString::fromLatin1(Interface), method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 25000), this);
    const quint64 generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, step](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != generation_ || step_ != step)
                    return;
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    fail(step == Step::CreateSession ? Failure::NoPortal : Failure::Refused,
                         reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
                    return;
                }
                // The request's handle (o); an answer of another type leaves the watch as it is.
                const QString handle = reply.signature() == QLatin1String("o")
                                           ? pathOf(reply.arguments().first())
                                           : QString();
                if (!handle.isEmpty() && handle != responsePath_)
                    expectResponseAt(handle);
            });
}

void ShortcutPortal::expectResponseAt(const QString& path) {
    dropResponseWatch();
    responsePath_ = path;
    bus_.connect(QString::fromLatin1(Service), responsePath_, QString::fromLatin1(RequestInterface),
                 QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
}

void ShortcutPortal::dropResponseWatch() {
    if (responsePath_.isEmpty())
        return;
    bus_.disconnect(QString::fromLatin1(Service), responsePath_,
                    QString::fromLatin1(RequestInterface), QStringLiteral("Response"), this,
                    SLOT(onResponse(QDBusMessage)));
    responsePath_.clear();
}

void ShortcutPortal::onResponse(const QDBusMessage& message) {
    if (message.path() != responsePath_)
        return;
    dropResponseWatch();
    if (message.signature() != QLatin1String(ResponseSignature)) {
        fail(Failure::Refused, QStringLiteral("response of type \"%1\", not \"%2\"")
                                   .arg(message.signature(), QLatin1String(ResponseSignature)));
        return;
    }
    const QList<QVariant> arguments = message.arguments();
    const uint code = arguments.value(0).toUInt();
    const QVariantMap results = resultsOf(arguments.value(1));
    if (code != 0) {
        // 1: the user cancelled; 2: the desktop ended the interaction otherwise.
        fail(Failure::Refused, QStringLiteral("response %1").arg(code));
        return;
    }
    if (step_ == Step::CreateSession) {
        session_ = pathOf(results.value(QStringLiteral("session_handle")));
        if (session_.isEmpty()) {
            fail(Failure::Refused, QStringLiteral("no session handle"));
            return;
        }
        const bool listed = results.contains(QStringLiteral("shortcuts"));
        const PortalTriggers triggers = readTriggers(results.value(QStringLiteral("shortcuts")));
        bool all = listed;
        for (const PortalShortcut& shortcut : shortcuts_)
            all = all && triggers.contains(shortcut.id);
        if (needsBindShortcuts(version_, listed, all)) {
            bindShortcuts();
        } else {
            step_ = Step::Bound;
            emit bound(triggers);
        }
    } else if (step_ == Step::BindShortcuts) {
        step_ = Step::Bound;
        emit bound(readTriggers(results.value(QStringLiteral("shortcuts"))));
    }
}

void ShortcutPortal::onActivated(const QDBusMessage& message) {
    if (message.signature() != QLatin1String(ActivatedSignature))
        return;
    const QList<QVariant> arguments = message.arguments();
    if (step_ != Step::Bound || arguments.size() < 2 || pathOf(arguments.at(0)) != session_)
        return;
    emit activated(arguments.at(1).toString());
}

void ShortcutPortal::onShortcutsChanged(const QDBusMessage& message) {
    if (message.signature() != QLatin1String(ShortcutsChangedSignature))
        return;
    const QList<QVariant> arguments = message.arguments();
    if (session_.isEmpty() || arguments.size() < 2 || pathOf(arguments.at(0)) != session_)
        return;
    emit changed(readTriggers(arguments.at(1)));
}

void ShortcutPortal::fail(Failure failure, const QString& detail) {
    close();
    emit failed(failure, detail);
}

void ShortcutPortal::close() {
    ++generation_;
    dropResponseWatch();
    if (!session_.isEmpty() && bus_.isConnected()) {
        bus_.send(QDBusMessage::createMethodCall(QString::fromLatin1(Service), session_,
                                                 QString::fromLatin1(SessionInterface),
                                                 QStringLiteral("Close")));
    }
    session_.clear();
    step_ = Step::Idle;
}

} // namespace velmora
