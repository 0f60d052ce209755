// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileIo.h"

#include "platform/Error.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool writeAll(int fd, const QByteArray& data, off_t offset) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, std::size_t(left), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
        offset += n;
    }
    return true;
}

Error writeError(const QString& path, const QString& reason) {
    return Error(QStringLiteral("无法写入 %1：%2。文件保持原样，未作任何更改。")
                     .arg(QDir::toNativeSeparators(path), reason));
}

Error writeError(const QString& path, int error) {
    return writeError(path, fileErrorText(error));
}

// Whether the file's own permissions let this process write it. Replacing a file needs only the
// right to write its folder, so this is asked first. The kernel lets root write anything: root
// is held to the owner's write bit, so that a file set read-only stays so for every writer.
bool mayWrite(const QByteArray& target, const struct stat& info) {
    if (::geteuid() == 0)
        return (info.st_mode & S_IWUSR) != 0;
    // Another failure (a read-only file system) is told by the write itself.
    return ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// The folder, so that the rename itself reaches the disk.
void syncFolder(const QString& folder) {
    const Descriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

Error readBackError(const QString& path, const QString& difference) {
    return writeError(path,
                      QStringLiteral("写入后读回的内容与要保存的不一致（%1）").arg(difference));
}

// What the file behind `fd` holds now, at most `limit` bytes; nothing when it cannot be read.
std::optional<QByteArray> readBack(int fd, qsizetype limit) {
    QByteArray bytes(limit, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < limit) {
        const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(limit - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Rewrites an existing file (`target`, where `path` leads) where it is: for a folder in which no
// file may be created.
void writeInPlace(const QByteArray& target, const QString& path, const QByteArray& data,
                  const ReadBackTake& check) {
    // Nothing of the old file would be left to keep: what is meant is checked first.
    if (check) {
        QByteArray copy = data;
        const QString difference = check(copy);
        if (!difference.isEmpty())
            throw readBackError(path, difference);
    }
    Descriptor fd(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        throw writeError(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw writeError(path, errno);
    if (!S_ISREG(info.st_mode))
        throw writeError(path, EINVAL);
    // Reserve the space first: once it is had, no write below can run out of it.
    if (data.size() > info.st_size) {
        const int reserved = ::posix_fallocate(fd.get(), 0, off_t(data.size()));
        if (reserved != 0)
            throw writeError(path, reserved);
    }
    if (!writeAll(fd.get(), data, 0) || ::ftruncate(fd.get(), off_t(data.size())) != 0 ||
        ::fsync(fd.get()) != 0)
        throw writeError(path, errno);
    if (fd.close() != 0)
        throw writeError(path, errno);
}

// What a writer produces, written to the file in blocks as it comes, each block's hash kept so
// that what is read back can be compared without a second copy of the text.
class BlockWriter {
public:
    static constexpr qsizetype Block = qsizetype(1) << 20;

    BlockWriter(int fd, std::size_t seed) : fd_(fd), seed_(seed) { block_.reserve(Block); }

    void put(QByteArrayView piece) {
        while (!piece.isEmpty() && error_ == 0) {
            const qsizetype n = std::min(piece.size(), Block - block_.size());
            block_.append(piece.first(n));
            piece = piece.sliced(n);
            if (block_.size() == Block)
                flush();
        }
    }
    // Writes what is left; false (errno set) when any write failed.
    bool finish() {
        if (error_ == 0 && !block_.isEmpty())
            flush();
        errno = error_;
        return error_ == 0;
    }
    qint64 size() const { return offset_; }
    // Whether `bytes` are what was written, block by block.
    bool matches(const QByteArray& bytes) const {
        if (bytes.size() != offset_)
            return false;
        for (std::size_t i = 0; i < hashes_.size(); ++i) {
            const qsizetype begin = qsizetype(i) * Block;
            const qsizetype n = std::min(Block, bytes.size() - begin);
            if (qHashBits(bytes.constData() + begin, std::size_t(n), seed_) != hashes_[i])
                return false;
        }
        return true;
    }

private:
    void flush() {
        hashes_.push_back(qHashBits(block_.constData(), std::size_t(block_.size()), seed_));
        if (!writeAll(fd_, block_, off_t(offset_)))
            error_ = errno;
        offset_ += block_.size();
        block_.clear();
    }

    int fd_;
    std::size_t seed_;
    QByteArray block_;
    qint64 offset_ = 0;
    int error_ = 0;
    std::vector<std::size_t> hashes_;
};

// The one write path. `whole`, when given, is all that `produce` hands over, and what is read back
// is compared with it byte for byte.
void writeFile(const QString& path, const ByteSource& produce, const QByteArray* whole,
               const ReadBackTake& check) {
    // A file reached through a symbolic link is replaced where it really lies, the link kept.
    const QFileInfo info(resolvedFilePath(path));
    const QString folder = info.absolutePath();
    const QByteArray target = native(info.absoluteFilePath());
    QByteArray temp = native(folder + QLatin1Char('/') + QLatin1Char('.') + info.fileName() +
                             QStringLiteral(".XXXXXX"));
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !mayWrite(target, old))
        throw writeError(path, QStringLiteral("文件是只读的"));

    const int made = ::mkostemp(temp.data(), O_CLOEXEC);
    if (made < 0) {
        const int error = errno;
        // A folder where nothing may be created, around a file that may be written.
        if ((error == EACCES || error == EPERM) && ::access(target.constData(), W_OK) == 0) {
            if (whole)
                return writeInPlace(target, path, *whole, check);
            QByteArray data;
            produce([&data](QByteArrayView piece) { data.append(piece); });
            return writeInPlace(target, path, data, check);
        }
        throw writeError(path, error);
    }
    Descriptor fd(made);
    bool renamed = false;
    struct Cleanup {
        const QByteArray& temp;
        const bool& renamed;
        ~Cleanup() {
            if (!renamed)
                ::unlink(temp.constData());
        }
    } cleanup{temp, renamed};

    // The new file gets the old one's permissions (a new one those of a fresh file).
    if (exists) {
        ::fchmod(fd.get(), old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd.get(), 0666 & ~mask);
    }

    BlockWriter out(fd.get(), std::size_t(QRandomGenerator::system()->generate64()));
    produce([&out](QByteArrayView piece) { out.put(piece); });
    if (!out.finish() || ::fsync(fd.get()) != 0)
        throw writeError(path, errno);
    // Read back what the disk holds now (one byte more than was written, to see a longer file).
    std::optional<QByteArray> written = readBack(fd.get(), qsizetype(out.size()) + 1);
    if (!written)
        throw writeError(path, errno);
    if (whole ? *written != *whole : !out.matches(*written))
        throw readBackError(path, QStringLiteral("与写入的字节不同"));
    if (check) {
        const QString difference = check(*written);
        if (!difference.isEmpty())
            throw readBackError(path, difference);
    }
    written.reset();
    if (fd.close() != 0)
        throw writeError(path, errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        throw writeError(path, errno);
    renamed = true;
    syncFolder(folder);
}

} // namespace

QString fileErrorText(int error) {
    // The one error that means something else for a file than the system's general word: a
    // special file that the reader refused.
    if (error == EINVAL)
        return QStringLiteral("这不是普通文件");
    return systemErrorText(error);
}

namespace {

QString sizeText(qint64 bytes) {
    if (bytes >= (qint64(1) << 30) && bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GB").arg(bytes >> 30);
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    if (bytes >= (1 << 10) && bytes % (1 << 10) == 0)
        return QStringLiteral("%1 KB").arg(bytes >> 10);
    return QStringLiteral("%1 字节").arg(bytes);
}

FileRead refused(ReadProblem problem, const QString& why) {
    FileRead result;
    result.problem = problem;
    result.missing = problem == ReadProblem::Missing;
    if (!result.missing)
        result.error = why;
    return result;
}

// What lies in place of a regular file, in the user's words.
FileRead notRegular(mode_t mode) {
    if (S_ISDIR(mode))
        return refused(ReadProblem::Folder, fileErrorText(EISDIR));
    if (S_ISFIFO(mode))
        return refused(ReadProblem::NotRegular, QStringLiteral("这是一个命名管道，不是普通文件"));
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return refused(ReadProblem::NotRegular, QStringLiteral("这是一个设备，不是普通文件"));
    if (S_ISSOCK(mode))
        return refused(ReadProblem::NotRegular, QStringLiteral("这是一个套接字，不是普通文件"));
    return refused(ReadProblem::NotRegular, fileErrorText(EINVAL));
}

FileRead readRegular(const QString& path, qint64 maxBytes, bool followLink, bool cutAtCap) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; only a regular file is
    // then read.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    Descriptor fd(::open(native(path).constData(), flags));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return refused(ReadProblem::Missing, {});
        if (error == ELOOP && !followLink)
            return refused(ReadProblem::NotRegular,
                           QStringLiteral("这是一个符号链接，不是普通文件"));
        if (error == EISDIR)
            return refused(ReadProblem::Folder, fileErrorText(error));
        return refused(ReadProblem::Unreadable, fileErrorText(error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return refused(ReadProblem::Unreadable, fileErrorText(errno));
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);
    const QString tooLarge = QStringLiteral("文件太大（超过 %1）").arg(sizeText(maxBytes));
    if (info.st_size > maxBytes && !cutAtCap)
        return refused(ReadProblem::TooLarge, tooLarge);
    const qint64 limit = cutAtCap ? maxBytes : maxBytes + 1;
    QByteArray bytes;
    if (info.st_size > 0)
        bytes.reserve(qsizetype(std::min<qint64>(info.st_size, limit)));
    char buffer[65536];
    for (;;) {
        // One byte past the cap is asked for at most: a file that has it is too large.
        const qint64 wanted = std::min<qint64>(qint64(sizeof buffer), limit - bytes.size());
        if (wanted <= 0)
            break;
        const ssize_t n = ::read(fd.get(), buffer, std::size_t(wanted));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refused(ReadProblem::Unreadable, fileErrorText(errno));
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > maxBytes)
            return refused(ReadProblem::TooLarge, tooLarge);
    }
    FileRead result;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace

FileRead readRegularFile(const QString& path, qint64 maxBytes, bool followLink) {
    return readRegular(path, maxBytes, followLink, false);
}

FileRead readFileStart(const QString& path, qint64 count, bool followLink) {
    return readRegular(path, count, followLink, true);
}

QString readProblemText(const QString& path, const FileRead& read) {
    return QStringLiteral("无法读取 %1：%2")
        .arg(QDir::toNativeSeparators(path), read.missing ? fileErrorText(ENOENT) : read.error);
}

QString resolvedFilePath(const QString& path) {
    QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A link to a file that does not exist yet: the file is made where the link points. The
    // kernel gives up on a longer chain than this too.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

void writeFileAtomically(const QString& path, const QByteArray& data, const ReadBackCheck& check) {
    writeFile(
        path, [&data](const ByteSink& sink) { sink(data); }, &data,
        check ? ReadBackTake([&check](QByteArray& written) { return check(written); })
              : ReadBackTake());
}

void writeFileAtomically(const QString& path, const ByteSource& produce,
                         const ReadBackTake& check) {
    writeFile(path, produce, nullptr, check);
}

Descriptor::~Descriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

int Descriptor::close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
}

QString FileWriteLock::lockPath(const QString& file) {
    return resolvedFilePath(file) + QStringLiteral(".lock");
}

FileWriteLock::FileWriteLock(const QString& file, std::chrono::milliseconds timeout)
    : path_(native(lockPath(file))) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto busy = [&file] {
        return Error(
            QStringLiteral("无法修改 %1：另一个程序正在修改它。本次未作任何更改，请稍后再试。")
                .arg(QDir::toNativeSeparators(file)));
    };
    for (;;) {
        bool created = true;
        int fd =
            ::open(path_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(path_.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 && errno == ENOENT) {
                // Its holder removed it as it let go: make it anew.
                if (std::chrono::steady_clock::now() >= deadline)
                    throw busy();
                continue;
            }
        }
        if (fd < 0) {
            // No lock file can be made here (a read-only folder, a folder in its place): no other
            // writer can hold it either, so the change goes ahead unlocked.
            return;
        }
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                ::close(fd); // a file system without locks: go ahead unlocked
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                throw busy();
            }
            QThread::msleep(5);
        }
        // The writer before may have removed the lock file as it let go, after this one opened
        // it: the lock counts only on the file that the name still gives.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path_.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            created_ = created;
            return;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline)
            throw busy();
    }
}

FileWriteLock::~FileWriteLock() {
    if (fd_ < 0)
        return;
    // A lock file this writer made for a change that wrote nothing goes again (a failed command
    // leaves no trace), while it is still held: whoever waits on it then makes it anew.
    if (created_ && !written_)
        ::unlink(path_.constData());
    ::close(fd_); // closing releases the lock
}

} // namespace velmora
