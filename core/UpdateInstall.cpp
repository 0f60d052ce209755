// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/UpdateInstall.h"

#include "core/UpdatePaths.h"
#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::install {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

const char* const JournalName = "journal";
const char* const RecordCopyName = "record-old";
const QByteArray JournalHeader = "velmora update journal 1";

QString inStaging(const QString& folder, const QString& name) {
    return stagingPath(folder) + QLatin1Char('/') + name;
}

bool present(const QString& path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

// The staging folder holds files and no deeper folders of ours; a deeper tree than this was
// not made by the updater and is not walked.
constexpr int MaxDepth = 16;

// Empties the open folder `dir` without following any link: a folder inside is opened by its
// entry with O_NOFOLLOW and emptied the same way, everything else is unlinked. Stops at the
// first entry that cannot be removed (`error` set to its errno).
bool emptyFolder(int dir, int depth, int* error) {
    if (depth > MaxDepth) {
        *error = ELOOP;
        return false;
    }
    const int listFd = ::dup(dir);
    if (listFd < 0) {
        *error = errno;
        return false;
    }
    DIR* list = ::fdopendir(listFd);
    if (!list) {
        *error = errno;
        ::close(listFd);
        return false;
    }
    ::rewinddir(list);
    bool ok = true;
    while (const dirent* entry = ::readdir(list)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat info {};
        if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            *error = errno;
            ok = false;
            break;
        }
        if (S_ISDIR(info.st_mode)) {
            const Descriptor sub(
                ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0) {
                *error = errno;
                ok = false;
                break;
            }
            if (!emptyFolder(sub.get(), depth + 1, error)) {
                ok = false;
                break;
            }
            if (::unlinkat(dir, name, AT_REMOVEDIR) != 0) {
                *error = errno;
                ok = false;
                break;
            }
        } else if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) {
            *error = errno;
            ok = false;
            break;
        }
    }
    ::closedir(list);
    return ok;
}

bool removeStaging(const QString& folder, QString* why, bool evenWithJournal) {
    const QString shown = QDir::toNativeSeparators(stagingPath(folder));
    auto failed = [&](int error) {
        *why = QStringLiteral("无法删除暂存文件夹 %1：%2").arg(shown, fileErrorText(error));
        return false;
    };
    const Descriptor parent(::open(native(QDir(folder).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return failed(errno);
    const QByteArray name = native(StagingFolderName);
    struct stat info {};
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? true : failed(errno);
    if (!S_ISDIR(info.st_mode)) {
        // A link (wherever it leads), a file, a pipe: only the entry itself goes.
        if (::unlinkat(parent.get(), name.constData(), 0) != 0 && errno != ENOENT)
            return failed(errno);
        return true;
    }
    if (info.st_uid != ::geteuid()) {
        *why = QStringLiteral("暂存文件夹 %1 不属于当前用户，未删除").arg(shown);
        return false;
    }
    // Opened without following a link: had it been swapped for one meanwhile, this fails
    // rather than empty the folder the link leads to.
    const Descriptor staging(
        ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging.get() < 0)
        return failed(errno);
    struct stat opened {};
    if (::fstat(staging.get(), &opened) != 0)
        return failed(errno);
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino ||
        opened.st_uid != ::geteuid()) {
        *why = QStringLiteral("暂存文件夹 %1 在删除时被换掉，未删除").arg(shown);
        return false;
    }
    struct stat journal {};
    if (!evenWithJournal &&
        ::fstatat(staging.get(), JournalName, &journal, AT_SYMLINK_NOFOLLOW) == 0) {
        *why = QStringLiteral("暂存文件夹 %1 中有未完成的安装，未删除").arg(shown);
        return false;
    }
    int error = 0;
    if (!emptyFolder(staging.get(), 0, &error))
        return failed(error);
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return failed(errno);
    return true;
}

// Why `path`, a path of the journal relative to the program folder, is not one an install of
// ours could have written; empty when it is. The same rules as a manifest's targets: inside the
// folder once links are resolved, none of the user's data files, no control character, and
// written as the updater writes it (no "." or "..", no empty part, "/" between the parts).
QString journalPathProblem(const QString& folder, const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("路径为空");
    if (const std::optional<QChar> c = controlCharacter(path))
        return QStringLiteral("路径含有控制字符 ") + characterCode(*c);
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return path + QStringLiteral(" 不是程序文件夹内的相对路径");
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return path + QStringLiteral(" 不是程序文件夹内的相对路径");
        if (isUserDataName(part))
            return part + QStringLiteral(" 是用户的数据文件，升级不会改动它");
    }
    if (parts.first() == StagingFolderName)
        return path + QStringLiteral(" 位于暂存文件夹内");
    QString why;
    if (!pathInside(folder, path, &why))
        return path + QLatin1Char(' ') + why;
    return {};
}

// What an install is about to do, as its journal tells it: written whole before the first
// move, then one line added after each step.
struct Journal {
    struct File {
        int index = 0;
        bool existed = false; // the target was there before: its old copy is kept
        QString sha256;
        QString target; // relative to the program folder
    };
    QString record; // the record file, relative to the program folder
    bool recordExisted = false;
    QStringList folders; // made by the install, relative
    std::vector<File> files;
    QSet<int> moved;
    bool recording = false;
    bool recorded = false;

    static QByteArray encode(const QString& text) { return QUrl::toPercentEncoding(text); }
    static QString decode(const QByteArray& text) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
    }

    QByteArray text() const {
        QByteArray text = JournalHeader + '\n';
        text += "record " + QByteArray(recordExisted ? "1 " : "0 ") + encode(record) + '\n';
        for (const QString& made : folders)
            text += "folder " + encode(made) + '\n';
        for (const File& file : files)
            text += "file " + QByteArray::number(file.index) + (file.existed ? " 1 " : " 0 ") +
                    file.sha256.toLatin1() + ' ' + encode(file.target) + '\n';
        return text;
    }

    // The journal in `text` for the program folder `folder`, or nothing with the reason in
    // `why`. Whoever wrote it, it is checked as input from outside: every line one of ours in
    // its place, every index in range, every path one that an update could name. Only a last
    // line cut short (the install was killed while adding it) is left out.
    static std::optional<Journal> read(const QByteArray& text, const QString& folder,
                                       QString* why) {
        QList<QByteArray> lines = text.split('\n');
        lines.removeLast(); // empty after the last line's end, else a line cut short
        if (lines.isEmpty() || lines.first() != JournalHeader) {
            *why = QStringLiteral("不是安装记录");
            return std::nullopt;
        }
        Journal journal;
        enum class Stage { Record, Paths, Steps } stage = Stage::Record;
        auto index = [](const QByteArray& word) -> std::optional<int> {
            bool ok = false;
            const int value = word.toInt(&ok);
            if (!ok || value < 0 || QByteArray::number(value) != word)
                return std::nullopt;
            return value;
        };
        auto flag = [](const QByteArray& word) -> std::optional<bool> {
            if (word == "0" || word == "1")
                return word == "1";
            return std::nullopt;
        };
        for (qsizetype n = 1; n < lines.size(); ++n) {
            const QList<QByteArray> words = lines[n].split(' ');
            const QByteArray& kind = words.first();
            auto refuse = [&](const QString& reason) {
                *why = QStringLiteral("第 %1 行：%2").arg(n + 1).arg(reason);
                return std::nullopt;
            };
            QString problem;
            if (stage == Stage::Record) {
                if (kind != "record" || words.size() != 3 || !flag(words[1]))
                    return refuse(QStringLiteral("应为记录文件"));
                journal.recordExisted = *flag(words[1]);
                journal.record = decode(words[2]);
                // The record is the updater's own file, where it lies in the folder.
                if (journal.record != RecordFileName)
                    return refuse(journal.record + QStringLiteral(" 不是升级记录 ") +
                                  RecordFileName);
                stage = Stage::Paths;
            } else if (stage == Stage::Paths && kind == "folder" && words.size() == 2) {
                journal.folders << decode(words[1]);
                problem = journalPathProblem(folder, journal.folders.last());
            } else if (stage == Stage::Paths && kind == "file" && words.size() == 5) {
                const std::optional<int> i = index(words[1]);
                const std::optional<bool> existed = flag(words[2]);
                if (!i || *i != int(journal.files.size()) || !existed)
                    return refuse(QStringLiteral("文件编号或标记有误"));
                const QString sha256 = QString::fromLatin1(words[3]);
                if (!isSha256(sha256))
                    return refuse(QStringLiteral("SHA256 校验值有误"));
                journal.files.push_back({*i, *existed, sha256, decode(words[4])});
                problem = journalPathProblem(folder, journal.files.back().target);
            } else if (kind == "moved" && words.size() == 2) {
                const std::optional<int> i = index(words[1]);
                if (!i || *i >= int(journal.files.size()))
                    return refuse(QStringLiteral("文件编号超出范围"));
                journal.moved.insert(*i);
                stage = Stage::Steps;
            } else if (kind == "recording" && words.size() == 1 && !journal.recording) {
                journal.recording = true;
                stage = Stage::Steps;
            } else if (kind == "recorded" && words.size() == 1 && journal.recording &&
                       !journal.recorded) {
                journal.recorded = true;
                stage = Stage::Steps;
            } else {
                return refuse(QStringLiteral("无法识别这一行"));
            }
            if (!problem.isEmpty())
                return refuse(problem);
        }
        if (stage == Stage::Record) {
            *why = QStringLiteral("缺少记录文件一行");
            return std::nullopt;
        }
        // The record is written where it lies: a link in its place may not lead elsewhere.
        const QFileInfo record(QDir(folder).absoluteFilePath(journal.record));
        if (record.exists() || record.isSymLink()) {
            const QString expected = QFileInfo(QDir(folder).absolutePath()).canonicalFilePath() +
                                     QLatin1Char('/') + journal.record;
            if (record.canonicalFilePath() != expected) {
                *why = journal.record + QStringLiteral(" 是指向别处的符号链接");
                return std::nullopt;
            }
        }
        return journal;
    }
};

// Adds lines to the journal, each flushed to the disk before the next step.
class JournalWriter {
public:
    explicit JournalWriter(const QString& path)
        : fd_(::open(native(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC)) {}
    ~JournalWriter() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;
    bool opened() const { return fd_ >= 0; }
    // False when the line may not have reached the disk. A "moved" line that is missing is
    // known again from the files themselves (a staged file that is gone was moved).
    bool add(const QByteArray& line) {
        const QByteArray data = line + '\n';
        return fd_ >= 0 && ::write(fd_, data.constData(), size_t(data.size())) == data.size() &&
               ::fdatasync(fd_) == 0;
    }

private:
    int fd_;
};

// The mode a new file gets: programs and scripts stay runnable.
QFile::Permissions newFilePermissions(const QString& path) {
    const QByteArray head = readFileStart(path, 4, false).bytes.value_or(QByteArray());
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    if (head.startsWith("\x7f"
                        "ELF") ||
        head.startsWith("#!"))
        return readable | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    return readable;
}

// The SHA-256 digest (hex) of a regular file, read without following a link; nothing when it
// cannot be read. With `sync` the file is also flushed to the disk through the same descriptor
// (nothing when that fails): what a rename then puts in place is there after a power cut too.
std::optional<QString> fileSha256(const QString& path, bool sync = false) {
    const Descriptor fd(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    if (sync && ::fsync(fd.get()) != 0)
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

// Whether the file at `path` holds what the install put there: the digest the journal names.
bool holdsFile(const QString& path, const QString& sha256) {
    return fileSha256(path).value_or(QString()).compare(sha256, Qt::CaseInsensitive) == 0;
}

// Whether two paths name one file (a hard link kept as the old copy, and the target it was
// made from), links not followed.
bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(native(a).constData(), &first) == 0 &&
           ::lstat(native(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Flushes a folder's entries (the renames into it) to the disk.
void syncFolder(const QString& folder) {
    const Descriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

QString errnoText() {
    return fileErrorText(errno);
}

struct Undone {
    QStringList leftNew; // targets that still hold their new file
    QString problem;     // what else could not be undone
    bool retry = false;  // a step failed that a later attempt may get through
    bool complete() const { return leftNew.isEmpty() && problem.isEmpty(); }
};

// Puts back what the journal says was done, newest first: each old copy by a rename, each new
// file that had no old one removed, the folders made, the record. Only what the install itself
// put in place is replaced or removed: a target that holds anything but its new file (the
// digest the journal names) is left as it is, whatever the journal says.
Undone undo(const QString& folder, const Journal& journal) {
    const QString root = QDir(folder).absolutePath() + QLatin1Char('/');
    Undone undone;
    for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it) {
        const QString target = root + it->target;
        const QString backup = inStaging(folder, QStringLiteral("old-%1").arg(it->index));
        // A staged file that is gone was moved into place, whether the journal heard of it
        // or not.
        const bool moved =
            journal.moved.contains(it->index) || !present(stagedFilePath(folder, it->index));
        if (it->existed && present(backup)) {
            // The old copy goes back over the new file, or where the target is gone; a kill
            // between keeping it and the move leaves both names on the old file.
            if (present(target) && !sameFile(backup, target) && !holdsFile(target, it->sha256))
                continue;
            if (::rename(native(backup).constData(), native(target).constData()) != 0 && moved) {
                undone.leftNew << target;
                undone.retry = true;
            }
        } else if (moved && !it->existed) {
            if (holdsFile(target, it->sha256) && ::unlink(native(target).constData()) != 0 &&
                errno != ENOENT) {
                undone.leftNew << target;
                undone.retry = true;
            }
        } else if (moved && holdsFile(target, it->sha256)) {
            // No old copy to put back (an earlier attempt did, or it is lost): only a target
            // that still holds the new file is left new.
            undone.leftNew << target;
        }
    }
    for (auto it = journal.folders.crbegin(); it != journal.folders.crend(); ++it)
        ::rmdir(native(root + *it).constData()); // only when empty again
    if (journal.recording && !journal.recorded) {
        const QString record = root + journal.record;
        if (journal.recordExisted) {
            const FileRead copy = readRegularFile(inStaging(folder, RecordCopyName));
            try {
                if (!copy.bytes)
                    throw Error(QStringLiteral("%1 的原样副本丢失").arg(record));
                writeFileAtomically(record, *copy.bytes);
            } catch (const Error& error) {
                undone.problem = QStringLiteral("无法恢复 %1（%2）").arg(record, error.text());
                undone.retry = copy.bytes.has_value();
            }
        } else if (::unlink(native(record).constData()) != 0 && errno != ENOENT) {
            undone.problem = QStringLiteral("无法删除 %1：%2").arg(record, errnoText());
            undone.retry = true;
        }
    }
    return undone;
}

// What could not be undone, in the user's words.
QString undoneText(const Undone& undone) {
    QStringList parts;
    if (!undone.leftNew.isEmpty()) {
        QStringList shown;
        for (const QString& path : undone.leftNew)
            shown << QDir::toNativeSeparators(path);
        parts << QStringLiteral("以下文件已换成新版本，未能恢复：") +
                     shown.join(QStringLiteral("、"));
    }
    if (!undone.problem.isEmpty())
        parts << undone.problem;
    return parts.join(QStringLiteral("；"));
}

// A failure's own text without the claim that a file write makes about its file: once files
// have moved, what stayed as it was is said for the whole install.
QString withoutUnchangedClaim(QString text) {
    text.remove(QStringLiteral("文件保持原样，未作任何更改。"));
    while (text.endsWith(QStringLiteral("。")))
        text.chop(1);
    return text;
}

// Moves the staging folder aside under a name of its own in the program folder, never over
// anything: its new path, or nothing when it cannot be moved.
std::optional<QString> setStagingAside(const QString& folder) {
    const QString base = stagingPath(folder) + QStringLiteral("-refused-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n <= 100; ++n) {
        const QString aside = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        if (::renameat2(AT_FDCWD, native(stagingPath(folder)).constData(), AT_FDCWD,
                        native(aside).constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString stagingPath(const QString& folder) {
    return QDir(folder).absolutePath() + QLatin1Char('/') + StagingFolderName;
}

QString stagedFilePath(const QString& folder, int index) {
    return inStaging(folder, QString::number(index));
}

bool removeStagingFolder(const QString& folder, QString* why) {
    return removeStaging(folder, why, false);
}

bool makeStagingFolder(const QString& folder, QString* why) {
    if (!removeStagingFolder(folder, why))
        return false;
    if (::mkdir(native(stagingPath(folder)).constData(), 0700) != 0) {
        *why = QStringLiteral("无法建立文件夹 %1：%2")
                   .arg(QDir::toNativeSeparators(stagingPath(folder)), fileErrorText(errno));
        return false;
    }
    return true;
}

UpdaterLock::UpdaterLock(const QString& folder, std::chrono::milliseconds wait) {
    QString name = QDir(folder).absoluteFilePath(LockFileName);
    name.chop(int(QStringLiteral(".lock").size()));
    try {
        lock_ = std::make_unique<FileWriteLock>(name, wait);
    } catch (const Error&) {
        heldElsewhere_ = true;
    }
}

namespace {

// The journal of an install of `files` into `root` (the program folder, ending in a slash) whose
// record lies at `recordPath`, or why there is none: a path outside the folder. Touches nothing.
std::optional<QString> planInstall(const QString& root, const std::vector<StagedFile>& files,
                                   const QString& recordPath, Journal& journal) {
    auto relative = [&root](const QString& path) {
        return path.startsWith(root) ? path.mid(root.size()) : QString();
    };
    journal.record = relative(QDir::cleanPath(QFileInfo(recordPath).absoluteFilePath()));
    if (journal.record != RecordFileName) {
        // The one record a journal may name, so that no journal of ours is refused later.
        return QStringLiteral("%1 不是程序文件夹内的升级记录 %2").arg(recordPath, RecordFileName);
    }
    for (int i = 0; i < int(files.size()); ++i) {
        const QString target = relative(files[i].target);
        if (target.isEmpty())
            return QStringLiteral("%1 不在程序文件夹内").arg(files[i].target);
        journal.files.push_back({i, present(files[i].target), files[i].sha256, target});
        const QString parent = QFileInfo(files[i].target).absolutePath();
        if (!QFileInfo(parent).isDir() && !journal.folders.contains(relative(parent)))
            journal.folders << relative(parent);
    }
    return std::nullopt;
}

// Keeps a copy of the old record and writes the journal. Nothing has moved yet: a failure here
// leaves everything as it was.
std::optional<QString> writeJournal(const QString& folder, const QString& recordPath,
                                    Journal& journal) {
    const FileRead oldRecord = readRegularFile(recordPath);
    if (!oldRecord.bytes && !oldRecord.missing)
        return QStringLiteral("无法读取 %1：%2").arg(recordPath, oldRecord.error);
    journal.recordExisted = oldRecord.bytes.has_value();
    try {
        if (oldRecord.bytes)
            writeFileAtomically(inStaging(folder, RecordCopyName), *oldRecord.bytes);
        writeFileAtomically(inStaging(folder, JournalName), journal.text());
    } catch (const Error& error) {
        return error.text();
    }
    return std::nullopt;
}

// Makes the folders the journal names and moves each staged file into place, noting each move;
// what stopped it, or nothing. What was moved is in `journal.moved`.
std::optional<QString> moveIntoPlace(const QString& folder, const QString& root, Journal& journal,
                                     const std::function<bool(const QByteArray&)>& note) {
    for (const QString& made : journal.folders)
        if (::mkdir(native(root + made).constData(), 0755) != 0)
            return QStringLiteral("无法建立文件夹 %1：%2").arg(root + made, errnoText());

    for (const Journal::File& file : journal.files) {
        const QString staged = stagedFilePath(folder, file.index);
        const QString target = root + file.target;
        // Checked again right before the move: what lies in the staging folder now is what
        // goes into place, whoever wrote it since it was downloaded. Flushed to the disk on the
        // way, so that the rename never puts in place a file whose data is not there yet.
        const std::optional<QString> digest = fileSha256(staged, true);
        if (!digest)
            return QStringLiteral("无法读取或写入暂存文件 %1：%2")
                .arg(QDir::toNativeSeparators(staged), errnoText());
        if (digest->compare(file.sha256, Qt::CaseInsensitive) != 0)
            return QStringLiteral("%1 的暂存文件已被改动，与 SHA256 校验值不符")
                .arg(QDir::toNativeSeparators(target));
        const QFileInfo info(target);
        if (info.isFile() && !info.isSymLink())
            QFile::setPermissions(staged, QFile::permissions(target));
        else
            QFile::setPermissions(staged, newFilePermissions(staged));
        if (file.existed) {
            const QString backup = inStaging(folder, QStringLiteral("old-%1").arg(file.index));
            if (::link(native(target).constData(), native(backup).constData()) != 0)
                return QStringLiteral("无法替换 %1：%2").arg(target, errnoText());
        }
        if (::rename(native(staged).constData(), native(target).constData()) != 0)
            return QStringLiteral("无法替换 %1：%2").arg(target, errnoText());
        journal.moved.insert(file.index);
        note("moved " + QByteArray::number(file.index));
    }
    return std::nullopt;
}

// The renames on the disk before the record says they are done.
void syncTargetFolders(const QString& root, const Journal& journal) {
    QSet<QString> targetFolders;
    for (const Journal::File& file : journal.files)
        targetFolders.insert(QFileInfo(root + file.target).absolutePath());
    for (const QString& targetFolder : targetFolders)
        syncFolder(targetFolder);
}

} // namespace

InstallResult installStaged(const QString& folder, const std::vector<StagedFile>& files,
                            const QString& recordPath, const std::function<void()>& record,
                            const std::function<void(const QString& step)>& step) {
    InstallResult result;
    const QString root = QDir(folder).absolutePath() + QLatin1Char('/');
    Journal journal;
    if (std::optional<QString> problem = planInstall(root, files, recordPath, journal)) {
        result.problem = *problem;
        return result;
    }
    if (std::optional<QString> problem = writeJournal(folder, recordPath, journal)) {
        result.problem = *problem;
        return result;
    }
    JournalWriter writer(inStaging(folder, JournalName));
    auto note = [&](const QByteArray& line) {
        const bool written = writer.add(line);
        if (step)
            step(QString::fromUtf8(line));
        return written;
    };

    // Undoes everything and says what became of the files.
    auto fail = [&](const QString& problem) {
        const Undone undone = undo(folder, journal);
        result.leftNew = undone.leftNew;
        result.problem = withoutUnchangedClaim(problem);
        if (undone.complete()) {
            result.problem += QStringLiteral("。已换上的文件都已恢复原样");
        } else {
            result.problem += QStringLiteral("。") + undoneText(undone);
            if (undone.retry) {
                result.problem += QStringLiteral("。下次启动时将再次尝试恢复");
                return result; // the journal and the old copies stay for that
            }
        }
        QString why;
        removeStaging(folder, &why, true);
        return result;
    };

    if (std::optional<QString> problem = moveIntoPlace(folder, root, journal, note))
        return fail(*problem);
    syncTargetFolders(root, journal);

    // Without this line a later start would not know to restore the record: no record is
    // written unless it is on the disk.
    journal.recording = true;
    if (!note("recording"))
        return fail(QStringLiteral("无法写入安装日志 %1：%2")
                        .arg(inStaging(folder, JournalName), errnoText()));
    try {
        record();
    } catch (const Error& error) {
        return fail(error.text());
    }
    journal.recorded = true;
    note("recorded");

    // Done: without the journal there is nothing left to recover, whatever stays behind.
    ::unlink(native(inStaging(folder, JournalName)).constData());
    QString why;
    if (!removeStaging(folder, &why, true))
        std::fprintf(stderr, "%s\n", qPrintable(why));
    result.ok = true;
    return result;
}

Recovery recoverInterruptedInstall(const QString& folder) {
    Recovery recovery;
    const QString staging = stagingPath(folder);
    const QString journalPath = inStaging(folder, JournalName);
    struct stat info {};
    const bool realFolder = ::lstat(native(staging).constData(), &info) == 0 &&
                            S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    FileRead read;
    read.missing = true;
    if (realFolder)
        read = readRegularFile(journalPath);
    QString why;
    if (read.missing) {
        // No install was under way: a download cut short, or something else in the place.
        if (!removeStaging(folder, &why, true)) {
            recovery.outcome = Recovery::Outcome::Failed;
            recovery.text = why;
        }
        return recovery;
    }
    std::optional<Journal> journal;
    if (read.bytes)
        journal = Journal::read(*read.bytes, folder, &why);
    else
        why = read.error;
    if (!journal) {
        // Nothing is done by a journal that no install of ours could have written: not a file
        // moved, not a file removed. The staging folder goes aside whole, for a look.
        const QString shown = QDir::toNativeSeparators(journalPath);
        const std::optional<QString> aside = setStagingAside(folder);
        recovery.outcome = aside ? Recovery::Outcome::SetAside : Recovery::Outcome::Failed;
        recovery.text =
            QStringLiteral("安装记录 %1 不可用（%2），没有按它移动或删除任何文件").arg(shown, why);
        recovery.text += aside
                             ? QStringLiteral("；暂存文件夹已改名为 %1，查看后可以删除")
                                   .arg(QDir::toNativeSeparators(*aside))
                             : QStringLiteral("；暂存文件夹 %1 无法改名，保持原样，请查看后删除它")
                                   .arg(QDir::toNativeSeparators(staging));
        return recovery;
    }
    if (journal->recorded) {
        recovery.outcome = Recovery::Outcome::Finished;
        recovery.text = QStringLiteral("上次升级已完成，已清理暂存文件夹");
    } else {
        const Undone undone = undo(folder, *journal);
        if (!undone.complete()) {
            recovery.outcome = Recovery::Outcome::Failed;
            recovery.text = QStringLiteral("上次升级中断，") + undoneText(undone);
            if (undone.retry) {
                recovery.text += QStringLiteral("。暂存文件夹 %1 保留，下次启动时将再次尝试恢复")
                                     .arg(QDir::toNativeSeparators(staging));
                return recovery;
            }
        } else {
            recovery.outcome = Recovery::Outcome::RolledBack;
            recovery.text = QStringLiteral("上次升级中断，已恢复原来的文件");
        }
    }
    ::unlink(native(journalPath).constData());
    if (!removeStaging(folder, &why, true))
        recovery.text += QStringLiteral("；") + why;
    return recovery;
}

Recovery recoverIfInterrupted(const QString& folder) {
    // One look when there is nothing to do. A staging folder without a journal is an updater's
    // download, or what one left behind: removed unless an updater holds the lock.
    if (!present(stagingPath(folder)))
        return {};
    const UpdaterLock lock(folder);
    if (!lock.acquired())
        return {}; // an updater is at work: the staging folder is its own
    return recoverInterruptedInstall(folder);
}

} // namespace velmora::install
