// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The updater on its own and with the monitor: the manifest and the files come from a local
// server; every message box is answered with its default button (Yes, OK).

#include "Harness.h"
#include "UpdateServer.h"
#include "core/UpdateInstall.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>
#include <signal.h>

namespace velmora::e2e {
namespace {

// kTitle is the beginning of kCaption, so a search by part of a title for the message boxes would
// also match the window with the list. run() tells the three titles apart: kTitle boxes are
// counted, kCaption is the list window, and kErrorCaption is the answer to a close request.
const QString kTitle = QStringLiteral("Velmora电脑闹钟升级");
const QString kCaption = QStringLiteral("Velmora电脑闹钟升级程序");
const QString kErrorCaption = QStringLiteral("错误");
const QString kEmptyTasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)";

// One file of a release: a section of the manifest plus the body that publish() puts on the
// server. The section also forms the download path, so two files of one publish() need different
// sections or the later body replaces the earlier one.
struct ReleaseFile {
    QString section;
    QString name;
    // The folder part of the target, with a backslash at its end: "sub\\" with the name voice.dat
    // is installed as sub/voice.dat, and ".\\" stays in the program folder.
    QString fileName; // null: no FileName key
    QString date;
    QByteArray data;
    // Any other text goes into the manifest as it stands, so a case can announce the digest of
    // different data.
    QString digest = QStringLiteral("auto"); // "auto": the data's; null: no SHA256 key
};

struct UpdaterRun {
    // Empty when the updater has still not ended after run() gives up, so comparing it with 0
    // fails for a hang as well as for a wrong exit code.
    std::optional<int> status;
    int boxes = 0;      // message boxes of the updater answered
    bool shown = false; // the window with the list was shown
    // Set from an error box: true if the list window was still there once that box had been
    // answered. It stays false when no error box came.
    bool closeRefused = false;
};

// A file's size as the release tool writes it in the manifest.
QString sizeText(qint64 size) {
    // The limits are tested on the exact size and the text is rounded afterwards: 1023 gives "1023
    // B", 1024 gives "1.0 KB", 307200 gives "300.0 KB", and 1048575, one byte short of a megabyte,
    // gives "1024.0 KB".
    if (size < 1024)
        return QString::number(size) + " B";
    if (size < 1024 * 1024)
        return QString::number(size / 1024.0, 'f', 1) + " KB";
    return QString::number(size / 1024.0 / 1024.0, 'f', 1) + " MB";
}

void pressReturn(WindowId window) {
    QProcess xdotool;
    // The window can close between being found and being focused; what xdotool says about that
    // would only clutter the test output.
    xdotool.setStandardErrorFile(QProcess::nullDevice());
    // Focus, then a real key press and release (a key sent to a window that has just gone can
    // otherwise leave a press without its release behind).
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("windowfocus"), QString::number(window), QStringLiteral("sleep"),
                   QStringLiteral("0.1"), QStringLiteral("key"), QStringLiteral("Return")});
    // The exit code is not looked at. Whether the key arrived is judged by the caller, which
    // watches for the box to go and presses again if it stays.
    xdotool.waitForFinished(5000);
}

// The test framework builds a new fixture for each test, so every test has its own program folder.
// Within one test, successive run() calls share that folder: the record, the installed files and
// the manifest carry over from one updater to the next, while output_ holds the last run only.
class UpdaterE2E : public ::testing::Test {
protected:
    // The two recording programs turn what the updater starts into files: opened.log shows that a
    // web page was opened, after.log that the program named by AfterOpen was run. Tests check for
    // the presence or absence of these logs.
    void SetUp() override {
        folder_.copyFromDist("Update");
        writeRecordingProgram(folder_, "xdg-open", "opened.log");
        writeRecordingProgram(folder_, "Tikora", "after.log");
    }

    // The scheme only changes the address written to the settings. For "https" the server must
    // also have been started with --tls, and publish() needs the same scheme because the manifest
    // holds full addresses.
    void useServer(const UpdateServer& server, const QString& scheme = "http") {
        folder_.writeConfigIni("[Server]\nUpdate=" + server.base(scheme) +
                               "\nSite=http://127.0.0.1:9\n");
    }

    // Publishes the files and a manifest naming them.
    void publish(UpdateServer& server, const QString& verDate,
                 const std::vector<ReleaseFile>& files, const QString& extraVersionKeys = {},
                 const QString& scheme = "http") {
        // The version keys open the manifest in [File1]. Extra version keys must each end with a
        // newline, since the next key or section follows directly.
        QString text = "[File1]\nVerDate=" + verDate + "\nAfterOpen=Tikora\n" + extraVersionKeys;
        bool first = true;
        for (const ReleaseFile& file : files) {
            // A first file with the section File1 shares the section of the version keys instead
            // of repeating its heading. With File1 and b, the result is one [File1] holding
            // VerDate, AfterOpen and the keys of a.dat, then [b]. A first file under another name
            // leaves [File1] with the version keys alone.
            if (!first || file.section != "File1")
                text += "\n[" + file.section + "]\n";
            first = false;
            text += "Name=" + file.name + "\nDate=" + file.date +
                    "\nSize=" + sizeText(file.data.size()) + "\n";
            // The test is for null, not for empty: {} leaves the key out, while "" would write a
            // FileName key without a value.
            if (!file.fileName.isNull())
                text += "FileName=" + file.fileName + "\n";
            text += "URL=" + server.base(scheme) + "/files/" + file.section + "\n";
            if (file.digest == "auto")
                text += "SHA256=" + sha256Hex(file.data) + "\n";
            else if (!file.digest.isNull())
                text += "SHA256=" + file.digest + "\n";
            server.put("files/" + file.section, file.data);
        }
        // A second publish() replaces the manifest. Bodies put there earlier stay on the server,
        // but the updater no longer hears of them unless the new manifest names their sections.
        server.put("soft/alarm/update.inf", text.toUtf8());
    }

    // Starts the updater from the program folder and plays the user: every 100 ms it looks for
    // windows, answers the boxes and notes what it saw, until the process ends or 60 seconds pass.
    // With tryClose it also asks the list window to close while the update is running.
    UpdaterRun run(const QStringList& arguments, bool tryClose = false,
                   QProcessEnvironment env = {}) {
        MonitorOptions options;
        options.program = folder_.filePath("Update");
        options.arguments = arguments;
        options.fakeStart.clear();
        options.runtimeDir = runtimeDir_;
        // The program folder comes first, so a lookup of xdg-open finds the recording program from
        // SetUp() before the one in /usr/bin. An environment passed by the caller keeps its other
        // variables but not its own PATH.
        env.insert("PATH", folder_.path() + ":/usr/bin:/bin");
        options.extraEnv = env;
        MonitorProcess updater(folder_, options);
        UpdaterRun result;
        bool closeAsked = false;
        QSet<WindowId> answered;
        waitFor(
            [&] {
                // Tested before any window is looked for, so the loop ends on the first round
                // after the process has gone. The result of waitFor is not used; a time-out shows
                // as an empty status below.
                if (!updater.isRunning())
                    return true;
                const auto main = findWindows(kCaption, true);
                // Once seen, the window counts as shown, even though later rounds no longer find
                // it.
                result.shown = result.shown || !main.empty();
                // The request is made once; if closeWindow reports failure, the next round tries
                // again. The round ends here so that the box answering the request is looked for
                // in a fresh search.
                if (tryClose && !closeAsked && !main.empty()) {
                    closeAsked = closeWindow(main.front());
                    return false;
                }
                for (const QString& title : {kTitle, kErrorCaption})
                    for (WindowId box : findWindows(title, true)) {
                        // A key that comes before the box is ready for it is lost: pressed
                        // again until the box goes.
                        pressReturn(box);
                        waitFor([&] { return !windowTitle(box); }, 500ms);
                        // A box that needed several key presses is found again in later rounds but
                        // counted once: pressed three times, it still adds 1 to boxes. Without
                        // this, the exact counts in the tests would depend on timing.
                        if (answered.contains(box))
                            continue;
                        answered.insert(box);
                        if (title == kTitle)
                            ++result.boxes;
                        else
                            result.closeRefused = !findWindows(kCaption).empty();
                    }
                return false;
            },
            60s, 100ms);
        // Normally the process has already ended and this only collects its exit code. After a
        // time-out it gives one more second.
        result.status = updater.waitForExit(1s);
        // Copied while the process object still exists, so that a test can print it when a check
        // fails later.
        output_ = updater.output();
        return result;
    }

    // A missing update.ini reads as an empty text, so comparing before and after also works where
    // no record was written yet.
    QString record() const { return folder_.readFile("update.ini").value_or(QString()); }

    ProgramFolder folder_;
    QString output_;
    std::optional<QString> runtimeDir_; // not set: the folder's own
};

// The version date decides whether there is an update. Record and manifest both say 2026-12-01, so
// a.dat is not installed although its own date, 2026-12-05, is later and the folder has no such
// file.
TEST_F(UpdaterE2E, NoNewerVersionManualSaysSoAutomaticEndsSilently) {
    UpdateServer server;
    useServer(server);
    folder_.writeFile("update.ini", "[Tikora_exe]\nVerDate=2026-12-01\n");
    publish(server, "2026-12-01", {{"File1", "a.dat", {}, "2026-12-05", "new"}});

    UpdaterRun manual = run({});
    EXPECT_EQ(manual.status, 0) << output_.toStdString();
    EXPECT_EQ(manual.boxes, 1); // 没有发现可用的更新！
    EXPECT_FALSE(manual.shown);

    UpdaterRun automatic = run({"-start=auto"});
    EXPECT_EQ(automatic.status, 0) << output_.toStdString();
    EXPECT_EQ(automatic.boxes, 0);
    EXPECT_FALSE(folder_.exists("a.dat"));
    // One manifest request for each of the two runs, and none for the file.
    EXPECT_EQ(server.requests(), QStringList({"/soft/alarm/update.inf", "/soft/alarm/update.inf"}));
    EXPECT_TRUE(folder_.exists("tmp.ini"));
}

// There is no update.ini here. In ReleaseToolManifestInstallsTheRelease an automatic run without a
// record does install, so it is Model=2 that ends this one without a box.
TEST_F(UpdaterE2E, ModelTwoAutomaticEndsSilentlyInAnyLetterCase) {
    UpdateServer server;
    useServer(server);
    publish(server, "2026-12-01", {{"File1", "a.dat", {}, "2026-12-05", "new"}}, "Model=2\n");
    UpdaterRun automatic = run({"-START=Auto"});
    EXPECT_EQ(automatic.status, 0) << output_.toStdString();
    EXPECT_EQ(automatic.boxes, 0);
    EXPECT_FALSE(folder_.exists("a.dat"));
    EXPECT_FALSE(folder_.exists("update.ini"));
}

TEST_F(UpdaterE2E, InstallsEveryNewerFileRecordsDatesAndOpensTheNamedProgram) {
    UpdateServer server;
    useServer(server);
    // The record names a file by its name with dots turned into underscores, as same.dat becomes
    // [same_dat]. Its date equals the one in the manifest below, so that file is not newer and
    // must be skipped, while the older VerDate makes the update as a whole available.
    folder_.writeFile("update.ini",
                      "[Tikora_exe]\nVerDate=2026-11-01\n[same_dat]\nDate=2026-12-01\n");
    folder_.writeFile("lib.so.6.1", "old library");
    // The old library is made executable so that the test can see the new content take over the
    // mode of the file it replaces.
    QFile::setPermissions(folder_.filePath("lib.so.6.1"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder_.writeFile("same.dat", "kept");
    const QByteArray big(300 * 1024, 'v');
    publish(server, "2026-12-01",
            {{"File1", "Velmora.dat", ".\\", "2026-12-01", "first"},
             {"lib", "lib.so.6.1", {}, "2026-12-01", "new library"},
             {"voice", "voice.dat", "sub\\", "2026-11-30", big},
             {"same", "same.dat", {}, "2026-12-01", "changed"}});

    UpdaterRun result = run({});
    ASSERT_EQ(result.status, 0) << output_.toStdString();
    EXPECT_EQ(result.boxes, 2)
        << output_.toStdString(); // 发现新版本，是否升级？, 恭喜您，升级成功！
    EXPECT_TRUE(result.shown);
    EXPECT_EQ(folder_.readFile("Velmora.dat"), "first");
    EXPECT_EQ(folder_.readFile("lib.so.6.1"), "new library");
    EXPECT_TRUE(QFileInfo(folder_.filePath("lib.so.6.1")).isExecutable()) << "mode kept";
    EXPECT_EQ(folder_.readFile("sub/voice.dat")->size(), big.size());
    EXPECT_EQ(folder_.readFile("same.dat"), "kept");
    // The body on the server differs from the installed one, so skipping by date has to happen
    // before the download, not after comparing contents.
    EXPECT_FALSE(server.requests().contains("/files/same"));
    const QString ini = record();
    // The voice_dat entry checks that a file is recorded with its own date, 2026-11-30, and not
    // with the version's 2026-12-01.
    for (const char* line :
         {"VerDate=2026-12-01", "[Velmora_dat]", "[lib_so_6_1]", "[voice_dat]\nDate=2026-11-30"})
        EXPECT_TRUE(ini.contains(line)) << line << "\n" << ini.toStdString();
    EXPECT_FALSE(folder_.exists(".update-staging"));
    // The updater does not wait for the program it opens, so the log may appear only after run()
    // has returned.
    EXPECT_TRUE(waitFor([&] { return folder_.exists("after.log"); }, 3s)) << "AfterOpen";
    EXPECT_FALSE(folder_.exists("opened.log"));
}

TEST_F(UpdaterE2E, HttpsWithTheTestCertificate) {
    QTemporaryDir certs;
    const QString cert = certs.filePath("cert.pem"), key = certs.filePath("key.pem");
    ASSERT_EQ(
        QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                      "-subj", "/CN=127.0.0.1", "-addext",
                                      "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert}),
        0);
    UpdateServer server({"--tls", cert, key});
    useServer(server, "https");
    publish(server, "2026-12-01", {{"File1", "a.dat", {}, "2026-12-01", "over tls"}}, {}, "https");
    QProcessEnvironment env;
    // OpenSSL reads its trusted certificates from this file, so the check of the server's
    // certificate stays on and passes for this one alone.
    env.insert("SSL_CERT_FILE", cert);
    UpdaterRun result = run({}, false, env);
    ASSERT_EQ(result.status, 0) << output_.toStdString();
    EXPECT_EQ(result.boxes, 2) << output_.toStdString();
    EXPECT_EQ(folder_.readFile("a.dat"), "over tls");
}

TEST_F(UpdaterE2E, ReleaseToolManifestInstallsTheRelease) {
    UpdateServer server;
    useServer(server);
    // The bodies go straight under files/ and the tool is given that same folder and address, so
    // the addresses it writes lead to what the server serves. publish() is not used: the manifest
    // is entirely the tool's.
    server.put("files/lib.so.1", "library");
    server.put("files/sub/c.wav", QByteArray(70000, 'w'));
    QProcess tool;
    tool.start("/usr/bin/python3",
               {VELMORA_RELEASE_TOOL, server.root() + "/files", "--version-date", "2026-12-01",
                "--base-url", server.base() + "/files", "-o",
                server.root() + "/soft/alarm/update.inf"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    // An automatic run that finds a newer version still asks and still reports success, hence two
    // boxes; only the answer "nothing new" is silent.
    UpdaterRun result = run({"-start=auto"});
    ASSERT_EQ(result.status, 0) << output_.toStdString();
    EXPECT_EQ(result.boxes, 2) << output_.toStdString();
    EXPECT_EQ(folder_.readFile("lib.so.1"), "library");
    EXPECT_EQ(folder_.readFile("sub/c.wav")->size(), 70000);
    EXPECT_TRUE(record().contains("VerDate=2026-12-01")) << record().toStdString();
}

// What goes wrong leaves the installation as it was: no file replaced, no date recorded, the
// web site's download page opened.
struct Failure {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // Each case begins with a faultless a.dat. The second file is the one that fails, which shows
    // that one bad file also keeps the good one from being installed.
    std::vector<ReleaseFile> files;
    QStringList serverOptions;
    int boxes; // 1: refused before the question; 2: after it
};

// A fixture of its own for the parameterised test: it takes over all helpers of UpdaterE2E, while
// the plain tests stay on the base and run once.
class UpdaterFailureE2E : public UpdaterE2E, public ::testing::WithParamInterface<Failure> {};

TEST_P(UpdaterFailureE2E, LeavesTheInstallationAsItWas) {
    const Failure& failure = GetParam();
    UpdateServer server(failure.serverOptions);
    useServer(server);
    folder_.writeFile("update.ini", "[Tikora_exe]\nVerDate=2026-11-01\n");
    folder_.writeFile("a.dat", "installed a");
    folder_.writeFile("b.dat", "installed b");
    folder_.writeDateXml(kEmptyTasks);
    publish(server, "2026-12-01", failure.files);
    const QString recordBefore = record();
    // Only a stalled download keeps the list window open long enough to ask it to close, so this
    // case alone also tests that the request is refused.
    const bool stall = failure.serverOptions.contains("--stall");

    // A server that stops or drips is given up on after two seconds instead of minutes.
    QProcessEnvironment env;
    env.insert("VELMORA_UPDATE_TIME_LIMIT_MS", "2000");
    UpdaterRun result = run({}, stall, env);
    // A failed update also ends with exit code 0. The failure shows in the boxes and in the opened
    // page, not in the status.
    ASSERT_EQ(result.status, 0) << output_.toStdString();
    EXPECT_EQ(result.boxes, failure.boxes) << output_.toStdString();
    EXPECT_EQ(folder_.readFile("a.dat"), "installed a");
    EXPECT_EQ(folder_.readFile("b.dat"), "installed b");
    EXPECT_EQ(folder_.readFile("Date.xml"), kEmptyTasks);
    EXPECT_EQ(record(), recordBefore);
    EXPECT_FALSE(folder_.exists(".update-staging"));
    // The place where "..\\" with evil.dat would end up: one folder above the program folder.
    EXPECT_FALSE(QFile::exists(folder_.path() + "/../evil.dat"));
    EXPECT_TRUE(waitFor([&] { return folder_.exists("opened.log"); }, 3s));
    EXPECT_TRUE(folder_.readFile("opened.log").value_or("").contains("?update"));
    EXPECT_FALSE(folder_.exists("after.log"));
    if (stall) {
        EXPECT_TRUE(result.closeRefused) << "the window closed during the update";
    }
}

// A well-formed digest of other data. The manifest passes its first check, and the mismatch shows
// only once the file is fetched, after the question.
const QString kOther = sha256Hex("something else");

// Faults visible in the manifest alone (no digest, the task list as a target, a path out of the
// folder) give one box, since the user is never asked. Faults that need a download give two: the
// question and the failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterFailureE2E,
    ::testing::Values(
        Failure{"DigestMismatch",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "b.dat", {}, "2026-12-01", "tampered b", kOther}},
                {},
                2},
        Failure{"NoDigest",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "b.dat", {}, "2026-12-01", "new b", QString()}},
                {},
                1},
        // The user's task list, with a digest that matches.
        Failure{"ReplacesTheTaskList",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "Date.xml", {}, "2026-12-01", "<Data>server's</Data>"}},
                {},
                1},
        Failure{"PathLeavesTheFolder",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "evil.dat", "..\\", "2026-12-01", "evil"}},
                {},
                1},
        // A redirect may lead only where a download may come from: "localhost" is not taken
        // for this machine (the same file, reached so, would otherwise be installed).
        Failure{"RedirectToAnotherHost",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "b.dat", {}, "2026-12-01", "new b"},
                 {"b2", "b2.dat", {}, "2026-12-01", "new b"}},
                {"--redirect", "/files/b=http://localhost:{port}/files/b2"},
                2},
        Failure{"ServerError",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "b.dat", {}, "2026-12-01", "new b"}},
                {"--status", "/files/b=500"},
                2},
        // A byte now and then: never silent for long enough to stall, never done either.
        Failure{"ServerDripsBytes",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "b.dat", {}, "2026-12-01", QByteArray(100, 'b')}},
                {"--drip", "/files/b=0.2"},
                2},
        Failure{"ServerStopsMidFile",
                {{"File1", "a.dat", {}, "2026-12-01", "new a"},
                 {"b", "b.dat", {}, "2026-12-01", QByteArray(200 * 1024, 'b')}},
                {"--stall", "/files/b"},
                2}),
    [](const auto& info) { return std::string(info.param.name); });

// A body longer than the file's size is cut off where the size ends: the rest is never read,
// let alone written.
TEST_F(UpdaterE2E, ABodyLongerThanItsSizeIsCutOffThere) {
    // The manifest gives b.dat 5 B, the length of "new b", against a body of 67108864 bytes. It
    // must be far more than connection buffers can hold, or the server could send it all without
    // the updater reading it.
    UpdateServer server({"--oversize", "/files/b=67108864"});
    useServer(server);
    folder_.writeFile("update.ini", "[Tikora_exe]\nVerDate=2026-11-01\n");
    folder_.writeFile("b.dat", "installed b");
    publish(
        server, "2026-12-01",
        {{"File1", "a.dat", {}, "2026-12-01", "new a"}, {"b", "b.dat", {}, "2026-12-01", "new b"}});
    UpdaterRun result = run({});
    EXPECT_EQ(result.boxes, 2) << output_.toStdString();
    EXPECT_FALSE(folder_.exists("a.dat"));
    EXPECT_EQ(folder_.readFile("b.dat"), "installed b");
    // Without this, the empty list checked next could also mean that the file was never asked for.
    EXPECT_TRUE(server.requests().contains("/files/b"));
    EXPECT_TRUE(server.sentWhole().isEmpty()) << "the whole oversized body was read";
}

// The files are fetched and checked before the monitor is closed: an update that fails there
// never stops it.
TEST_F(UpdaterE2E, AFailedDownloadLeavesTheMonitorRunning) {
    UpdateServer server;
    useServer(server);
    folder_.writeDateXml(kEmptyTasks);
    publish(server, "2026-12-01",
            {{"File1", "a.dat", {}, "2026-12-01", "new a"},
             {"b", "b.dat", {}, "2026-12-01", "tampered b", sha256Hex("something else")}});
    MonitorProcess monitor(folder_);
    // The updater must not start before the monitor holds its bus name, or the test could pass
    // without a monitor there to be closed.
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s))
        << monitor.output().toStdString();

    UpdaterRun result = run({});
    EXPECT_EQ(result.boxes, 2) << output_.toStdString();
    EXPECT_TRUE(monitor.isRunning()) << "the monitor was closed";
    // The same process must still hold the name; a monitor that had been closed and started again
    // would have another PID.
    EXPECT_EQ(busNameOwnerPid(), monitor.pid());
    EXPECT_FALSE(folder_.exists("a.dat"));
}

// Updaters with different runtime folders share the program folder: while a hidden automatic
// one is at work, a manual one says so and ends, before it fetches or stages anything.
TEST_F(UpdaterE2E, AManualUpdaterWhileAnotherRunsSaysSo) {
    UpdateServer server({"--hang", "/soft/alarm/update.inf"});
    useServer(server);
    MonitorOptions options;
    options.program = folder_.filePath("Update");
    options.arguments = {"-start=auto"};
    options.fakeStart.clear();
    MonitorProcess automatic(folder_, options);
    // Once the request is logged, the automatic updater is at work, and the hanging server keeps
    // it there while the manual one runs.
    ASSERT_TRUE(waitFor([&] { return !server.requests().isEmpty(); }, 10s))
        << automatic.output().toStdString();

    QTemporaryDir otherRuntime;
    // With a runtime folder of its own, the manual updater can learn of the other only through the
    // program folder they share.
    runtimeDir_ = otherRuntime.path();
    UpdaterRun manual = run({});
    EXPECT_EQ(manual.status, 0) << output_.toStdString();
    EXPECT_EQ(manual.boxes, 1) << output_.toStdString();
    EXPECT_FALSE(manual.shown);
    EXPECT_EQ(server.requests(), QStringList{"/soft/alarm/update.inf"}) << "the automatic one's";
    EXPECT_TRUE(automatic.isRunning());
}

// A staging folder that is a link to another folder goes as a link: what that folder holds
// stays, whether the update is refused or installed.
TEST_F(UpdaterE2E, AStagingFolderThatIsALinkIsUnlinkedNeverEmptied) {
    QTemporaryDir other;
    {
        QFile keep(other.filePath("keep.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("the user's");
    }
    UpdateServer server;
    useServer(server);
    folder_.writeFile("update.ini", "[Tikora_exe]\nVerDate=2026-11-01\n");
    const QString staging = folder_.filePath(".update-staging");
    // exists() follows a link and is false when its target is gone, so a link left dangling is
    // caught by isSymLink().
    auto stagingThere = [&] {
        const QFileInfo info(staging);
        return info.exists() || info.isSymLink();
    };

    ASSERT_TRUE(QFile::link(other.path(), staging));
    publish(server, "2026-12-01",
            {{"File1", "a.dat", {}, "2026-12-01", "new a"},
             {"b", "evil.dat", "..\\", "2026-12-01", "evil"}});
    UpdaterRun refused = run({});
    EXPECT_EQ(refused.boxes, 1) << output_.toStdString();
    EXPECT_TRUE(QFile::exists(other.filePath("keep.txt"))) << "refused update";
    EXPECT_FALSE(stagingThere());

    // The refused run removed the link, so it is made anew; linking fails if something is still
    // there. That run recorded no date either, so the same version is offered again.
    ASSERT_TRUE(QFile::link(other.path(), staging));
    publish(server, "2026-12-01", {{"File1", "a.dat", {}, "2026-12-01", "new a"}});
    UpdaterRun installed = run({});
    EXPECT_EQ(installed.boxes, 2) << output_.toStdString();
    EXPECT_EQ(folder_.readFile("a.dat"), "new a");
    EXPECT_TRUE(QFile::exists(other.filePath("keep.txt"))) << "installed update";
    EXPECT_FALSE(stagingThere());
}

// The program folder as an updater killed right after moving its first file leaves it: a.dat
// new, b.dat old, the journal and the old copies in the staging folder.
void leaveAnInstallCutShort(const ProgramFolder& folder) {
    struct Killed {};
    QString why;
    ASSERT_TRUE(install::makeStagingFolder(folder.path(), &why)) << why.toStdString();
    // Staged files are numbered by their position in the target list below: 0 goes to a.dat, 1 to
    // b.dat. Each file is closed at the end of its round, so its data is on disk before the
    // install checks the digests.
    for (const auto& [index, data] : {std::pair{0, "new a"}, std::pair{1, "new b"}}) {
        QFile staged(install::stagedFilePath(folder.path(), index));
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        staged.write(data);
    }
    try {
        install::installStaged(
            folder.path(),
            {{folder.filePath("a.dat"), sha256Hex("new a")},
             {folder.filePath("b.dat"), sha256Hex("new b")}},
            folder.filePath("update.ini"), [] {},
            [](const QString& step) {
                // This step is reported after the first file is in place and before the second is
                // touched, which gives the mixed state that the checks below confirm.
                if (step == "moved 0")
                    throw Killed{};
            });
    } catch (const Killed&) {
    }
    ASSERT_EQ(folder.readFile("a.dat"), "new a");
    ASSERT_EQ(folder.readFile("b.dat"), "old b");
}

TEST_F(UpdaterE2E, AnInstallCutShortIsUndoneWhenTheUpdaterStartsAgain) {
    UpdateServer server;
    useServer(server);
    folder_.writeFile("update.ini", "[Tikora_exe]\nVerDate=2026-11-01\n");
    folder_.writeFile("a.dat", "old a");
    folder_.writeFile("b.dat", "old b");
    leaveAnInstallCutShort(folder_);
    // The version equals the recorded one, so no update follows. If a.dat reads "old a"
    // afterwards, that comes from undoing the broken install and not from a new one.
    publish(server, "2026-11-01", {{"File1", "a.dat", {}, "2026-12-01", "new a"}});

    UpdaterRun result = run({});
    EXPECT_EQ(result.boxes, 1) << output_.toStdString(); // 没有发现可用的更新！
    EXPECT_EQ(folder_.readFile("a.dat"), "old a");
    EXPECT_EQ(folder_.readFile("b.dat"), "old b");
    EXPECT_FALSE(folder_.exists(".update-staging"));
    EXPECT_EQ(record(), "[Tikora_exe]\nVerDate=2026-11-01\n");
}

TEST_F(UpdaterE2E, AnInstallCutShortIsUndoneWhenTheMonitorStarts) {
    folder_.writeDateXml(kEmptyTasks);
    folder_.writeFile("a.dat", "old a");
    folder_.writeFile("b.dat", "old b");
    leaveAnInstallCutShort(folder_);

    MonitorProcess monitor(folder_);
    // The staging folder's going is the sign that the monitor has finished undoing; the files are
    // compared only after that.
    EXPECT_TRUE(waitFor([&] { return !folder_.exists(".update-staging"); }, 5s))
        << monitor.output().toStdString();
    EXPECT_EQ(folder_.readFile("a.dat"), "old a");
    EXPECT_EQ(folder_.readFile("b.dat"), "old b");
}

// Journals that no install of ours writes, planted in the staging folder: neither the monitor's
// start nor the updater's moves, replaces or removes a file by them. The staging folder goes
// aside under a new name, and the user is told so in Chinese.
TEST_F(UpdaterE2E, APlantedJournalHarmsNothingAtTheStartOfEitherProgram) {
    const QString tasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data><Alarm/></Data>)";
    // The second journal below carries the digest of exactly this text, so its digest gives no
    // reason to turn it down.
    const QString settings = "[Server]\nUpdate=http://127.0.0.1:9\n";
    QTemporaryDir outside;
    {
        QFile keep(outside.filePath("keep.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("the user's, outside");
    }
    const QByteArray header = "velmora update journal 1\nrecord 1 update.ini\n";
    // A "moved" line refers to a "file" line by number. In the last case, "moved 2" means
    // docs/planted.txt, and the planted old-2 has the same number: if the journal were obeyed,
    // that copy would turn up in the outside folder.
    struct Case {
        const char* name;
        QByteArray journal;
        bool updater; // started by the updater, else by the monitor
    } cases[] = {
        {"the task file as the record", "velmora update journal 1\nrecord 0 Date.xml\nrecording\n",
         false},
        {"the settings as a new file",
         header + "file 0 0 " + sha256Hex(settings.toUtf8()).toLatin1() + " Config.ini\nmoved 0\n",
         false},
        {"a target through a link",
         header + "file 0 0 " + sha256Hex("the user's, outside").toLatin1() +
             " docs/keep.txt\nmoved 0\n",
         true},
        {"a planted copy moved out through a link",
         header + "file 0 0 " + sha256Hex("x").toLatin1() + " a.dat\nfile 1 0 " +
             sha256Hex("x").toLatin1() + " b.dat\nfile 2 1 " + sha256Hex("x").toLatin1() +
             " docs/planted.txt\nmoved 2\n",
         false},
    };
    // A path such as docs/keep.txt looks as if it lay in the program folder but leads outside
    // through this link.
    ASSERT_TRUE(QFile::link(outside.path(), folder_.filePath("docs")));
    // All cases share one program folder, so each writes the task list and settings afresh and
    // removes the folder set aside at its end. Otherwise the count of exactly one would fail from
    // the second case on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.writeDateXml(tasks);
        folder_.writeConfigIni(settings);
        const QString config = folder_.readFile("Config.ini").value_or(QString());
        QString why;
        ASSERT_TRUE(install::makeStagingFolder(folder_.path(), &why)) << why.toStdString();
        QFile journal(install::stagingPath(folder_.path()) + "/journal");
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(c.journal);
        // Closing writes out the buffered data; the object lives on until the end of the round, so
        // without it the started program could read an empty journal.
        journal.close();
        QFile planted(install::stagingPath(folder_.path()) + "/old-2");
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
        planted.close();

        QString told;
        if (c.updater) {
            UpdaterRun result = run({});
            EXPECT_EQ(result.boxes, 1) << output_.toStdString();
            EXPECT_EQ(result.status, 0) << "the updater stays behind\n" << output_.toStdString();
            told = output_;
        } else {
            MonitorProcess monitor(folder_);
            EXPECT_TRUE(waitFor([&] { return !folder_.exists(".update-staging"); }, 5s))
                << monitor.output().toStdString();
            EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
            told = monitor.output();
        }
        EXPECT_TRUE(told.contains(QStringLiteral("没有按它移动或删除任何文件")))
            << told.toStdString();
        EXPECT_EQ(folder_.readFile("Date.xml"), tasks);
        EXPECT_EQ(folder_.readFile("Config.ini"), config);
        EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
        EXPECT_FALSE(QFile::exists(outside.filePath("planted.txt")));
        QStringList aside;
        for (const QString& entry : folder_.entries())
            if (entry.startsWith(".update-staging-refused-"))
                aside << entry;
        // Must stop the test when it fails, because the lines below use the first entry.
        ASSERT_EQ(aside.size(), 1) << folder_.entries().join(' ').toStdString();
        EXPECT_TRUE(folder_.exists(aside.first() + "/journal"));
        EXPECT_TRUE(folder_.exists(aside.first() + "/old-2"));
        ASSERT_TRUE(QDir(folder_.filePath(aside.first())).removeRecursively());
    }
}

// What a download left behind (copies of program files, no journal) goes at the monitor's start.
TEST_F(UpdaterE2E, AStagingFolderWithoutJournalGoesWhenTheMonitorStarts) {
    folder_.writeDateXml(kEmptyTasks);
    QString why;
    // A staging folder without a journal means that no file was moved yet, so there is nothing to
    // undo and the folder can simply go.
    ASSERT_TRUE(install::makeStagingFolder(folder_.path(), &why)) << why.toStdString();
    QFile staged(install::stagedFilePath(folder_.path(), 0));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("a program file, half downloaded");
    staged.close();
    MonitorProcess monitor(folder_);
    EXPECT_TRUE(waitFor([&] { return !folder_.exists(".update-staging"); }, 5s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
}

TEST_F(UpdaterE2E, ClosesManagerAndMonitorAndStartsTheMonitorAgain) {
    UpdateServer server;
    useServer(server);
    folder_.writeDateXml(kEmptyTasks);
    publish(server, "2026-12-01", {{"File1", "a.dat", {}, "2026-12-01", "new a"}});
    StandInWindow manager(QStringLiteral("Velmora电脑闹钟"));
    MonitorProcess monitor(folder_);
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s))
        << monitor.output().toStdString();

    UpdaterRun result = run({});
    ASSERT_EQ(result.status, 0) << output_.toStdString();
    EXPECT_EQ(result.boxes, 2);
    EXPECT_TRUE(manager.closeRequested());
    EXPECT_TRUE(monitor.waitForExit(1s).has_value()) << "the monitor still runs";
    std::optional<qint64> again;
    EXPECT_TRUE(waitFor(
        [&] {
            again = busNameOwnerPid();
            // For a while nobody holds the name, and before that the old monitor does. Only an
            // owner with another PID is the monitor that was started again.
            return again && *again != monitor.pid();
        },
        10s))
        << "the monitor was not started again";
    // The new monitor is not a child of this test, so no MonitorProcess ends it. The condition
    // keeps the signal from going out when no new PID was found.
    if (again && *again != monitor.pid()) {
        ::kill(pid_t(*again), SIGTERM); // the monitor that the updater started
        // Waits until the name is free, so that the started monitor is gone before the program
        // folder is removed and cannot get in the way of a later test.
        waitFor([&] { return !busNameOwnerPid(); }, 5s);
    }
    EXPECT_EQ(folder_.readFile("a.dat"), "new a");
}

} // namespace
} // namespace velmora::e2e
