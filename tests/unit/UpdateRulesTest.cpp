// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The updater's rules: dates, manifest reading, the decision table, the plan of files to fetch
// with its path, digest and address checks; and the monitor's periodic check rule.

#include "updater/UpdateRules.h"

#include "core/Download.h"
#include "core/IniText.h"
#include "monitor/services/UpdateCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace velmora::update {
namespace {

// Has the form of a SHA-256 digest, 64 hex digits, which is what the plan checks; no file is
// hashed in these tests.
const QString Digest = QString(64, QLatin1Char('a'));

// Reading is more lenient than writing: "2012-7-1" is accepted with one-digit parts, while
// formatDate pads them, so 5 January 2026 comes out as "2026-01-05". A date that cannot be read
// comes back as an invalid QDate, not as a default.
TEST(UpdateDates, ReadAndWrittenAsYearMonthDay) {
    EXPECT_EQ(parseDate("2012-07-10"), QDate(2012, 7, 10));
    EXPECT_EQ(parseDate("2012-7-1"), QDate(2012, 7, 1));
    for (const char* bad : {"", "2012/07/10", "10-07-2012", "2012-13-01", "2012-02-30", "x",
                            // More digits than a date has, read without overflow.
                            "12345678901-01-01", "99999999999999999999-1-1", "2012-99999999999-1",
                            "2012-07-0000000000010", "02012-07-10"})
        EXPECT_FALSE(parseDate(bad).isValid()) << bad;
    EXPECT_EQ(formatDate(QDate(2026, 1, 5)), "2026-01-05");
}

TEST(UpdateManifest, SectionsInFileOrderWithDefaults) {
    // [File1] plays two parts, holding the header values (VerDate, AfterOpen, Model) and being the
    // first file entry. [a] gives no more than a Name, so its other fields show the defaults, and
    // it stands after [b] to prove that the order is the file's and not the alphabet's.
    const QByteArray text = "[File1]\nVerDate=2026-12-01\nAfterOpen=Tikora\nModel=2\n"
                            "Name=TikoraJk\nDate=2026-12-01\nFileName=.\\\nURL=https://h/a\n"
                            "SHA256=" +
                            Digest.toLatin1() +
                            "\n"
                            "[b]\nName=lib.so.6.1\nDate=2026-11-30\nSize=2 KB\n"
                            "[a]\nName=voice/x.wav\n";
    const Manifest m = readManifest(text);
    EXPECT_EQ(m.verDate, QDate(2026, 12, 1));
    EXPECT_EQ(m.afterOpen, "Tikora");
    EXPECT_EQ(m.model, 2);
    // An ASSERT, since the lines below index three entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(m.files.size(), 3u);
    EXPECT_EQ(m.files[0].section, "File1");
    EXPECT_EQ(m.files[0].sha256, Digest);
    EXPECT_EQ(m.files[1].name, "lib.so.6.1");
    EXPECT_EQ(m.files[1].fileName, ".\\"); // missing: the program folder itself
    EXPECT_EQ(m.files[1].size, "2 KB");
    EXPECT_EQ(m.files[2].dateText, DefaultDate);
    // Record keys have their dots turned into underscores; the plan looks up a file's recorded
    // date under this form of its name.
    EXPECT_EQ(fileKey("lib.so.6.1"), "lib_so_6_1");
    EXPECT_EQ(fileKey("Tikora.exe"), "Tikora_exe");

    // An empty manifest is no error: it reads as the default date, program and model with no
    // files, so a caller has to look at `files` to learn that there is nothing to fetch.
    const Manifest empty = readManifest({});
    EXPECT_EQ(empty.verDate, QDate(2012, 7, 10));
    EXPECT_EQ(empty.afterOpen, "Tikora_exe");
    EXPECT_EQ(empty.model, 1);
    EXPECT_TRUE(empty.files.empty());
}

// Read once into sections, a text answers every question as the INI text layer does on the
// whole text; written in one pass, it comes out as from one setValue() after the other.
const QByteArray IniTexts[] = {
    "",
    "\xEF\xBB\xBF",
    "\xEF\xBB\xBF[File1]\r\nVerDate = 2026-12-01 \r\nname=x\r\n[ b ]\rName=\"quoted\"\r[B]\n"
    "Name=second\n",
    "preamble=1\n[a]\n;Name=comment\nName=\nName=dup\n[]\nName=nameless\n[a]\nDate=later\n"
    "[c\nName=not a header\n",
    "[x]\nName='q'\n  [ y ] trailing\nSize = 2 KB\n[z]",
    "[Tikora_exe]\nVerDate=2026-11-01\n\n[a_dat]\nDate=2026-11-01\n\n",
};

// ini::findValue, which searches the whole text for each question, is the reference here. The
// one-pass reader must give the same answer for each pair of section and key, including the pairs
// that find nothing.
TEST(IniSectionsTest, AnswersAsTheIniTextLayer) {
    // Pairs such as "File1" and "file1" test how case is treated. The empty name asks about [] and
    // about lines before the first header, and "c" about a header whose bracket is never closed.
    const QStringList sections = {"File1", "file1", "b", "B", "a",      "",
                                  "c",     "x",     "y", "z", "missing"};
    const QStringList keys = {"VerDate", "Name", "name", "Date", "Size", "missing", ""};
    for (const QByteArray& text : IniTexts) {
        // Parsed once for each text and then asked 77 times, 11 sections by 7 keys, so an answer
        // must not depend on the questions before it.
        const ini::Sections read(text);
        for (const QString& section : sections)
            for (const QString& key : keys)
                EXPECT_EQ(read.value(section, key), ini::findValue(text, section, key))
                    << text.toStdString() << " [" << section.toStdString() << "] "
                    << key.toStdString();
    }
    // names() keeps file order, spelling and repeats: "b" and "B" both appear, and so does the
    // second [a]. The byte order mark does not hide [File1], the blanks in [ b ] are trimmed, and
    // the unclosed "[c" adds no name.
    EXPECT_EQ(ini::Sections(IniTexts[2]).names(), QStringList({"File1", "b", "B"}));
    EXPECT_EQ(ini::Sections(IniTexts[3]).names(), QStringList({"a", "", "a"}));
}

TEST(IniSectionsTest, ValuesWrittenInOnePassAsOneAfterTheOther) {
    // The order matters: new_dat gets a Date twice, and the second value has to win even in a text
    // where the first one had to create the section. "A" and "b" meet sections of the sample texts
    // that are written in the other case or with blanks.
    const std::vector<ini::Change> changes = {
        {"a_dat", "Date", "2026-12-01"},         {"new_dat", "Date", "2026-12-01"},
        {"Tikora_exe", "VerDate", "2026-12-01"}, {"A", "Extra", "x"},
        {"new_dat", "Date", "2026-12-02"},       {"b", "Name", "changed"},
        {"other", "Date", "2026-12-03"},
    };
    for (const QByteArray& text : IniTexts) {
        QByteArray expected = text;
        // Each setValue works on the result of the one before. The result is dereferenced
        // unchecked, so the list above must hold no change that setValue would refuse.
        for (const ini::Change& change : changes)
            expected = *ini::setValue(expected, change.section, change.key, change.value);
        EXPECT_EQ(ini::withValues(text, changes), expected) << text.toStdString();
    }
    // A "]" would end the section header early and a line break would start a new line, so neither
    // could be read back as written. withValues then returns nothing, not a partly changed text.
    EXPECT_FALSE(ini::withValues("[a]\n", {{"a]b", "Date", "x"}}));
    EXPECT_FALSE(ini::withValues("[a]\n", {{"a", "Date", "x\ny"}}));
}

TEST(UpdateDecision, ModelModeAndDates) {
    // `older` also serves as the local date in decide(), so the rows with remote `older` compare
    // equal dates: a manifest of the same day is not an update.
    const QDate older(2026, 1, 1), newer(2026, 2, 1);
    struct Case {
        int model;
        bool automatic;
        QDate remote;
        Decision expected;
    } cases[] = {
        {1, false, newer, Decision::Offer},      {1, true, newer, Decision::Offer},
        {1, false, older, Decision::NoUpdate},   {1, true, older, Decision::EndSilently},
        {2, true, newer, Decision::EndSilently}, {2, false, newer, Decision::Offer},
        {2, false, older, Decision::NoUpdate},   {3, false, newer, Decision::NoUpdate},
        {3, true, newer, Decision::EndSilently},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide(c.model, c.automatic, c.remote, older), c.expected)
            << c.model << " " << c.automatic << " " << c.remote.toString().toStdString();
    // The switch counts in any case of letters, but only as the first argument; after "x" it is
    // ignored.
    EXPECT_TRUE(isAutomatic({"-START=Auto"}));
    EXPECT_TRUE(isAutomatic({"-start=auto", "x"}));
    EXPECT_FALSE(isAutomatic({}));
    EXPECT_FALSE(isAutomatic({"x", "-start=auto"}));
}

class UpdatePlan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(outside_.isValid());
        folder_ = dir_.path() + "/";
    }
    // Runs the real manifest reader before planUpdate, so a case is written as manifest text. The
    // lookup gives nullopt for a missing key, which keeps "no record" apart from a record with
    // unreadable content.
    Plan plan(const QByteArray& text) {
        return planUpdate(readManifest(text), folder_, [this](const QString& key) {
            return records_.contains(key) ? std::optional<QString>(records_.value(key))
                                          : std::nullopt;
        });
    }
    // Builds one manifest entry whose section and Name are the same. A null fileName or digest
    // leaves its line out, which is how a case tests a missing value; an empty but non-null string
    // would still write the line.
    static QByteArray section(const QString& name, const QString& fileName = {},
                              const QString& digest = Digest,
                              const QString& url = "https://example.org/f") {
        QByteArray text = "[" + name.toUtf8() + "]\nName=" + name.toUtf8() +
                          "\nDate=2026-12-01\nURL=" + url.toUtf8() + "\n";
        if (!fileName.isNull())
            text += "FileName=" + fileName.toUtf8() + "\n";
        if (!digest.isNull())
            text += "SHA256=" + digest.toUtf8() + "\n";
        return text;
    }

    QTemporaryDir dir_;
    QTemporaryDir outside_;
    QString folder_;
    QHash<QString, QString> records_;
};

TEST_F(UpdatePlan, TakesOnlyFilesNewerThanTheirRecord) {
    // Keys are in fileKey form, "same_bin" for same.bin. same.bin has the manifest's own date and
    // drops out, old.bin is recorded one day earlier and is taken, bad.bin has a record that is no
    // date, and a.b.c has none: three of four remain.
    records_ = {{"same_bin", "2026-12-01"}, {"old_bin", "2026-11-30"}, {"bad_bin", "garbage"}};
    const Plan p = plan("[File1]\nVerDate=2026-12-01\n" + section("same.bin") +
                        section("old.bin", "sub\\") + section("bad.bin") + section("a.b.c"));
    ASSERT_TRUE(p.problem.isEmpty()) << p.problem.toStdString();
    ASSERT_EQ(p.files.size(), 3u);
    // The backslash in "sub\\" is read as a folder separator. absolutePath() drops the slash that
    // ends folder_, hence the "/" put back in the expected text.
    EXPECT_EQ(p.files[0].target, QDir(folder_).absolutePath() + "/sub/old.bin");
    EXPECT_EQ(p.files[1].file.name, "bad.bin"); // an unreadable record counts as the default
    EXPECT_EQ(p.files[2].target, QDir(folder_).absolutePath() + "/a.b.c");
    // The manifest names no AfterOpen, so the default Tikora_exe is used, resolved inside the
    // program folder like a file target.
    EXPECT_EQ(p.afterOpen, QDir(folder_).absolutePath() + "/Tikora_exe");
}

TEST_F(UpdatePlan, RefusesPathsDigestsAndAddressesThatCannotBeTrusted) {
    // The links have to exist on disk, as their text alone does not tell where they lead: "out"
    // goes to the other temporary folder and "inlink" to "in" beside it, so the first is refused
    // and the second accepted.
    ASSERT_TRUE(QFile::link(outside_.path(), folder_ + "out"));
    ASSERT_TRUE(QDir(folder_).mkdir("in"));
    ASSERT_TRUE(QFile::link(folder_ + "in", folder_ + "inlink"));
    struct Case {
        QByteArray text;
        bool refused;
    } cases[] = {
        {section("x", "/tmp/"), true},
        {section("x", "C:\\"), true},
        {section("x", "..\\"), true},
        {section("x", "in/../../"), true},
        {section("x", "out/"), true},     // a symbolic link leading out
        {section("x", "inlink/"), false}, // one that stays inside
        {section("x", ".update-staging/"), true},
        {section("x", {}, QString()), true}, // no digest
        {section("x", {}, "abc"), true},     // not 64 hex digits
        {section("x", {}, Digest, "http://example.org/f"), true},
        {section("x", {}, Digest, "ftp://127.0.0.1/f"), true},
        {section("x", {}, Digest, "http://127.0.0.1:8000/f"), false},
        {"[File1]\nAfterOpen=../evil\n" + section("x"), true},
        {"[File1]\nAfterOpen=/bin/sh\n", true},
        {"[File1]\nAfterOpen=Tik\x01ora\n", true},
        {"[File1]\nAfterOpen=a\tb\n", true},
        {"[File1]\nAfterOpen=Tikora\x7f\n", true},
        {"[File1]\nAfterOpen=Tikora\xc2\x85\n", true}, // U+0085
        {"[File1]\nAfterOpen=说明.txt\n", false},
        {"[y]\nName=y\nDate=2026-31-01\n", true},
        {section("x") + "Size=999999999999999.999999 KB\n", true},
        {section("x") + "Size=1.2 MB\n", false},
    };
    for (const Case& c : cases) {
        // A refusal covers the whole plan: the "../evil" case carries a valid file entry as well,
        // and still no file may be listed next to the problem.
        const Plan p = plan(c.text);
        EXPECT_EQ(!p.problem.isEmpty(), c.refused) << c.text.toStdString();
        if (c.refused) {
            EXPECT_TRUE(p.files.empty());
        }
    }
    // The message names the section, the key and the character by its code point, here byte 0x01
    // as U+0001, because the character itself would not be visible.
    EXPECT_EQ(plan("[File1]\nAfterOpen=Tik\x01ora\n").problem,
              QStringLiteral("[File1]：AfterOpen 含有控制字符 U+0001"));
}

TEST_F(UpdatePlan, RefusesTheUsersDataAndNamesWithControlCharacters) {
    // Takes raw bytes, unlike section(), so that a name can hold a NUL or other control
    // characters, and keeps the section name fixed at "f" so that only Name and FileName vary.
    auto entry = [](const QByteArray& name, const QByteArray& fileName = {}) {
        QByteArray text = "[f]\nName=" + name + "\nDate=2026-12-01\nURL=https://example.org/f\n" +
                          "SHA256=" + Digest.toLatin1() + "\n";
        if (!fileName.isNull())
            text += "FileName=" + fileName + "\n";
        return text;
    };
    // The length is given because the NUL would end a plain C string: 4 bytes of "read", the NUL
    // and 6 bytes of "me.txt" make 11.
    const QByteArray nul("read\0me.txt", 11);
    struct Case {
        QByteArray text;
        bool refused;
    } cases[] = {
        {entry("Date.xml"), true},
        {entry("date.XML"), true},
        {entry("Config.ini", "sub\\"), true},
        {entry("CONFIG.INI", "a/b/"), true},
        {entry("Log.ini"), true},
        {entry("update.ini"), true},
        {entry("tmp.ini"), true},
        {entry("Notice.ini"), true},
        {entry("Date.xml.lock"), true},
        {entry(".update.lock"), true},
        {entry("tasks.DRAFT"), true},
        {entry("x", "Date.xml\\"), true}, // a folder in the task file's place
        {entry(".update-staging"), true},
        {entry(nul), true},
        {entry("a\tb"), true},
        {entry("a\x7f"), true},
        {entry("a\xc2\x85"), true}, // U+0085
        {entry("x", QByteArray("sub\x01\\")), true},
        {entry("a]b"), true}, // no record could hold its date
        {entry("Date.xml.txt"), false},
        {entry("Config.ini.sample", "doc\\"), false},
        {entry("说明.txt"), false},
    };
    // Protected names are refused in any case of letters and in subfolders too. The accepted rows
    // show that a protected name at the start is not enough: Date.xml.txt and Config.ini.sample
    // pass.
    for (const Case& c : cases) {
        const Plan p = plan(c.text);
        EXPECT_EQ(!p.problem.isEmpty(), c.refused) << c.text.toStdString();
        if (c.refused) {
            EXPECT_TRUE(p.files.empty());
        }
    }
}

// The limit adds half a unit of the last digit shown and rounds up to whole bytes. "12.3kb"
// becomes 12.35 * 1024 = 12646.4, so 12647; "2 KB" becomes 2.5 * 1024 = 2560. Plain byte counts
// get nothing added.
TEST(UpdateSizeLimit, TheAnnouncedSizeWithRoomForItsRounding) {
    struct Case {
        const char* size;
        std::optional<qint64> limit; // nothing: out of range
    } cases[] = {
        {"123 B", 123}, // exact: the digest's length
        {"123", 123},
        {"0 B", 0},
        {"1.0 KB", 1076}, // 1.05 KB rounded up
        {"300.0 KB", 307252},
        {"1.2 MB", 1310720},
        {"2 KB", 2560},
        {"12.3kb", 12647},
        {"1 GiB", 1610612736},
        {"", DefaultMaxDownloadBytes},
        {"about 2 MB", DefaultMaxDownloadBytes},
        {"-5 B", DefaultMaxDownloadBytes},
        // The range holds before any arithmetic: no overflow, however many digits.
        {"4 GB", 4831838208},
        {"4294967296", MaxAnnouncedBytes},
        {"4294967297", std::nullopt},
        {"4.1 GB", std::nullopt},
        {"999999999999999 B", std::nullopt},
        {"999999999999999.999999 KB", std::nullopt},
        {"999999999999999.999999 GB", std::nullopt},
    };
    // Three outcomes must stay apart: a computed limit, the default for text that is no size, and
    // nothing for a size out of range. The range applies to the announced size, before the
    // rounding room: "4 GB" passes and its limit is then 4.5 GB.
    for (const Case& c : cases)
        EXPECT_EQ(sizeLimit(c.size), c.limit) << c.size;
}

// A download fed pieces of `bytes` every `stepMs` on a clock the test moves: the moment the
// watch stops it (or -1 when it never does within `untilMs`), and why.
std::pair<qint64, QString> stopsAt(const DownloadLimits& limits, qint64 bytes, qint64 stepMs,
                                   qint64 untilMs) {
    DownloadWatch watch(limits, 0);
    qint64 total = 0;
    // The clock moves in steps of 250 ms, so stepMs should be a multiple of 250 and a limit is met
    // exactly only if it falls on such a step.
    for (qint64 now = 0; now <= untilMs; now += 250) {
        QString reason;
        if (bytes > 0 && now > 0 && now % stepMs == 0) {
            // received() is given the running total, not the size of the piece.
            total += bytes;
            reason = watch.received(total, now);
        } else {
            // Steps without data still ask the watch, otherwise silence could never be noticed.
            reason = watch.check(now);
        }
        if (!reason.isEmpty())
            return {now, reason};
    }
    return {-1, {}};
}

TEST(DownloadLimit, EveryDownloadHasADeadlineAMinimumRateAndASize) {
    const DownloadLimits limits;
    // A byte every five seconds is never silent for the stall time-out, but far below the
    // minimum rate: stopped at the end of the first rate window.
    auto [drip, dripWhy] = stopsAt(limits, 1, 5000, 10 * 60 * 1000);
    EXPECT_EQ(drip, limits.rateWindowMs) << dripWhy.toStdString();
    // Silence: stopped by the stall time-out.
    EXPECT_EQ(stopsAt(limits, 0, 1000, 60 * 1000).first, limits.stallMs);
    // Steady and fast enough, but without end: stopped at the deadline.
    EXPECT_EQ(stopsAt(limits, 100 * 1024, 1000, 60 * 60 * 1000).first, limits.deadlineMs);
    // Fast and done in time: never stopped.
    EXPECT_EQ(stopsAt(limits, 100 * 1024, 1000, 20 * 60 * 1000).first, -1);

    DownloadLimits small;
    // The size limit is inclusive: 5 bytes pass and 6 are stopped, both for the length announced
    // beforehand and for the bytes that really arrive.
    small.maxBytes = 5;
    DownloadWatch watch(small, 0);
    EXPECT_TRUE(watch.announced(5).isEmpty());
    EXPECT_FALSE(watch.announced(6).isEmpty());
    EXPECT_TRUE(watch.received(5, 10).isEmpty());
    EXPECT_FALSE(watch.received(6, 20).isEmpty());

    // Tests may shorten the time-outs, never lengthen them.
    const DownloadLimits shorter = limits.shortenedTo(2000);
    EXPECT_EQ(shorter.stallMs, 2000);
    EXPECT_EQ(shorter.deadlineMs, 2000);
    EXPECT_EQ(shorter.rateWindowMs, 2000);
    // 24 hours is above each of the three default times, so shortenedTo has to leave them as they
    // are.
    const DownloadLimits longer = limits.shortenedTo(24LL * 3600 * 1000);
    EXPECT_EQ(longer.stallMs, limits.stallMs);
    EXPECT_EQ(longer.deadlineMs, limits.deadlineMs);
    EXPECT_EQ(longer.rateWindowMs, limits.rateWindowMs);
}

TEST(UpdateTransport, HttpsOrThisMachine) {
    for (const char* url : {"https://example.org/x", "http://127.0.0.1:9/x", "http://[::1]:80/"})
        EXPECT_TRUE(transportAllowed(QUrl(url))) << url;
    for (const char* url :
         {"http://example.org/x", "http://localhost/x", "http://localhost.example.org/x",
          "file:///etc/passwd", "http://127.0.0.2/x", "", "https:///x"})
        EXPECT_FALSE(transportAllowed(QUrl(url))) << url;
}

TEST(PeriodicCheck, RunsWhenTheLastOneLiesThreeDaysBack) {
    // With 15 December as today, a check on the 13th is too recent and one on the 12th makes the
    // next one due. An invalid date, meaning no check on record, is due at once, and a date in the
    // future is not.
    const QDate today(2026, 12, 15);
    struct Case {
        QDate checkDate;
        bool due;
    } cases[] = {
        {today, false},
        {today.addDays(-1), false},
        {today.addDays(-2), false},
        {today.addDays(-3), true},
        {today.addDays(-30), true},
        {today.addDays(5), false},
        {QDate(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(periodicCheckDue(today, c.checkDate), c.due)
            << c.checkDate.toString().toStdString();
    // Set back: held off until today is three days past the recorded date.
    EXPECT_TRUE(periodicCheckDue(today.addDays(8), today.addDays(5)));
}

} // namespace
} // namespace velmora::update
