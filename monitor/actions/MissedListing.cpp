// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/MissedListing.h"

#include "core/IniFile.h"
#include "core/SettingKeys.h"
#include "core/TaskStore.h"
#include "monitor/ErrorHandler.h"
#include "monitor/actions/MissWork.h"
#include "monitor/schedule/RunWrites.h"
#include "platform/Error.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <memory>

namespace velmora {

// Works through a queue of scan jobs, the front one first: each job scans the task file, retires
// its one-time tasks and then hands its rows to the window. Progress is kept in the job itself, so
// a slice can return halfway and the next resumes there. start() queues a job, and runSlices()
// either reports the end or has scheduleSlice() post the next slice.
MissedListing::MissedListing(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host)) {}

void MissedListing::start(const QDateTime& now) {
    jobs_.push_back({now, std::nullopt, 0, false});
    if (jobs_.size() == 1 && !scheduled_)
        runSlices();
}

void MissedListing::runSlices() {
    if (slice()) {
        emit finished();
        return;
    }
    scheduleSlice();
}

void MissedListing::scheduleSlice() {
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the slice runs, else scheduleSlice() would take the next slice for
        // pending and the chain would stop.
        scheduled_ = false;
        runGuarded([this] { runSlices(); });
    });
}

bool MissedListing::slice() {
    while (!jobs_.empty()) {
        Job& job = jobs_.front();
        // Shared ownership, because the look-up stays with the scan over many slices, long after
        // this call's locals are gone.
        if (!job.scan) {
            // The handled marks, one Log.ini section per day asked for, read once for the scan.
            auto sections = std::make_shared<QHash<QDate, IniFile::Section>>();
            IniFile& log = host_.log;
            job.scan.emplace(
                job.now, host_.lastRan(), [sections, &log](const QDate& day, const QString& guid) {
                    auto section = sections->find(day);
                    if (section == sections->end())
                        section = sections->insert(
                            day, log.readSection(day.toString(QStringLiteral("yyyyMMdd"))));
                    // An empty GUID or an absent mark counts as not handled.
                    return !guid.isEmpty() && section->readBool(RunWrites::markKey(guid), false);
                });
        }
        if (!job.scan->done()) {
            if (!job.scan->step(host_.document, TasksPerSlice))
                return false;
            host_.scanned();
            // A task with a fault is left out of the scan: the schedule build has named it.
            const MissedScan& scan = job.scan->result();
            // With nothing missed, the job ends without asking the host for a window.
            if (scan.missed.empty()) {
                jobs_.pop_front();
                return jobs_.empty();
            }
        }
        const std::vector<MissedTask>& missed = job.scan->result().missed;
        if (!job.retired) {
            // Missed one-time tasks are reported once only: mark them before they are listed.
            std::vector<TaskRef> retired;
            for (const MissedTask& task : missed)
                if (task.retire)
                    retired.push_back({task.guid, task.id});
            try {
                setTaskStates(host_.document, retired, QStringLiteral("4"));
            } catch (const Error& error) {
                host_.showError(error.text());
            }
            // Set after a reported failure too, so later slices neither retry nor repeat the
            // message, and the rows are still listed.
            job.retired = true;
        }
        // Asked for again in each slice, since the user may have closed and so destroyed the
        // window in between.
        TForm4& window = host_.window();
        std::vector<TForm4::Row> rows;
        QSet<QString> batch;
        // With 2500 missed tasks, successive slices end at 1000, 2000 and 2500.
        const size_t end = std::min(missed.size(), job.listed + RowsPerSlice);
        for (; job.listed < end; ++job.listed) {
            const MissedTask& task = missed[job.listed];
            // An occurrence listed already (from before, or a moment ago) is not listed twice.
            const QString key =
                task.guid + QLatin1Char('\n') + task.workDate + QLatin1Char('\n') + task.workTime;
            // The window knows only rows already handed over; the batch catches repeats within
            // this slice.
            if (window.lists(task.guid, task.workDate, task.workTime) || batch.contains(key))
                continue;
            batch.insert(key);
            rows.push_back({task.type, task.title, task.content, task.workDate, task.workTime,
                            task.guid, task.times, task.earlierDay});
        }
        window.MissList(rows);
        if (job.listed < missed.size())
            return false;
        if (readBoolSetting(host_.config, Setting::MissWork))
            window.show();
        // Ends the life of `job` and `missed`; a job queued behind starts in a later slice.
        jobs_.pop_front();
        return jobs_.empty();
    }
    return true;
}

} // namespace velmora
