// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#ifndef VELMORA_DIST_DIR
#error "VELMORA_DIST_DIR must name the built program folder"
#endif

namespace velmora::e2e {

namespace {

// Drives end-to-end tests of a desktop program from outside, through its process, files, X windows
// and session bus. VirtualDisplay comes first: it starts Xvfb and exports DISPLAY, which the X
// queries and the programs started later read. ProgramFolder then builds a private copy of the
// program with its settings, and MonitorProcess runs that copy in a controlled environment, with
// DesktopHelper supplying a window manager or tray. The window functions open a short-lived X
// connection per call and keep nothing between calls, so tests poll them through waitFor. Child
// processes are ended by PID through stopByPid.
constexpr auto kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Serves busCall twice, as the destination name and as the interface that the method belongs to.
constexpr auto kBusName = "com.velmora.TikoraJk";

// QProcess takes its timeouts as int, so longer waits are capped: 30 days is 2,592,000,000 ms and
// becomes 2,147,483,647. Negative values pass through, and QProcess takes -1 as waiting without
// limit.
int toMs(std::chrono::milliseconds d) {
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(d.count(), INT32_MAX));
}

// The variable must hold a non-zero number. Unset or non-numeric text such as "yes" reads as 0,
// and the folders are then removed as usual.
bool keepFolders() {
    return qEnvironmentVariableIntValue("VELMORA_E2E_KEEP") != 0;
}

// QTemporaryDir replaces the six X's with random characters, so test runs side by side get
// separate folders; the middle part tells a reader what a kept folder was for.
QString newTempTemplate(const QString& what) {
    return QDir::tempPath() + "/velmora-e2e-" + what + "-XXXXXX";
}

struct ToolResult {
    // Stays -1 when the tool could not start, ran past its deadline or crashed, so a caller needs
    // to compare with 0 only.
    int exitCode = -1;
    QString out;
};

// Runs a command-line tool to its end (no shell) and returns its status and standard output.
ToolResult runTool(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds deadline = 10s) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    // Has to come before start(), because the modifier runs in the child between fork and exec.
    dieWithParent(process);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        return {};
    }
    // While it waits, QProcess also drains the output pipe into its own buffer, so a tool with
    // much output does not block on a full pipe.
    if (!process.waitForFinished(toMs(deadline))) {
        process.kill();
        // Reaps the killed child before the local QProcess is destroyed. What the tool had printed
        // is dropped, so a timeout looks the same as a failed start.
        process.waitForFinished(5000);
        return {};
    }
    ToolResult result;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// ---- X connection --------------------------------------------------------------------------

class XConnection {
public:
    // A null display name makes xcb read DISPLAY, so VirtualDisplay::SetUp must have run before.
    // xcb_connect returns an object even on failure, which is why the error is asked for
    // separately instead of testing for null.
    XConnection() {
        int screenNumber = 0;
        conn_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(conn_)) {
            throw std::runtime_error("cannot connect to the X display " +
                                     qEnvironmentVariable("DISPLAY").toStdString());
        }
        auto it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        // xcb lists the screens only through an iterator, so the default screen is reached by
        // stepping: number 0 takes no step, number 2 takes two. The rem test stops the walk at the
        // end of the list.
        for (int i = 0; i < screenNumber && it.rem; ++i) {
            xcb_screen_next(&it);
        }
        root_ = it.data->root;
    }
    ~XConnection() { xcb_disconnect(conn_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return conn_; }
    xcb_window_t root() const { return root_; }

    // Asks the server once per name and connection, then answers from the map. The request creates
    // an atom that does not exist yet, so this method cannot be used to test for one; atomExists
    // sends its own request for that.
    xcb_atom_t atom(const char* name) {
        if (auto it = atoms_.find(name); it != atoms_.end()) {
            return it->second;
        }
        auto cookie = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(strlen(name)), name);
        xcb_atom_t atom = XCB_ATOM_NONE;
        if (auto* reply = xcb_intern_atom_reply(conn_, cookie, nullptr)) {
            atom = reply->atom;
            free(reply);
        }
        atoms_[name] = atom;
        return atom;
    }

    // A selection loses its owner when the owning client goes away, so this tells whether a window
    // manager or tray is running now, which a property left on the root cannot.
    bool selectionHasOwner(const char* selection) {
        auto cookie = xcb_get_selection_owner(conn_, atom(selection));
        auto* reply = xcb_get_selection_owner_reply(conn_, cookie, nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        free(reply);
        return owned;
    }

    // Fetches at most one 32-bit unit, since only the type matters: the server answers with type
    // None when the property is missing.
    bool rootHasProperty(const char* name) {
        auto cookie =
            xcb_get_property(conn_, 0, root_, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
        auto* reply = xcb_get_property_reply(conn_, cookie, nullptr);
        const bool has = reply && reply->type != XCB_ATOM_NONE;
        free(reply);
        return has;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::map<std::string, xcb_atom_t> atoms_;
};

// A text property as the window holds it; nothing when the window lacks it.
std::optional<QString> textFromReply(xcb_get_property_reply_t* reply, xcb_atom_t utf8) {
    // An empty title still has a type and format 8, so it comes back as an empty string and stays
    // distinct from a missing one.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) {
        return std::nullopt;
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    if (reply->type == utf8) {
        return QString::fromUtf8(data, length);
    }
    // Types other than UTF8_STRING are read as Latin-1, the encoding of the classic STRING type.
    return QString::fromLatin1(data, length);
}

// Keeps its defaults, no title and not viewable, for a window that vanished before the server
// answered.
struct WindowFacts {
    std::optional<QString> title;
    bool viewable = false;
};

// Titles of many windows at once: every request is sent before the first reply is read.
std::vector<WindowFacts> windowFacts(XConnection& x, const std::vector<xcb_window_t>& windows) {
    const xcb_atom_t netWmName = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    struct Cookies {
        xcb_get_property_cookie_t netName, name;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    // Sending the requests as one batch costs about one round trip in total instead of three per
    // window. The length 4096 counts 32-bit units, so a title is read up to 16,384 bytes.
    for (xcb_window_t w : windows) {
        cookies.push_back(
            {xcb_get_property(x.get(), 0, w, netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
             xcb_get_property(x.get(), 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
             xcb_get_window_attributes(x.get(), w)});
    }
    std::vector<WindowFacts> facts(windows.size());
    // Replies are matched by index, so facts[i] belongs to windows[i]; findWindows relies on this
    // order. A reply is null if the window was destroyed meanwhile, which textFromReply and the
    // attributes test both accept.
    for (size_t i = 0; i < windows.size(); ++i) {
        auto* netName = xcb_get_property_reply(x.get(), cookies[i].netName, nullptr);
        auto* name = xcb_get_property_reply(x.get(), cookies[i].name, nullptr);
        auto* attributes = xcb_get_window_attributes_reply(x.get(), cookies[i].attributes, nullptr);
        facts[i].title = textFromReply(netName, utf8);
        // _NET_WM_NAME wins, and the older WM_NAME counts only if the first is missing. An empty
        // _NET_WM_NAME is a value too and stops the fallback.
        if (!facts[i].title) {
            facts[i].title = textFromReply(name, utf8);
        }
        // Viewable means that the window and its ancestors are mapped; a mapped window inside an
        // unmapped parent does not count.
        facts[i].viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(netName);
        free(name);
        free(attributes);
    }
    return facts;
}

// Every window below the root, level by level.
std::vector<xcb_window_t> allWindows(XConnection& x) {
    std::vector<xcb_window_t> result;
    std::vector<xcb_window_t> level{x.root()};
    while (!level.empty()) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t w : level) {
            cookies.push_back(xcb_query_tree(x.get(), w));
        }
        std::vector<xcb_window_t> next;
        for (auto cookie : cookies) {
            // A window may close between two levels. Its reply is then null and it simply
            // contributes no children.
            if (auto* reply = xcb_query_tree_reply(x.get(), cookie, nullptr)) {
                const auto* children = xcb_query_tree_children(reply);
                next.insert(next.end(), children, children + xcb_query_tree_children_length(reply));
                free(reply);
            }
        }
        result.insert(result.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return result;
}

// Shared by SetUp, which fills it, TearDown, which empties it, and name(), which reads it.
QString gDisplayName;

} // namespace

// The kernel sends the child SIGTERM when the thread that started it ends, so a crashed test
// leaves no Xvfb or program behind. The setting survives exec, so it reaches the started program,
// but it must be made before start().
void dieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks politely first so the program can shut down in order, and kills only after the deadline; a
// stubborn process can thus take the deadline plus 5 s. A process that has already ended is left
// alone, which makes repeated calls harmless.
void stopByPid(QProcess& process, std::chrono::milliseconds deadline) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate(); // SIGTERM to its PID
    if (!process.waitForFinished(toMs(deadline))) {
        process.kill(); // SIGKILL to its PID
        process.waitForFinished(5000);
    }
}

// ---- VirtualDisplay ------------------------------------------------------------------------

void VirtualDisplay::SetUp() {
    logDir_ = std::make_unique<QTemporaryDir>(newTempTemplate("xvfb"));
    xvfb_ = std::make_unique<QProcess>();
    // Xvfb writes the number of the display it found free to standard output, then nothing else.
    xvfb_->setStandardErrorFile(logDir_->filePath("Xvfb.log"));
    dieWithParent(*xvfb_);
    // File descriptor 1 is standard output, which is read below. Without -noreset the server would
    // reset itself whenever its last client left, and the window functions here connect and
    // disconnect on every call.
    xvfb_->start(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    QByteArray number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // Reads up to the newline, because the number can arrive in pieces: "1" alone could be the
    // start of "10\n". The loop also ends after 15 s or as soon as Xvfb exits.
    while (!number.contains('\n') && std::chrono::steady_clock::now() < deadline &&
           xvfb_->state() != QProcess::NotRunning) {
        xvfb_->waitForReadyRead(200);
        number += xvfb_->readAllStandardOutput();
    }
    number = number.trimmed();
    if (number.isEmpty()) {
        QFile log(logDir_->filePath("Xvfb.log"));
        log.open(QIODevice::ReadOnly);
        // Stopped before the log is read, so the message holds what Xvfb wrote up to its end.
        // FAIL() then returns from SetUp, leaving DISPLAY as it was.
        stopByPid(*xvfb_, 3s);
        FAIL() << "Xvfb did not start: " << log.readAll().toStdString();
    }
    // An output of "99\n" becomes ":99". Setting it in this process's environment serves both
    // xcb_connect here and the children, which inherit it.
    gDisplayName = ":" + QString::fromLatin1(number);
    qputenv("DISPLAY", gDisplayName.toLocal8Bit());
    // Keeps toolkits that prefer Wayland from opening their windows on the developer's own
    // desktop.
    qunsetenv("WAYLAND_DISPLAY");
}

void VirtualDisplay::TearDown() {
    if (xvfb_) {
        stopByPid(*xvfb_, 3s);
    }
    gDisplayName.clear();
}

QString VirtualDisplay::name() {
    return gDisplayName;
}

// ---- DesktopHelper -------------------------------------------------------------------------

DesktopHelper::DesktopHelper(const QString& program, QStringList arguments,
                             const QByteArray& config)
    : dir_(std::make_unique<QTemporaryDir>(newTempTemplate("desktop"))) {
    // An empty configuration writes no file and leaves the arguments untouched. Otherwise the text
    // goes to "config" in the temporary folder and %CONFIG% in the arguments becomes its full
    // path, so {"-f", "%CONFIG%"} names the real file.
    if (!config.isEmpty()) {
        QFile file(dir_->filePath("config"));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
            throw std::runtime_error("cannot write the configuration of " + program.toStdString());
        }
        // The QFile closes at the end of this block, which flushes the text to disk before the
        // program starts and reads it.
        arguments.replaceInStrings("%CONFIG%", file.fileName());
    }
    process_.setWorkingDirectory(dir_->path());
    process_.setStandardOutputFile(dir_->filePath("out.log"));
    process_.setStandardErrorFile(dir_->filePath("err.log"));
    dieWithParent(process_);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000)) {
        throw std::runtime_error("cannot start " + program.toStdString());
    }
}

std::unique_ptr<DesktopHelper> DesktopHelper::startWindowManager() {
    const QByteArray config = R"(<?xml version="1.0"?>
<JWM>
    <Tray x="0" y="-1" height="28" autohide="off">
        <TaskList/>
        <Dock/>
    </Tray>
    <FocusModel>click</FocusModel>
</JWM>
)";
    // Held by a unique_ptr from the start, so the throw below also stops the process through the
    // destructor.
    std::unique_ptr<DesktopHelper> helper(new DesktopHelper("jwm", {"-f", "%CONFIG%"}, config));
    XConnection x;
    // Waits for both signs: the root property shows that the window manager is up, and the
    // selection that the Dock in its tray accepts icons. A test that went on earlier could show
    // its icon with no tray to take it.
    const bool ready = waitFor(
        [&] {
            return x.rootHasProperty("_NET_SUPPORTING_WM_CHECK") &&
                   x.selectionHasOwner("_NET_SYSTEM_TRAY_S0");
        },
        10s);
    if (!ready) {
        throw std::runtime_error("jwm did not take over the display");
    }
    return helper;
}

// Waits on the same tray selection as startWindowManager, and a selection has one owner at a time;
// this is for a display where no other tray runs.
std::unique_ptr<DesktopHelper> DesktopHelper::startTray() {
    std::unique_ptr<DesktopHelper> helper(
        new DesktopHelper("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "24", "--SetDockType", "true", "--SetPartialStrut",
                                     "false", "--transparent", "false"}));
    XConnection x;
    if (!waitFor([&] { return x.selectionHasOwner("_NET_SYSTEM_TRAY_S0"); }, 10s)) {
        throw std::runtime_error("trayer did not take the tray selection");
    }
    return helper;
}

std::unique_ptr<DesktopHelper> DesktopHelper::startEwmhWindowManager() {
    std::unique_ptr<DesktopHelper> helper(new DesktopHelper("openbox", {"--sm-disable"}));
    XConnection x;
    // The root's property may be left from a window manager before it: the selection is owned
    // only while one runs.
    if (!waitFor(
            [&] {
                return x.selectionHasOwner("WM_S0") &&
                       x.rootHasProperty("_NET_SUPPORTING_WM_CHECK");
            },
            10s)) {
        throw std::runtime_error("openbox did not take over the display");
    }
    return helper;
}

std::unique_ptr<DesktopHelper> DesktopHelper::startProgram(const QString& program,
                                                           const QStringList& arguments) {
    return std::unique_ptr<DesktopHelper>(new DesktopHelper(program, arguments));
}

DesktopHelper::~DesktopHelper() {
    stop();
}

// QProcess reports 0 once the process has ended, so read the PID while it runs.
qint64 DesktopHelper::pid() const {
    return process_.processId();
}

void DesktopHelper::stop() {
    stopByPid(process_, 3s);
}

// Returns at most the first 64 KiB, and an empty string if the log cannot be opened.
QString DesktopHelper::errors() const {
    QFile file(dir_->filePath("err.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(64 * 1024)) : QString();
}

// ---- ProgramFolder -------------------------------------------------------------------------

ProgramFolder::ProgramFolder()
    : dir_(newTempTemplate("folder")), runtime_(newTempTemplate("runtime")) {
    // Gives the program a folder and a runtime directory of its own, so that tests do not share
    // files. The executable and a default Config.ini are in place once the constructor returns.
    if (!dir_.isValid() || !runtime_.isValid()) {
        throw std::runtime_error("cannot make temporary folders");
    }
    if (keepFolders()) {
        dir_.setAutoRemove(false);
        runtime_.setAutoRemove(false);
        std::fprintf(stderr, "[e2e] program folder %s\n", qPrintable(dir_.path()));
    }
    copyFromDist("TikoraJk");
    writeConfigIni(QString());
}

void ProgramFolder::writeConfigIni(const QString& text) const {
    const QString local =
        QStringLiteral("[Server]\nUpdate=http://127.0.0.1:9\nSite=http://127.0.0.1:9\n");
    // Adds server addresses on the local machine unless the text already has a [Server] section in
    // any letter case; then it is written unchanged. The newline keeps the parts apart: "A=1"
    // becomes "A=1\n[Server]\n...", while empty text gives the section alone.
    writeFile("Config.ini",
              text.contains(QStringLiteral("[Server]"), Qt::CaseInsensitive)
                  ? text
                  : text + (text.isEmpty() || text.endsWith('\n') ? "" : "\n") + local);
}

void ProgramFolder::copyFromDist(const QString& name) {
    const QString source = QStringLiteral(VELMORA_DIST_DIR) + "/" + name;
    if (!QFileInfo::exists(source)) {
        throw std::runtime_error("the built program folder has no " + source.toStdString());
    }
    const QString target = filePath(name);
    // QFile::copy refuses to overwrite, so an earlier copy has to go first. This lets a test put a
    // fresh file over a changed one.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        throw std::runtime_error("cannot copy " + source.toStdString());
    }
    QFile::setPermissions(target, QFile::permissions(source));
}

QString ProgramFolder::path() const {
    return dir_.path();
}

QString ProgramFolder::filePath(const QString& name) const {
    return dir_.filePath(name);
}

QString ProgramFolder::executable() const {
    return filePath("TikoraJk");
}

QString ProgramFolder::runtimeDir() const {
    return runtime_.path();
}

// QSaveFile writes to a temporary file and renames it on commit, so a running program sees either
// the old text or the new one, not half a file.
void ProgramFolder::writeFile(const QString& name, const QString& text) const {
    QSaveFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw std::runtime_error("cannot write " + name.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

void ProgramFolder::removeFile(const QString& name) const {
    QFile::remove(filePath(name));
}

bool ProgramFolder::exists(const QString& name) const {
    return QFileInfo::exists(filePath(name));
}

// No value means the file could not be opened, while an empty file gives an empty string.
std::optional<QString> ProgramFolder::readFile(const QString& name) const {
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

// Hidden and system entries are listed too, so a test can notice stray files, and sorting by name
// makes the list comparable.
QStringList ProgramFolder::entries() const {
    return QDir(path()).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// ---- MonitorProcess ------------------------------------------------------------------------

MonitorProcess::MonitorProcess(const ProgramFolder& folder, MonitorOptions options)
    : outputDir_(newTempTemplate("output")) {
    // Builds the child's environment in layers: the inherited one, fixed values, clock, bus and
    // runtime directory, then the test's own changes. Later steps override earlier ones, so their
    // order matters.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LANGUAGE would override the LANG set below, and the other two could send the
    // program to a platform other than the test's X display.
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LC_ALL", "LANGUAGE"}) {
        env.remove(name);
    }
    env.insert("LANG", "C.UTF-8");
    // SDL's dummy driver lets the program play sound on a machine without an audio device.
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("QT_FORCE_STDERR_LOGGING", "1");
    env.insert("TZ", options.timeZone);
    if (!options.fakeStart.isEmpty() || !options.fakeTimeFile.isEmpty()) {
        // Preloaded into the program itself (no wrapper), so the PID held here is the program's.
        const QString preload = env.value("LD_PRELOAD");
        // The library goes in front of one that is already preloaded: "a.so" becomes the faketime
        // path, a colon and "a.so".
        env.insert("LD_PRELOAD", preload.isEmpty() ? QString(kFakeTimeLibrary)
                                                   : QString(kFakeTimeLibrary) + ":" + preload);
        // The file wins if both options are given. With a fixed start, the "@" makes the clock
        // begin at that moment and run on from there.
        if (options.fakeTimeFile.isEmpty()) {
            env.insert("FAKETIME", "@" + options.fakeStart);
        } else {
            // libfaketime prefers FAKETIME to the file, so an inherited value would hide the file.
            // The cache time of 1 makes it read the file again after a second, so a test that
            // rewrites it must allow for that delay.
            env.remove("FAKETIME");
            env.insert("FAKETIME_TIMESTAMP_FILE", options.fakeTimeFile);
            env.insert("FAKETIME_CACHE_DURATION", "1");
        }
        // Keeps the monotonic clock real, so timers and timeouts inside the program run at their
        // normal pace while its calendar time is faked.
        env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    }
    if (!options.sessionBus) {
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    }
    // Three cases: no value uses the folder's private directory, an empty string removes the
    // variable, and other text is passed on as it is.
    if (!options.runtimeDir) {
        env.insert("XDG_RUNTIME_DIR", folder.runtimeDir());
    } else if (options.runtimeDir->isEmpty()) {
        env.remove("XDG_RUNTIME_DIR");
    } else {
        env.insert("XDG_RUNTIME_DIR", *options.runtimeDir);
    }
    for (const QString& name : options.extraEnv.keys()) {
        env.insert(name, options.extraEnv.value(name));
    }
    // Runs last, so a name given in both extraEnv and unsetEnv ends up unset.
    for (const QString& name : options.unsetEnv) {
        env.remove(name);
    }

    if (keepFolders()) {
        outputDir_.setAutoRemove(false);
    }
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder.path());
    process_.setStandardOutputFile(outputDir_.filePath("stdout"));
    process_.setStandardErrorFile(outputDir_.filePath("stderr"));
    dieWithParent(process_);
    const QString program = options.program.isEmpty() ? folder.executable() : options.program;
    process_.start(program, options.arguments);
    if (!process_.waitForStarted(5000)) {
        throw std::runtime_error("cannot start " + program.toStdString() + ": " +
                                 process_.errorString().toStdString());
    }
    // Remembered because QProcess forgets the PID when the process ends, and output() still prints
    // it afterwards.
    pid_ = process_.processId();
}

MonitorProcess::~MonitorProcess() {
    stop();
}

// state() changes only when QProcess handles the exit, which normally takes an event loop. The
// zero wait makes it look at once without blocking.
bool MonitorProcess::isRunning() {
    if (process_.state() == QProcess::NotRunning) {
        return false;
    }
    return !process_.waitForFinished(0);
}

// No value means that the program is still running after the deadline; it is not stopped. A
// program that ended earlier gives its status at once.
std::optional<int> MonitorProcess::waitForExit(std::chrono::milliseconds deadline) {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(toMs(deadline))) {
        return std::nullopt;
    }
    return exitStatus();
}

int MonitorProcess::stop(std::chrono::milliseconds deadline) {
    stopByPid(process_, deadline);
    return exitStatus();
}

// Follows the shell's convention for a process ended by a signal: 128 plus the signal number, so
// SIGTERM, 15, gives 143. Read it only after the process has ended.
int MonitorProcess::exitStatus() const {
    return process_.exitStatus() == QProcess::CrashExit ? 128 + process_.exitCode()
                                                        : process_.exitCode();
}

QString MonitorProcess::standardOutput() const {
    QFile file(outputDir_.filePath("stdout"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString MonitorProcess::standardError() const {
    QFile file(outputDir_.filePath("stderr"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString MonitorProcess::output() const {
    return "--- stdout of PID " + QString::number(pid_) + " ---\n" + standardOutput() +
           "--- stderr ---\n" + standardError();
}

// ---- waiting -------------------------------------------------------------------------------

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
             std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        // Lets QProcess objects in the test take in output and notice exits while the test waits.
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(interval.count()));
    }
    // One last look after the deadline catches a change during the final sleep, and means that a
    // deadline of zero still tests the condition once.
    return condition();
}

// ---- windows -------------------------------------------------------------------------------

std::vector<WindowId> findWindows(const QString& exactTitle, bool onlyVisible) {
    XConnection x;
    const std::vector<xcb_window_t> windows = allWindows(x);
    const std::vector<WindowFacts> facts = windowFacts(x, windows);
    std::vector<WindowId> found;
    for (size_t i = 0; i < windows.size(); ++i) {
        // The whole title must match, including letter case; a window without a title never does.
        if (facts[i].title == exactTitle && (!onlyVisible || facts[i].viewable)) {
            found.push_back(windows[i]);
        }
    }
    return found;
}

bool windowTitleExists(const QString& exactTitle, bool onlyVisible) {
    return !findWindows(exactTitle, onlyVisible).empty();
}

std::optional<QString> windowTitle(WindowId window) {
    XConnection x;
    return windowFacts(x, {window}).front().title;
}

QStringList windowStates(WindowId window) {
    XConnection x;
    QStringList names;
    auto* reply = xcb_get_property_reply(
        x.get(),
        xcb_get_property(x.get(), 0, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    // A missing property has type None, so a window without states, or one already gone, gives an
    // empty list.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four, so 12 bytes are 3 atoms.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) {
            auto* name =
                xcb_get_atom_name_reply(x.get(), xcb_get_atom_name(x.get(), atoms[i]), nullptr);
            if (name) {
                names << QString::fromLatin1(xcb_get_atom_name_name(name),
                                             xcb_get_atom_name_name_length(name));
                free(name);
            }
        }
    }
    free(reply);
    return names;
}

// Depends on a window manager that keeps _NET_ACTIVE_WINDOW on the root; without one, the result
// is 0. The length test guards the read of the four-byte window id.
WindowId activeWindow() {
    XConnection x;
    auto* reply = xcb_get_property_reply(
        x.get(),
        xcb_get_property(x.get(), 0, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    WindowId active = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) == 4)
        active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    free(reply);
    return active;
}

bool atomExists(const QString& name) {
    XConnection x;
    const QByteArray bytes = name.toUtf8();
    // The second argument, 1, means "only if it exists". XConnection::atom passes 0 and would
    // create the very atom being looked for.
    auto cookie = xcb_intern_atom(x.get(), 1, static_cast<uint16_t>(bytes.size()), bytes.data());
    auto* reply = xcb_intern_atom_reply(x.get(), cookie, nullptr);
    const bool exists = reply && reply->atom != XCB_ATOM_NONE;
    free(reply);
    return exists;
}

// Asks the window to close as a window manager would. True means that the server accepted the
// message, not that the window has gone, so wait for that separately.
bool closeWindow(WindowId window) {
    XConnection x;
    const xcb_atom_t protocols = x.atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x.atom("WM_DELETE_WINDOW");

    auto cookie = xcb_get_property(x.get(), 0, window, protocols, XCB_ATOM_ATOM, 0, 64);
    auto* reply = xcb_get_property_reply(x.get(), cookie, nullptr);
    bool takesPart = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        takesPart = std::find(atoms, atoms + count, deleteWindow) != atoms + count;
    }
    free(reply);
    // A window that does not list WM_DELETE_WINDOW would ignore the message, so nothing is sent.
    if (!takesPart) {
        return false;
    }

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The check waits for the server's answer, so the event has gone out before the
    // connection closes.
    auto sent = xcb_send_event_checked(x.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                                       reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(x.get(), sent);
    free(error);
    return error == nullptr;
}

// Gives the nested type a body here, which keeps xcb and XConnection out of the class's
// declaration.
struct StandInWindow::Connection : XConnection {};

// Puts up a real window with a given title and close support, owned by a connection that lives as
// long as the object. The properties are set before the window is mapped, so a window manager
// finds them when it first looks.
StandInWindow::StandInWindow(const QString& title) : x_(std::make_unique<Connection>()) {
    xcb_connection_t* c = x_->get();
    window_ = xcb_generate_id(c);
    const uint32_t mask = XCB_CW_EVENT_MASK;
    const uint32_t values[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), 100, 100, 320, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values);
    const QByteArray utf8 = title.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_->atom("_NET_WM_NAME"),
                        x_->atom("UTF8_STRING"), 8, static_cast<uint32_t>(utf8.size()),
                        utf8.constData());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        x_->atom("UTF8_STRING"), 8, static_cast<uint32_t>(utf8.size()),
                        utf8.constData());
    const xcb_atom_t deleteWindow = x_->atom("WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_->atom("WM_PROTOCOLS"), XCB_ATOM_ATOM,
                        32, 1, &deleteWindow);
    xcb_map_window(c, window_);
    // xcb holds requests in a buffer, so without the flush the server might not see the window
    // yet.
    xcb_flush(c);
    // windowTitle uses a connection of its own, so a title seen there shows that the server has
    // handled the requests made here.
    waitFor([this] { return windowTitle(window_).has_value(); }, 5s, 10ms);
}

StandInWindow::~StandInWindow() {
    xcb_destroy_window(x_->get(), window_);
    xcb_flush(x_->get());
}

// Empties the event queue and remembers a close request, so the answer stays true on later calls.
// The window itself stays open until the destructor.
bool StandInWindow::closeRequested() {
    const xcb_atom_t protocols = x_->atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x_->atom("WM_DELETE_WINDOW");
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->get())) {
        // The server sets the top bit of the type on events sent by another client: 161 & 0x7f
        // gives 33, the client message type. Without the mask, closeWindow's message would not be
        // recognised.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->window == window_ && message->type == protocols &&
                message->data.data32[0] == deleteWindow) {
                closeRequested_ = true;
            }
        }
        free(event);
    }
    return closeRequested_;
}

// ---- bus -----------------------------------------------------------------------------------

QString testBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        ADD_FAILURE() << "the test runs without its own session bus (DBUS_SESSION_BUS_ADDRESS)";
    return address;
}

bool busCall(const QString& method) {
    const QString address = testBusAddress();
    if (address.isEmpty())
        return false;
    // With --print-reply, dbus-send waits for the answer and exits non-zero on an error reply. Its
    // limit of 5 s is below runTool's 10 s, so an unanswered call normally ends by itself.
    const ToolResult result =
        runTool("dbus-send",
                {"--bus=" + address, "--print-reply", "--reply-timeout=5000",
                 QString("--dest=") + kBusName, "/TikoraJk", QString(kBusName) + "." + method});
    return result.exitCode == 0;
}

std::optional<qint64> busNameOwnerPid(const QString& name) {
    const QString address = testBusAddress();
    if (address.isEmpty())
        return std::nullopt;
    const ToolResult result = runTool(
        "dbus-send", {"--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                      QString("string:") + name});
    // The bus answers with an error when nobody owns the name, so "no owner" arrives here as a
    // non-zero status.
    if (result.exitCode != 0) {
        return std::nullopt;
    }
    // "method return ...\n   uint32 1234"
    bool ok = false;
    // Joining the output into one line leaves the number as the last word: "... uint32 1234" gives
    // 1234.
    const qint64 pid = result.out.simplified().split(' ').last().toLongLong(&ok);
    return ok ? std::optional<qint64>(pid) : std::nullopt;
}

NotificationWatch::NotificationWatch() {
    const QString address = testBusAddress();
    if (address.isEmpty())
        return;
    process_.start(QStringLiteral("dbus-monitor"),
                   {QStringLiteral("--address"), address,
                    QStringLiteral("interface='org.freedesktop.Notifications',member='Notify'")});
    started_ = process_.waitForStarted(5000);
    QThread::msleep(300); // until its match rule is in place
}

NotificationWatch::~NotificationWatch() {
    if (started_)
        stopByPid(process_, 3s);
}

// Returns only what arrived since the last read and adds it to seen_. count() and seen() read as
// well, so bytes they take in are not returned here later. QProcess collects output while events
// are processed, as in waitFor.
QByteArray NotificationWatch::read() {
    const QByteArray more = process_.readAllStandardOutput();
    seen_ += more;
    return more;
}

int NotificationWatch::count(const QString& text) {
    read();
    // The quotes and the newline make it a whole-argument match: "Alarm" does not count "Alarm 2".
    // It counts string arguments, so a notification with the same text as title and body adds two.
    return int(seen_.count("string \"" + text.toUtf8() + "\"\n"));
}

QString NotificationWatch::seen() {
    read();
    return QString::fromUtf8(seen_);
}

// ---- pictures ------------------------------------------------------------------------------

bool screenshot(const QString& path) {
    // Captures the whole root window, so overlapping windows and the tray appear as on screen. The
    // longer limit leaves time for encoding the picture.
    return runTool("/usr/bin/import", {"-window", "root", path}, 30s).exitCode == 0;
}

bool soundWritten(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // Reads the bytes as signed 16-bit little-endian samples: E9 03 gives 1001 and passes the
    // threshold, E8 03 gives 1000 and does not. An odd last byte is ignored, and an empty file
    // gives false.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = qint16(quint16(quint8(bytes[i])) | quint16(quint8(bytes[i + 1]) << 8));
        if (std::abs(int(sample)) > 1000)
            return true;
    }
    return false;
}

} // namespace velmora::e2e
