#include "core/UpdateInstall.h"

#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QCryptographicHash>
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

    // Nothing when the text is not a journal of ours; a last line cut short is ignored.
    static std::optional<Journal> read(const QByteArray& text) {
        const QList<QByteArray> lines = text.split('\n');
        if (lines.isEmpty() || lines.first() != JournalHeader)
            return std::nullopt;
        Journal journal;
        bool hasRecord = false;
        for (const QByteArray& line : lines.mid(1)) {
            const QList<QByteArray> words = line.split(' ');
            const QByteArray& kind = words.first();
            if (kind == "record" && words.size() == 3) {
                journal.recordExisted = words[1] == "1";
                journal.record = decode(words[2]);
                hasRecord = true;
            } else if (kind == "folder" && words.size() == 2) {
                journal.folders << decode(words[1]);
            } else if (kind == "file" && words.size() == 5) {
                bool ok = false;
                File file{words[1].toInt(&ok), words[2] == "1", QString::fromLatin1(words[3]),
                          decode(words[4])};
                if (!ok || file.index < 0)
                    return std::nullopt;
                journal.files.push_back(file);
            } else if (kind == "moved" && words.size() == 2) {
                journal.moved.insert(words[1].toInt());
            } else if (kind == "recording") {
                journal.recording = true;
            } else if (kind == "recorded") {
                journal.recorded = true;
            }
        }
        // Every path stays inside the program folder, whoever wrote the file.
        QStringList paths = journal.folders;
        paths << journal.record;
        for (const File& file : journal.files)
            paths << file.target;
        for (const QString& path : paths) {
            if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
                return std::nullopt;
            for (const QString& part : path.split(QLatin1Char('/')))
                if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                    return std::nullopt;
        }
        if (!hasRecord)
            return std::nullopt;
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
// cannot be read.
std::optional<QString> fileSha256(const QString& path) {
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
    return QString::fromLatin1(hash.result().toHex());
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
// file that had no old one removed, the folders made, the record.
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
        if (present(backup)) {
            if (::rename(native(backup).constData(), native(target).constData()) != 0 && moved) {
                undone.leftNew << target;
                undone.retry = true;
            }
        } else if (moved && !it->existed) {
            if (::unlink(native(target).constData()) != 0 && errno != ENOENT) {
                undone.leftNew << target;
                undone.retry = true;
            }
        } else if (moved && fileSha256(target).value_or(QString()).compare(
                                it->sha256, Qt::CaseInsensitive) == 0) {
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

InstallResult installStaged(const QString& folder, const std::vector<StagedFile>& files,
                            const QString& recordPath, const std::function<void()>& record,
                            const std::function<void(const QString& step)>& step) {
    InstallResult result;
    const QString root = QDir(folder).absolutePath() + QLatin1Char('/');
    auto relative = [&root](const QString& path) {
        return path.startsWith(root) ? path.mid(root.size()) : QString();
    };

    Journal journal;
    journal.record = relative(QDir::cleanPath(QFileInfo(recordPath).absoluteFilePath()));
    if (journal.record.isEmpty()) {
        result.problem = QStringLiteral("%1 不在程序文件夹内").arg(recordPath);
        return result;
    }
    for (int i = 0; i < int(files.size()); ++i) {
        const QString target = relative(files[i].target);
        if (target.isEmpty()) {
            result.problem = QStringLiteral("%1 不在程序文件夹内").arg(files[i].target);
            return result;
        }
        journal.files.push_back({i, present(files[i].target), files[i].sha256, target});
        const QString parent = QFileInfo(files[i].target).absolutePath();
        if (!QFileInfo(parent).isDir() && !journal.folders.contains(relative(parent)))
            journal.folders << relative(parent);
    }

    // Nothing has moved yet: a failure here leaves everything as it was.
    const FileRead oldRecord = readRegularFile(recordPath);
    if (!oldRecord.bytes && !oldRecord.missing) {
        result.problem = QStringLiteral("无法读取 %1：%2").arg(recordPath, oldRecord.error);
        return result;
    }
    journal.recordExisted = oldRecord.bytes.has_value();
    try {
        if (oldRecord.bytes)
            writeFileAtomically(inStaging(folder, RecordCopyName), *oldRecord.bytes);
        writeFileAtomically(inStaging(folder, JournalName), journal.text());
    } catch (const Error& error) {
        result.problem = error.text();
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

    for (const QString& made : journal.folders)
        if (::mkdir(native(root + made).constData(), 0755) != 0)
            return fail(QStringLiteral("无法建立文件夹 %1：%2").arg(root + made, errnoText()));

    for (const Journal::File& file : journal.files) {
        const QString staged = stagedFilePath(folder, file.index);
        const QString target = root + file.target;
        // Checked again right before the move: what lies in the staging folder now is what
        // goes into place, whoever wrote it since it was downloaded.
        if (fileSha256(staged).value_or(QString()).compare(file.sha256, Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("%1 的暂存文件已被改动，与 SHA256 校验值不符")
                            .arg(QDir::toNativeSeparators(target)));
        const QFileInfo info(target);
        if (info.isFile() && !info.isSymLink())
            QFile::setPermissions(staged, QFile::permissions(target));
        else
            QFile::setPermissions(staged, newFilePermissions(staged));
        if (file.existed) {
            const QString backup = inStaging(folder, QStringLiteral("old-%1").arg(file.index));
            if (::link(native(target).constData(), native(backup).constData()) != 0)
                return fail(QStringLiteral("无法替换 %1：%2").arg(target, errnoText()));
        }
        if (::rename(native(staged).constData(), native(target).constData()) != 0)
            return fail(QStringLiteral("无法替换 %1：%2").arg(target, errnoText()));
        journal.moved.insert(file.index);
        note("moved " + QByteArray::number(file.index));
    }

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
    const FileRead read = realFolder ? readRegularFile(journalPath) : FileRead{};
    QString why;
    if (!read.bytes) {
        // No install was under way: a download cut short, or something else in the place.
        if (!removeStaging(folder, &why, true)) {
            recovery.outcome = Recovery::Outcome::Failed;
            recovery.text = why;
        }
        return recovery;
    }
    const std::optional<Journal> journal = Journal::read(*read.bytes);
    if (!journal) {
        recovery.outcome = Recovery::Outcome::Failed;
        recovery.text =
            QStringLiteral("%1 不是可用的安装记录，暂存文件夹保持原样").arg(journalPath);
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
    if (!present(inStaging(folder, JournalName)))
        return {};
    const UpdaterLock lock(folder);
    if (!lock.acquired())
        return {}; // an updater is at work: the journal is its own
    return recoverInterruptedInstall(folder);
}

} // namespace velmora::install
