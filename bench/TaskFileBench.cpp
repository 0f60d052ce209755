// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Loading Date.xml with 10,000 tasks and reading every field of every task, the way a
// schedule build walks the file.
#include "core/DateTimeSerial.h"
#include "core/TaskFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Also reported as the "tasks" counter. The product i * 7919 below stays within a 32-bit int up to
// about 271,000 tasks, so a much larger count needs a wider type there.
constexpr int kTasks = 10'000;

// The same thirteen names that makeTaskFile() writes for each task. Keep the two in step: a name
// added only here would time lookups of an absent field, and one added only there would go unread.
const QString kFields[] = {
    QStringLiteral("GUID"),          QStringLiteral("Title"),        QStringLiteral("Date"),
    QStringLiteral("Time"),          QStringLiteral("Cycle"),        QStringLiteral("CycleSet"),
    QStringLiteral("StartStopDate"), QStringLiteral("State"),        QStringLiteral("Content"),
    QStringLiteral("Music"),         QStringLiteral("AlarmBetween"), QStringLiteral("SpeakTime"),
    QStringLiteral("Calendar"),
};

// One field line of a task. An empty value becomes a self-closing element, so the field is present
// but empty; any other value is escaped first, so that markup characters in it cannot break the
// XML.
QByteArray element(const char* name, const QString& value) {
    if (value.isEmpty())
        return QByteArray("    <") + name + " />\n";
    return QByteArray("    <") + name + ">" + value.toHtmlEscaped().toUtf8() + "</" + name + ">\n";
}

// A mix of alarms, programs to open, power actions and birthdays with every field filled.
QByteArray makeTaskFile() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tasks>\n";
    const QDateTime created(QDate(2013, 10, 28), QTime(14, 5, 9));
    for (int i = 0; i < kTasks; ++i) {
        // Kinds rotate every four tasks and cycles every seven, so the pairings vary: i = 4 is an
        // Alarm with cycle 5, i = 7 a Friend with cycle 9. Cycle 8 does not occur.
        const int kind = i % 4;
        const char* type = kind == 0 ? "Alarm" : kind == 1 ? "Open" : kind == 2 ? "Shut" : "Friend";
        const int cycle = kind == 3 ? 9 : 1 + i % 7;
        const double day = 41275.0 + i % 365;
        // The whole part is the day and the fraction the time of day. 7919 shares no factor with
        // 86400, so the 10,000 tasks fall on different seconds: i = 1 gives 7919 s (02:11:59), i =
        // 11 wraps to 709 s (00:11:49).
        const double time = day + double((i * 7919) % 86400) / 86400.0;
        QString cycleSet;
        switch (cycle) {
        case 2:
        case 3:
        case 4:
            cycleSet = QString::number(1 + i % 12);
            break;
        case 5:
            cycleSet = QStringLiteral("135");
            break;
        case 6:
            // Padded to two digits, so i = 5 gives "06"; stopping at 28 keeps the day valid in
            // every month.
            cycleSet = QStringLiteral("%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            break;
        case 7:
            cycleSet = QStringLiteral("03-08");
            break;
        case 9:
            cycleSet = QStringLiteral("03-08-1990");
            break;
        default:
            break;
        }
        const QString content = kind == 0 ? QString::fromUtf8("该起床了，今天要开会 %1").arg(i)
                                : kind == 2 ? QString::number(i % 6)
                                : kind == 3 ? QString::number(i % 4)
                                            : QStringLiteral("notes %1").arg(i);
        xml += "  <";
        xml += type;
        xml += ">\n";
        // Steps of 1013 ms give each task its own creation time, different even when cut to whole
        // seconds.
        xml += element("GUID", makeGuid(created.addMSecs(qint64(i) * 1013)));
        xml += element("Title", QString::fromUtf8("任务 %1 提醒").arg(i));
        xml += element("Date", formatNumber(day));
        xml += element("Time", formatNumber(time));
        xml += element("Cycle", QString::number(cycle));
        xml += element("CycleSet", cycleSet);
        // Every third task, from the first on, has no window and so gets the self-closing form.
        xml += element("StartStopDate", i % 3 ? QStringLiteral("41275,41639") : QString());
        xml += element("State", i % 10 ? QStringLiteral("1") : QStringLiteral("3"));
        xml += element("Content", content);
        xml += element("Music", kind == 1
                                    ? QStringLiteral("/home/user/Documents/report.odt")
                                    : QString::fromUtf8("/home/user/音乐/ring%1.mp3").arg(i % 9));
        xml +=
            element("AlarmBetween", kind == 2 ? QStringLiteral("60") : QString::number(-1 - i % 3));
        xml += element("SpeakTime", QString::number(i % 2));
        xml += element("Calendar", kind == 3 ? QString::number(1 + i % 2) : QString());
        xml += "  </";
        xml += type;
        xml += ">\n";
    }
    xml += "</Tasks>\n";
    return xml;
}

// The file is written on the first call and shared by all benchmarks. The directory is declared
// before the path because the path's initializer uses it; being static, it lasts until the program
// exits.
const QString& taskFilePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("Date.xml"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(makeTaskFile()) < 0)
            qFatal("cannot write the benchmark's task file");
        return p;
    }();
    return path;
}

// Adds up the lengths of the element names and field values, which gives callers one result that
// depends on every read to pass to DoNotOptimize.
qsizetype readEveryField(TaskFile& file) {
    qsizetype chars = 0;
    XmlElement root = file.root();
    const int count = root.childCount();
    for (int i = 0; i < count; ++i) {
        XmlElement task = root.child(i);
        chars += task.name().size();
        for (const QString& field : kFields)
            chars += task.field(field).size();
    }
    return chars;
}

// Times loading and reading together. Calling taskFilePath() before the loop keeps the generation
// of the file out of the measured time.
void BM_LoadAndReadEveryField(benchmark::State& state) {
    TaskFile file(taskFilePath());
    for (auto _ : state) {
        if (!file.load())
            state.SkipWithError(file.lastError().toStdString().c_str());
        benchmark::DoNotOptimize(readEveryField(file));
    }
    state.counters["tasks"] = kTasks;
    state.counters["bytes"] = double(QFile(taskFilePath()).size());
}
BENCHMARK(BM_LoadAndReadEveryField)->Unit(benchmark::kMillisecond);

// Loading alone; compare with the combined benchmark to see what the reads add.
void BM_Load(benchmark::State& state) {
    TaskFile file(taskFilePath());
    for (auto _ : state)
        benchmark::DoNotOptimize(file.load());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Loads once, untimed, so that each iteration reads the same document already in memory.
void BM_ReadEveryField(benchmark::State& state) {
    TaskFile file(taskFilePath());
    file.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(readEveryField(file));
}
BENCHMARK(BM_ReadEveryField)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
