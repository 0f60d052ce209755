// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/schedule/MissedTasks.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace velmora {

class IniFile;
class TaskFile;
class TForm4;

// Missed-task detection and the missed-tasks window's rows, a slice per turn of the event loop:
// however many tasks the file holds, the dispatcher's due alarms and the bus are answered
// between the slices. A slice examines a few thousand tasks or adds a thousand rows; a small
// file is done by the slice that start() runs at once. Scans asked for while one runs follow it
// in order.
class MissedListing : public QObject {
    Q_OBJECT

public:
    struct Host {
        TaskFile& document;
        IniFile& log;
        IniFile& config;
        // The missed-tasks window, made when there is none.
        std::function<TForm4&()> window;
        std::function<void(const QString&)> showError;
        // When the monitor last ran, read as a scan begins: it looks back to then.
        std::function<std::optional<QDateTime>()> lastRan;
        // A scan has examined every task (before its rows are listed).
        std::function<void()> scanned;
    };
    static constexpr int TasksPerSlice = 2000;
    static constexpr int RowsPerSlice = 1000;

    explicit MissedListing(Host host, QObject* parent = nullptr);

    // Lists what fell due before the second of `now`: the first slice runs at once.
    void start(const QDateTime& now);
    bool running() const { return !jobs_.empty(); }

signals:
    // Every scan asked for is done and its rows are in the window.
    void finished();

private:
    struct Job {
        QDateTime now;
        std::optional<MissedTaskScan> scan; // made as the job begins
        size_t listed = 0;                  // rows of the result handed to the window so far
        bool retired = false;
    };
    // One slice of the first job; true when there is nothing left to do.
    bool slice();
    void runSlices();
    void scheduleSlice();

    Host host_;
    std::deque<Job> jobs_;
    bool scheduled_ = false;
};

} // namespace velmora
