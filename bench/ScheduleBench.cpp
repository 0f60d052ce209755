// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The schedule build (reload + DayTable) over 10,000 and 100,000 tasks, and missed-task detection
// over 10,000 tasks, with every cycle kind and one lunar birthday in ten.
#include "core/DateTimeSerial.h"
#include "core/IniFile.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "monitor/schedule/DayTable.h"
#include "monitor/schedule/Dispatcher.h"
#include "monitor/schedule/MissedTasks.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Every date below is an offset from this fixed moment, so the mix of due and undue tasks is the
// same whatever day the benchmark runs. The section name 20261215 in BM_LoadMiss is the same day
// written out and has to change with it.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0, 0));

// The value is written as it stands, without XML escaping, so it must hold no markup characters.
// An empty one still gives an element, such as <Date></Date>.
QByteArray field(const char* name, const QString& value) {
    return QByteArray("<") + name + ">" + value.toUtf8() + "</" + name + ">";
}

// Tasks due today and tomorrow as often as a real file would hold them, and plenty that are not.
QByteArray makeTaskFile(int count) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n";
    const double today = daySerial(kNow.date());
    for (int i = 0; i < count; ++i) {
        // Each kind gets a tenth of the tasks. What a case leaves unset stays an empty string and
        // is written as an empty element.
        const int kind = i % 10;
        QString cycle, set, date, calendar, content = QStringLiteral("提醒内容 %1").arg(i);
        const char* type = "Alarm";
        switch (kind) {
        case 0: // a lunar birthday
            type = "BirthDay";
            cycle = "9";
            // Month, day, year. As i is a multiple of ten here, task 20 gets month 1 + 8 and day 1
            // + 20, that is 09-21-1980, and the content is 0 or 2.
            set = QStringLiteral("%1-%2-1980")
                      .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                      .arg(1 + i % 30, 2, 10, QLatin1Char('0'));
            calendar = "2";
            content = QString::number(i % 4);
            break;
        case 1:
            type = "BirthDay";
            cycle = "9";
            set = QStringLiteral("12-%1-1990").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            content = "1";
            break;
        case 2:
            cycle = "1";
            // i ends in 2 here, so i % 60 takes six values and the dates lie 28, 18 and 8 days
            // before today and 2, 12 and 22 days after it.
            date = formatNumber(today - 30 + i % 60);
            break;
        case 3:
            cycle = "2";
            set = QString::number(1 + i % 9);
            // From 397 days before today (task 3) to 393 days after it (task 793), so half of
            // these dates are still to come.
            date = formatNumber(today - 400 + i % 800);
            break;
        case 4:
            cycle = "3";
            set = "2";
            break;
        case 5:
            cycle = "4";
            set = "15";
            type = "Open";
            break;
        case 6:
            cycle = "5";
            set = "135";
            break;
        case 7:
            cycle = "6";
            set = QStringLiteral("%1").arg(1 + i % 31, 2, 10, QLatin1Char('0'));
            type = "Shut";
            content = "0";
            break;
        case 8:
            cycle = "7";
            // Every day of December turns up in time: task 138 gives 1 + 14, that is 12-15, the
            // day of kNow.
            set = QStringLiteral("12-%1").arg(1 + i % 31, 2, 10, QLatin1Char('0'));
            break;
        default:
            cycle = "8";
            type = "CountDown";
            // Today, tomorrow and the day after in turn: tasks 9, 19 and 29 give offsets 0, 1 and
            // 2.
            date = formatNumber(today + i % 3);
            break;
        }
        // The time of day steps by 7919 s, which shares no factor with 86400, so the times spread
        // over the whole day and repeat only after 86,400 tasks; task 1 gets 02:11:59. The int
        // product holds for the 100,000 tasks used here, but not beyond about 271,000.
        xml +=
            QByteArray("<") + type + ">" + field("GUID", QStringLiteral("2026121510000%1").arg(i)) +
            field("Title", QStringLiteral("任务 %1").arg(i)) + field("Date", date) +
            field("Time", formatNumber(double((i * 7919) % 86400) / 86400.0)) +
            field("Cycle", cycle) + field("CycleSet", set) +
            field("StartStopDate", i % 3 == 0 ? QStringLiteral("46000,47000") : QString()) +
            field("State", i % 50 == 0 ? QStringLiteral("3") : QStringLiteral("1")) +
            field("Content", content) + field("Music", QStringLiteral("/home/u/音乐/ring.mp3")) +
            field("AlarmBetween", QStringLiteral("-1")) + field("SpeakTime", QStringLiteral("1")) +
            field("Calendar", calendar) + "</" + type + ">\n";
    }
    return xml + "</Data>\n";
}

struct Folder {
    explicit Folder(int count) {
        // Both files close when the constructor returns, so their contents are on disk before a
        // benchmark opens them.
        QFile out(dir.filePath("Date.xml"));
        out.open(QIODevice::WriteOnly);
        out.write(makeTaskFile(count));
        QFile log(dir.filePath("Log.ini"));
        log.open(QIODevice::WriteOnly);
        for (int day = 1; day <= 15; ++day) {
            log.write(QStringLiteral("[202612%1]\n").arg(day, 2, 10, QLatin1Char('0')).toUtf8());
            // The same GUIDs as makeTaskFile writes, for every 37th task; with 10,000 tasks that
            // is 271 marks in each of the 15 day sections.
            for (int i = 0; i < count; i += 37)
                log.write(QStringLiteral("2026121510000%1=1\n").arg(i).toUtf8());
        }
    }
    QTemporaryDir dir;
};

// A rebuild as the main window runs it: reload the file, then build the table.
void BM_LoadData(benchmark::State& state) {
    Folder folder(int(state.range(0)));
    TaskFile file(folder.dir.filePath("Date.xml"));
    std::size_t rows = 0;
    for (auto _ : state) {
        file.load();
        rows = buildDayTable(file, kNow).rows.size();
    }
    state.counters["rows"] = double(rows);
    // Complexity() fits its curve through the times of both sizes and needs the task count of
    // each.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadData)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity();

// Missed-task detection at start-up: today's handled marks read once, then one pass.
void BM_LoadMiss(benchmark::State& state) {
    Folder folder(int(state.range(0)));
    TaskFile file(folder.dir.filePath("Date.xml"));
    IniFile log(folder.dir.filePath("Log.ini"));
    // Loaded outside the timed loop, so only reading the log section and the pass over the tasks
    // are measured.
    file.load();
    std::size_t missed = 0;
    for (auto _ : state) {
        const IniFile::Section handled = log.readSection(QStringLiteral("20261215"));
        missed = findMissedTasks(file, kNow, [&](const QString& guid) {
                     // A task without a mark in the section counts as not handled.
                     return handled.readBool(guid, false);
                 }).missed.size();
    }
    state.counters["missed"] = double(missed);
}
BENCHMARK(BM_LoadMiss)->Arg(10'000)->Unit(benchmark::kMillisecond);

// One dispatcher run over a day table of 10,000 rows (those of a 10,000-task file, repeated
// until there are as many), a second after the last run.
void BM_DispatchRun(benchmark::State& state) {
    Folder folder(10'000);
    TaskFile file(folder.dir.filePath("Date.xml"));
    file.load();
    const DayTable built = buildDayTable(file, kNow).rows;
    DayTable table;
    // The index wraps at the size of built, which must therefore hold at least one row.
    while (table.size() < std::size_t(state.range(0)))
        table.push_back(built[table.size() % built.size()]);
    DueRows due;
    QDateTime second = kNow;
    // This untimed run makes kNow the last moment seen, so the first timed run covers one second
    // like those after it.
    due.run(table, second);
    std::size_t fired = 0;
    for (auto _ : state) {
        // Time has to move on in each iteration; with the same second again there would be no new
        // interval to look through.
        second = second.addSecs(1);
        fired += due.run(table, second).rows.size();
    }
    state.counters["rows"] = double(table.size());
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_DispatchRun)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
