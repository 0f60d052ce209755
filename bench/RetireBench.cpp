// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// One dispatcher run in which 500 one-time tasks of a 10,000-task Date.xml come due at the same
// second: every row fires (to actions that do nothing), is retired in the task file and marked
// in Log.ini. Beside it, for comparison, retirements made one task at a time.
#include "core/IniFile.h"
#include "core/TaskFile.h"
#include "monitor/schedule/MissedTasks.h"
#include "monitor/schedule/TaskDispatch.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int kTasks = 10'000;
constexpr int kDue = 500;
const QDate kToday(2026, 12, 15);

class NoActions : public TaskActions {
public:
    void AlarmWork(const QString&, const QDateTime&, int, int, const QString&,
                   const QString&) override {}
    void OpenWork(int, const QString&, const OpenedTask&) override {}
    void ShutWork(int, int, int) override {}
    void BirthDayAlarm(const QString&, const BirthDate&, const QDateTime&, int, bool, int, int,
                       const QString&) override {}
};

QByteArray taskFile() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tasks>\n";
    for (int i = 0; i < kTasks; ++i)
        xml += QStringLiteral("  <Alarm>\n    <GUID>20261215%1</GUID>\n    <Title>任务 %2</Title>\n"
                              "    <Date>46371</Date>\n    <Time>46371.3333333333</Time>\n"
                              "    <Cycle>1</Cycle>\n    <State>1</State>\n"
                              "    <Content>该起床了，今天要开会 %2</Content>\n"
                              "    <Music>/home/user/音乐/ring.mp3</Music>\n"
                              "    <AlarmBetween>-2</AlarmBetween>\n    <SpeakTime>0</SpeakTime>\n"
                              "  </Alarm>\n")
                   .arg(i, 8, 10, QLatin1Char('0'))
                   .arg(i)
                   .toUtf8();
    return xml + "</Tasks>\n";
}

// The due rows: every 20th task.
DayTable dueRows() {
    DayTable table;
    for (int i = 0; i < kTasks; i += kTasks / kDue) {
        DayRow row;
        row.Type = TaskType::Alarm;
        row.Title = QStringLiteral("任务 %1").arg(i);
        row.Date = kToday;
        row.Time = QTime(8, 0, 0);
        row.Cycle = Cycle::Once;
        row.AlarmBetween = -2;
        row.ID = i;
        row.GUID = QStringLiteral("20261215%1").arg(i, 8, 10, QLatin1Char('0'));
        table.push_back(row);
    }
    return table;
}

void reset(const QTemporaryDir& dir, const QByteArray& xml) {
    QFile f(dir.filePath(QStringLiteral("Date.xml")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(xml) != xml.size())
        qFatal("cannot write the benchmark's task file");
    QFile::remove(dir.filePath(QStringLiteral("Log.ini")));
}

void BM_OneRunRetires500Of10000(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray xml = taskFile();
    const DayTable table = dueRows();
    NoActions actions;
    for (auto _ : state) {
        state.PauseTiming();
        reset(dir, xml);
        TaskFile file(dir.filePath(QStringLiteral("Date.xml")));
        IniFile log(dir.filePath(QStringLiteral("Log.ini")));
        TaskDispatch dispatch(file, log, actions);
        dispatch.DispatchTimerProc(table, QDateTime(kToday, QTime(7, 59, 59)));
        state.ResumeTiming();
        const TaskDispatch::Result result =
            dispatch.DispatchTimerProc(table, QDateTime(kToday, QTime(8, 0, 0, 5)));
        if (result.run.rows.size() != std::size_t(kDue) || !result.problems.isEmpty())
            state.SkipWithError("the run did not retire every row cleanly");
    }
    state.counters["rows"] = kDue;
    state.counters["tasks"] = kTasks;
}
BENCHMARK(BM_OneRunRetires500Of10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The way it was done before, one read and save of the file per task: the first 100 of the
// same rows (the whole 500 take half a minute).
void BM_RetiringOneTaskAtATime(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray xml = taskFile();
    const DayTable table = dueRows();
    for (auto _ : state) {
        state.PauseTiming();
        reset(dir, xml);
        TaskFile file(dir.filePath(QStringLiteral("Date.xml")));
        state.ResumeTiming();
        for (std::size_t i = 0; i < 100; ++i)
            setTaskStates(file, {{table[i].GUID, table[i].ID}}, QStringLiteral("3"));
    }
    state.counters["rows"] = 100;
}
BENCHMARK(BM_RetiringOneTaskAtATime)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
