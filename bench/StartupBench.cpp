// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the monitor from process start until its tray icon sits in a tray, and reads the idle
// monitor's resident memory. Runs its own virtual display with a small tray host.
//
//   startup_bench [runs]      (needs Xvfb and trayer; the monitor is taken from the dist folder)
#include "Resident.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Reply = std::unique_ptr<void, decltype(&std::free)>;

// Whether a window of class "TikoraJk" has been embedded somewhere below the root (the tray
// icon); the hidden main window stays a direct child of the root.
bool trayIconEmbedded(xcb_connection_t* c, xcb_window_t window, bool belowRoot) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return false;
    Reply hold(tree, &std::free);
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
        if (belowRoot) {
            auto* cls = xcb_get_property_reply(
                c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                nullptr);
            Reply holdClass(cls, &std::free);
            if (cls && xcb_get_property_value_length(cls) > 0 &&
                QByteArray(static_cast<const char*>(xcb_get_property_value(cls)),
                           xcb_get_property_value_length(cls))
                    .startsWith("TikoraJk"))
                return true;
        }
        if (trayIconEmbedded(c, kids[i], true))
            return true;
    }
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;

    // A display of our own, chosen by the server.
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.setInputChannelMode(QProcess::ForwardedInputChannel);
    xvfb.setChildProcessModifier([fds] { ::close(fds[0]); });
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    ::close(fds[1]);
    char number[16] = {};
    if (::read(fds[0], number, sizeof number - 1) <= 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::close(fds[0]);
    const QByteArray display = ":" + QByteArray(number).trimmed();
    qputenv("DISPLAY", display);

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"), {});
    trayer.waitForStarted();
    QThread::msleep(500);

    QTemporaryDir folder;
    QFile::copy(QStringLiteral(VELMORA_DIST_DIR "/TikoraJk"), folder.filePath("TikoraJk"));
    QFile tasks(folder.filePath("Date.xml"));
    tasks.open(QIODevice::WriteOnly);
    tasks.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data></Data>\n");
    tasks.close();
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());

    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    std::vector<double> startMs, rssMb;
    for (int run = 0; run < runs; ++run) {
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer clock;
        clock.start();
        monitor.start(folder.filePath("TikoraJk"), {});
        monitor.waitForStarted();
        while (!trayIconEmbedded(c, root, false) && clock.elapsed() < 10000)
            QThread::msleep(2);
        startMs.push_back(clock.nsecsElapsed() / 1e6);
        QThread::msleep(3000); // idle
        rssMb.push_back(residentKb(QString::number(monitor.processId())) / 1024.0);
        monitor.terminate();
        monitor.waitForFinished(5000);
        QThread::msleep(300);
    }
    std::printf("start-up to tray icon: median %.1f ms over %d runs (max %.1f ms)\n",
                median(startMs), runs, *std::max_element(startMs.begin(), startMs.end()));
    std::printf("idle resident memory: median %.1f MB (max %.1f MB)\n", median(rssMb),
                *std::max_element(rssMb.begin(), rssMb.end()));

    xcb_disconnect(c);
    trayer.terminate();
    trayer.waitForFinished(3000);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return 0;
}
