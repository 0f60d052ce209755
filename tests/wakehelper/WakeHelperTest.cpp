// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The wake alarm helper, as the monitor runs it through pkexec: its test build writes a
// stand-in file instead of the hardware clock's. Which arguments it takes, what it leaves in
// the file, and that the installed build writes the clock's file and nothing else.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A test build of the helper and the stand-in file it writes; each test has its own pair, so
// that tests running at the same time never share a file.
struct Helper {
    QString program;
    QString standIn;
};
const Helper RulesHelper{QStringLiteral(VELMORA_WAKEALARM_TEST_RULES),
                         QStringLiteral(VELMORA_WAKEALARM_STANDIN_DIR "/wakealarm-rules")};
const Helper RepliesHelper{QStringLiteral(VELMORA_WAKEALARM_TEST_REPLIES),
                           QStringLiteral(VELMORA_WAKEALARM_STANDIN_DIR "/wakealarm-replies")};

struct HelperRun {
    int exitCode = -1;
    QString out;
    QString err;
};

HelperRun runHelper(const Helper& which, const QStringList& arguments) {
    QProcess helper;
    helper.start(which.program, arguments);
    HelperRun run;
    if (!helper.waitForFinished(5000) || helper.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = helper.exitCode();
    run.out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(helper.readAllStandardError()).trimmed();
    return run;
}

// Nothing: the file is missing.
std::optional<QString> standIn(const Helper& which) {
    QFile file(which.standIn);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

void setStandIn(const Helper& which, const std::optional<QString>& text) {
    QFile::remove(which.standIn);
    if (!text)
        return;
    QFile file(which.standIn);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text->toUtf8());
}

TEST(WakeHelperTest, TakesOnlySetAndClearOfAWholeTimeAndWritesOnlyWhatIsAsked) {
    const qint64 now = std::time(nullptr);
    const auto n = [](qint64 v) { return QString::number(v); };
    const auto line = [&](qint64 v) { return n(v) + u'\n'; };
    const qint64 soon = now + 3600;
    struct Case {
        const char* name;
        std::optional<QString> before; // the file's text; nothing: no file
        QStringList arguments;
        int exitCode;
        std::optional<QString> after; // the file's text afterwards
    };
    const Case cases[] = {
        // Accepted.
        {"set with no alarm pending", QString(), {"set", n(soon)}, 0, line(soon)},
        {"set over a later pending alarm", line(now + 7200), {"set", n(soon)}, 0, line(soon)},
        {"set over a past alarm", line(now - 600), {"set", n(soon)}, 0, line(soon)},
        {"set keeps an earlier alarm still to come",
         line(now + 600),
         {"set", n(soon)},
         0,
         line(now + 600)},
        {"set a year ahead", QString(), {"set", n(now + 365 * 86400)}, 0, line(now + 365 * 86400)},
        {"clear the alarm it set", line(soon), {"clear", n(soon)}, 0, line(0)},
        {"clear leaves another alarm", line(now + 600), {"clear", n(soon)}, 0, line(now + 600)},
        {"clear with none pending", QString(), {"clear", n(soon)}, 0, QString()},
        // Refused, the file untouched.
        {"set in the past", QString(), {"set", n(now - 10)}, 2, QString()},
        {"set more than a year ahead", QString(), {"set", n(now + 367 * 86400)}, 2, QString()},
        {"a sign", QString(), {"set", "+" + n(soon)}, 2, QString()},
        {"a negative number", QString(), {"set", "-5"}, 2, QString()},
        {"hexadecimal", QString(), {"set", "0x7fffffff"}, 2, QString()},
        {"a trailing letter", QString(), {"set", n(soon) + "s"}, 2, QString()},
        {"a fraction", QString(), {"set", n(soon) + ".5"}, 2, QString()},
        {"blanks", QString(), {"set", " " + n(soon)}, 2, QString()},
        {"too many digits", QString(), {"set", "0000000000001"}, 2, QString()},
        {"an empty number", QString(), {"set", ""}, 2, QString()},
        {"clear without the time", line(soon), {"clear"}, 2, line(soon)},
        {"set without the time", QString(), {"set"}, 2, QString()},
        {"one argument too many", QString(), {"set", n(soon), "/tmp/x"}, 2, QString()},
        {"a path in place of the command", QString(), {"/tmp/x", n(soon)}, 2, QString()},
        {"another command", QString(), {"reset", n(soon)}, 2, QString()},
        {"no arguments", QString(), {}, 2, QString()},
        // The clock's file is missing: nothing is created.
        {"no wake alarm file", std::nullopt, {"set", n(soon)}, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStandIn(RulesHelper, c.before);
        const HelperRun run = runHelper(RulesHelper, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString();
        EXPECT_EQ(standIn(RulesHelper), c.after);
    }
    QFile::remove(RulesHelper.standIn);
}

TEST(WakeHelperTest, SaysWhatItDidAndWhyNotInChinese) {
    const qint64 soon = std::time(nullptr) + 3600;
    const Helper& h = RepliesHelper;
    setStandIn(h, QString());
    EXPECT_EQ(runHelper(h, {"set", QString::number(soon)}).out, "set " + QString::number(soon));
    EXPECT_EQ(runHelper(h, {"clear", QString::number(soon + 1)}).out, "nothing to clear");
    EXPECT_EQ(runHelper(h, {"clear", QString::number(soon)}).out, "cleared");

    // Why not reaches the user after the monitor's own words: in Chinese, whatever the locale
    // (the C library's reasons are English).
    const struct {
        const char* name;
        std::optional<QString> before;
        QStringList arguments;
        const char* said;
    } refusals[] = {
        {"no wake alarm file",
         std::nullopt,
         {"set", QString::number(soon)},
         "velmora-wakealarm：无法读取唤醒时间：这台电脑的硬件时钟没有唤醒功能"},
        {"in the past",
         QString(),
         {"set", "1"},
         "velmora-wakealarm：唤醒时间必须在将来，最多一年之后"},
        {"no command", QString(), {}, "用法：velmora-wakealarm set 时刻 | clear 时刻"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        setStandIn(h, c.before);
        const HelperRun run = runHelper(h, c.arguments);
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.said))) << run.err.toStdString();
    }
    QFile::remove(h.standIn);
}

TEST(WakeHelperTest, TheInstalledBuildWritesTheClocksFileAndNoStandIn) {
    QFile binary(QStringLiteral(VELMORA_WAKEALARM));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray bytes = binary.readAll();
    EXPECT_TRUE(bytes.contains("/sys/class/rtc/rtc0/wakealarm"));
    EXPECT_FALSE(bytes.contains(QByteArray(VELMORA_WAKEALARM_STANDIN_DIR)));
}

} // namespace
