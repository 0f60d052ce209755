#include "core/UpdateInstall.h"

#include "platform/FileIo.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::install {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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

} // namespace

QString stagingPath(const QString& folder) {
    return QDir(folder).absolutePath() + QLatin1Char('/') + StagingFolderName;
}

bool removeStagingFolder(const QString& folder, QString* why) {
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
    int error = 0;
    if (!emptyFolder(staging.get(), 0, &error))
        return failed(error);
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return failed(errno);
    return true;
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

} // namespace velmora::install
