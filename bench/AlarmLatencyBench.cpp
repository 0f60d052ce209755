// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How soon an alarm window is on screen after its second, and how soon the monitor's tray
// icon is in the tray after the process starts beside the bare Qt tray program's (a timing
// program, not a Google Benchmark). Runs its own virtual display with a small tray host and a
// private session bus that activates nothing.
//
// Alarms: the real monitor, on the real clock, with 20 one-time alarms two seconds apart. An X
// client of this program watches the root window: the time from the start of an alarm's
// second until its window is mapped, and until the window's first Expose (the window can paint
// from then on), read on the same wall clock as the due second.
//
// Start-up: from starting the process until a window of its class is embedded in the tray,
// alternately the bare program and the monitor, several runs each.
//
//   alarm_latency_bench [alarms] [start-up runs]   (needs Xvfb, trayer and dbus-daemon)
#include "Servers.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Reply = std::unique_ptr<void, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    Reply hold(reply, &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 256), nullptr);
    Reply hold(reply, &std::free);
    if (!reply || xcb_get_property_value_length(reply) <= 0)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                      xcb_get_property_value_length(reply));
}

// Whether a window of this class is embedded somewhere below the root (a tray icon); the
// programs' own top-level windows are direct children of the root.
bool embedded(xcb_connection_t* c, xcb_window_t window, const QByteArray& cls, bool belowRoot) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return false;
    Reply hold(tree, &std::free);
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (belowRoot && property(c, kids[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).contains(cls))
            return true;
        if (embedded(c, kids[i], cls, true))
            return true;
    }
    return false;
}

double nowMs() {
    return double(QDateTime::currentMSecsSinceEpoch());
}

struct Figures {
    double median = 0, worst = 0;
};
Figures figures(std::vector<double> v) {
    if (v.empty())
        return {-1, -1};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// The task file's day number and fraction of a day of a moment on the local clock.
QString taskTime(const QDateTime& at) {
    return QStringLiteral("<Date>%1</Date><Time>%2</Time>")
        .arg(QDate(1899, 12, 30).daysTo(at.date()))
        .arg(QString::number(at.time().msecsSinceStartOfDay() / 86400000.0, 'g', 17));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int alarms = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    constexpr int SpacingSeconds = 2;
    constexpr int LeadSeconds = 8; // from the monitor's start to the first alarm

    QProcess xvfb;
    const QString display =
        startServer(xvfb, QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x800x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QProcess bus;
    const QString busAddress =
        startServer(bus, QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=" VELMORA_BUS_CONFIG),
                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (display.isEmpty() || busAddress.isEmpty()) {
        std::fprintf(stderr, "Xvfb or dbus-daemon did not start\n");
        return 1;
    }
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    QProcess trayer;
    trayer.setProcessEnvironment(env);
    trayer.start(QStringLiteral("trayer"), {});
    trayer.waitForStarted();
    QThread::msleep(500);

    xcb_connection_t* c = xcb_connect(qPrintable(QLatin1Char(':') + display), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");

    // A folder with the monitor and its files; `tasks` is the body of Date.xml.
    const auto prepare = [&](QTemporaryDir& folder, const QString& tasks) {
        QFile::copy(QStringLiteral(VELMORA_DIST_DIR "/TikoraJk"),
                    folder.filePath(QStringLiteral("TikoraJk")));
        const auto write = [&](const char* name, const QByteArray& bytes) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        write("Date.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n" + tasks.toUtf8() +
                              "</Data>\n");
        write("Config.ini",
              "[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n[NumClock]\nopen=0\n"
              "[Server]\nUpdate=\nSite=http://127.0.0.1:9\n[Convention]\nDouDong=0\n");
    };

    // ---- Start-up to the tray icon, the bare program and the monitor by turns ----
    std::vector<double> bareStart, monitorStart;
    {
        QTemporaryDir folder;
        prepare(folder, {});
        for (int run = 0; run < runs; ++run) {
            for (const bool monitor : {false, true}) {
                QProcess process;
                process.setProcessEnvironment(env);
                process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                QElapsedTimer clock;
                clock.start();
                process.start(monitor ? folder.filePath(QStringLiteral("TikoraJk"))
                                      : QStringLiteral(VELMORA_TRAY_IDLE),
                              {});
                process.waitForStarted();
                const QByteArray cls = monitor ? "TikoraJk" : "tray_idle";
                while (!embedded(c, root, cls, false) && clock.elapsed() < 10000)
                    QThread::msleep(1);
                (monitor ? monitorStart : bareStart).push_back(clock.nsecsElapsed() / 1e6);
                QThread::msleep(500);
                process.terminate();
                process.waitForFinished(5000);
                QThread::msleep(300);
            }
        }
    }

    // ---- Alarm windows on screen after their second ----
    const xcb_event_mask_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);
    QTemporaryDir folder;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(
        (QDateTime::currentMSecsSinceEpoch() / 1000 + LeadSeconds) * 1000);
    QString tasks;
    QHash<QByteArray, double> dueMs; // by the window's title
    for (int i = 0; i < alarms; ++i) {
        const QDateTime at = first.addSecs(qint64(i) * SpacingSeconds);
        const QString title = QStringLiteral("测试闹钟%1").arg(i + 1);
        dueMs.insert(title.toUtf8(), double(at.toMSecsSinceEpoch()));
        tasks += QStringLiteral("<Alarm><GUID>L%1</GUID><Title>%2</Title>%3<Cycle>1</Cycle>"
                                "<State>1</State><AlarmBetween>-1</AlarmBetween>"
                                "<SpeakTime>0</SpeakTime></Alarm>\n")
                     .arg(i)
                     .arg(title, taskTime(at));
    }
    prepare(folder, tasks);
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(folder.filePath(QStringLiteral("TikoraJk")), {});
    monitor.waitForStarted();

    std::vector<double> mapped, exposed;
    QHash<xcb_window_t, double> dueOf; // mapped alarm windows not yet exposed
    const double end = double(first.toMSecsSinceEpoch()) + alarms * SpacingSeconds * 1000 + 3000;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (nowMs() < end && int(exposed.size()) < alarms) {
        ::poll(&fd, 1, 100);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const double at = nowMs();
            Reply hold(event, &std::free);
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Expose goes to every client that asks for it on the window.
                const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
                const xcb_event_mask_t mask = XCB_EVENT_MASK_EXPOSURE;
                xcb_change_window_attributes(c, create->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(c);
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const QByteArray title = property(c, map->window, netWmName, utf8);
                if (dueMs.contains(title)) {
                    mapped.push_back(at - dueMs.value(title));
                    dueOf.insert(map->window, dueMs.value(title));
                    dueMs.remove(title);
                }
            } else if (type == XCB_EXPOSE) {
                const auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
                if (dueOf.contains(expose->window))
                    exposed.push_back(at - dueOf.take(expose->window));
            }
        }
    }

    const Figures map = figures(mapped), expose = figures(exposed);
    const Figures bare = figures(bareStart), mon = figures(monitorStart);
    std::printf("alarm windows after their second (%zu of %d mapped, %zu exposed):\n",
                mapped.size(), alarms, exposed.size());
    std::printf("  mapped:  median %6.1f ms, worst %6.1f ms\n", map.median, map.worst);
    std::printf("  exposed: median %6.1f ms, worst %6.1f ms\n", expose.median, expose.worst);
    std::printf("start-up to the tray icon, median (worst) of %d runs:\n", runs);
    std::printf("  bare tray program %6.1f ms (%6.1f ms)\n", bare.median, bare.worst);
    std::printf("  monitor           %6.1f ms (%6.1f ms), %.2fx the bare program's\n", mon.median,
                mon.worst, mon.median / std::max(bare.median, 0.1));
    // Mapped is on screen: the window paints before anything else is done after its show (an
    // Expose only says that the server asks for a paint, and one can be missed when the window
    // was mapped before this client asked for it).
    const bool met = int(mapped.size()) == alarms && map.median <= 20 && map.worst <= 50 &&
                     mon.median <= bare.median * 1.5;
    std::printf("goal (mapped within 20 ms at the median and 50 ms at worst, start-up at most "
                "1.5x the bare program's): %s\n",
                met ? "met" : "MISSED");

    xcb_disconnect(c);
    for (QProcess* p : {&monitor, &trayer, &bus, &xvfb}) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(1000);
        }
    }
    return 0;
}
